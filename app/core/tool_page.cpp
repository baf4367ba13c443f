#include "tool_page.h"
#include "ui_tool_page.h"

#include "skin_utils.h"
#include "vantora_event.h"

#include <QCoreApplication>
#include <QMouseEvent>

namespace {
struct PageEntry {
    const char *image;
    const char *activeImage;
    const char *caption;
};

const PageEntry kPages[] = {
    {"tp_MainView.png", "tp_MainViewA.png", QT_TRANSLATE_NOOP("MainWindow", "Main View")},
    {"tp_DeviceManagement.png", "tp_DeviceManagementA.png", QT_TRANSLATE_NOOP("MainWindow", "Device Manage")},
    {"tp_Playback.png", "tp_PlaybackA.png", QT_TRANSLATE_NOOP("MainWindow", "Local Video Playback")},
    {"tp_RemotePlayback.png", "tp_RemotePlaybackA.png", QT_TRANSLATE_NOOP("MainWindow", "Device Video Playback")},
    {"tp_RecordSchedule.png", "tp_RecordScheduleA.png", QT_TRANSLATE_NOOP("MainWindow", "Record Schedule")},
    {"tp_SystemConfiguration.png", "tp_SystemConfigurationA.png", QT_TRANSLATE_NOOP("MainWindow", "Sys.Setting")},
};
} // namespace

ToolPage::ToolPage(int pageId, QWidget *parent)
    : QWidget(parent), ui(new Ui::ToolPage), m_pageId(pageId), m_receiver(parent)
{
    ui->setupUi(this);
    ui->m_lblText->setAlignment(Qt::AlignCenter);
    ui->m_lblImage->setText(QString());
    ui->m_lblImage->setScaledContents(true);
    const PageEntry &e = kPages[(pageId >= 0 && pageId <= 5) ? pageId : 0];
    m_imageName = QLatin1String(e.image);
    m_activeImageName = QLatin1String(e.activeImage);
    ui->m_lblText->setText(QCoreApplication::translate("MainWindow", e.caption));
}

ToolPage::~ToolPage()
{
    delete ui;
}

QString ToolPage::caption() const { return ui->m_lblText->text(); }

QPixmap ToolPage::picture() const
{
    const QPixmap *p = ui->m_lblImage->pixmap();
    return p ? *p : QPixmap();
}

void ToolPage::refreshLook(bool selected)
{
    ui->m_lblImage->setPixmap(QPixmap(skinFilePath(SkinMainWindow, m_imageName)));
    if (selected) {
        QPalette pal = palette();
        pal.setBrush(QPalette::All, QPalette::Window,
                     QBrush(QPixmap(skinFilePath(SkinMainWindow, QStringLiteral("mw_back.png")))));
        setPalette(pal);
    }
}

void ToolPage::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        QCoreApplication::postEvent(m_receiver, new VantoraEvent(EVT_OPEN_TOOL_PAGE, m_pageId, 0));
}
