#include "drive_away_management.h"

#include "app_globals.h"
#include "device_kind.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "error_texts.h"
#include "module_signal_ctrl.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QFontMetrics>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QXmlStreamReader>

namespace {

constexpr int kSetDriveAway = 1528;   // CMD_SET_IOT_DRIVE_AWAY
constexpr int kGetDriveAway = 1529;   // CMD_GET_IOT_DRIVE_AWAY
constexpr uint32_t kLimitDriveAway = 1u << 1;
// Seconds outside this range are not a device's count and are read as none.
constexpr int kMaxSeconds = 24 * 3600;

void warnBox(const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);   // restriction texts come from device state
    box.exec();
}

int secondsAttribute(const QDomElement &e, const QString &name, int fallback)
{
    if (!e.hasAttribute(name))
        return fallback;
    bool ok = false;
    const int v = e.attribute(name).trimmed().toInt(&ok);
    return ok && v >= 0 && v <= kMaxSeconds ? v : fallback;
}

} // namespace

int (*DriveAwayManager::Transport::sendData)(const char *, int, const char *) = DVK_SendData;
int (*DriveAwayManager::Transport::sendChannelData)(const char *, int, const char *, int) = DVK_SendChannelData;
int (*DriveAwayManager::Transport::locSendData)(int64_t, int, int, const char *, int) = DVK_Loc_SendData;
void (*DriveAwayManager::Transport::warn)(const QString &, const QString &) = warnBox;

DriveAwayManager::DriveAwayManager(DKV_DEV_INFO *device, QObject *parent) : QObject(parent), m_device(device)
{
    m_countdownTimer.setSingleShot(true);
    m_countdownTimer.setInterval(kTickMs);
    m_countdownTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_countdownTimer, &QTimer::timeout, this, &DriveAwayManager::slotRemainingCheckTimeout);
    m_answerTimer.setSingleShot(true);
    m_answerTimer.setTimerType(Qt::PreciseTimer);   // a silent device is given its full time
    connect(&m_answerTimer, &QTimer::timeout, this, &DriveAwayManager::slotConnectDevResponseSignalTimeout);
    m_deleteTimer.setSingleShot(true);
    m_deleteTimer.setInterval(kDeleteMs);
    connect(&m_deleteTimer, &QTimer::timeout, this, &DriveAwayManager::signalDelectDriveAwayMgrTimeout);
}

DriveAwayManager::~DriveAwayManager() { watchAnswers(false); }

bool DriveAwayManager::usable() const
{
    return m_device && hasDriveAwayCapability(m_device) && canOperateDevice(m_device, nullptr, false);
}

bool DriveAwayManager::isCloud() const { return isCloudDevice(m_device); }

QByteArray DriveAwayManager::sendKey() const
{
    // a recorder channel is addressed through its recorder with a channel number
    return isNvrDevice(m_device) ? fieldBytes(m_device->szDevId) : fieldBytes(m_device->szDevKey);
}

void DriveAwayManager::refresh()
{
    if (!usable() || (m_device->FunctionLimt & kLimitDriveAway) || m_active || m_refreshPending)
        return;
    m_refreshPending = true;
    queryState();
}

void DriveAwayManager::requestStart()
{
    if (!m_device || m_device->iOnlineState != 1)
        return;
    const QString text = driveAwayRestrictionText(m_device);
    if (!text.isEmpty()) {
        Transport::warn(tr("Tips"), text);
        return;
    }
    if (!usable() || m_active || m_startPending)
        return;
    m_startPending = true;
    queryState();
}

void DriveAwayManager::queryState()
{
    if (!m_device)
        return;
    const QByteArray key = sendKey();
    if (isCloud() && isNvrDevice(m_device))
        Transport::sendChannelData(key.constData(), kGetDriveAway, nullptr, int(m_device->iChannel) - 1);
    else if (isCloud())
        Transport::sendData(key.constData(), kGetDriveAway, nullptr);
    else
        Transport::locSendData(m_device->lLoginHandle, kGetDriveAway, 0, nullptr, -1);
    // the send result is not read: a lost query ends in the answer time-out
    watchAnswers(true);
}

void DriveAwayManager::watchAnswers(bool on)
{
    m_answerTimer.stop();
    ModuleSignalCtrl *hub = ModuleSignalCtrl::instance();
    if (on) {
        if (!m_watching && m_device) {
            if (isCloud())
                connect(hub, &ModuleSignalCtrl::signalCloundDeviceAUXResponse, this,
                        &DriveAwayManager::slotCloundDeviceAUXResponse);
            else
                connect(hub, &ModuleSignalCtrl::signalDeviceAUXResponse, this, &DriveAwayManager::slotDeviceAUXResponse);
            m_watching = true;
        }
        const bool slow = m_device && ((m_device->feature & DEV_FEATURE_BATTERY) || m_device->NetWorkMode == 2);
        m_answerTimer.start(slow ? kSlowAnswerMs : kAnswerMs);
    } else if (m_watching) {
        disconnect(hub, &ModuleSignalCtrl::signalCloundDeviceAUXResponse, this,
                   &DriveAwayManager::slotCloundDeviceAUXResponse);
        disconnect(hub, &ModuleSignalCtrl::signalDeviceAUXResponse, this, &DriveAwayManager::slotDeviceAUXResponse);
        m_watching = false;
    }
}

