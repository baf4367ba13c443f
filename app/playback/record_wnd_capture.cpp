// The device playback window's snapshots and manual recordings of what its cells play,
// and the saved-files dialog that lists them.

#include "record_wnd.h"

#include "app_globals.h"
#include "capture_writer.h"
#include "device_kind.h"
#include "player_kind.h"
#include "devkora.h"
#include "file_utils.h"
#include "global.h"
#include "video_widget.h"
#include "video_widget_d3d.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QPixmap>

namespace {

bool insideFolder(const QString &root, const QString &path)
{
    const QString r = QDir::cleanPath(QDir(root).absolutePath());
    const QString p = QDir::cleanPath(QDir(path).absolutePath());
    return p.startsWith(r + QLatin1Char('/'));
}

} // namespace

bool RecordWnd::isPlayingTarget(const PlayerDevicePtr &player)
{
    return player && player->drawnTime() != 0 && player->m_play_status == 0;
}

std::vector<PlayerDevicePtr> RecordWnd::captureTargets()
{
    std::vector<PlayerDevicePtr> out;
    if (m_syncReplay) {
        for (int i = 0; i < 4; ++i)
            if (PlayerDevicePtr p = cellPlayer(i))
                out.push_back(p);
    } else if (m_curDevice && m_curDevice == cellPlayer(m_curCellIndex)) {
        out.push_back(m_curDevice);
    }
    return out;
}

void RecordWnd::onBtnCaptureClicked(bool)
{
    m_captureForRecord = false;
    captureCells();
}

void RecordWnd::captureCells()
{
    const std::vector<PlayerDevicePtr> targets = captureTargets();
    m_captureExpected = 0;
    for (const PlayerDevicePtr &p : targets)
        m_captureExpected += isPlayingTarget(p) ? 1 : 0;
    m_captureResults.clear();
    for (const PlayerDevicePtr &p : targets)
        if (isPlayingTarget(p))
            captureOne(p);
}

void RecordWnd::onActCapture()
{
    if (!m_menuDevice)
        return;
    m_captureForRecord = false;
    m_captureExpected = 1;
    m_captureResults.clear();
    captureOne(m_menuDevice);
}

void RecordWnd::captureOne(PlayerDevicePtr player)
{
    if (!player)
        return;
    QString root = Global::instance()->pictureDir().left(1023);
    if (root.isEmpty())
        root = appRootDir + QStringLiteral("/picture");
    if (!root.endsWith(QLatin1Char('/')) && !root.endsWith(QLatin1Char('\\')))
        root += QLatin1Char('/');
    // the device part is outside text (a cloud id or an address): one plain folder name
    const QByteArray id = player->m_dev_id.toUtf8();
    const QString device = safeFolderName(isCloudPlayer(player) ? deviceIdFromChannelKey(id.constData())
                                                                : QString::fromLatin1(player->m_login_addr));
    QString folder = root + device + QLatin1Char('/') + QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))
        + QLatin1Char('/');
    if (isNvrPlayer(player) || isMultiChannelIpcPlayer(player))
        folder += QStringLiteral("CH_%1/").arg(player->m_channel_index + 1, 2, 10, QLatin1Char('0'));
    const QString file = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"))
        + captureExtension(Global::instance()->pictureFormat());
    if (!device.isEmpty() && insideFolder(root, folder) && QDir().mkpath(folder)) {
        const QByteArray path = (folder + file).toUtf8();
        if (player->capture(path.constData()))
            return;
    }
    TSavedFileInfo failed;
    failed.viewIndex = player->m_cell_index;
    failed.failureText = tr("Failed to create file directory");
    m_captureResults << failed;
    showCaptureResults();
}

void RecordWnd::onCaptured(char *path, FrameBufferPtr frameData, int viewIndex)
{
    const QString file = QString::fromUtf8(path ? path : "");
    const int format = Global::instance()->pictureFormat();
    if (m_captureForRecord && viewIndex >= 0 && viewIndex <= 3 && !m_manualRecords.contains(viewIndex)
        && m_manualRecordCount > 0) {
        // the first frame of a recording is its preview, not a snapshot (in any format)
        --m_manualRecordCount;
        m_manualRecords.insert(viewIndex, captureFrameImage(frameData.get()));
        return;
    }
    const QImage image = format == CaptureYuv ? QImage() : captureFrameImage(frameData.get());
    TSavedFileInfo result;
    result.viewIndex = viewIndex;
    if (writeCaptureFile(file, format, frameData.get(), image))
        result.filePath = file;
    else
        result.failureText = tr("Failed to create file directory");
    m_captureResults << result;
    showCaptureResults();
}

