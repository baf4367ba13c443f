// The local playback window's snapshots and the cells' context menu.

#include "local_video_replay_wnd.h"

#include "app_globals.h"
#include "batch_path_dlg.h"
#include "capture_writer.h"
#include "file_utils.h"
#include "global.h"
#include "qnvr_web_message_box.h"
#include "video_widget.h"
#include "video_widget_d3d.h"
#include "video_wnd.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>

namespace {

// The format word a snapshot was requested with, read back from its extension; -1 none.
int formatOfPath(const QString &path)
{
    const QString suffix = QLatin1Char('.') + QFileInfo(path).suffix();
    for (int format = CaptureJpg; format <= CaptureYuv; ++format)
        if (suffix == captureExtension(format))
            return format;
    return -1;
}

bool liesInside(const QString &folder, const QString &parent)
{
    const QString f = QFileInfo(folder).canonicalFilePath();
    const QString p = QFileInfo(parent).canonicalFilePath();
    return !f.isEmpty() && !p.isEmpty() && (f == p || f.startsWith(p + QLatin1Char('/')));
}

} // namespace

void LocalVideoReplayWnd::captureCell(PlayerDevicePtr device)
{
    if (!device)
        return;
    const QString picture = Global::instance()->pictureDir();
    // the address comes from the device list: only a safe folder name is used
    const QString address = safeFolderName(
        QString::fromUtf8(device->m_login_addr, int(qstrnlen(device->m_login_addr, sizeof device->m_login_addr))));
    QString folder = address + QLatin1Char('/');
    if (device->isNvrChannel() || device->isMultiChannelIpcChannel())
        folder += QString::asprintf("CH_%02d/", device->m_channel_index + 1);
    const QString dir = picture + folder;
    const QString name = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    const QString path = dir + name + captureExtension(Global::instance()->pictureFormat());
    if (picture.isEmpty() || !QDir().mkpath(dir) || !liesInside(dir, picture)) {
        showHint(tr("Hint"), tr("Failed to create file directory"));
        return;
    }
    const QByteArray utf8 = path.toUtf8();
    if (auto *d3d = qobject_cast<VideoWidget_D3D *>(playerCell(device)))
        d3d->capture(utf8.constData());
    else if (auto *gl = qobject_cast<VideoWidget *>(playerCell(device)))
        gl->capture(utf8.constData());
}

void LocalVideoReplayWnd::onCaptured(char *path, FrameBufferPtr frameData, int viewIndex)
{
    const QString file = QString::fromUtf8(path ? path : "");
    // the extension chosen at the request decides the kind of file
    const bool saved = writeCaptureFile(file, formatOfPath(file), frameData.get());
    frameData.reset();
    if (!saved) {
        showHint(tr("Hint"), tr("Failed to create file directory"));
        return;
    }
    BatchPathDlg dlg(nullptr);
    TSavedFileInfo info;
    info.viewIndex = viewIndex;
    info.filePath = file;
    dlg.setSavedFiles(0, {info});
    dlg.exec();
}

void LocalVideoReplayWnd::onBtnCaptureClicked(bool)
{
    if (m_curDevice)
        captureCell(m_curDevice);
}

void LocalVideoReplayWnd::onActCapture()
{
    if (m_menuDevice)
        captureCell(m_menuDevice);
}

void LocalVideoReplayWnd::onActFullMode()
{
    if (!m_menuDevice)
        return;
    if (auto *d3d = qobject_cast<VideoWidget_D3D *>(playerCell(m_menuDevice)))
        d3d->setDisplayMode(D3DRender2::kModeFull);
    else if (auto *gl = qobject_cast<VideoWidget *>(playerCell(m_menuDevice)))
        gl->setDisplayMode(OpenglRender2::kModeFull);
}

void LocalVideoReplayWnd::onActStandardMode()
{
    if (!m_menuDevice)
        return;
    if (auto *d3d = qobject_cast<VideoWidget_D3D *>(playerCell(m_menuDevice)))
        d3d->setDisplayMode(D3DRender2::kModeStandard);
    else if (auto *gl = qobject_cast<VideoWidget *>(playerCell(m_menuDevice)))
        gl->setDisplayMode(OpenglRender2::kModeStandard);
}

QMenu *LocalVideoReplayWnd::cellMenu(int index)
{
    m_menuDevice = cellPlayer(index);
    QWidget *cell = playerCell(m_menuDevice);
    if (!m_menuDevice || !cell)
        return nullptr;
    auto *menu = new QMenu;
    int mode = OpenglRender2::kModeStandard;
    if (auto *d3d = qobject_cast<VideoWidget_D3D *>(cell))
        mode = d3d->displayMode();
    else if (auto *gl = qobject_cast<VideoWidget *>(cell))
        mode = gl->displayMode();
    if (mode == OpenglRender2::kModeStandard)
        menu->addAction(tr("Full screen display"), this, &LocalVideoReplayWnd::onActFullMode);
    else
        menu->addAction(tr("Standard display"), this, &LocalVideoReplayWnd::onActStandardMode);
    menu->addAction(tr("Capture"), this, &LocalVideoReplayWnd::onActCapture);
    if (m_menuDevice->m_record_source == 0 && m_curDevice && m_curDevice->currentRecord())
        menu->addAction(tr("Browse the catalog"), this, &LocalVideoReplayWnd::onOpenDirectory);
    return menu;
}

void LocalVideoReplayWnd::onRenderCustomContextMenuRequested(const QPoint &pos)
{
    auto *cell = qobject_cast<QWidget *>(sender());
    int index = -1;
    if (auto *gl = qobject_cast<OpenglRender2 *>(cell))
        index = gl->viewIndex();
    else if (auto *d3d = qobject_cast<D3DRender2 *>(cell))
        index = d3d->viewIndex();
    if (index < 0)
        return;
    QMenu *menu = cellMenu(index);
    if (!menu)
        return;
    if (!m_isFullScreen) {
        ++m_cellMenusShown;
        menu->exec(cell->mapToGlobal(pos));
    }
    delete menu;
}

void LocalVideoReplayWnd::onOpenDirectory()
{
    const ArchiveRecordPtr record = m_curDevice ? m_curDevice->currentRecord() : ArchiveRecordPtr();
    if (!record)
        return;
    const QFileInfo file(QString::fromStdString(record->m_filePath));
    QFileDialog dialog(this, QString(), QString(), QString());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setViewMode(QFileDialog::List);
    dialog.setDirectory(file.absolutePath());
    dialog.selectFile(file.absoluteFilePath());
    dialog.exec();
}
