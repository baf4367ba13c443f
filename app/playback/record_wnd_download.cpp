// The device playback window's record download (a private controller with its own LAN
// login, or the cloud), its watchdogs and progress, and the wake step every operation
// on a low-power camera passes through, with the later release of the woken cameras.

#include "record_wnd.h"

#include "app_globals.h"
#include "dev_info_manager.h"
#include "device_kind.h"
#include "player_kind.h"
#include "devkora.h"
#include "devkora_impl.h"
#include "error_texts.h"
#include "file_utils.h"
#include "global.h"
#include "module_signal_ctrl.h"
#include "qnvr_web_message_box.h"
#include "system_integration.h"
#include "time_line.h"
#include "vantora_client_function.h"
#include "video_widget.h"
#include "video_widget_d3d.h"

#include <QDateTimeEdit>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {

constexpr int kStartPauseMs = 1000;     // before a download starts and after it ended
constexpr int kStallPauseMs = 500;      // after a stalled download was stopped
constexpr int kStallCheckMs = 10000;
constexpr int kCloudSilenceMs = 180000;
constexpr int kWakePollMs = 300;
constexpr int kWakeReleaseMs = 300000;
constexpr int64_t kResumeOverlapMs = 10000;
constexpr int64_t kEarlyMaterialMs = 60000;
constexpr int kCloudTextOffset = 36;    // the XML of a cloud progress record

QString timeText(const QDateTime &t) { return t.toString(QStringLiteral("yyyyMMddHHmmss")); }
QString timeText(int64_t ms) { return timeText(QDateTime::fromMSecsSinceEpoch(ms)); }

// the channel argument after the path: the lens of a multi-channel camera, else -1
int lensArg(const PlayerDevice &p) { return (p.m_feature & 0x1) ? p.m_channel_index : -1; }

bool insideFolder(const QString &root, const QString &path)
{
    const QString r = QDir::cleanPath(QDir(root).absolutePath());
    const QString p = QDir::cleanPath(QDir(path).absolutePath());
    return p.startsWith(r + QLatin1Char('/'));
}

} // namespace

void RecordWnd::connectDownloadControls()
{
    connect(m_btnStartDownload, &QPushButton::clicked, this, &RecordWnd::onBtnStartDownloadClicked);
    connect(m_btnOpenDownload, &QPushButton::clicked, this, &RecordWnd::onBtnOpenDownoadClicked);
    if (auto *b = findChild<QPushButton *>(QStringLiteral("btn_capture")))
        connect(b, &QPushButton::clicked, this, &RecordWnd::onBtnCaptureClicked);
    if (auto *b = findChild<QPushButton *>(QStringLiteral("btn_manual_record")))
        connect(b, &QPushButton::clicked, this, &RecordWnd::onBtnManualRecordClicked);
    connect(ModuleSignalCtrl::instance(), &ModuleSignalCtrl::signalLowPowerDeviceSleep, this,
            &RecordWnd::slotLowPowerDeviceSleep, Qt::UniqueConnection);
    m_pathDlg = new BatchPathDlg(this);
    m_pathDlg->hide();
}

QString RecordWnd::downloadProgressLabel() const { return m_lblDownloadProgress->text(); }

// ---------------------------------------------------------------- start

void RecordWnd::onBtnStartDownloadClicked(bool)
{
    if (m_curDevId.empty()) {
        showHint(tr("prompt"), tr("Please select the device to operate"));
        return;
    }
    // a download runs, or the last one still winds down
    if (m_downloadTask || m_downloadPending) {
        showHint(tr("Hint"), tr("Video is downloading, please wait for the download to finish."));
        return;
    }
    const PlayerDevicePtr player = Global::instance()->findRecordWndDevice(QString::fromStdString(m_curDevId));
    if (!player)
        return;
    QString reason;
    if (!canOperatePlayer(player, &reason)) {
        showHint(tr("Hint"), tr("%1,not available for download").arg(reason));
        return;
    }
    if (player->m_play_status != 7) {
        m_msgBox->setTitle(tr("Hint"));
        m_msgBox->setCancelVisible(true);
        m_msgBox->setText(tr("Stop playback and start downloading videos?"));
        if (m_msgBox->exec() != QDialog::Accepted)
            return;
        stopPlayer(player);
    }
    runAfterWake(player, [](RecordWnd *w, PlayerDevicePtr p, QVariant) { w->startDownload(p); }, QVariant(0));
}

