// The grid's recent-play memory: saving what the panes show (in the device records and
// the database), replaying it, the page memory and the live-view flags.

#include "mainview_video_widget.h"

#include "app_globals.h"
#include "dev_info_convert.h"
#include "dev_info_manager.h"
#include "device_kind.h"
#include "dkv_dev_info.h"
#include "local_config.h"
#include "local_config_records.h"
#include "log_printf.h"
#include "login_flags.h"
#include "main_view.h"
#include "page_turn_manager.h"
#include "play_status_save_thread.h"
#include "stavel.h"
#include "vantora_client_function.h"
#include "video_form.h"
#include "video_form_d3d.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>

namespace {

DevInfoManager *registry() { return g_clientFunction ? g_clientFunction->getDevInfoManager() : nullptr; }

bool isMultiRecord(const DKV_DEV_INFO *d) { return isNvrDevice(d) || isMultiChannelIpcDevice(d); }

bool isSingleLensCamera(const DKV_DEV_INFO *d) { return isIpcDevice(d) && !(d->feature & 1); }

QByteArray ownerOf(const DKV_DEV_INFO *d)
{
    return (isCloudDevice(d) ? cloudAccountName : localUserName).toUtf8().left(31);
}

PlayStatusRow rowOf(const DKV_DEV_INFO *d)
{
    PlayStatusRow row;
    row.owner = ownerOf(d);
    devInfoToDbRow(d, &row.newRow, DbRowStyle::SaveDevices);
    std::memcpy(&row.oldRow, &row.newRow, sizeof row.oldRow);
    return row;
}

template <class F>
bool withPaneOf(QWidget *w, F &&f)
{
    if (auto *gl = dynamic_cast<VideoForm *>(w)) {
        f(gl);
        return true;
    }
    if (auto *d3d = dynamic_cast<VideoForm_D3D *>(w)) {
        f(d3d);
        return true;
    }
    return false;
}

// A pane that already plays is not played into again (LAN and cloud restores run in turn).
bool slotTaken(QWidget *w)
{
    bool taken = true;
    withPaneOf(w, [&](auto *p) { taken = p->isRealPlaying(); });
    return taken;
}

TLiveViewState liveViewFlagsOf(const MainView *page, bool patrol, int displayMode)
{
    TLiveViewState s {};
    s.fullScreen = page && page->isFullScreen() ? 1 : 0;
    s.patrolRunning = patrol ? 1 : 0;
    s.displayMode = displayMode ? 1 : 0;
    return s;
}

void writeLiveViewFlags(const TLiveViewState &now)
{
    TLiveViewState stored {};
    if (getLocalConfig(CFG_ITEM_LIVE_VIEW, &stored) != 0)
        return;
    if (stored.fullScreen != now.fullScreen || stored.patrolRunning != now.patrolRunning
        || stored.displayMode != now.displayMode)
        setLocalConfig(CFG_ITEM_LIVE_VIEW, &now);
}

} // namespace

// ---- the save thread

PlayStatusSaveThread::PlayStatusSaveThread(MainviewVideoWidget *grid) : m_grid(grid) {}

PlayStatusSaveThread::~PlayStatusSaveThread() { waitDone(); }

void PlayStatusSaveThread::waitDone()
{
    wait();
    std::lock_guard<std::mutex> lock(m_mutex);
}

void PlayStatusSaveThread::setJob(PlayStatusJob job)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_job = std::move(job);
}

void PlayStatusSaveThread::run()
{
    PlayStatusJob job;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        job = std::move(m_job);
        m_job = PlayStatusJob();
    }
    MainviewVideoWidget::writePlayStatusJob(job);
    job = PlayStatusJob();
    std::lock_guard<std::mutex> lock(m_mutex);   // pairs with waitDone
}

// ---- saving

void MainviewVideoWidget::writePlayStatusJob(const PlayStatusJob &job)
{
    if (job.writeRows) {
        logPrintf(3, "SaveRecentlyPlayStatus start...");
        for (const PlayStatusRow &r : job.rows) {
            const int rc = cms_db_modifyDevice(r.owner.constData(), &r.oldRow, &r.newRow, 0);
            if (rc != 0)
                logPrintf(0, "cms_db_modifyDevice return error code=%d,", rc);
        }
        logPrintf(3, "SaveRecentlyPlayStatus end...");
    }
    if (job.writePage) {
        std::string text;
        QJsonObject root;
        if (cms_db_loadJsonData("SystemConfig", text) == 0 && !text.empty())
            root = QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
        QJsonObject page = root.value(QStringLiteral("VideoPageConfig")).toObject();
        page.insert(QStringLiteral("LastPageIndex"), job.page);
        page.insert(QStringLiteral("PageCount"), job.pageCount);
        root.insert(QStringLiteral("VideoPageConfig"), page);
        cms_db_saveJsonData("SystemConfig", QJsonDocument(root).toJson(QJsonDocument::Indented).toStdString());
    }
}

