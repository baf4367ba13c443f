#include "qauthority_user_dlg.h"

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
}

void QAuthorityUserDlg::setUserRecord(const TNvrUserInfo *record)
{
    if (record)
        m_record = *record;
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
    DropShadowWidget::paintEvent(event);
    drawTitleStrip();
}
