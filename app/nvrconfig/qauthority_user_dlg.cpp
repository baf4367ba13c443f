#include "qauthority_user_dlg.h"

#include "c_nvr_config.h"
#include "dkv_dev_info.h"
#include "nvr_write_tracker.h"
#include "qnvr_web_message_box.h"
#include "qsys_cnf_user_setting.h"
#include "remote_cfg_body_writer.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_sender.h"
#include "skin_utils.h"

#include <QPointer>
#include <QPushButton>

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>

namespace {

const char *const kLocal[] = {
    QT_TRANSLATE_NOOP("QAuthorityUserDlg", "System Config"), QT_TRANSLATE_NOOP("QAuthorityUserDlg", "Record Contrl"),
    QT_TRANSLATE_NOOP("QAuthorityUserDlg", "Playback"),      QT_TRANSLATE_NOOP("QAuthorityUserDlg", "Preview"),
    QT_TRANSLATE_NOOP("QAuthorityUserDlg", "PTZ Control"),   QT_TRANSLATE_NOOP("QAuthorityUserDlg", "File Manager"),
    QT_TRANSLATE_NOOP("QAuthorityUserDlg", "Record Back"),   QT_TRANSLATE_NOOP("QAuthorityUserDlg", "Shutdown"),
    QT_TRANSLATE_NOOP("QAuthorityUserDlg", "Email Notify"),
};
const char *const kRemote[] = {
    QT_TRANSLATE_NOOP("QAuthorityUserDlg", "System Config"), QT_TRANSLATE_NOOP("QAuthorityUserDlg", "Record Contrl"),
    QT_TRANSLATE_NOOP("QAuthorityUserDlg", "Voice Talk"),    QT_TRANSLATE_NOOP("QAuthorityUserDlg", "RS422 Out"),
    QT_TRANSLATE_NOOP("QAuthorityUserDlg", "Alarm Output"),  QT_TRANSLATE_NOOP("QAuthorityUserDlg", "Playback"),
    QT_TRANSLATE_NOOP("QAuthorityUserDlg", "Preview"),       QT_TRANSLATE_NOOP("QAuthorityUserDlg", "PTZContrl"),
    QT_TRANSLATE_NOOP("QAuthorityUserDlg", "Update"),        QT_TRANSLATE_NOOP("QAuthorityUserDlg", "Shutdown"),
};

QByteArray rightsOf(const QList<QCheckBox *> &boxes)
{
    QByteArray out;
    for (QCheckBox *b : boxes)
        out += b->isChecked() ? '1' : '0';
    return out;
}

void tick(const QList<QCheckBox *> &boxes, const char *rights, size_t size)
{
    for (int i = 0; i < boxes.size() && size_t(i) < size && rights[i]; ++i)
        boxes[i]->setChecked(rights[i] == '1');
}

} // namespace

QAuthorityUserDlg::QAuthorityUserDlg(QWidget *parent)
    : DropShadowWidget(parent)
{
    setObjectName(QStringLiteral("QAuthorityUserDlg"));
    resize(456, 286);
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(20, 37, 20, 20);
    grid->addWidget(new QLabel(tr("Local Authority"), this), 0, 0, 1, 4);
    for (int i = 0; i < 9; ++i) {
        auto *b = new QCheckBox(tr(kLocal[i]), this);
        b->setObjectName(QStringLiteral("m_checkBoxLocal%1").arg(i + 1));
        grid->addWidget(b, 1 + i / 4, i % 4);
        m_local << b;
    }
    grid->addWidget(new QLabel(tr("Remote Authority"), this), 4, 0, 1, 4);
    for (int i = 0; i < 10; ++i) {
        auto *b = new QCheckBox(tr(kRemote[i]), this);
        b->setObjectName(QStringLiteral("m_checkBoxRemote%1").arg(i + 1));
        grid->addWidget(b, 5 + i / 4, i % 4);
        m_remote << b;
    }
    m_btnOK = new QPushButton(tr("OK"), this);
    m_btnOK->setObjectName(QStringLiteral("m_btnOK"));
    grid->addWidget(m_btnOK, 8, 3);
    m_btnClose = new QPushButton(this);
    m_btnClose->setObjectName(QStringLiteral("m_btnClose"));
    m_btnClose->setToolTip(tr("Close"));
    m_btnClose->setFixedSize(25, 25);
    m_btnClose->move(width() - 25, 0);
    setButtonSkin(m_btnClose, SkinMainWindow, QStringLiteral("mw_close.png"), QStringLiteral("mw_closeA.png"),
                  QStringLiteral("mw_closeA.png"));
    m_messageBox = new QNvrWebMessageBox(this);
    m_messageBox->setTitle(tr("Hint"));
    connect(m_btnOK, &QPushButton::clicked, this, &QAuthorityUserDlg::onOKBtnClicked);
    connect(m_btnClose, &QPushButton::clicked, this, &QAuthorityUserDlg::onCloseBtnClicked);
}

