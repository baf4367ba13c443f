// The device playback window's record query: the query settings and timers, the disk check
// of recorder channels, the day and month searches and their answers, the calendar, the
// record-type filters, the choice of a cell and the state of the download panel.

#include "record_wnd.h"

#include "app_globals.h"
#include "../video/audio_player.h"   // fundara has a header of the same name
#include "device_kind.h"
#include "player_kind.h"
#include "device_tree.h"
#include "devkora_impl.h"
#include "error_texts.h"
#include "global.h"
#include "my_calendar.h"
#include "opengl_render2.h"
#include "d3d_render2.h"
#include "qnvr_web_message_box.h"
#include "record_file_query.h"
#include "time_line.h"
#include "video_widget.h"
#include "video_widget_d3d.h"
#include "video_wnd.h"

#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QDomDocument>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

namespace {

// Object names of the record-type buttons by filter index; 3 and 4 have no button.
const char *const kTypeButtons[13] = {
    "btn_ordinary", "btn_move", "btn_alarm", "btn_out_of_bounds", "btn_area",
    "btn_vehicle_shape", "btn_human_shape", "btn_license_plate", "btn_human_face",
    "btn_animal", "btn_high_parabola", "btn_poultry", "btn_livestock",
};

// Pages of one record-file search; a device that keeps answering is not asked for ever.
constexpr int kMaxRecordFilePages = 100;

// A shared cloud device plays back only with the share permission "002".
bool mayPlayBack(const PlayerDevicePtr &device)
{
    if (!device)
        return false;
    if (!isCloudPlayer(device) || device->m_is_owner)
        return true;
    return hasSharePermissionPlayer(device, QStringLiteral("002"));
}

PlayerDevicePtr findDevice(const std::string &id)
{
    return Global::instance()->findRecordWndDevice(QString::fromStdString(id));
}

// The recorder part of a device or channel key.
std::string recorderIdOf(const std::string &id)
{
    const size_t ch = id.find("-CH-");
    return ch == std::string::npos ? id : id.substr(0, ch);
}

// The root of an answer read as Latin-1; null unless it is RESPONSE_PARAM.
QDomElement answerRoot(QDomDocument &doc, const char *xml)
{
    if (!xml || !doc.setContent(QString::fromLatin1(xml)))
        return QDomElement();
    const QDomElement root = doc.documentElement();
    return root.tagName() == QLatin1String("RESPONSE_PARAM") ? root : QDomElement();
}

// The disk count after the last DiskNum=" marker: one decimal character, anything else
// counts as no disk; -1 without a marker.
int diskCount(const QByteArray &text)
{
    static const QByteArray marker("DiskNum=\"");
    const int at = text.lastIndexOf(marker);
    if (at < 0)
        return -1;
    const int pos = at + marker.size();
    if (pos >= text.size())
        return 0;
    const char c = text.at(pos);
    return c >= '0' && c <= '9' ? c - '0' : 0;
}

QString dayText(const PlayerDevicePtr &device) { return device->m_day; }

QDate dayOf(const PlayerDevicePtr &device)
{
    const QDate d = QDate::fromString(device->m_day, QStringLiteral("yyyyMMdd"));
    return d.isValid() ? d : QDate::currentDate();
}

} // namespace

// ---------------------------------------------------------------- opening and querying

void RecordWnd::openDevice(PlayerDevicePtr device)
{
    if (!device)
        return;
    ++m_openCount;
    // back from offline: the cell drops the state it showed
    if (VideoWidget *cell = device->m_gl_cell.data()) {
        cell->setMessageText(QString());
        cell->setStopped(false);
    }
    if (VideoWidget_D3D *cell = device->m_d3d_cell.data()) {
        cell->ctrlMessageLabel(QString());
        cell->setStopped(false);
    }
    // a recorder's login serves its channels
    const PlayerDevicePtr login = device->isNvrChannel() ? device->m_parent : device;
    if (login && !login->isLoggedIn())
        login->login();
    onUpdatePlayButtons();
    if (!mayPlayBack(device))
        QMessageBox::information(this, tr("Error"), tr("No video playback permission"), QMessageBox::Ok);
    else
        startRecordQuery(device);
    Global::instance()->emitRecordWndDevStatusChange(device);
    if (device == m_curDevice)
        setDownloadEnabled(isDownloadSupported(device));
}