PlayStatusSnapshot MainviewVideoWidget::takePlayStatusSnapshot()
{
    PlayStatusSnapshot job;
    if (m_pageMemoryDirty) {
        m_pageMemoryDirty = false;
        job.writePage = true;
        job.page = m_pages->currentPage();
        job.pageCount = m_pages->pageCount();
    }
    if (!m_playStatusDirty)
        return job;
    m_playStatusDirty = false;
    DevInfoManager *reg = registry();
    if (m_liveSuspended || !reg)
        return job;

    // Every record that had a status or gets one, in the order first touched; the rows
    // are built once per record from its final values.
    QVector<DKV_DEV_INFO *> touched;
    QSet<DKV_DEV_INFO *> seen;
    auto touch = [&](DKV_DEV_INFO *r) {
        if (!seen.contains(r)) {
            seen.insert(r);
            touched << r;
        }
    };
    for (bool cloud : {false, true}) {
        QMap<QString, DKV_DEV_INFO *> map;
        reg->getDevInfoMap(map, cloud);
        for (DKV_DEV_INFO *r : map) {
            if (!r || !DevInfoManager::isDeviceLevel(r) || (r->iPlayLayout == 0 && r->strPlayStatus.empty()))
                continue;
            r->iPlayLayout = 0;
            r->strPlayStatus.clear();
            touch(r);
        }
    }

    const int split = m_splitToRestore > 0 ? m_splitToRestore : m_split;
    const std::string splitText = std::to_string(split);
    for (int i = 0; i < kPaneCount; ++i) {
        DKV_DEV_INFO *d = nullptr;
        int stream = 0;
        withPaneOf(pane(i), [&](auto *p) {
            if (p->isRealPlaying() && p->device()) {
                d = p->device();
                p->getStreamIndex(stream);
            }
        });
        if (!d)
            continue;
        if (!isMultiRecord(d)) {
            d->strPlayStatus = splitText;
            if (isSingleLensCamera(d))
                d->iPlayLayout = i | (stream == 0 ? playstatus::kMainStreamWord : playstatus::kSubStreamWord);
            touch(d);
            continue;
        }
        // a LAN channel carries its recorder's key; a cloud channel's key adds "-CH-n"
        const QString id = deviceIdFromChannelKey(d->szDevKey);
        DKV_DEV_INFO *r = nullptr;
        if (reg->getDevInfo(id, &r) != 0 || !r)
            continue;
        r->iPlayLayout = split;
        playstatus::appendChannelEntry(r->strPlayStatus, int(d->iChannel), i, stream);
        touch(r);
    }
    job.writeRows = true;
    job.rows.reserve(touched.size());
    for (DKV_DEV_INFO *r : touched)
        job.rows << rowOf(r);
    // item 5 lives in the local configuration, which only the GUI thread touches
    saveLiveViewFlags();
    return job;
}

void MainviewVideoWidget::startSaveIfDirty()
{
    if (!m_playStatusDirty && !m_pageMemoryDirty)
        return;
    // nothing while a patrol runs: the flags stay set for the first save after it
    if (m_patrolRunning || isSaveRunning())
        return;
    if (!m_saveThread)
        m_saveThread.reset(new PlayStatusSaveThread(this));
    m_saveThread->setJob(takePlayStatusSnapshot());
    m_saveThread->start();
}

void MainviewVideoWidget::savePlayStatus(bool force)
{
    if (!m_playStatusDirty && !force)
        return;
    m_playStatusDirty = true;
    const bool pageDirty = m_pageMemoryDirty;
    m_pageMemoryDirty = false;
    waitForSave();
    PlayStatusJob job = takePlayStatusSnapshot();
    m_pageMemoryDirty = pageDirty;
    writePlayStatusJob(job);
}

bool MainviewVideoWidget::isSaveRunning() const { return m_saveThread && m_saveThread->isRunning(); }

void MainviewVideoWidget::waitForSave()
{
    if (m_saveThread)
        m_saveThread->waitDone();
}

void MainviewVideoWidget::saveLiveViewFlags()
{
    if (!m_page)
        return;
    writeLiveViewFlags(liveViewFlagsOf(m_page, m_patrolRunning, m_displayMode));
}

void MainviewVideoWidget::stopTimers()
{
    m_playStatusDirty = false;
    if (m_saveTimer)
        killTimer(m_saveTimer);
    if (m_patrolTimer)
        killTimer(m_patrolTimer);
    m_saveTimer = 0;
    m_patrolTimer = 0;
}

void MainviewVideoWidget::startSaveTimer()
{
    if (!m_saveTimer)
        m_saveTimer = startTimer(1000, Qt::CoarseTimer);
}

