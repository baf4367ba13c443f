#include "qnvr_web_message_box.h"
#include "ui_qnvr_web_message_box.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

QNvrWebMessageBox::QNvrWebMessageBox(QWidget *parent)
    : QDialog(parent), ui(new Ui::QNvrWebMessageBox)
{
    ui->setupUi(this);
    ui->m_labelText->setText(QString());
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    connect(ui->m_btnOK, &QPushButton::clicked, this, &QNvrWebMessageBox::onbtnOkClicked);
    connect(ui->m_btnCancel, &QPushButton::clicked, this, &QNvrWebMessageBox::onbtnCancleClicked);
    ui->m_btnCancel->hide();
}

QNvrWebMessageBox::~QNvrWebMessageBox()
{
    delete ui;
}

void QNvrWebMessageBox::setText(const QString &text) { ui->m_labelText->setText(text); }
void QNvrWebMessageBox::setTitle(const QString &title) { setWindowTitle(title); }
void QNvrWebMessageBox::setCancelVisible(bool visible) { ui->m_btnCancel->setVisible(visible); }
QString QNvrWebMessageBox::text() const { return ui->m_labelText->text(); }
bool QNvrWebMessageBox::isCancelVisible() const { return !ui->m_btnCancel->isHidden(); }

void QNvrWebMessageBox::onbtnOkClicked()
{
    accept();
    close();
}

void QNvrWebMessageBox::onbtnCancleClicked()
{
    reject();
    close();
}

void QNvrWebMessageBox::closeEvent(QCloseEvent *event)
{
    ui->m_btnCancel->hide();
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(188, 50);
    event->accept();
}

void QNvrWebMessageBox::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    adjustSize();
    const QPoint cursor = QCursor::pos();
    QScreen *screen = nullptr;
    for (QScreen *s : QGuiApplication::screens()) {
        if (s->geometry().contains(cursor)) {
            screen = s;
            break;
        }
    }
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect avail = screen->availableGeometry();
    move(avail.left() + (avail.width() - width()) / 2, avail.top() + (avail.height() - height()) / 2);
}