bool DriveAwayManager::sendAlarm(bool start)
{
    if (!m_device)
        return false;
    const QByteArray body = QByteArray("<IotDriveAway IotAlarmStart=\"") + (start ? "1" : "0") + "\"/>";
    const QByteArray key = sendKey();
    int rc;
    if (isCloud() && isNvrDevice(m_device))
        rc = Transport::sendChannelData(key.constData(), kSetDriveAway, body.constData(), int(m_device->iChannel) - 1);
    else if (isCloud())
        rc = Transport::sendData(key.constData(), kSetDriveAway, body.constData());
    else
        rc = Transport::locSendData(m_device->lLoginHandle, kSetDriveAway, 0, body.constData(), -1);
    return rc == 0;
}

void DriveAwayManager::slotDeviceAUXResponse(int devLoginId, int responseType, QByteArray response)
{
    if (!m_device || int64_t(devLoginId) != m_device->lLoginHandle)
        return;
    const int code = responseType & 0xFFFFFF;
    const int status = static_cast<int8_t>(uint32_t(responseType) >> 24);
    // The answer to a start or stop command is not watched for: taken as the end of a
    // state query it would drop a start the operator asked for after a stop.
    if (code == kGetDriveAway) {
        watchAnswers(false);
        parseState(status, response);
    }
}

void DriveAwayManager::slotCloundDeviceAUXResponse(int responseType, QByteArray response)
{
    // as on the LAN, only state answers are taken (a command's answer read as a state
    // of "not running" would send a second start)
    if (responseType != kGetDriveAway || !m_device)
        return;
    // "<DevId>id</DevId><RESPONSE_PARAM .../>": two elements side by side, so only the
    // first is read as a document of its own
    QXmlStreamReader xml(response);
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("DevId")) {
        m_startPending = false;
        return;
    }
    const QString id = xml.readElementText().trimmed();
    if (id.compare(QString::fromUtf8(sendKey()), Qt::CaseInsensitive) != 0)
        return;   // another device's answer
    watchAnswers(false);
    const int at = response.indexOf("<RESPONSE_PARAM");
    parseState(0, at < 0 ? QByteArray() : response.mid(at));
}

void DriveAwayManager::parseState(int, const QByteArray &answer)
{
    QDomDocument doc;
    if (!doc.setContent(answer) || doc.documentElement().tagName() != QLatin1String("RESPONSE_PARAM")) {
        m_startPending = false;
        return;
    }
    const QDomElement root = doc.documentElement();
    const int r = secondsAttribute(root, QStringLiteral("IotRemainTime"), 0);
    if (m_active) {
        if (r < m_remaining)
            m_remaining = r;
        if (m_remaining < 1)
            stop();
        return;
    }
    if (m_refreshPending) {
        m_refreshPending = false;
        if (r > 1) {
            m_remaining = r;
            join();
        } else {
            // the answer also ended the watch: a start waiting behind it would stay
            // pending for good, so it is dropped here
            m_startPending = false;
        }
        return;
    }
    if (m_startPending && r > 1) {
        m_remaining = r;
        join();
        return;
    }
    if (!m_startPending)
        return;   // an answer nobody waits for (a late one) starts nothing
    m_remaining = secondsAttribute(root, QStringLiteral("IotAlarmTime"), 60);
    if (m_remaining < 1)
        m_remaining = 60;
    m_startPending = false;
    if (sendAlarm(true)) {
        m_startedHere = true;
        beginCountdown();
    } else {
        emit signalStartRefused();
    }
}

void DriveAwayManager::join()
{
    m_startPending = false;
    m_startedHere = false;
    beginCountdown();
}

void DriveAwayManager::beginCountdown()
{
    m_active = true;
    m_deleteTimer.stop();
    m_countdownTimer.start(kTickMs);
    emit signalUpdateDriveAwayStatus();
}

void DriveAwayManager::slotRemainingCheckTimeout()
{
    m_countdownTimer.stop();
    m_remaining -= 1;
    if (m_remaining <= 0) {
        stop();
    } else if (usable()) {
        if (m_remaining % 10 == 0)
            queryState();   // the device's own count corrects ours
        m_countdownTimer.start(kTickMs);
    } else {
        stop();
    }
    emit signalUpdateDriveAwayStatus();
}

void DriveAwayManager::slotConnectDevResponseSignalTimeout() { stop(); }