void QAuthorityUserDlg::setUserRecord(const TNvrUserInfo *record)
{
    // a null record (the page's list was refreshed or the account deleted) leaves OK idle
    m_hasRecord = record != nullptr;
    ++m_opening;
    m_waiting = false;   // a dropped write (another recorder) never answers
    m_record = record ? *record : TNvrUserInfo();
}

QByteArray QAuthorityUserDlg::localRights() const
{
    return rightsOf(m_local);
}

QByteArray QAuthorityUserDlg::remoteRights() const
{
    return rightsOf(m_remote);
}

CNVRConfig *QAuthorityUserDlg::nvrWindow() const
{
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *c = qobject_cast<CNVRConfig *>(w))
            return c;
    }
    return nullptr;
}

void QAuthorityUserDlg::showMessage(const QString &text)
{
    m_messageBox->setTitle(tr("Hint"));
    m_messageBox->setText(text);
    m_messageBox->show();
}

QByteArray QAuthorityUserDlg::authorityBody(const TNvrUserInfo &record)
{
    auto esc = [](const char (&field)[32]) { return RemoteCfgBodyWriter::escapeAttribute(fieldBytes(field)); };
    QByteArray body("<UserConfig>\r\n<Account\r\nOperationType=\"3\"\r\nUsername=\"");
    body += esc(record.szUsername);
    body += "\"\r\nPassword=\"" + esc(record.szPassword);
    body += "\"\r\nStatus=\"" + esc(record.szStatus);
    body += "\"\r\nLoginStat=\"" + esc(record.szLoginStat);
    body += "\"\r\nEmail=\"" + esc(record.szEmail);
    body += "\"\r\nLocalAuthority=\"" + esc(record.szLocalAuthority);
    body += "\"\r\nRemoteAuthority=\"" + esc(record.szRemoteAuthority);
    body += "\"\r\n/>\r\n</UserConfig>";
    return body;
}

void QAuthorityUserDlg::onOKBtnClicked()
{
    if (!m_hasRecord || m_waiting)
        return;
    TNvrUserInfo record = m_record;
    copyText(record.szLocalAuthority, localRights());
    copyText(record.szRemoteAuthority, remoteRights());
    sendAuthority(record);
}

bool QAuthorityUserDlg::sendAuthority(const TNvrUserInfo &record)
{
    CNVRConfig *win = nvrWindow();
    DKV_DEV_INFO *device = win ? win->device() : nullptr;
    if (!device || device->lLoginHandle == 0)
        return false;
    if (device->lLoginHandle < 0) {
        showMessage(tr("Please Load Device First!"));
        return false;
    }
    const QByteArray body = authorityBody(record);
    const int rc = RemoteCfgSender::instance()->setConfig(device, CMD_NVR_SET_USERS, body.constData(), -1);
    m_waiting = rc >= 0;
    QPointer<QAuthorityUserDlg> self(this);
    const QString failure = tr("Authority change failure!");
    const int opening = m_opening;
    win->writeTracker()->track(CMD_NVR_SET_USERS, rc, QString(), QString(), [self, record, failure, opening](bool ok) {
        if (!self)
            return;
        const bool sameForm = self->m_opening == opening;
        if (sameForm)
            self->m_waiting = false;
        if (!ok) {
            if (sameForm)
                self->showMessage(failure);
            return;
        }
        // the page's table shows no rights, so it is not redrawn
        if (auto *page = qobject_cast<QSysCnfUserSetting *>(self->parentWidget()))
            page->setUserRights(record);
        if (!sameForm)
            return;
        self->m_record = record;
        self->hide();
    });
    return rc >= 0;
}

void QAuthorityUserDlg::onCloseBtnClicked()
{
    clearChecks();
    hide();
}

void QAuthorityUserDlg::clearChecks()
{
    for (QCheckBox *b : m_local + m_remote)
        b->setChecked(false);
}

void QAuthorityUserDlg::loadAuthority()
{
    clearChecks();
    tick(m_local, m_record.szLocalAuthority, sizeof m_record.szLocalAuthority);
    tick(m_remote, m_record.szRemoteAuthority, sizeof m_record.szRemoteAuthority);
}

void QAuthorityUserDlg::paintEvent(QPaintEvent *event)
{
    // the layout may widen the dialog past its designed width: the close button keeps the corner
    const QPoint corner(width() - m_btnClose->width(), 0);
    if (m_btnClose->pos() != corner)
        m_btnClose->move(corner);
    DropShadowWidget::paintEvent(event);
    drawTitleStrip();
}
