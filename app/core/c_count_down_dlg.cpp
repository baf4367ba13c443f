#include "c_count_down_dlg.h"
#include "ui_c_count_down_dlg.h"

#include "skin_utils.h"

#include <QTimer>

CCountDownDlg::CCountDownDlg(QWidget *parent)
    : DropShadowWidget(parent), ui(new Ui::CCountDownDlg), m_timer(new QTimer(this))
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setButtonSkin(ui->m_btnClose, SkinMainWindow, QStringLiteral("mw_close.png"),
                  QStringLiteral("mw_closA.png"), QStringLiteral("mw_closeA.png"), QString(), QString());
    connect(ui->m_btnClose, &QPushButton::clicked, this, &CCountDownDlg::onbtnCloseclicked);
    connect(m_timer, &QTimer::timeout, this, &CCountDownDlg::OnTimeCountTimer);
    m_timer->start(1000);
}

CCountDownDlg::~CCountDownDlg()
{
    delete ui;
}

QString CCountDownDlg::infoText() const { return ui->m_lblTextInfo->text(); }

void CCountDownDlg::onbtnCloseclicked()
{
    close();
    reject();
}

void CCountDownDlg::OnTimeCountTimer()
{
    --m_remaining;
    ui->m_lblTextInfo->setText(tr("Searching devices, please wait.....") + QString::number(m_remaining));
    if (m_remaining <= 0) {
        m_timer->stop();
        accept();
    }
}

void CCountDownDlg::paintEvent(QPaintEvent *event)
{
    DropShadowWidget::paintEvent(event);
    drawTitleStrip();
}
