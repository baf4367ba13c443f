#include "lumexa.h"
#include "text_fit.h"

#include "help_dialog.h"
#include "init_pkg_storage_lib_thread.h"
#include "log_file.h"
#include "movira.h"
#include "my_event.h"
#include "program_dir.h"
#include "quillon.h"
#include "screen_helpers.h"
#include "system_config_dialog.h"
#include "ui_lumexa.h"
#include "video_expor_thread_work_func.h"
#include "video_wnd.h"

#include <QApplication>
#include <QStyle>
#include <QStyleOption>
#include <QCloseEvent>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPainter>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

Lumexa *g_pMainWindow = nullptr;
int g_curChannel = 0;
bool g_isDualChannel = false;
bool g_autoLoadPending = true;

namespace {

const char *const kVersion = "1.0.8";

// A digit typed into a date editor's section that is already filled ("00" of the hour, the
// four year digits) would make it too long, and the editor drops it: only the arrow keys
// could change the time. The filled section is selected first, so typed digits replace it.
class SectionOverwrite : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *edit = qobject_cast<QDateTimeEdit *>(watched);
        if (!edit || event->type() != QEvent::KeyPress)
            return false;
        const QString text = static_cast<QKeyEvent *>(event)->text();
        if (text.size() != 1 || !text.at(0).isDigit())
            return false;
        const QDateTimeEdit::Section section = edit->currentSection();
        const int full = section == QDateTimeEdit::YearSection ? 4 : 2;
        const QLineEdit *line = edit->findChild<QLineEdit *>();
        if (section != QDateTimeEdit::NoSection && line && !line->hasSelectedText()
            && edit->sectionText(section).size() >= full)
            edit->setSelectedSection(section);
        return false;
    }
};

QByteArray monthKey(int year, int month)
{
    return QString::asprintf("%04d%02d", year, month).toLatin1();
}

QString styleTitle(const QString &n, const QString &a, const char *size)
{
    const QString px = QLatin1String(size);
    return "QPushButton {border-image:url(" + n + "); font-size:" + px +
           ";} QPushButton:hover:pressed {border-image:url(" + a + ");font-size:" + px +
           ";} QPushButton:hover:!pressed {border-image:url(" + a + ");font-size:" + px + ";} ";
}

QString styleLens(const QString &n, const QString &a)
{
    return "QPushButton {border-image:url(" + n + "); font-size:25px;} QPushButton:checked {border-image:url(" +
           a + ");font-size:25px;} QPushButton:!checked {border-image:url(" + n + ");font-size:25px;} ";
}

int countLines(int fd)
{
    if (::lseek(fd, 0, SEEK_SET) < 0)
        return 0;
    int lines = 0;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0)
        lines += int(std::count(buf, buf + n, '\n'));
    return lines;
}

// The calendar names months and days in the window's language (0 Chinese, 1 English,
// 2 Turkish, 3 Russian, as the settings' language box).
QLocale calendarLocale(int language)
{
    switch (language) {
    case 1:
        return QLocale(QLocale::English, QLocale::UnitedStates);
    case 2:
        return QLocale(QLocale::Turkish, QLocale::Turkey);
    case 3:
        return QLocale(QLocale::Russian, QLocale::Russia);
    default:
        return QLocale(QLocale::Chinese, QLocale::China);
    }
}

} // namespace