void MainviewVideoWidget::clearPlayStatus(int mode, int which, const QString &groupName)
{
    ++m_clearPlayStatus;
    DevInfoManager *reg = registry();
    if (m_liveSuspended || !reg)
        return;
    QVector<PlayStatusRow> rows;
    for (bool cloud : {false, true}) {
        if (!(which & (cloud ? 2 : 1)))
            continue;
        QMap<QString, DKV_DEV_INFO *> map;
        reg->getDevInfoMap(map, cloud);
        for (DKV_DEV_INFO *r : map) {
            if (!r || !DevInfoManager::isDeviceLevel(r))
                continue;
            if (!groupName.isEmpty() && QString::fromUtf8(r->szGroupName) != groupName)
                continue;
            if (r->iPlayLayout == 0 && r->strPlayStatus.empty())
                continue;
            r->iPlayLayout = 0;
            r->strPlayStatus.clear();
            if (mode != 2)
                rows << rowOf(r);
        }
    }
    if (!rows.isEmpty()) {
        PlayStatusJob job;
        job.writeRows = true;
        job.rows = rows;
        waitForSave();
        writePlayStatusJob(job);
    }
}

void MainviewVideoWidget::onLoginAnother(int kind) { clearPlayStatus(1, kind == 1 ? 2 : 1, QString()); }

// ---- restoring

int MainviewVideoWidget::restoreChannelEntries(DKV_DEV_INFO *record, bool cloud, QSet<int> &used)
{
    DevInfoManager *reg = registry();
    bool ok = false;
    const QVector<playstatus::ChannelEntry> entries =
        playstatus::parseChannelEntries(record->strPlayStatus, record->iChannelCount, &ok);
    if (!ok)
        logPrintf(1, "restore of %s: saved play status ends early", record->szDevKey);
    int played = 0;
    for (const playstatus::ChannelEntry &e : entries) {
        DKV_DEV_INFO *ch = nullptr;
        if (used.contains(e.slot) || slotTaken(pane(e.slot)) || reg->getChannelInfoByDevId(record->szDevId, e.channel, &ch) != 0 || !ch)
            continue;
        if (cloud && !hasSharePermission(ch, QStringLiteral("001")))
            continue;
        withPaneOf(pane(e.slot), [&](auto *p) { p->playDevice(ch, e.stream); });
        used.insert(e.slot);
        ++played;
    }
    return played;
}

void MainviewVideoWidget::restoreRecords(bool cloud)
{
    DevInfoManager *reg = registry();
    if (!reg)
        return;
    QMap<QString, DKV_DEV_INFO *> map;
    reg->getDevInfoMap(map, cloud);
    bool splitSet = false;
    QSet<int> used;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        DKV_DEV_INFO *r = it.value();
        if (!r)
            continue;
        if (cloud && !hasSharePermission(r, QStringLiteral("001")))
            continue;
        if (isMultiRecord(r) && r->iChannel == 0) {
            if (r->strPlayStatus.empty())
                continue;
            if (r->iPlayLayout > 0 && !splitSet && playstatus::isKnownSplit(r->iPlayLayout)) {
                setSplitScreen(r->iPlayLayout, true);
                relayoutPanes();
                splitSet = true;
            }
            restoreChannelEntries(r, cloud, used);
            continue;
        }
        if (isNvrDevice(r) && r->iChannel != 0)
            continue;
        int slot = 0, stream = 0;
        if (!getLastPlayPosition(r, &slot, &stream) || slot > playstatus::kMaxSlot || used.contains(slot)
            || slotTaken(pane(slot)))
            continue;
        int split = 0;
        if (!splitSet && playstatus::parseSplitText(r->strPlayStatus, &split)) {
            setSplitScreen(split, true);
            relayoutPanes();
            splitSet = true;
        }
        withPaneOf(pane(slot), [&](auto *p) { p->playDevice(r, stream); });
        used.insert(slot);
    }
    restorePageMemory();
}

void MainviewVideoWidget::restoreLocalPlayStatus(int)
{
    ++m_restoreLocal;
    restoreRecords(false);
}

void MainviewVideoWidget::restoreCloudPlayStatus()
{
    ++m_restoreCloud;
    restoreRecords(true);
}

void MainviewVideoWidget::restorePageMemory()
{
    std::string text;
    if (cms_db_loadJsonData("SystemConfig", text) != 0 || text.empty())
        return;
    const QJsonObject root = QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
    if (!root.contains(QStringLiteral("VideoPageConfig")))
        return;
    const QJsonObject config = root.value(QStringLiteral("VideoPageConfig")).toObject();
    const int page = config.value(QStringLiteral("LastPageIndex")).toInt(0);
    // a page of another split (a pane shown alone, then the program closed) is not this
    // split's page of that number: the panes restored in this split stay in view
    const int pageCount = config.value(QStringLiteral("PageCount")).toInt(0);
    if (pageCount > 0 && pageCount != m_pages->pageCount())
        return;
    const QList<int> items = m_pages->pageItems(page);
    if (items.isEmpty())
        return;
    showPage(m_split, items, true);
    m_pages->setCurrentPage(page);
}