void RecordWnd::startRecordQuery(PlayerDevicePtr device)
{
    if (!device || !canOperatePlayer(device, nullptr))
        return;
    for (int i = 0; i < 13; ++i)
        if (auto *b = findChild<QPushButton *>(QLatin1String(kTypeButtons[i])))
            device->m_type_filter[i] = b->isChecked();
    applyQuerySettings(device);
    runAfterWake(device, [](RecordWnd *w, PlayerDevicePtr p, QVariant) { w->startQueryRecordTimer(p); }, QVariant());
}

void RecordWnd::applyQuerySettings(PlayerDevicePtr device)
{
    if (!device || !canOperatePlayer(device, nullptr))
        return;
    device->m_record_source = m_cbxSource->currentData().toInt();
    const QDate day = m_calendar->selectedDate();
    device->m_day = day.toString(QStringLiteral("yyyyMMdd"));
    device->m_day_start = QDateTime(day, QTime(0, 0)).toMSecsSinceEpoch();
    device->recordQuery = device->m_day;   // the day search reads its day from here
    device->m_media_filter = m_cbxMediaType->currentIndex();
    device->m_stream_filter = m_cbxStream->currentIndex();
    if (device->m_cell_index >= 0 && device->m_cell_index < int(VideoWnd::kCellCount))
        bindCellPlayer(device, device->m_cell_index);
}