Lumexa::Lumexa(QWidget *parent) : QMainWindow(parent), ui(new Ui::LumexaClass)
{
    // 1. Members and form.
    ui->setupUi(this);
    g_pMainWindow = this;
    // the translations run longer than the form's fixed sizes: their widgets grow. What
    // shows paths and messages of any length elides with its whole text as tooltip, so
    // the window keeps its size whatever they are.
    TextFit::install();
    TextFit::setElided(ui->m_lb_tips);
    TextFit::setElided(ui->m_lb_ErrorMessageArea);
    TextFit::setElided(ui->comboBox_Device);
    // the clip hint has the right-hand column's width in a smaller font: where it is
    // longer (English among others) it elides rather than widen the window mid-session
    TextFit::setElided(ui->m_lb_clipTip);

    // 2. Disk arrival and removal: a watch of the mount table.
    WatchMounts();

    // 3. Frameless window that follows the mouse.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setMouseTracking(true);
    ui->centralWidget->setMouseTracking(true);

    // 4. Initial size from the screen under the pointer.
    const int u = Unit();
    const int width = 42 * u + 30;
    const int height = int((42 * u + 20) * 0.625 + (u + 10) + 25 + 16 * u + 5);
    resize(width, height);
    m_normalGeometry = QRect(0, 0, width, height);

    // 5. Settings (this also loads the catalogue and starts the log of the day).
    m_pSystemConfigDialog = new SystemConfigDialog(this);
    connect(m_pSystemConfigDialog, &SystemConfigDialog::LanguageChange, this, &Lumexa::OnLanguageChange);
    ui->retranslateUi(this);

    // 6. Title.
    ui->m_lb_title->setText(tr("Lumexa_%1").arg(QLatin1String(kVersion)));

    // 7. Title-bar buttons.
    ui->m_btn_help->setStyleSheet(styleTitle(SkinPath("title_help.png"), SkinPath("title_helpA.png"), "20px"));
    ui->m_btn_systemConfig->setStyleSheet(
        styleTitle(SkinPath("title_config.png"), SkinPath("title_configA.png"), "12px"));
    ui->m_btn_minimize->setStyleSheet(
        styleTitle(SkinPath("title_minsize.png"), SkinPath("title_minsizeA.png"), "12px"));
    ui->m_btn_maximize->setStyleSheet(
        styleTitle(SkinPath("title_maxsize.png"), SkinPath("title_maxsizeA.png"), "12px"));
    ui->m_btn_close->setStyleSheet(styleTitle(SkinPath("title_close.png"), SkinPath("title_closeA.png"), "12px"));
    connect(ui->m_btn_help, &QPushButton::clicked, this, &Lumexa::On_m_btn_help_Clicked);
    connect(ui->m_btn_systemConfig, &QPushButton::clicked, this, &Lumexa::On_m_btn_systemConfig_Clicked);
    connect(ui->m_btn_minimize, &QPushButton::clicked, this, &Lumexa::On_m_btn_minimize_Clicked);
    connect(ui->m_btn_maximize, &QPushButton::clicked, this, &Lumexa::On_m_btn_maximize_Clicked);
    connect(ui->m_btn_close, &QPushButton::clicked, this, &Lumexa::On_m_btn_close_Clicked);
    m_pHelpDialog = new HelpDialog(this);

    // 8. The shared message box.
    m_pMessageBox = new QMessageBox(this);
    m_pMessageBox->hide();

    // 9. Player.
    m_pVideoWnd = new VideoWnd(this);
    connect(m_pVideoWnd, &VideoWnd::sig_RefreshUI, this, &Lumexa::OnRefreshUI);
    connect(m_pVideoWnd, &VideoWnd::sig_PlayError, this, &Lumexa::OnPlayError);
    connect(m_pVideoWnd, &VideoWnd::sig_ClipSelectTime, this, &Lumexa::OnClipSelectTime);

    // 10. Recording root chooser and loading.
    connect(ui->m_btn_VideoFilePath, &QPushButton::clicked, this, &Lumexa::On_m_btn_VideoFilePath_Clicked);
    connect(ui->pushButton_startLoading, &QPushButton::clicked, this, &Lumexa::On_m_btn_startLoading_Clicked);

    // 11. Export folder.
    ui->m_le_ExportSavePath->setText(m_pSystemConfigDialog->m_defExportSavePath);
    ui->m_le_ExportSavePath->setToolTip(m_pSystemConfigDialog->m_defExportSavePath);
    connect(ui->m_btn_ExportSavePath, &QPushButton::clicked, this, &Lumexa::On_m_btn_ExportSavePath_Clicked);

    // 12. Lens buttons.
    for (QPushButton *b : {ui->m_btn_SwitchGunChannel, ui->m_btn_SwitchBallChannel}) {
        b->setText(QString());
        b->setCheckable(true);
    }
    ui->m_btn_SwitchGunChannel->setStyleSheet(styleLens(SkinPath("gun_channel.png"), SkinPath("gun_channelA.png")));
    ui->m_btn_SwitchBallChannel->setStyleSheet(
        styleLens(SkinPath("ball_channel.png"), SkinPath("ball_channelA.png")));
    connect(ui->m_btn_SwitchGunChannel, &QPushButton::clicked, this, &Lumexa::On_m_btn_SwitchGunChannel_Clicked);
    connect(ui->m_btn_SwitchBallChannel, &QPushButton::clicked, this, &Lumexa::On_m_btn_SwitchBallChannel_Clicked);
    ui->m_btn_SwitchGunChannel->setChecked(true);

    // 13. Calendar.
    ui->m_calendar->setGridVisible(true);
    ui->m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    ui->m_calendar->setMinimumDate(QDate(2005, 4, 20));
    connect(ui->m_calendar, &QCalendarWidget::clicked, this, &Lumexa::OnCalendarClicked);
    connect(ui->m_calendar, &QCalendarWidget::currentPageChanged, this, &Lumexa::OnCalendarCurrentPageChanged);
    connect(ui->m_btn_Clip, &QPushButton::clicked, this, &Lumexa::On_m_btn_Clip_Clicked);
    ApplyTexts();

    // 14. Date editors.
    const QDate today = QDate::currentDate();
    ui->m_dt_StartTime->setDateTime(QDateTime(today, QTime(0, 0, 0)));
    ui->m_dt_EndTime->setDateTime(QDateTime(today, QTime(23, 59, 59)));
    ui->m_dt_StartTime->setDisplayFormat(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
    ui->m_dt_EndTime->setDisplayFormat(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
    auto *overwrite = new SectionOverwrite(this);
    ui->m_dt_StartTime->installEventFilter(overwrite);
    ui->m_dt_EndTime->installEventFilter(overwrite);

    // 15. Progress.
    ui->m_pb_ExportProgress->setRange(0, 10000);
    ui->m_pb_ExportProgress->setValue(0);
    ui->m_pb_ExportProgress->setFormat(QStringLiteral("%1%").arg(0.0, 0, 'f', 2));
    connect(ui->m_btn_StartExport, &QPushButton::clicked, this, &Lumexa::On_m_btn_StartExport_Clicked);

    // 16. Export worker on its own thread.
    m_pExportThread = new QThread(this);
    m_pExportWorker = new VideoExporThreadWorkFunc();
    m_pExportWorker->moveToThread(m_pExportThread);
    connect(this, &Lumexa::sig_StartExpor, m_pExportWorker, &VideoExporThreadWorkFunc::OnStartExpor,
            Qt::QueuedConnection);
    connect(this, &Lumexa::sig_StopExpor, m_pExportWorker, &VideoExporThreadWorkFunc::OnStopExpor,
            Qt::QueuedConnection);
    connect(this, &Lumexa::sig_ExporSeek, m_pExportWorker, &VideoExporThreadWorkFunc::OnExportSeek,
            Qt::QueuedConnection);
    m_pExportThread->start(QThread::InheritPriority);

    // 17. Playback library.
    MVR_Init();

    // 18. Volume scan, first after 2 s.
    connect(this, &Lumexa::sig_updateFatDrives, this, &Lumexa::OnUpdateFatDrives);
    m_driveTimer.setSingleShot(true);
    connect(&m_driveTimer, &QTimer::timeout, this, &Lumexa::ScanFatDrives);
    m_driveTimer.start(2000);

    // 19.
    ui->m_lb_tips->setText(tr("The video card is being automatically detected..."));

    // A desktop logout ends the event loop without a close event.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &Lumexa::Shutdown);

    // 20.
    PlaceWindow();
    LogPrint(DEBUG, "Lumexa:: Lumexa initialization completed");
}

Lumexa::~Lumexa()
{
    Shutdown();
    delete ui;
}

void Lumexa::Shutdown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    m_driveTimer.stop();
    if (m_mountNotifier)
        m_mountNotifier->setEnabled(false);
    // 1. The export: its worker stops on its own thread before the thread ends.
    if (m_isExporting) {
        m_isExporting = false;
        emit sig_StopExpor();
    }
    if (m_pExportThread->isRunning())
        QMetaObject::invokeMethod(m_pExportWorker, "OnStopExpor", Qt::BlockingQueuedConnection);
    m_pExportThread->quit();
    m_pExportThread->wait();
    delete m_pExportWorker;
    m_pExportWorker = nullptr;
    // 2. The player.
    m_pVideoWnd->StopPlay();
    // 3. A scan task still running would signal a window that is going away.
    QThreadPool::globalInstance()->waitForDone();
    // 4. The storage, then the playback library.
    QL_CloseStorage();
    m_storageOpen = false;
    MVR_Cleanup();
    if (m_mountsFd >= 0) {
        delete m_mountNotifier;
        m_mountNotifier = nullptr;
        ::close(m_mountsFd);
        m_mountsFd = -1;
    }
    if (g_pMainWindow == this)
        g_pMainWindow = nullptr;
}

int Lumexa::Unit()
{
    return qMax(15, AvailableWidthUnderCursor() / 128);
}

QString Lumexa::SkinPath(const QString &picture) const
{
    return ProgramDir() + QStringLiteral("/Skin/Lumexo/") + picture;
}

void Lumexa::ApplyTexts()
{
    ui->m_btn_VideoFilePath->setToolTip(
        tr("Just select the root directory of the video disc. \nDo not select the 'IPC_Log' directory"));
    ui->m_btn_SwitchGunChannel->setToolTip(tr("Switch Gun Channel"));
    ui->m_btn_SwitchBallChannel->setToolTip(tr("Switch Ball Channel"));
    ui->m_calendar->setLocale(calendarLocale(m_pSystemConfigDialog->m_language));
}

// ---------------------------------------------------------------------------------------
// Messages

void Lumexa::ShowSharedBox(const QString &title, const QString &text, bool modal)
{
    m_pMessageBox->setWindowTitle(title);
    m_pMessageBox->setText(text);
    if (modal) {
        m_pMessageBox->setModal(true);
        m_pMessageBox->exec();
    } else {
        m_pMessageBox->setModal(false);
        m_pMessageBox->show();
    }
}

bool Lumexa::AskYesNo(const QString &text)
{
    QMessageBox box(QMessageBox::Information, tr("Hint"), text, QMessageBox::Yes | QMessageBox::No);
    box.setButtonText(QMessageBox::Yes, tr("Yes"));
    box.setButtonText(QMessageBox::No, tr("No"));
    return box.exec() == QMessageBox::Yes;
}

// ---------------------------------------------------------------------------------------
// Title bar and dialogs

void Lumexa::On_m_btn_help_Clicked()
{
    m_pHelpDialog->show();
}

void Lumexa::On_m_btn_systemConfig_Clicked()
{
    m_pSystemConfigDialog->exec();
}

void Lumexa::On_m_btn_minimize_Clicked()
{
    showMinimized();
}

void Lumexa::On_m_btn_maximize_Clicked()
{
    m_isMaximized = !m_isMaximized;
    if (m_isMaximized)
        showMaximized();
    else
        showNormal();
    PlaceWindow();
}

void Lumexa::On_m_btn_close_Clicked()
{
    if (m_isExporting) {
        if (!AskYesNo(tr("Exporting, stop exporting and exit?")))
            return;
        m_closeConfirmed = true;
        if (m_isExporting) {
            emit sig_StopExpor();
            QThread::msleep(300);
        }
    }
    close();
}

void Lumexa::closeEvent(QCloseEvent *event)
{
    // The window manager's close asks as the close button does.
    if (m_isExporting && !m_closeConfirmed) {
        if (!AskYesNo(tr("Exporting, stop exporting and exit?"))) {
            event->ignore();
            return;
        }
    }
    Shutdown();
    event->accept();
}

void Lumexa::OnLanguageChange(int language)
{
    ui->retranslateUi(this);
    m_pHelpDialog->RetranslateUi();
    m_pVideoWnd->RefreshLanguage();
    ui->m_lb_title->setText(tr("Lumexa_%1").arg(QLatin1String(kVersion)));
    ui->m_calendar->setLocale(calendarLocale(language));
    ui->m_btn_SwitchGunChannel->setToolTip(tr("Switch Gun Channel"));
    ui->m_btn_SwitchBallChannel->setToolTip(tr("Switch Ball Channel"));
    ui->m_btn_VideoFilePath->setToolTip(
        tr("Just select the root directory of the video disc. \nDo not select the 'IPC_Log' directory"));
    // the form re-applied its own texts; the state-dependent ones follow the state
    ui->m_btn_SwitchGunChannel->setText(QString());
    ui->m_btn_SwitchBallChannel->setText(QString());
    ui->m_btn_StartExport->setText(m_isExporting ? tr("Stop Export") : tr("Start Export"));
    ui->m_btn_Clip->setText(m_isClip ? tr("Unclip") : tr("Clip"));
    if (m_isClip)
        ui->m_lb_clipTip->setText(tr("right mouse button press drag"));
    RelayoutWidgets();   // the new texts' widths
}

void Lumexa::OnRefreshUI()
{
    LogPrint(DEBUG, "Lumexa:: OnRefreshUI()");
    PlaceWindow();
}

void Lumexa::OnPlayError()
{
    LogPrint(DEBUG, "VideoWnd:: OnPlayError(), playback error");
    ui->m_lb_ErrorMessageArea->setText(tr("Playback error"));
    QMessageBox::information(this, tr("Error"), tr("Playback error"), QMessageBox::Ok);
}

// ---------------------------------------------------------------------------------------
// Export

void Lumexa::On_m_btn_ExportSavePath_Clicked()
{
    LogPrint(DEBUG, "Lumexa:: On_m_btn_ExportSavePath_Clicked()");
    QFileDialog dialog(this, QString(), QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setViewMode(QFileDialog::List);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().first();
    ui->m_le_ExportSavePath->setText(path);
    ui->m_le_ExportSavePath->setToolTip(path);
    LogPrint(DEBUG, "Lumexa:: On_m_btn_ExportSavePath_Clicked(), strPath = %s", path.toUtf8().constData());
}

void Lumexa::SetExportControlsEnabled(bool enabled)
{
    for (QWidget *w : std::initializer_list<QWidget *>{ui->m_le_ExportSavePath, ui->comboBox_Device,
                                                      ui->pushButton_startLoading, ui->m_btn_ExportSavePath,
                                                      ui->m_btn_VideoFilePath, ui->m_btn_Clip})
        w->setEnabled(enabled);
}

void Lumexa::CancelClip(const char *logLine)
{
    m_isClip = false;
    ui->m_btn_Clip->setText(tr("Clip"));
    ui->m_lb_clipTip->setText(QString());
    m_pVideoWnd->SetClip(false);
    LogPrint(DEBUG, "%s", logLine);
}

void Lumexa::On_m_btn_StartExport_Clicked()
{
    LogPrint(DEBUG, "Lumexa:: On_m_btn_StartExport_Clicked() Enter, m_isExporting = %d", int(m_isExporting));
    ui->m_lb_ErrorMessageArea->clear();
    if (m_strVideoFilePath.isEmpty()) {
        ShowSharedBox(tr("Tip"),
                      tr("Please select the recording data storage directory first, and wait for the "
                         "initialization to succeed"),
                      true);
        return;
    }
    QString folder = ui->m_le_ExportSavePath->text();
    if (folder.isEmpty()) {
        ShowSharedBox(tr("Tip"), tr("Please select the export storage directory first"), true);
        return;
    }
    if (m_exportClickBusy)
        return;
    m_exportClickBusy = true;
    struct Clear {
        bool &flag;
        ~Clear() { flag = false; }
    } clearBusy{m_exportClickBusy};

    if (m_isExporting) {
        if (AskYesNo(tr("Are you sure you want to stop exporting?")))
            StopExport();
    } else {
        if (!QFileInfo(folder).isDir()) {
            ShowSharedBox(tr("Error"), tr("Recording export save path does not exist"), true);
            LogPrint(ERROR, "Lumexa:: On_m_btn_StartExport_Clicked(), Recording export save path does not exist");
            return;
        }
        const qint64 start = ui->m_dt_StartTime->dateTime().toSecsSinceEpoch();
        const qint64 end = ui->m_dt_EndTime->dateTime().toSecsSinceEpoch();
        if (end < start) {
            ShowSharedBox(tr("Hint"), tr("Start time cannot be greater than end time"), true);
            LogPrint(ERROR, "Lumexa:: On_m_btn_StartExport_Clicked() Exit, Start time cannot be greater than end time");
            return;
        }
        if (end - start < 10) {
            ShowSharedBox(tr("Hint"), tr("The export time cannot be less than 10s"), true);
            LogPrint(ERROR, "Lumexa:: On_m_btn_StartExport_Clicked() Exit, The export time cannot be less than 10s");
            return;
        }
        if (m_isClip)
            CancelClip("Lumexa:: On_m_btn_StartExport_Clicked(), Cancel clip rendering");
        SetExportControlsEnabled(false);
        m_isExporting = true;
        ui->m_btn_StartExport->setText(tr("Stop Export"));
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        const long split = long(m_pSystemConfigDialog->m_splitFileTime) * 60;
        m_exportStartTime = int(start);
        m_exportEndTime = int(end);
        emit sig_StartExpor(folder, long(start), long(end), split);
        LogPrint(DEBUG, "Lumexa:: On_m_btn_StartExport_Clicked(), startTime = %d, endTime = %d, splitTime = %d",
                 int(start), int(end), int(split));
    }
    LogPrint(DEBUG, "Lumexa:: On_m_btn_StartExport_Clicked() Exit");
}

void Lumexa::StopExport()
{
    LogPrint(DEBUG, "Lumexa:: StopExport() Enter");
    SetExportControlsEnabled(true);
    m_isExporting = false;
    ui->m_btn_StartExport->setText(tr("Start Export"));
    emit sig_StopExpor();
    LogPrint(DEBUG, "Lumexa:: StopExport() Exit");
}

void Lumexa::UpdateExportProgress(long now)
{
    const float span = float(m_exportEndTime - m_exportStartTime);
    const float percent = span > 0 ? float(now - m_exportStartTime) / span * 100.0f : 100.0f;
    int value;
    double shown;
    if (percent >= 100.0f) {
        value = 9999;
        shown = 99.99;
    } else if (percent < 0.0f) {
        value = 0;
        shown = 0.0;
    } else {
        value = int(percent * 100.0f);
        shown = value / 100.0;
    }
    ui->m_pb_ExportProgress->setValue(value);
    ui->m_pb_ExportProgress->setFormat(QStringLiteral("%1%").arg(shown, 0, 'f', 2));
}

void Lumexa::customEvent(QEvent *event)
{
    const int type = int(event->type());
    if (type < 1001 || type > 1007)
        return;
    const int value = static_cast<MyEvent *>(event)->m_value2;
    // Events still on their way after the export ended (a worker posts an error for
    // every failing frame) are dropped: the export stops and reports once.
    if (!m_isExporting)
        return;
    switch (type) {
    case 1001:
        UpdateExportProgress(value);
        break;
    case 1002:
        ui->m_pb_ExportProgress->setValue(10000);
        ui->m_pb_ExportProgress->setFormat(QStringLiteral("%1%").arg(100.0, 0, 'f', 2));
        StopExport();
        QMessageBox::information(this, tr("Hint"), tr("Export was successful"), QMessageBox::Ok);
        break;
    case 1003:
        emit sig_ExporSeek(value);
        break;
    default: {
        QString text;
        if (type == 1004)
            text = tr("Data error, export end");
        else if (type == 1005)
            text = tr("There is no recording data in the current time interval");
        else if (type == 1006)
            text = tr("MP4 file creation failed, export stopped");
        else
            text = tr("Failed to write MP4 file, stop exporting, please confirm whether the data is "
                      "damaged or the space is enough");
        StopExport();
        ui->m_lb_ErrorMessageArea->setText(text);
        ShowSharedBox(tr("Error"), text, true);
        break;
    }
    }
}

// ---------------------------------------------------------------------------------------
// Card discovery and loading

QStringList Lumexa::FatDrives(const QList<VolumeInfo> &volumes)
{
    // "fuseblk" is left out: NTFS mounts show it too.
    static const QStringList kFat{"fat32", "fat16", "exfat", "vfat", "msdos"};
    QStringList drives;
    for (const VolumeInfo &v : volumes) {
        if (!v.valid || !v.ready || v.readOnly)
            continue;
        LogPrint(DEBUG, "fileSystemType:%s", v.fileSystem.toUtf8().constData());
        if (kFat.contains(v.fileSystem, Qt::CaseInsensitive))
            drives << v.rootPath;
    }
    return drives;
}

void Lumexa::ScanFatDrives()
{
    QThreadPool::globalInstance()->start([this] {
        qDebug() << "foreach mountedVolumes in thread id " << QThread::currentThreadId();
        QList<VolumeInfo> volumes;
        for (const QStorageInfo &s : QStorageInfo::mountedVolumes()) {
            VolumeInfo v;
            v.rootPath = s.rootPath();
            v.fileSystem = QString::fromUtf8(s.fileSystemType());
            v.valid = s.isValid();
            v.ready = s.isReady();
            v.readOnly = s.isReadOnly();
            volumes << v;
        }
        emit sig_updateFatDrives(FatDrives(volumes));
    });
}

void Lumexa::WatchMounts()
{
    m_mountsFd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (m_mountsFd < 0) {
        LogPrint(ERROR, "[%s]Register failed!", "Lumexa::registerDeviceNotification");
        return;
    }
    m_mountCount = countLines(m_mountsFd);
    // The mount table signals a change as an exceptional condition on its file.
    m_mountNotifier = new QSocketNotifier(m_mountsFd, QSocketNotifier::Exception, this);
    connect(m_mountNotifier, &QSocketNotifier::activated, this, &Lumexa::OnMountsChanged);
}

void Lumexa::OnMountsChanged()
{
    const int count = countLines(m_mountsFd);
    if (count > m_mountCount)
        ui->m_lb_tips->setText(tr("The device insertion has been detected and is being automatically recognized..."));
    m_mountCount = count;
    m_driveTimer.start(1000);
}

void Lumexa::OnUpdateFatDrives(QStringList drives)
{
    qDebug() << "fatDrives:" << drives << "thread id" << QThread::currentThreadId();
    ui->comboBox_Device->clear();
    // a folder picked by hand stays listed, also while no card volume is found, so that
    // "Start Loading" still has it
    QStringList listed = drives;
    for (const QString &folder : qAsConst(m_chosenFolders))
        if (!listed.contains(folder))
            listed << folder;
    if (drives.isEmpty()) {
        ui->comboBox_Device->addItems(listed);
        const int loaded = listed.indexOf(m_strLoadPath);
        if (loaded >= 0)
            ui->comboBox_Device->setCurrentIndex(loaded);
        // the notice is about what is loaded: none while a card is open
        if (m_strVideoFilePath.isEmpty())
            ui->m_lb_tips->setText(tr("The video card was not detected"));
        else
            ui->m_lb_tips->clear();
        m_driveTimer.start(5000);
        return;
    }
    drives = listed;
    ui->comboBox_Device->addItems(drives);
    if (drives.size() > 1) {
        for (int i = 0; i < drives.size(); ++i) {
            const QStringList found = QDir(drives[i]).entryList({"*.ZEL", "*.zel"}, QDir::Files);
            if (!found.isEmpty()) {
                ui->comboBox_Device->setCurrentIndex(i);
                break;
            }
        }
        const int loaded = drives.indexOf(m_strLoadPath);
        if (loaded >= 0)
            ui->comboBox_Device->setCurrentIndex(loaded);
    }
    m_driveTimer.stop();
    ui->m_lb_tips->clear();
    if (g_autoLoadPending) {
        g_autoLoadPending = false;
        On_m_btn_startLoading_Clicked();
    }
}

void Lumexa::On_m_btn_VideoFilePath_Clicked()
{
    LogPrint(DEBUG, "Lumexa:: On_m_btn_VideoFilePath_Clicked()");
    QFileDialog dialog(this);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setViewMode(QFileDialog::List);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().first();
    if (path.isEmpty())
        return;
    if (!m_chosenFolders.contains(path))
        m_chosenFolders << path;
    int index = ui->comboBox_Device->findText(path, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) {
        ui->comboBox_Device->addItem(path);
        index = ui->comboBox_Device->count() - 1;
    }
    ui->comboBox_Device->setCurrentIndex(index);
    StartLoadStorage(path);
}

void Lumexa::On_m_btn_startLoading_Clicked()
{
    const QString path = ui->comboBox_Device->currentText();
    if (path.isEmpty()) {
        QMessageBox::information(this, tr("Hint"), tr("Please select the video disc"), QMessageBox::Ok);
        return;
    }
    StartLoadStorage(path);
}

void Lumexa::StartLoadStorage(const QString &path)
{
    // The reader takes the root in a 260-byte buffer; a longer one is refused whole
    // rather than cut to another folder's name.
    if (path.toUtf8().size() >= QL_MAX_PATH) {
        const QString text = tr("The path of the recording data is too long");
        ShowSharedBox(tr("Error"), text, true);
        ui->m_lb_ErrorMessageArea->setText(text);
        LogPrint(ERROR, "Lumexa:: StartLoadStorage(), path too long (%d bytes)", int(path.toUtf8().size()));
        return;
    }
    m_strLoadPath = path;
    const QDate today = QDate::currentDate();
    const QByteArray key = monthKey(today.year(), today.month());
    ui->m_calendar->SetMonthRecordDays(key, QByteArray());
    m_monthDaysCache[QString::fromLatin1(key)] = QString();
    ShowSharedBox(tr("Hint"), tr("Loading data, please wait..."), false);
    ui->m_lb_ErrorMessageArea->setText(tr("Loading data, please wait..."));
    LogPrint(DEBUG, "Lumexa:: On_m_btn_VideoFilePath_Clicked(), The read library starts to initialize");
    if (!m_strVideoFilePath.isEmpty())
        m_pVideoWnd->StopPlay();
    // Also a storage left open by a card that was being formatted.
    if (!m_strVideoFilePath.isEmpty() || m_storageOpen) {
        QL_CloseStorage();
        m_storageOpen = false;
        m_strVideoFilePath.clear();
        g_curChannel = 0;
        g_isDualChannel = false;
    }
    auto *thread = new InitPkgStorageLibThread(path);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    connect(thread, &InitPkgStorageLibThread::sig_InitEnd, this, &Lumexa::OnPkgStorageLibInitEnd);
    thread->start(QThread::InheritPriority);
}

void Lumexa::OnPkgStorageLibInitEnd(bool ok, QString path)
{
    LogPrint(DEBUG, "Lumexa:: OnPkgStorageLibInitEnd()");
    if (!ok) {
        ShowSharedBox(tr("Error"), tr("Data load path is empty"), false);
        ui->m_lb_ErrorMessageArea->setText(tr("Data load path is empty"));
        LogPrint(DEBUG, "Lumexa:: OnPkgStorageLibInitEnd(), Read library initialization incoming path is empty");
        return;
    }
    m_storageOpen = true;
    m_pMessageBox->hide();
    ui->m_lb_ErrorMessageArea->clear();
    int status = 0, a = 0, b = 0, c = 0;
    QL_GetStorageStatus(&status, &a, &b, &c);
    switch (status) {
    case 1:
        g_isDualChannel = QL_IsDualChannel() == 1;
        PlaceWindow();
        m_strVideoFilePath = path;
        ui->m_lb_tips->clear();   // a card is loaded: no "not detected" left from the scans
        QueryRecentRecordMonth();
        LogPrint(DEBUG, "Lumexa:: OnPkgStorageLibInitEnd(), Initialization successful");
        break;
    case 2:
        ShowSharedBox(tr("Error"),
                      tr("data load failed, the current directory is not the recording data directory, please "
                         "select the correct directory"),
                      true);
        ui->m_lb_ErrorMessageArea->setText(
            tr("the current directory is not the recording data directory, please select the correct directory"));
        LogPrint(ERROR, "Lumexa:: OnPkgStorageLibInitEnd(), Initialization failed, the current directory is not "
                        "the recording data directory");
        QL_CloseStorage();
        m_storageOpen = false;
        break;
    case 3:
        ShowSharedBox(tr("Hint"), tr("SD card is being formatted"), true);
        ui->m_lb_ErrorMessageArea->setText(tr("SD card is being formatted"));
        LogPrint(ERROR, "Lumexa:: OnPkgStorageLibInitEnd(), SD card is being formatted");
        break;
    case 0:
    case 4:
        ShowSharedBox(tr("Error"), tr("Recording data status is abnormal"), true);
        ui->m_lb_ErrorMessageArea->setText(tr("Recording data status is abnormal"));
        LogPrint(ERROR, "Lumexa:: OnPkgStorageLibInitEnd(), Recording data status(%d) is abnormal", status);
        QL_CloseStorage();
        m_storageOpen = false;
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------
// Calendar and the day's segments

QByteArray Lumexa::MonthDaysToString(uint32_t monthDays)
{
    QByteArray flags(31, '0');
    for (int k = 0; k < 31; ++k)
        if (monthDays & (1u << k))
            flags[k] = '1';
    return flags;
}

uint32_t Lumexa::SegmentColor(uint32_t recordType, int lens)
{
    const uint32_t bits = (recordType >> (16 * (lens ? 1 : 0))) & 0xffffu;
    auto has = [bits](int b) { return (bits & (1u << b)) != 0; };
    if (has(1) || has(4) || has(5))
        return 0xffff00;
    if (has(2))
        return 0x008080;
    if (has(3))
        return 0x00ff00;
    if (has(6))
        return 0x008080;
    if (has(7))
        return 0xff00ff;
    return 0x0000ff;
}

void Lumexa::QueryRecentRecordMonth()
{
    QueryRecentRecordMonthFrom(QDate::currentDate());
}

void Lumexa::QueryRecentRecordMonthFrom(const QDate &today)
{
    LogPrint(DEBUG, "Lumexa:: QueryRecentRecordMonth()");
    int year = today.year();
    int month = today.month();
    for (int i = 0; i < 24; ++i) {
        uint32_t mask = 0;
        QL_QueryMonthDays(year, month, &mask);
        if (mask != 0) {
            const QByteArray key = monthKey(year, month);
            const QByteArray flags = MonthDaysToString(mask);
            ui->m_calendar->setCurrentPage(year, month);
            ui->m_calendar->SetMonthRecordDays(key, flags);
            m_monthDaysCache[QString::fromLatin1(key)] = QString::fromLatin1(flags);
            LogPrint(DEBUG, "Lumexa:: QueryRecentRecordMonth(), strDate = %s, strRecordDay = %s", key.constData(),
                     flags.constData());
            return;
        }
        if (--month == 0) {
            month = 12;
            --year;
        }
    }
    ShowSharedBox(tr("Hint"), tr("No recordings found in the last two years"), true);
    ui->m_lb_ErrorMessageArea->setText(tr("No recordings found in the last two years"));
    LogPrint(DEBUG, "Lumexa:: QueryRecentRecordMonth(), No recordings found in the last two years");
}

void Lumexa::OnCalendarCurrentPageChanged(int year, int month)
{
    LogPrint(DEBUG, "Lumexa:: OnCalendarCurrentPageChanged() Enter");
    if (m_monthQueryBusy) {
        ShowSharedBox(tr("Hint"), tr("Operation too fast !"), true);
        LogPrint(DEBUG, "Lumexa:: OnCalendarCurrentPageChanged(), Operation too fast");
        return;
    }
    ui->m_lb_ErrorMessageArea->clear();
    m_monthQueryBusy = true;
    const QByteArray key = monthKey(year, month);
    const QString cached = m_monthDaysCache[QString::fromLatin1(key)];
    if (!cached.isEmpty()) {
        ui->m_calendar->SetMonthRecordDays(key, cached.toLatin1());
        LogPrint(DEBUG, "Lumexa:: QueryRecentRecordMonth(), strDate = %s, strRecordDay = %s", key.constData(),
                 cached.toLatin1().constData());
    } else {
        uint32_t mask = 0;
        QL_QueryMonthDays(year, month, &mask);
        if (mask != 0) {
            const QByteArray flags = MonthDaysToString(mask);
            ui->m_calendar->SetMonthRecordDays(key, flags);
            m_monthDaysCache[QString::fromLatin1(key)] = QString::fromLatin1(flags);
            LogPrint(DEBUG, "Lumexa:: QueryRecentRecordMonth(), strDate = %s, strRecordDay = %s", key.constData(),
                     flags.constData());
        } else {
            LogPrint(DEBUG, "Lumexa:: OnCalendarCurrentPageChanged(), Recording not found");
        }
    }
    m_monthQueryBusy = false;
    LogPrint(DEBUG, "Lumexa:: OnCalendarCurrentPageChanged() Exit");
}

void Lumexa::OnCalendarClicked(const QDate &date)
{
    LogPrint(DEBUG, "Lumexa:: OnCalendarClicked() Enter");
    if (m_dayQueryBusy) {
        ShowSharedBox(tr("Hint"), tr("Operation too fast !"), true);
        LogPrint(DEBUG, "Lumexa:: OnCalendarClicked(), Operation too fast");
        return;
    }
    ui->m_lb_ErrorMessageArea->clear();
    m_dayQueryBusy = true;
    m_records.clear();
    if (m_isClip)
        CancelClip("Lumexa:: OnCalendarClicked(), Cancel clip rendering");
    m_pVideoWnd->StopPlay();
    QL_RecSeg *head = nullptr;
    int count = 0;
    QL_QueryDayRecSegs(g_curChannel, date.year(), date.month(), date.day(), -1, &head, &count);
    if (head && count) {
        SetRecords(head, count, date);
        QL_FreeRecSegs(head);
        const qint64 t0 = QDateTime(date, QTime(0, 0, 0)).toSecsSinceEpoch();
        const qint64 t1 = QDateTime(date, QTime(23, 59, 59)).toSecsSinceEpoch();
        m_pVideoWnd->StartPlay(long(t0), long(t1));
        if (!m_isExporting) {
            ui->m_dt_StartTime->setDateTime(QDateTime::fromSecsSinceEpoch(t0));
            ui->m_dt_EndTime->setDateTime(QDateTime::fromSecsSinceEpoch(t1));
        }
    } else {
        if (head)
            QL_FreeRecSegs(head);
        LogPrint(DEBUG, "Lumexa:: OnCalendarClicked(), Recording not found");
    }
    m_dayQueryBusy = false;
    LogPrint(DEBUG, "Lumexa:: OnCalendarClicked() Exit");
}

void Lumexa::SetRecords(QL_RecSeg *pRecSegHead, int recSegCount, const QDate &date)
{
    LogPrint(DEBUG, "Lumexa:: SetRecords() Enter");
    if (!pRecSegHead || recSegCount == 0) {
        LogPrint(ERROR, "Lumexa:: SetRecords(), pRecSegHead is NULL or recSegCount = 0");
        return;
    }
    std::vector<ArchiveRecordPtr> records;
    int n = 0;
    for (QL_RecSeg *seg = pRecSegHead; seg && n < recSegCount; seg = seg->next, ++n) {
        ArchiveRecordPtr r(new (std::nothrow) ArchiveRecord);
        if (!r) {
            LogPrint(ERROR, "Lumexa:: SetRecords(), new ArchiveRecord() failed");
            return;
        }
        r->duration = seg->end - seg->start;
        r->startTime = seg->start;
        r->color = SegmentColor(seg->type, g_curChannel);
        r->rangeStart = seg->start;
        r->rangeLength = r->duration;
        r->recordType = seg->type;
        records.push_back(r);
    }
    std::reverse(records.begin(), records.end());
    m_pVideoWnd->SetRecords(QList<ArchiveRecordPtr>(records.begin(), records.end()), date);
    m_records = records;
    LogPrint(DEBUG, "Lumexa:: SetRecords() Exit");
}

void Lumexa::On_m_btn_SwitchGunChannel_Clicked()
{
    ui->m_btn_SwitchGunChannel->setChecked(true);
    if (g_curChannel != 0) {
        g_curChannel = 0;
        ui->m_btn_SwitchBallChannel->setChecked(false);
        OnCalendarClicked(ui->m_calendar->selectedDate());
    }
}

void Lumexa::On_m_btn_SwitchBallChannel_Clicked()
{
    ui->m_btn_SwitchBallChannel->setChecked(true);
    if (g_curChannel != 1) {
        g_curChannel = 1;
        ui->m_btn_SwitchGunChannel->setChecked(false);
        OnCalendarClicked(ui->m_calendar->selectedDate());
    }
}

void Lumexa::On_m_btn_Clip_Clicked()
{
    LogPrint(DEBUG, "Lumexa:: On_m_btn_Clip_Clicked(), m_isClip = %d", int(m_isClip));
    ui->m_lb_ErrorMessageArea->clear();
    if (m_strVideoFilePath.isEmpty()) {
        ShowSharedBox(tr("Tip"),
                      tr("Please select the recording data storage directory first, and wait for the "
                         "initialization to succeed"),
                      true);
        return;
    }
    if (m_records.empty()) {
        ShowSharedBox(tr("Tip"), tr("Please select a date with a video to play first"), true);
        return;
    }
    if (m_isClip) {
        m_isClip = false;
        ui->m_btn_Clip->setText(tr("Clip"));
        ui->m_lb_clipTip->setText(QString());
        m_pVideoWnd->SetClip(false);
        return;
    }
    m_isClip = true;
    m_pVideoWnd->SetClip(true);
    ui->m_btn_Clip->setText(tr("Unclip"));
    QFont font = ui->m_lb_clipTip->font();
    font.setPointSize(8);
    ui->m_lb_clipTip->setFont(font);
    QPalette palette = ui->m_lb_clipTip->palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(g, QPalette::WindowText, Qt::red);
    ui->m_lb_clipTip->setPalette(palette);
    ui->m_lb_clipTip->setText(tr("right mouse button press drag"));
}

void Lumexa::OnClipSelectTime(long time1, long time2)
{
    LogPrint(DEBUG, "Lumexa:: OnClipSelectTime(), time1 = %d, time2 = %d", int(time1), int(time2));
    ui->m_dt_StartTime->setDateTime(QDateTime::fromSecsSinceEpoch(time1));
    ui->m_dt_EndTime->setDateTime(QDateTime::fromSecsSinceEpoch(time2));
}

// ---------------------------------------------------------------------------------------
// Frame and layout

void Lumexa::showEvent(QShowEvent *event)
{
    setAttribute(Qt::WA_Mapped);
    QMainWindow::showEvent(event);
}

void Lumexa::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const int u = Unit();
    const int w = width(), h = height();
    p.fillRect(QRect(QPoint(0, 0), QPoint(w - 1, u + 9)), QColor(0xffffff));
    const QColor grey(0x727272);
    p.fillRect(0, 0, w, 1, grey);
    p.fillRect(0, 0, 1, h, grey);
    p.fillRect(w - 1, 0, 1, h, grey);
    p.fillRect(0, h - 1, w, 1, grey);
}

void Lumexa::PlaceWindow()
{
    const QRect area = AvailableGeometryUnderCursor();
    if (m_isMaximized) {
        setGeometry(area);
    } else {
        const int wn = m_normalGeometry.width(), hn = m_normalGeometry.height();
        resize(wn, hn);
        const int x = area.x() + (area.width() - wn) / 2;
        const int y = area.y() + (area.height() - hn) / 2;
        if (area.width() < 660 || area.height() < 671)
            QMessageBox::information(this, tr("Hint"),
                                     tr("The current resolution is too low, and the software interface is not "
                                        "fully displayed"));
        setGeometry(area.width() < wn ? area.x() : x, area.height() < hn ? area.y() : y, wn, hn);
        qDebug() << "this->width()" << wn << hn;
    }
    RelayoutWidgets();
    update();
}

void Lumexa::RelayoutWidgets()
{
    const int u = Unit(), s = 2 * u;
    // the right-hand buttons take the widest of their texts (translations run longer); the
    // window widens by what they take beyond their own width
    int c = 3 * s;
    for (QPushButton *b : {ui->m_btn_VideoFilePath, ui->pushButton_startLoading, ui->m_btn_ExportSavePath,
                           ui->m_btn_Clip, ui->m_btn_StartExport}) {
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.rect = QRect(0, 0, 3 * s, s - 5);
        const int room = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b).width();
        const int need = b->fontMetrics().horizontalAdvance(b->text());
        if (need > room)
            c = qMax(c, 3 * s + need - room + 8);
    }
    const int L = qMax(660, 40 * u + 40) + c - 3 * s;
    if (!m_isMaximized && width() < L) {
        m_normalGeometry.setWidth(L);
        resize(L, height());
    }
    const int W = width(), H = height();
    const int P = (W - L) / 2;
    ui->m_btn_close->setGeometry(W - u - 5, 5, u, u);
    ui->m_btn_maximize->setGeometry(W - 2 * u - 10, 5, u, u);
    ui->m_btn_minimize->setGeometry(W - 3 * u - 15, 5, u, u);
    ui->m_btn_systemConfig->setGeometry(W - 4 * u - 20, 5, u, u);
    ui->m_btn_help->setGeometry(W - 5 * u - 25, 5, u, u);
    ui->m_lb_titleIco->setGeometry(5, 5, u, u);
    ui->m_lb_titleIco->setPixmap(
        QPixmap(SkinPath("Export.png")).scaled(u, u, Qt::KeepAspectRatio, Qt::FastTransformation));
    ui->m_lb_title->setGeometry(u + 10, 5, 14 * u, u);

    m_pVideoWnd->setGeometry(5, u + 15, W - 10, H - 17 * u - 35);
    m_pVideoWnd->AdjustLayout();

    ui->m_btn_SwitchGunChannel->setVisible(g_isDualChannel);
    ui->m_btn_SwitchBallChannel->setVisible(g_isDualChannel);
    if (g_isDualChannel) {
        ui->m_btn_SwitchGunChannel->setGeometry(P + 10, H - 8 * s - 10, 3 * u, s);
        ui->m_btn_SwitchBallChannel->setGeometry(P + 3 * u + 15, H - 8 * s - 10, 3 * u, s);
        ui->m_calendar->setGeometry(P + 10, H - 7 * s - 10, 8 * s, 7 * s);
    } else {
        ui->m_calendar->setGeometry(P + 10, H - 8 * s - 10, 8 * s, 8 * s);
    }

    const int xr = W - P - c - 10;
    const int m = qMin(9 * s, W - 11 * s - 40);
    const int xm = xr - 10 - m;
    const int xl = xr - 2 * s - 20;
    const int d = qMin(7 * s - 20, W - 10 * s - 60);
    const int xd = xl - 10 - d;
    auto row = [&](int k) { return H - 8 * s - 10 + k * s; };
    ui->label_videoDataDisc->setGeometry(xm, H - 8 * s - 15, m, s - 5);
    ui->comboBox_Device->setGeometry(xm, row(1), m, s - 5);
    ui->m_btn_VideoFilePath->setGeometry(xr, row(1), c, s - 5);
    ui->m_lb_tips->setGeometry(xm, row(2), m, s - 5);
    ui->pushButton_startLoading->setGeometry(xr, row(2), c, s - 5);
    ui->m_le_ExportSavePath->setGeometry(xm, row(3), m, s - 5);
    ui->m_btn_ExportSavePath->setGeometry(xr, row(3), c, s - 5);
    ui->m_dt_StartTime->setGeometry(xd, row(4), d, s - 5);
    ui->m_lb_StartTime->setGeometry(xl, row(4), 2 * s + 10, s - 5);
    ui->m_btn_Clip->setGeometry(xr, row(4), c, s - 5);
    ui->m_dt_EndTime->setGeometry(xd, row(5), d, s - 5);
    ui->m_lb_EndTime->setGeometry(xl, row(5), 2 * s + 10, s - 5);
    ui->m_lb_clipTip->setGeometry(xr, row(5), c, s - 5);
    ui->m_pb_ExportProgress->setGeometry(xm, row(6), m, s - 5);
    ui->m_btn_StartExport->setGeometry(xr, row(6), c, 2 * s - 5);
    ui->m_lb_ErrorMessageArea->setGeometry(xm, row(7), m, s);
}