void DriveAwayManager::stop()
{
    m_active = false;
    m_countdownTimer.stop();
    if (m_startedHere)
        sendAlarm(false);
    m_startPending = false;
    m_startedHere = false;
    m_refreshPending = false;
    watchAnswers(false);
    emit signalUpdateDriveAwayStatus();
    if (m_users <= 0)
        m_deleteTimer.start(kDeleteMs);
}

void DriveAwayManager::paint(QPainter *painter, const QSize &size)
{
    if (!m_active || !painter)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QRect view = painter->viewport();
    if (view.isEmpty())
        view = QRect(QPoint(0, 0), size);
    const int h = view.height();
    const int s = qMin(h / 4, 55);
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPointSize(qMax(1, s / 3));
    font.setWeight(50);
    painter->setFont(font);
    QPen pen(m_startedHere ? Qt::white : Qt::red);
    pen.setWidth(2);
    painter->setPen(pen);
    const QFontMetrics fm(font);

    QRect title(0, 5, view.width(), s);
    const QString text = tr("driving away");
    painter->drawText(title, Qt::AlignCenter, text);
    const int textWidth = fm.horizontalAdvance(text);
    title = QRect(title.center().x() - textWidth / 2, title.top(), textWidth, title.height());

    const int iconSide = s / 2;
    static const QImage icon(appRootDir + QStringLiteral("/Skin/Default/MainWinodw/drive_away_status.png"));
    if (!icon.isNull() && iconSide > 0) {
        const QImage scaled = icon.scaled(iconSide, iconSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        painter->drawImage(QPoint(title.left() - iconSide - 20, title.center().y() - iconSide / 2), scaled);
    }
    const QString number = QString::number(m_remaining);
    const QRect numberRect(title.right() + 20, title.top(), fm.horizontalAdvance(number), title.height());
    painter->drawText(numberRect, Qt::AlignCenter, number);

    QPen framePen(Qt::white);
    framePen.setWidth(2);
    painter->setPen(framePen);
    painter->setBrush(Qt::NoBrush);
    const int left = title.left() - iconSide - 25;
    painter->drawRect(QRect(QPoint(left, title.top()), QPoint(numberRect.right() + 5, title.bottom())));
    painter->restore();
}

// ---- registry

DriveAwayManagement *DriveAwayManagement::instance()
{
    static DriveAwayManagement registry;
    return &registry;
}

DriveAwayManagement::~DriveAwayManagement()
{
    const auto managers = m_managers;
    m_managers.clear();
    qDeleteAll(managers);
}

QString DriveAwayManagement::keyOf(const DKV_DEV_INFO *d)
{
    if (!d)
        return QString();
    // every record of one device carries that device's id (recorder channels the
    // recorder's); a local record without one falls back to its own key
    const QByteArray id = fieldBytes(d->szDevId);
    return QString::fromUtf8(id.isEmpty() ? fieldBytes(d->szDevKey) : id);
}

DriveAwayManager *DriveAwayManagement::acquire(DKV_DEV_INFO *device)
{
    const QString key = keyOf(device);
    if (key.isEmpty())
        return nullptr;
    DriveAwayManagement *self = instance();
    DriveAwayManager *m = self->m_managers.value(key, nullptr);
    if (!m) {
        m = new DriveAwayManager(device, self);
        connect(m, &DriveAwayManager::signalDelectDriveAwayMgrTimeout, self,
                &DriveAwayManagement::slotDelectDriveAwayMgrTimeout);
        self->m_managers.insert(key, m);
    }
    ++m->m_users;
    m->m_deleteTimer.stop();
    return m;
}

void DriveAwayManagement::release(DriveAwayManager *m)
{
    if (!m)
        return;
    --m->m_users;
    if (m->m_users <= 0 && !m->m_active && !m->m_refreshPending)
        m->m_deleteTimer.start(DriveAwayManager::kDeleteMs);
}

void DriveAwayManagement::dropDevice(const DKV_DEV_INFO *device)
{
    if (!device)
        return;
    DriveAwayManagement *self = instance();
    const auto managers = self->m_managers.values();
    for (DriveAwayManager *m : managers) {
        if (m->m_device != device)
            continue;
        // a record of the device going away: nothing may send for it any longer
        m->m_active = false;
        m->m_countdownTimer.stop();
        m->m_startedHere = false;
        m->stop();
        self->remove(m);
    }
}

void DriveAwayManagement::remove(DriveAwayManager *m)
{
    for (auto it = m_managers.begin(); it != m_managers.end(); ++it) {
        if (it.value() == m) {
            m_managers.erase(it);
            break;
        }
    }
    delete m;
}

void DriveAwayManagement::slotDelectDriveAwayMgrTimeout()
{
    auto *m = qobject_cast<DriveAwayManager *>(sender());
    if (m && m_managers.key(m).size() > 0)
        remove(m);
}