QString RecordWnd::downloadFolder(const PlayerDevicePtr &player) const
{
    const QString root = Global::instance()->recordDir();
    const QString folder = downloadFolderOf(root, QString::fromLatin1(player->m_login_addr), player->m_channel_index);
    return !folder.isEmpty() && insideFolder(root, folder) ? folder : QString();
}

QString RecordWnd::makeDownloadPath(const PlayerDevicePtr &player, QString *folder, int64_t recordStartMs)
{
    *folder = downloadFolder(player);
    if (folder->isEmpty() || !QDir().mkpath(*folder))
        return QString();
    // Named by the recording time it starts at, not by the moment of the download: the PC's
    // playback reads the name as the clip's start and places it on its time line there. A
    // clip of that start already kept gets "(n)" after the time, which the reader allows.
    const QString stem = *folder + timeText(recordStartMs);
    QString path = stem + QStringLiteral(".mp4");
    for (int n = 1; n < 1000 && (QFileInfo::exists(path) || QFileInfo::exists(QString(path).replace(
                                                                    QStringLiteral(".mp4"), QStringLiteral("-incomplete.mp4")))); ++n)
        path = stem + QStringLiteral("(%1).mp4").arg(n);
    return path;
}

void RecordWnd::startDownload(PlayerDevicePtr player)
{
    if (!player)
        return;
    if (m_downloadTask || m_downloadPending) {
        showHint(tr("Hint"), tr("Video is downloading, please wait for the download to finish."));
        return;
    }
    const QDateTime now = localNow();
    QDateTime start = m_dteStart->dateTime();
    if (!(start < now)) {
        start = now.addSecs(-600);
        m_dteStart->setDateTime(start);
    }
    QDateTime end = m_dteEnd->dateTime();
    if (!(end < now)) {
        end = now.addSecs(-300);
        m_dteEnd->setDateTime(end);
    }
    if (!(start.toMSecsSinceEpoch() / 1000 < end.toMSecsSinceEpoch() / 1000)) {
        stopReplay(player);
        showHint(tr("Hint"), tr("Start time can not be greater than the end time."));
        return;
    }
    if (start.date() != end.date()) {
        stopReplay(player);
        showHint(tr("Hint"), tr("Cross-day download is not currently supported."));
        return;
    }
    // the controller: the player's identity and login, with a login of its own
    PlayerDevicePtr task = PlayerDevice::create();
    static_cast<PlayerLoginBlock &>(*task) = static_cast<const PlayerLoginBlock &>(*player);
    task->m_parent = player->m_parent;
    task->m_channel_index = player->m_channel_index;
    task->m_dev_id = player->m_dev_id;
    task->m_kind = player->m_kind;
    task->m_feature = player->m_feature;
    task->m_login_user = player->m_login_user;
    task->m_login_password = player->m_login_password;
    task->m_dev_name = player->m_dev_name;
    m_downloadTask = task;
    if (!task->isLoggedIn() && DevkoraImpl::instance()->login(task) <= 0) {
        stopReplay(player);
        m_downloadTask.reset();
        return;
    }
    m_lblRecordBackup->setText(QFontMetrics(font()).elidedText(QString::fromStdString(player->getDisplayName()),
                                                               Qt::ElideRight, m_lblRecordBackup->width()));
    QString folder;
    const QString path = makeDownloadPath(player, &folder, start.toMSecsSinceEpoch());
    if (path.isEmpty()) {
        stopReplay(player);
        dropDownloadTask();
        showHint(tr("Hint"), tr("Failed to create file directory"));
        return;
    }
    // the SDK call follows a pause, awaited without holding the GUI thread
    m_downloadPending = true;
    const quint64 seq = ++m_downloadSeq;
    QTimer::singleShot(kStartPauseMs, this, [=] { continueDownloadStart(player, task, path, start, end, seq); });
}