void RecordWnd::startQueryRecordTimer(PlayerDevicePtr device)
{
    if (!device)
        return;
    qDebug("[%s]RecordWnd::startQueryRecordTimer.proc,devId=%s,",
           qPrintable(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd hh:mm:ss.zzz"))),
           qPrintable(device->m_dev_id));
    // every start has its own timer; nothing merges them
    const int id = startTimer(300, Qt::CoarseTimer);
    if (id)
        m_queryTimers.insert(id, device);
}

bool RecordWnd::hasEngineerCapability(const PlayerDevice *device)
{
    return device && device->m_capability_text.contains(QLatin1String("Engineer_V1"));
}

bool RecordWnd::needsDiskCheck(const PlayerDevicePtr &device) const
{
    if (!device || !device->isNvrChannel())
        return false;
    return device->m_kind == 1 || (device->m_kind == 3 && hasEngineerCapability(device->m_parent.get()));
}

void RecordWnd::queryAfterDiskCheck(const std::string &devId)
{
    const PlayerDevicePtr device = findDevice(devId);
    if (!device)
        return;
    m_pendingDevices.append(devId);
    device->requestDiskStatus();
}

std::string RecordWnd::takePendingDevice(const std::string &answeringId)
{
    // an answer naming the channel itself settles that channel; otherwise the oldest entry
    // of exactly this recorder ("begins with" would match other recorders)
    const int exact = m_pendingDevices.indexOf(answeringId);
    if (exact >= 0)
        return m_pendingDevices.takeAt(exact);
    const std::string recorder = recorderIdOf(answeringId);
    for (int i = 0; i < m_pendingDevices.size(); ++i)
        if (recorderIdOf(m_pendingDevices.at(i)) == recorder)
            return m_pendingDevices.takeAt(i);
    return std::string();
}

void RecordWnd::onDiskStatusAnswer(PlayerDevicePtr device, const char *xml)
{
    if (!device)
        return;
    QDomDocument doc;
    if (answerRoot(doc, xml).isNull())
        return;
    const int count = diskCount(QByteArray(xml));
    if (count < 0)
        return;
    onDiskCount(device, device->m_dev_id.toStdString(), count, false);
}

void RecordWnd::onCloudDiskStatusAnswer(const char *xml)
{
    if (!xml)
        return;
    static const QRegularExpression devIdRe(QStringLiteral("<DevId>([^<]*)</DevId>"));
    const QString text = QString::fromUtf8(xml);
    const QString id = devIdRe.match(text).captured(1).trimmed();
    if (id.isEmpty())
        return;
    const int count = diskCount(text.toUtf8());
    if (count < 0)
        return;
    onDiskCount(findDevice(id.toStdString()), id.toStdString(), count, true);
}

void RecordWnd::onDiskCount(const PlayerDevicePtr &device, const std::string &answeringId, int count, bool cloud)
{
    // every answer settles the oldest request of its recorder, so a disk-less answer
    // cannot leave a stale entry for the next one
    const std::string asked = takePendingDevice(answeringId);
    if (count > 0) {
        if (!asked.empty())
            queryDayRecords(asked);
        return;
    }
    if (!cloud && device) {
        stopPlayer(device);
        if (device == m_curDevice)
            onUpdatePlayButtons();
    }
    if (cloud || isVisible())
        showHint(tr("prompt"), tr("The device is not connected to a hard disk"));
}

void RecordWnd::queryDayRecords(const std::string &devId)
{
    const PlayerDevicePtr device = findDevice(devId);
    if (!device || !canOperatePlayer(device, nullptr))
        return;
    const QDate day = dayOf(device);
    if (device->m_record_source != 0) {
        device->queryDeviceRecords();
    } else {
        device->m_media_filter = 10;
        device->m_stream_filter = 0;
        device->queryLocalRecords();
    }
    queryMonthRecordDays(device, day.year(), day.month());
}

void RecordWnd::queryMonthRecordDays(PlayerDevicePtr device, int year, int month)
{
    if (!device)
        return;
    const QString key = QDate(year, month, 1).toString(QStringLiteral("yyyyMM"));
    const PlayerDevicePtr login = device->isNvrChannel() ? device->m_parent : device;
    if (login && !login->isLoggedIn())
        login->login();
    const QString mask = device->getRecordDayMask(key);
    const bool current = device == m_curDevice;
    const QByteArray keyBytes = key.toLatin1();
    if (mask.isEmpty()) {
        if (current)
            m_calendar->setRecordDays(std::string(), std::string());
        device->queryRecordsOfDay(keyBytes.constData());
        return;
    }
    const QDate today = QDate::currentDate();
    if (today.year() != year || today.month() != month)
        return;   // a known mask of another month stays as it is
    const int d = today.day();
    if (mask.size() >= d && mask.at(d - 1) == QLatin1Char('0')) {
        // today may have gained recordings since the mask came
        if (current)
            m_calendar->setRecordDays(std::string(), std::string());
        device->queryRecordsOfDay(keyBytes.constData());
    } else if (current) {
        m_calendar->setRecordDays(key.toStdString(), mask.toStdString());
    }
}

// ---------------------------------------------------------------- answers

PlayerDevicePtr RecordWnd::answerChannelPlayer(const PlayerDevicePtr &device, int channelId)
{
    if (!device)
        return {};
    const bool lenses = device->m_feature & 0x1;
    if (device->m_kind == 0)
        return lenses ? device->getChannelDevice(channelId) : device;
    return device->getChannelDevice(lenses ? channelId : channelId - 1);
}

void RecordWnd::onMonthRecordAnswer(PlayerDevicePtr device, const char *xml)
{
    QDomDocument doc;
    const QDomElement root = answerRoot(doc, xml);
    if (root.isNull() || !device)
        return;
    const QString month = root.attribute(QStringLiteral("Time"));
    const QString mask = root.attribute(QStringLiteral("RecordData"));
    if (month.isEmpty() || mask.isEmpty())
        return;
    const PlayerDevicePtr player = answerChannelPlayer(device, root.attribute(QStringLiteral("ChannelId")).toInt());
    if (!player)
        return;
    player->setRecordDayMask(month, mask);
    if (player == m_curDevice)
        m_calendar->setRecordDays(month.toStdString(), mask.toStdString());
}

void RecordWnd::onCloudMonthRecordAnswer(const QString &devId, const QString &text)
{
    const PlayerDevicePtr player = Global::instance()->findRecordWndDevice(devId);
    const int colon = text.indexOf(QLatin1Char(':'));
    if (!player || colon < 0)
        return;
    const QString month = text.left(colon);
    const QString mask = text.mid(colon + 1);
    if (month.isEmpty() || mask.isEmpty())
        return;
    player->setRecordDayMask(month, mask);
    if (player == m_curDevice)
        m_calendar->setRecordDays(month.toStdString(), mask.toStdString());
}

void RecordWnd::onDayRecordAnswer(qint64 loginHandle, const char *xml)
{
    QDomDocument doc;
    const QDomElement root = answerRoot(doc, xml);
    if (root.isNull())
        return;
    const PlayerDevicePtr device = DevkoraImpl::instance()->getDeviceByHandle(loginHandle);
    const PlayerDevicePtr player = answerChannelPlayer(device, root.attribute(QStringLiteral("ChannelId")).toInt());
    if (player)
        showDayRecords(player);
}

void RecordWnd::onRecordFileAnswer(int result, qint64 loginHandle)
{
    const PlayerDevicePtr device = DevkoraImpl::instance()->getDeviceByHandle(loginHandle);
    if (!device)
        return;
    RecordFileQuery &query = device->recordFileQuery();
    // only a parsed page asks for the next one: an error answer (-1) would otherwise be
    // requested for ever
    if (result == 0) {
        if (query.m_page + 1 >= kMaxRecordFilePages) {
            qWarning("RecordWnd: record-file search of %s ended after %d pages", qPrintable(device->m_dev_id),
                     kMaxRecordFilePages);
        } else {
            ++query.m_page;
            query.send(device);
        }
    }
    if (device->m_cell_index == m_curCellIndex)
        showRecordsOnTimeLine(device);
}

void RecordWnd::showRecordsOnTimeLine(const PlayerDevicePtr &device)
{
    const QByteArray day = dayText(device).toLatin1();
    m_timeLine->clearRecords();
    m_timeLine->setRecords(device->getRecords(day.constData()));
    m_timeLine->setDate(QDateTime(dayOf(device), QTime(0, 0)).toMSecsSinceEpoch());
}

int RecordWnd::showDayRecords(PlayerDevicePtr device)
{
    if (!device || device->m_cell_index < 0 || device->m_cell_index >= int(VideoWnd::kCellCount))
        return -1;
    m_calendar->setEnabled(true);
    const QByteArray day = dayText(device).toLatin1();
    const QList<ArchiveRecordPtr> records = device->getRecords(day.constData());
    const int cell = device->m_cell_index;
    if (records.isEmpty()) {
        device->m_status_text = QStringLiteral("此段时间没有录像");
        eraseCellPlayer(cell);
        device->m_replay_active = false;
        Global::instance()->emitRecordWndDevStatusChange(device);
        showHint(tr("prompt"), tr("No record!"));
    } else {
        int64_t t = m_curPlayTime;
        const int64_t start = device->selectRecordAt(records, t);
        startReplay(cell, device->currentRecord(), start);
    }
    if (cell == m_curCellIndex) {
        m_timeLine->clearRecords();
        m_timeLine->setRecords(records);
        m_timeLine->setDate(QDateTime(dayOf(device), QTime(0, 0)).toMSecsSinceEpoch());
    }
    return 0;
}

// ---------------------------------------------------------------- the choice of a cell

void RecordWnd::onRenderChecked()
{
    setFocus(Qt::OtherFocusReason);
    if (m_isFullScreen)
        return;
    int index = -1;
    if (auto *gl = qobject_cast<OpenglRender2 *>(sender()))
        index = gl->viewIndex();
    else if (auto *d3d = qobject_cast<D3DRender2 *>(sender()))
        index = d3d->viewIndex();
    if (index < 0 || index >= int(VideoWnd::kCellCount))
        return;
    m_videoWnd->setCellChecked(m_curCellIndex, false);
    m_videoWnd->setCellChecked(index, true);
    m_curCellIndex = index;

    m_calendar->setRecordDays(std::string(), std::string());
    m_timeLine->clearRecords();
    m_timeLine->setCurrentTime(0);
    if (m_curDevice)
        m_curDevice->stopSound();
    AudioPlayer::instance()->setAudioSourceId(m_curCellIndex);

    m_curDevice = cellPlayer(m_curCellIndex);
    updateSpeedButton();
    if (m_curDevice) {
        const PlayerDevicePtr device = m_curDevice;
        for (int i = 0; i < 13; ++i)
            if (auto *b = findChild<QPushButton *>(QLatin1String(kTypeButtons[i])))
                b->setChecked(device->m_type_filter[i]);
        m_curDevId = device->m_dev_id.toStdString();
        QString label = QString::fromStdString(device->m_dev_name);
        if (device->isNvrChannel() || device->isMultiChannelIpcChannel())
            label += QLatin1Char('(') + QString::fromStdString(device->getDisplayName()) + QLatin1Char(')');
        m_lblCurrentDevice->setText(fontMetrics().elidedText(label, Qt::ElideRight, 150));
        m_lblCurrentDevice->setToolTip(label);
        m_deviceTree->selectDevice(findDeviceInfo(m_curDevId, isCloudPlayer(device)));
        const QDate day = dayOf(device);
        m_timeLine->setDate(QDateTime(day, QTime(0, 0)).toMSecsSinceEpoch());
        if (isPlayerOnline(device)) {
            const QByteArray dayBytes = dayText(device).toLatin1();
            m_timeLine->setRecords(device->getRecords(dayBytes.constData()));
        }
        m_calendar->setSelectedDate(day);
        if (device->m_audio_header.sampleRate > 0) {
            const AudioMediaHeader stored = device->m_audio_header;
            device->setAudioFormat(&stored);
        }
        queryMonthRecordDays(device, day.year(), day.month());
    } else if (const PlayerDevicePtr remembered = requeryCell(m_curCellIndex)) {
        m_curDevice = remembered;
        m_curDevId = remembered->m_dev_id.toStdString();
        m_deviceTree->selectDevice(findDeviceInfo(m_curDevId, isCloudPlayer(remembered)));
        const QDate day = dayOf(remembered);
        m_calendar->setSelectedDate(day);
        queryMonthRecordDays(remembered, day.year(), day.month());
    } else {
        m_curDevId.clear();
        m_deviceTree->selectDevice(nullptr);
    }
    onUpdatePlayButtons();
    if (m_curDevice)
        setDownloadEnabled(isDownloadSupported(m_curDevice));
}

std::vector<std::pair<int, PlayerDevicePtr>> RecordWnd::targetCells()
{
    std::vector<std::pair<int, PlayerDevicePtr>> targets;
    if (m_syncReplay) {
        std::map<int, PlayerDevicePtr> cells;
        {
            std::lock_guard<std::mutex> lock(m_cellMutex);
            cells = m_cellPlayers;
        }
        for (const auto &entry : m_requeryCells)
            cells.emplace(entry.first, entry.second);   // only cells without a player
        targets.assign(cells.begin(), cells.end());
    } else if (m_curCellIndex >= 0 && m_curCellIndex < int(VideoWnd::kCellCount)) {
        if (m_curDevice)
            targets.emplace_back(m_curCellIndex, m_curDevice);
        else if (const PlayerDevicePtr remembered = requeryCell(m_curCellIndex))
            targets.emplace_back(m_curCellIndex, remembered);
    }
    return targets;
}

// ---------------------------------------------------------------- calendar

void RecordWnd::onCalendarClicked(QDate dt)
{
    for (const auto &target : targetCells()) {
        const int cell = target.first;
        const PlayerDevicePtr &device = target.second;
        if (cell >= 0 && cell < int(VideoWnd::kCellCount))
            m_requeryCells.emplace(cell, device);
        stopPlayer(device);
        device->m_cell_index = cell;
        m_curPlayTime = 0;
        changeDeviceDate(device, dt);
    }
    if (m_syncReplay) {
        m_btnPlay->setChecked(false);
        onUpdatePlayButtons();
        m_timeLine->clearRecords();
        m_timeLine->setCurrentTime(0);
    }
}

void RecordWnd::changeDeviceDate(PlayerDevicePtr device, const QDate &date)
{
    if (!device || !canOperatePlayer(device, nullptr) || !mayPlayBack(device))
        return;
    if (device == m_curDevice) {
        const QString key = date.toString(QStringLiteral("yyyyMM"));
        m_calendar->setRecordDays(key.toStdString(), device->getRecordDayMask(key).toStdString());
    }
    startRecordQuery(device);
}

void RecordWnd::onCalendarCurrentPageChanged(int year, int month)
{
    if (!m_curDevice || !mayPlayBack(m_curDevice))
        return;
    const QString key = QString::asprintf("%04d%02d", year, month);
    const QString mask = m_curDevice->getRecordDayMask(key);
    if (!mask.isEmpty())
        m_calendar->setRecordDays(key.toStdString(), mask.toStdString());
    else
        queryMonthRecordDays(m_curDevice, year, month);
}

// ---------------------------------------------------------------- record types

void RecordWnd::onRecordTypeToggled(int index, bool checked)
{
    bool changed = false;
    for (const auto &target : targetCells()) {
        target.second->m_cell_index = target.first;
        changed = applyRecordTypeFilter(target.second, index, checked) || changed;
    }
    if (changed)
        onUpdatePlayButtons();
}

bool RecordWnd::applyRecordTypeFilter(PlayerDevicePtr device, int index, bool checked)
{
    if (!device || index < 0 || index >= 13)
        return false;
    // a LAN device filters its record types only when it says it can
    if (!isCloudPlayer(device) && !device->m_capability_text.contains(QLatin1String("AlarmRecType_Set")))
        return false;
    device->m_type_filter[index] = checked;
    if (device == m_curDevice)
        m_timeLine->clearRecords();
    const int cell = device->m_cell_index;
    if (cell >= 0 && cell < int(VideoWnd::kCellCount))
        m_requeryCells.emplace(cell, device);
    stopPlayer(device);
    device->m_cell_index = cell;
    applyQuerySettings(device);
    const std::string id = device->m_dev_id.toStdString();
    if (needsDiskCheck(device))
        queryAfterDiskCheck(id);
    else
        queryDayRecords(id);
    return true;
}

// ---------------------------------------------------------------- hidden query panel

void RecordWnd::onBtnQueryClicked(bool)
{
    if (m_curDevId.empty() || !m_curDevice) {
        showHint(tr("prompt"), tr("Please select the device to operate"));
        return;
    }
    if (!canOperatePlayer(m_curDevice, nullptr))
        return;
    stopPlayer(m_curDevice);
    m_curPlayTime = 0;
    const PlayerDevicePtr device = findDevice(m_curDevId);
    if (!device)
        return;
    device->m_cell_index = m_curCellIndex;
    startRecordQuery(device);
}

void RecordWnd::onCbxSourceIndexChanged(int index)
{
    const int source = m_cbxSource->itemData(index).toInt();
    const PlayerDevicePtr device = findDevice(m_curDevId);
    if ((device && device->isNvrChannel()) || source == 0) {
        for (QComboBox *b : {m_cbxRecordType, m_cbxMediaType, m_cbxStream})
            b->setEnabled(false);
    } else if (source == 1) {
        for (QComboBox *b : {m_cbxRecordType, m_cbxMediaType, m_cbxStream})
            b->setEnabled(true);
    }
}

// ---------------------------------------------------------------- download panel

bool RecordWnd::isDownloadSupported(PlayerDevicePtr device)
{
    if (!device)
        return false;
    const bool camera = device->m_kind == 0 || device->m_kind == 2;
    if (camera && !device->isMultiChannelIpcChannel()
        && !device->m_capability_text.contains(QLatin1String("iot_support_replay_down")))
        return false;
    if (isPlayBlockedByDataPlanPlayer(device))
        return false;
    return !isCloudPlayer(device) || mayPlayBack(device);
}

void RecordWnd::setDownloadEnabled(bool enabled)
{
    m_downloadEnabled = enabled;
    for (QWidget *w : std::initializer_list<QWidget *>{m_dteStart, m_dteEnd, m_btnStartDownload, m_btnEndDownload})
        if (w)
            w->setEnabled(enabled);
    if (!enabled && m_calendar)
        m_calendar->setRecordDays(std::string(), std::string());
}

void RecordWnd::updateDownloadPanel(PlayerDevicePtr device)
{
    if (device && device == m_curDevice)
        setDownloadEnabled(isDownloadSupported(m_curDevice));
}
