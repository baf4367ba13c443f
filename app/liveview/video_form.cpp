#include "video_form.h"

#include "live_pane_impl.h"

template class LivePane<OpenglRender>;

namespace {
// The shared pane code translates these in the context of the pane's class.
[[maybe_unused]] const char *const kPaneTexts[] = {
    QT_TRANSLATE_NOOP("VideoForm", "Device wake up failure"),
    QT_TRANSLATE_NOOP("VideoForm", "Hint"),
    QT_TRANSLATE_NOOP("VideoForm", "The device does not support audio!"),
    QT_TRANSLATE_NOOP("VideoForm", "Close the talkback failed!"),
    QT_TRANSLATE_NOOP("VideoForm", "Failed to create file directory"),
    QT_TRANSLATE_NOOP("VideoForm", "Error"),
    QT_TRANSLATE_NOOP("VideoForm", "The recording time is too short. Please stop after 10 seconds"),
    QT_TRANSLATE_NOOP("VideoForm", "Tips"),
    QT_TRANSLATE_NOOP("VideoForm", "No intercom permission"),
    QT_TRANSLATE_NOOP("VideoForm", "The device does not support intercom!"),
    QT_TRANSLATE_NOOP("VideoForm", "Enable talkback failure!"),
    QT_TRANSLATE_NOOP("VideoForm", "The device refused to start driving away"),
    QT_TRANSLATE_NOOP("VideoForm", "The recording stopped: disk full"),
    QT_TRANSLATE_NOOP("VideoForm", "The recording cannot start: disk full"),
    QT_TRANSLATE_NOOP("VideoForm", "The recording stopped: folder cannot be written"),
    QT_TRANSLATE_NOOP("VideoForm", "The recording cannot start: folder cannot be written"),
    QT_TRANSLATE_NOOP("VideoForm", "The recording stopped: write failed"),
    QT_TRANSLATE_NOOP("VideoForm", "The recording cannot start: write failed"),
};
} // namespace

VideoForm::VideoForm(MainviewVideoWidget *grid, int viewIndex) : LivePane<OpenglRender>(grid, viewIndex)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("VideoForm"));
    resize(198, 129);
    setAcceptDrops(true);
    m_logoLabel = new QLabel(this);
    m_logoLabel->setAlignment(Qt::AlignCenter);
    m_logoLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    finishConstruction();
    m_logoLabel->hide();
    // without a graphics card a GL pane would compose the whole window for every picture
    if (softwarePresentationPreferred())
        setSoftwarePresentation();
}

VideoForm::~VideoForm()
{
    // the stream's window list must not keep a pane that is gone
    releaseStreams();
}

bool VideoForm::isLogoHidden() const { return m_logoLabel->isHidden(); }

void VideoForm::setLogoShown(bool shown)
{
    m_logoLabel->setVisible(shown);
}

void VideoForm::onReminderHiddenWhilePlaying()
{
    if (m_realPlaying && device())
        restartOwnStream(true);
}

void VideoForm::placeLogo(const QPixmap &scaled)
{
    if (!m_logoLabel)
        return;
    const int w = width(), h = height();
    m_logoLabel->setGeometry((w - w / 3) / 2, (h - h / 3) / 2, w / 3, h / 3);
    m_logoLabel->setPixmap(scaled);
}

void VideoForm::graphicsRebuilt()
{
    // the grid took the pane to another window (floating, full screen) and back: its
    // context was made anew; a pane still bound to its device plays on as it did
    if (device())
        setStopped(false);
}