void RecordWnd::continueDownloadStart(PlayerDevicePtr player, PlayerDevicePtr task, QString path, QDateTime start,
                                      QDateTime end, quint64 seq)
{
    if (seq != m_downloadSeq || m_downloadTask != task)
        return;   // ended meanwhile
    m_downloadPending = false;
    m_cloudDownload = false;
    m_downloadOutcomeShown = false;
    m_lastDownloadFailReason.clear();
    m_downloadDevId = task->m_dev_id.toStdString();
    const bool cloud = isCloudPlayer(task);
    m_downloadTracker.start(task->m_dev_id, cloud, int(start.msecsTo(end)), path);
    // the span serves the progress of either kind
    m_downloadStartMs = start.toMSecsSinceEpoch();
    m_downloadEndMs = end.toMSecsSinceEpoch();
    m_downloadPosMs = m_downloadLastPosMs = m_downloadStartMs;
    m_downloadResumeTime.clear();
    const QByteArray from = timeText(start).toLatin1(), to = timeText(end).toLatin1();
    const QByteArray file = path.toUtf8();   // the SDK takes UTF-8 paths
    int rc;
    if (cloud) {
        m_cloudDownload = true;
        rc = DVK_DownloadByTime(task->m_dev_id.toUtf8().constData(), from.constData(), to.constData(),
                                file.constData());
        if (rc == 0)
            startCloudWatchdog();
    } else {
        rc = DVK_Loc_DownloadByTime(task->m_login_handle, task->m_channel_index + 1, from.constData(), to.constData(),
                                    file.constData(), lensArg(*task));
        m_downloadStartTimer->start(kStallCheckMs);
    }
    m_downloadProgressText = QStringLiteral("0%");
    m_downloadFile = path;
    m_downloadFiles = QStringList{path};
    if (rc != 0) {
        const QString text = tr("Failed to download the video file![%1]").arg(rc);
        failDownload(QStringLiteral("Failed to download the video file![%1]").arg(rc), QString(), QString());
        QMessageBox::warning(this, tr("Error"), text, QMessageBox::Ok);
        return;
    }
    m_lblDownloadProgress->setText(tr("Start download"));
    Q_UNUSED(player);
}

// ---------------------------------------------------------------- progress