void RecordWnd::runPathDialog(int kind, const QList<TSavedFileInfo> &results)
{
    m_pathDlg->setSavedFiles(kind, results);
    m_pathDlg->setBaseSize(360, 270);
    if (m_pathDlgRunner)
        m_pathDlgRunner(m_pathDlg, kind, results);
    else
        m_pathDlg->exec();
}

void RecordWnd::showCaptureResults()
{
    if (m_pathDlg && m_captureResults.size() == m_captureExpected)
        runPathDialog(0, m_captureResults);
}

void RecordWnd::showRecordResults()
{
    if (m_pathDlg && m_recordResults.size() == m_recordExpected)
        runPathDialog(1, m_recordResults);
}

void RecordWnd::onBtnManualRecordClicked(bool)
{
    const std::vector<PlayerDevicePtr> targets = captureTargets();
    m_recordExpected = 0;
    for (const PlayerDevicePtr &p : targets)
        m_recordExpected += isPlayingTarget(p) ? 1 : 0;
    m_recordResults.clear();
    if (m_recordExpected == 0)
        return;
    for (const PlayerDevicePtr &p : targets) {
        if (isPlayingTarget(p))
            toggleManualRecord(p);
        m_manualRecords.remove(p->m_cell_index);
        ++m_manualRecordCount;
    }
}

int RecordWnd::toggleManualRecord(PlayerDevicePtr player)
{
    if (!player)
        return -1;
    if (player->m_manual_recording) {
        if (stopCellRecording(player) != 0)
            return -1;
        TSavedFileInfo result;
        result.viewIndex = player->m_cell_index;
        result.filePath = QString::fromStdString(player->m_record_dir);
        const QImage preview = m_manualRecords.value(player->m_cell_index);
        if (player->m_cell_index >= 0 && player->m_cell_index <= 3 && !preview.isNull())
            result.preview = QPixmap::fromImage(preview);
        m_recordResults << result;
        showRecordResults();
        Global::instance()->emitRecordWndDevStatusChange(player);
        return -1;
    }
    if (player->m_speed < 0)
        return -1;   // slow play is not recorded
    const DKV_DEV_INFO *info = findDeviceInfo(player->m_dev_id.toStdString(), isCloudPlayer(player));
    if (!info)
        return -1;
    const QString folder = buildManualRecordDir(info);
    if (folder.isEmpty())
        return -1;
    player->m_record_dir = folder.toStdString();
    const QByteArray path = folder.toUtf8();   // the SDK takes UTF-8 folders
    if (!ensureDirExists(path.constData())) {
        TSavedFileInfo failed;
        failed.viewIndex = player->m_cell_index;
        failed.failureText = tr("Failed to create file directory");
        m_recordResults << failed;
        showRecordResults();
        return -1;
    }
    int rc;
    if (isCloudPlayer(player)) {
        const QByteArray id = player->m_dev_id.toUtf8();
        rc = DVK_StartRecord(id.constData(), path.constData(), 1800);
        DVK_SetSound(id.constData(), 1);
    } else {
        const int64_t login = player->m_login_handle ? player->m_login_handle
                                                     : (player->m_parent ? player->m_parent->m_login_handle : 0);
        rc = DVK_Loc_StartPlayBackRecord(login, path.constData(), 1800);
    }
    if (rc == 0) {
        player->m_manual_recording = true;
        if (renderMode == 1) {
            if (VideoWidget_D3D *cell = player->m_d3d_cell.data())
                cell->setRecordStatus(true);
        } else if (VideoWidget *cell = player->m_gl_cell.data()) {
            cell->setRecordStatus(true);
        }
    }
    m_captureForRecord = true;
    captureOne(player);
    Global::instance()->emitRecordWndDevStatusChange(player);
    return rc;
}
