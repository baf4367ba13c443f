#include "addstrategy_dlg.h"

#include "skin_utils.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

AddstrategyDlg::AddstrategyDlg(QString *name, QWidget *parent) : DropShadowWidget(parent), m_name(name)
{
    setObjectName(QStringLiteral("AddstrategyDlg"));
    setWindowTitle(QStringLiteral("Dialog"));
    setFixedSize(302, 196);
    m_lblTitle = new QLabel(tr("Add strategy"), this);
    m_lblTitle->setObjectName(QStringLiteral("m_lblTitle"));
    m_lblTitle->setAlignment(Qt::AlignCenter);
    m_lblTitle->setGeometry(30, 0, 242, 27);
    m_btnClose = new QPushButton(this);
    m_btnClose->setObjectName(QStringLiteral("m_btnClose"));
    m_btnClose->setGeometry(274, 4, 20, 20);
    m_lblStrategyName = new QLabel(tr("Strategy Name"), this);
    m_lblStrategyName->setObjectName(QStringLiteral("m_lblStrategyName"));
    m_lblStrategyName->setGeometry(20, 70, 100, 24);
    m_edtStrategyName = new QLineEdit(this);
    m_edtStrategyName->setObjectName(QStringLiteral("m_edtStrategyName"));
    m_edtStrategyName->setGeometry(125, 70, 155, 24);
    m_btnOK = new QPushButton(tr("Ok"), this);
    m_btnOK->setObjectName(QStringLiteral("m_btnOK"));
    m_btnOK->setGeometry(60, 140, 80, 28);
    m_btnCancle = new QPushButton(tr("Cancel"), this);
    m_btnCancle->setObjectName(QStringLiteral("m_btnCancle"));
    m_btnCancle->setGeometry(162, 140, 80, 28);
    setTabOrder(m_edtStrategyName, m_btnOK);
    setTabOrder(m_btnOK, m_btnCancle);
    setTabOrder(m_btnCancle, m_btnClose);

    m_edtStrategyName->setMaxLength(10);
    for (QPushButton *b : {m_btnOK, m_btnCancle})
        setButtonSkin(b, SkinMainWindow, QStringLiteral("btnCommon.png"), QStringLiteral("btnCommonA.png"),
                      QStringLiteral("btnCommonA.png"));
    setButtonSkin(m_btnClose, SkinMainWindow, QStringLiteral("mw_close.png"), QStringLiteral("mw_closeA.png"),
                  QStringLiteral("mw_closeA.png"));
    QMetaObject::connectSlotsByName(this);
}

void AddstrategyDlg::on_m_btnOK_clicked()
{
    if (m_name)
        *m_name = m_edtStrategyName->text();
    accept();
}

void AddstrategyDlg::on_m_btnCancle_clicked() { reject(); }
void AddstrategyDlg::on_m_btnClose_clicked() { reject(); }

void AddstrategyDlg::keyPressEvent(QKeyEvent *event)
{
    // Every key that reaches the dialog is taken, so Escape does not close it.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        on_m_btnOK_clicked();
    event->accept();
}

void AddstrategyDlg::paintEvent(QPaintEvent *event)
{
    DropShadowWidget::paintEvent(event);
    QPainter p;
    if (!p.begin(this))
        return;
    p.drawPixmap(QRect(10, 0, width() - 20, 27), QPixmap(skinFilePath(SkinMainWindow, QStringLiteral("drop_title.png"))));
}