void RecordWnd::onDownloadPos(const char *text)
{
    if (!text || m_downloadDevId.empty())
        return;
    QString xml;
    if (m_cloudDownload) {
        // a cloud record: id and status first (its sender checked it is long enough)
        xml = QString::fromUtf8(text + kCloudTextOffset);
        if (m_downloadTimer && m_downloadTimer->isActive())
            m_downloadTimer->start(kCloudSilenceMs);
    } else {
        xml = QString::fromLatin1(text);
    }
    if (xml.isEmpty())
        return;
    QDomDocument doc;
    if (!doc.setContent(xml))
        return;
    const QDomElement root = doc.documentElement();
    if (root.tagName() != QLatin1String("RESPONSE_PARAM"))
        return;
    QString pos = root.attribute(QStringLiteral("DownloadPos"));
    if (pos == QLatin1String("100")) {
        completeDownload();
        if (!m_msgBox->isVisible())
            showHint(tr("prompt"), tr("Download success!"));
        return;
    }
    if (root.hasAttribute(QStringLiteral("Timestamp"))) {
        bool ok = false;
        const qint64 t = root.attribute(QStringLiteral("Timestamp")).toLongLong(&ok);
        if (!ok)
            return;
        const QDate day = QDateTime::fromMSecsSinceEpoch(m_downloadPosMs).date();
        m_downloadPosMs = day.startOfDay().toMSecsSinceEpoch() + t;
        const int64_t span = m_downloadEndMs - m_downloadStartMs;
        // an empty span shows no progress instead of dividing by it
        float percent = span > 0 ? float(double(m_downloadPosMs - m_downloadStartMs) / double(span) * 100.0) : 0.f;
        if (percent < 0 && m_downloadStartMs - m_downloadPosMs >= kEarlyMaterialMs) {
            // the device delivers material from well before the span: nothing of it is wanted
            m_downloadTracker.setFailReason(QStringLiteral("这段时间没有视频"));
            m_lastDownloadFailReason = QStringLiteral("这段时间没有视频");
            m_downloadOutcomeShown = true;
            endDownload(false);
            for (const QString &f : qAsConst(m_downloadFiles))
                QFile::remove(f);
            m_downloadFiles.clear();
            m_downloadFile.clear();
            showHint(tr("Hint"), tr("There is no video in this time period."));
            return;
        }
        if (percent < 0)
            percent = 0;
        pos = QString::asprintf("%.3f", double(percent));
    }
    m_downloadTracker.setProgress(pos.toDouble());
    if (m_downloadTask) {
        m_downloadProgressText = pos + QLatin1Char('%');
        m_lblDownloadProgress->setText(tr("downloading...") + m_downloadProgressText);
    }
}

