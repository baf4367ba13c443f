#include "video_form_console.h"
#include "ui_video_form_console.h"

#include "live_pane_actions.h"
#include "mainview_video_widget.h"
#include "skin_utils.h"

#include <QTimer>

namespace {
constexpr int kClickGuardMs = 2500;
}

VideoFormConsole::VideoFormConsole(QWidget *parent)
    : QWidget(parent), ui(new Ui::VideoFormConsole), m_owner(dynamic_cast<LivePaneActions *>(parent))
{
    ui->setupUi(this);
    struct Skin {
        QPushButton *button;
        const char *normal, *pressed, *tip;
    };
    const Skin skins[] = {
        {ui->m_btnDriveAway, "drive_away_noraml.png", "drive_away_on.png", QT_TR_NOOP("Drive away")},
        {ui->m_btnRecord, "vc_record.png", "vc_recordA.png", QT_TR_NOOP("Record")},
        {ui->m_btnTalk, "vc_talk.png", "vc_talkA.png", QT_TR_NOOP("Intercom")},
        {ui->m_btnVoice, "vc_voice.png", "vc_voiceA.png", QT_TR_NOOP("sound")},
        {ui->m_btnSnap, "vc_snap.png", "vc_snapA.png", QT_TR_NOOP("Capture")},
        {ui->m_btnClose, "vc_close.png", "vc_closeA.png", QT_TR_NOOP("Close")},
    };
    for (const Skin &s : skins) {
        setButtonSkin(s.button, SkinMainWindow, QString::fromLatin1(s.normal), QString::fromLatin1(s.pressed),
                      QString::fromLatin1(s.normal));
        s.button->setToolTip(tr(s.tip));
    }
    connect(ui->m_btnDriveAway, &QPushButton::clicked, this, &VideoFormConsole::signalDriveAwayBtnClicked);
}

VideoFormConsole::~VideoFormConsole() { delete ui; }

void VideoFormConsole::setDriveAwayVisible(bool visible) { ui->m_btnDriveAway->setVisible(visible); }

void VideoFormConsole::setTalkVisible(bool visible) { ui->m_btnTalk->setVisible(visible); }

void VideoFormConsole::on_m_btnClose_clicked()
{
    if (m_owner)
        m_owner->stopPlay(true);
}

void VideoFormConsole::on_m_btnRecord_clicked()
{
    if (m_owner)
        m_owner->toggleManualRecord();
}

void VideoFormConsole::on_m_btnSnap_clicked()
{
    if (m_owner)
        m_owner->capture(true);
}

bool VideoFormConsole::takeClick()
{
    if (!m_clickAllowed)
        return false;
    m_clickAllowed = false;
    QTimer::singleShot(kClickGuardMs, this, [this] { m_clickAllowed = true; });
    return true;
}

bool VideoFormConsole::endOtherPanes()
{
    MainviewVideoWidget *grid = m_owner ? m_owner->paneGrid() : nullptr;
    if (!grid)
        return false;
    if (grid->isSoundOnFlag()) {
        grid->closeSoundPane();
        return true;
    }
    if (grid->hasTalkingPane()) {
        grid->stopAllTalk();
        return true;
    }
    return false;
}

void VideoFormConsole::on_m_btnTalk_clicked()
{
    if (!takeClick() || endOtherPanes())
        return;
    if (m_owner)
        m_owner->openTalk();
}

void VideoFormConsole::on_m_btnVoice_clicked()
{
    if (!takeClick() || endOtherPanes())
        return;
    if (m_owner)
        m_owner->openSound();
}