void RecordWnd::onDownloadEvent(int64_t handle, int code, const char *text)
{
    const PlayerDevicePtr player = DevkoraImpl::instance()->getDeviceByHandle(handle);
    if (!player)
        return;
    // only the running download's own login speaks for it
    const bool ours = m_downloadTask && m_downloadTask == player && m_downloadTask->m_login_handle == handle;
    switch (code) {
    case 55:
        if (ours)
            onDownloadPos(text);
        break;
    case 80:
        // a completed download ended with "100" before this; any other end is a failure
        if (ours)
            failDownload(QStringLiteral("Download failed, please download again!"), tr("prompt"),
                         tr("Download failed, please download again!"));
        break;
    case 3:
        if (isCloudPlayer(player) && ours)
            dropDownloadTask();
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- the stall check

void RecordWnd::onStartDownloadTimeout()
{
    m_downloadStartTimer->stop();
    if (!m_downloadTask || m_cloudDownload)
        return;
    if (m_downloadPosMs != m_downloadLastPosMs) {
        m_downloadLastPosMs = m_downloadPosMs;
        m_downloadStartTimer->start(kStallCheckMs);
        return;
    }
    const PlayerDevicePtr task = m_downloadTask;
    DVK_Loc_StopDownload(task->m_login_handle, task->m_channel_index + 1, lensArg(*task));
    m_downloadPending = true;
    const quint64 seq = ++m_downloadSeq;
    QTimer::singleShot(kStallPauseMs, this, [=] { continueStallCheck(task, seq); });
}

void RecordWnd::continueStallCheck(PlayerDevicePtr task, quint64 seq)
{
    if (seq != m_downloadSeq || m_downloadTask != task)
        return;
    m_downloadPending = false;
    if (m_downloadTracker.isFileReadable())
        m_downloadTracker.finish();
    const QString over = tr("download is over") + m_downloadProgressText;
    // every way out below ends the controller's login too
    const PlayerDevicePtr player = Global::instance()->findRecordWndDevice(task->m_dev_id);
    if (!player) {
        dropDownloadTask();
        m_lblDownloadProgress->setText(over);
        return;
    }
    if (m_downloadPosMs >= m_downloadEndMs) {
        dropDownloadTask();
        m_lblDownloadProgress->setText(over);
        return;
    }
    int64_t resume = m_downloadPosMs - kResumeOverlapMs;
    if (resume < m_downloadStartMs) {
        m_downloadPosMs = m_downloadStartMs;
        resume = m_downloadStartMs;
    }
    QString folder;
    const QString path = makeDownloadPath(player, &folder, resume);
    if (path.isEmpty()) {
        dropDownloadTask();
        showHint(tr("Hint"), tr("Failed to create file directory"));
        return;
    }
    const QString resumeText = timeText(resume);
    if (resumeText == m_downloadResumeTime && m_downloadPosMs >= m_timeLine->latestRecordEnd() - kEarlyMaterialMs) {
        dropDownloadTask();
        m_lblDownloadProgress->setText(over);
        m_downloadResumeTime.clear();
        return;
    }
    m_downloadResumeTime = resumeText;
    m_downloadTracker.start(task->m_dev_id, false, int(QDateTime::fromMSecsSinceEpoch(resume).msecsTo(
                                                       QDateTime::fromMSecsSinceEpoch(m_downloadEndMs))),
                            path);
    const QByteArray from = resumeText.toLatin1(), to = timeText(m_downloadEndMs).toLatin1();
    const QByteArray file = path.toUtf8();
    m_downloadFiles << path;
    DVK_Loc_DownloadByTime(task->m_login_handle, task->m_channel_index + 1, from.constData(), to.constData(),
                           file.constData(), lensArg(*task));
    m_downloadStartTimer->start(kStallCheckMs);
}

void RecordWnd::startCloudWatchdog()
{
    if (!m_downloadTimer) {
        m_downloadTimer = new QTimer(this);
        m_downloadTimer->setSingleShot(true);
        connect(m_downloadTimer, &QTimer::timeout, this, &RecordWnd::onCloudDownloadTimeout);
    }
    m_downloadTimer->start(kCloudSilenceMs);
}

void RecordWnd::adoptCloudDownload(PlayerDevicePtr task, int64_t startMs, int64_t endMs)
{
    m_downloadTask = task;
    m_downloadDevId = task ? task->m_dev_id.toStdString() : std::string();
    m_cloudDownload = true;
    m_downloadOutcomeShown = false;
    m_downloadStartMs = startMs;
    m_downloadEndMs = endMs;
    m_downloadPosMs = m_downloadLastPosMs = startMs;
    m_downloadProgressText = QStringLiteral("0%");
    startCloudWatchdog();
}

void RecordWnd::onCloudDownloadTimeout()
{
    if (!m_downloadTask)
        return;
    failDownload(QStringLiteral("Failed to download the video file!"), QString(), QString());
    QMessageBox::warning(this, tr("Error"), tr("Failed to download the video file!"), QMessageBox::Ok);
}

// ---------------------------------------------------------------- ends

void RecordWnd::onBtnEndDownoadClicked(bool)
{
    // only the operator's press is a cancel; other callers end for a reason of their own
    const bool byButton = sender() && sender() == m_btnEndDownload;
    if (byButton && m_downloadPending)
        return;   // a pause between SDK calls is awaited
    endDownload(byButton);
}

void RecordWnd::stopDeviceDownload(const PlayerDevicePtr &task)
{
    if (isCloudPlayer(task)) {
        DVK_StopDownload(task->m_dev_id.toUtf8().constData());
        stopReplay(task);
    } else {
        m_downloadStartTimer->stop();
        if (task->m_login_handle != 0)
            DVK_Loc_StopDownload(task->m_login_handle, task->m_channel_index + 1, lensArg(*task));
    }
}

void RecordWnd::endDownload(bool userCancel)
{
    if (!m_downloadTask)
        return;
    const PlayerDevicePtr task = m_downloadTask;
    stopDeviceDownload(task);
    if (m_downloadTimer)
        m_downloadTimer->stop();
    // the window is idle at once; the login ends after the pause
    m_downloadTask.reset();
    if (userCancel)
        m_downloadFiles.clear();   // kept as the operator left them
    if (m_endingTask)
        logoutController(m_endingTask);
    m_endingTask = task;
    m_downloadPending = true;
    const quint64 seq = ++m_downloadSeq;
    QTimer::singleShot(kStartPauseMs, this, [this, task, seq, userCancel] {
        if (m_endingTask == task) {
            logoutController(task);
            m_endingTask.reset();
        }
        if (seq != m_downloadSeq)
            return;
        m_downloadPending = false;
        if (!m_downloadOutcomeShown)
            m_lblDownloadProgress->setText(tr("download is over") + m_downloadProgressText);
        if (userCancel) {
            m_downloadTracker.setFailReason(QStringLiteral("用户取消下载"));
            m_lastDownloadFailReason = QStringLiteral("用户取消下载");
            m_downloadTracker.finish();
        }
    });
}

void RecordWnd::logoutController(const PlayerDevicePtr &task)
{
    if (task && !isCloudPlayer(task) && task->m_login_handle != 0)
        DevkoraImpl::instance()->logout(task);
}

void RecordWnd::dropDownloadTask()
{
    ++m_downloadSeq;   // voids any awaited pause
    m_downloadPending = false;
    if (m_downloadTask) {
        stopDeviceDownload(m_downloadTask);
        logoutController(m_downloadTask);
        m_downloadTask.reset();
    }
    if (m_endingTask) {
        logoutController(m_endingTask);
        m_endingTask.reset();
    }
    m_downloadStartTimer->stop();
    if (m_downloadTimer)
        m_downloadTimer->stop();
}

void RecordWnd::completeDownload()
{
    m_downloadOutcomeShown = true;
    if (m_downloadTask) {
        // the SDK closed the file before it reported the end
        dropDownloadTask();
    }
    m_downloadDevId.clear();
    m_downloadFiles.clear();   // whole: nothing to mark later
    m_downloadTracker.setProgress(100);
    m_downloadTracker.finish();
    m_downloadProgressText = QStringLiteral("100%");
    m_lblDownloadProgress->setText(tr("Download finished...") + m_downloadProgressText);
    if (m_downloadTimer)
        m_downloadTimer->stop();
}

void RecordWnd::failDownload(const QString &reason, const QString &title, const QString &text)
{
    m_downloadOutcomeShown = true;
    m_downloadTracker.setFailReason(reason);
    m_lastDownloadFailReason = reason;
    endDownload(false);
    m_downloadDevId.clear();
    m_downloadTracker.finish();
    keepIncompleteFiles();
    // what was written may be the only copy: kept, but never shown as complete
    m_lblDownloadProgress->setText(tr("Download failed, please download again!"));
    if (!text.isEmpty())
        showHint(title, text);
}

void RecordWnd::keepIncompleteFiles()
{
    QStringList kept;
    for (const QString &f : qAsConst(m_downloadFiles)) {
        const QFileInfo info(f);
        if (!info.exists())
            continue;
        if (info.completeBaseName().endsWith(QLatin1String("-incomplete"))) {
            kept << f;   // named so by an earlier end
            continue;
        }
        const QString target = info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral("-incomplete.")
            + info.suffix();
        const QString renamed = QFile::rename(f, target) ? target : f;
        kept << renamed;
        if (f == m_downloadFile)
            m_downloadFile = renamed;
    }
    m_downloadFiles = kept;
}

void RecordWnd::onBtnOpenDownoadClicked()
{
    QString target = Global::instance()->recordDir();
    if (!m_downloadFile.isEmpty()) {
        const QFileInfo file(m_downloadFile);
        target = file.exists() ? file.absoluteFilePath() : file.absolutePath();
    }
    openInExplorer(target);
}

// ---------------------------------------------------------------- wake

void RecordWnd::runAfterWake(PlayerDevicePtr player, WakeAction action, QVariant arg)
{
    if (!player || !action)
        return;
    if (!isLowPowerPlayer(player)) {
        action(this, player, arg);
        return;
    }
    const std::string id = player->m_dev_id.toStdString();
    m_wokenDevIds.removeAll(id);
    DVK_WakeUpDevice(id.c_str());
    if (player->m_online) {
        action(this, player, arg);
        return;
    }
    if (!player->m_online_4g)
        return;   // neither link is up: nothing can wake it
    if (renderMode == 1) {
        if (VideoWidget_D3D *cell = player->m_d3d_cell.data()) {
            cell->setDevId(id);
            cell->wakeLowPowerDevice();
        }
    } else if (VideoWidget *cell = player->m_gl_cell.data()) {
        cell->setDevId(id);
        cell->wakeLowPowerDevice();
    }
    delete player->m_wake_poll_timer;
    auto *timer = new QTimer(player.get());
    timer->setSingleShot(true);
    player->m_wake_poll_timer = timer;
    const std::weak_ptr<PlayerDevice> weak = player;
    connect(timer, &QTimer::timeout, this, [this, weak, action, arg, timer] {
        if (const PlayerDevicePtr p = weak.lock())
            onWakePoll(p, action, arg, timer);
    });
    timer->start(kWakePollMs);
}

void RecordWnd::onWakePoll(PlayerDevicePtr player, WakeAction action, QVariant arg, QTimer *timer)
{
    // a poll of a timer a later wake step replaced does nothing
    if (player->m_wake_poll_timer != timer || !timer->parent())
        return;
    if (player->m_online) {
        action(this, player, arg);
        return;
    }
    switch (player->m_wake_state) {
    case 1:
        timer->start(kWakePollMs);
        break;
    case 3:
        player->m_status_text = QStringLiteral("设备唤醒失败");
        eraseCellPlayer(player->m_cell_index);
        break;
    default:
        break;
    }
}

void RecordWnd::queueWakeRelease(const PlayerDevicePtr &player)
{
    if (!isLowPowerPlayer(player))
        return;
    if (player->m_network_mode != 0 && !(player->m_network_mode == 2 && player->m_online_4g))
        return;
    const std::string id = player->m_dev_id.toStdString();
    if (!m_wokenDevIds.contains(id))
        m_wokenDevIds << id;
    if (!m_wakeReleaseTimer) {
        m_wakeReleaseTimer = new QTimer(this);
        m_wakeReleaseTimer->setSingleShot(true);
        m_wakeReleaseTimer->setInterval(kWakeReleaseMs);
        connect(m_wakeReleaseTimer, &QTimer::timeout, this, &RecordWnd::releasePendingWakes);
    }
    m_wakeReleaseTimer->start();
}

void RecordWnd::releaseWakes()
{
    DevInfoManager *registry = g_clientFunction ? g_clientFunction->getDevInfoManager() : nullptr;
    for (const std::string &id : qAsConst(m_wokenDevIds)) {
        if (registry) {
            DKV_DEV_INFO *info = nullptr;
            // the live view shows it: it stays awake for that
            if (registry->getDevInfoByDevId(id.c_str(), &info) == 0 && info && getLastPlayPosition(info, nullptr, nullptr))
                continue;
        }
        DVK_ReleaseWakeUp(id.c_str());
    }
}

void RecordWnd::releaseWokenDevices()
{
    ++m_releaseWokenCount;
    if (m_wakeReleaseTimer)
        m_wakeReleaseTimer->stop();
    releaseWakes();
    m_wokenDevIds.clear();
}

void RecordWnd::releasePendingWakes() { releaseWakes(); }

void RecordWnd::slotLowPowerDeviceSleep(QString devId)
{
    const PlayerDevicePtr player = Global::instance()->findRecordWndDevice(devId);
    if (!player || player->m_play_status != 0)
        return;
    for (int i = 0; i < 4; ++i) {
        if (cellPlayer(i) != player)
            continue;
        if (!player->getRecords(nullptr).isEmpty())
            onRenderTimeout(i);
        else
            openDevice(player);
        return;
    }
}
