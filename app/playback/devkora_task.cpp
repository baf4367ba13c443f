#include "devkora_task.h"

#include "devkora_impl.h"
#include "global.h"

#include <QCoreApplication>

#include <cstring>

namespace {

// Text from `offset` to its NUL, never past `len`.
QString boundedText(const char *data, unsigned len, unsigned offset)
{
    if (offset >= len)
        return QString();
    const char *start = data + offset;
    return QString::fromUtf8(start, int(strnlen(start, len - offset)));
}

} // namespace

void DevkoraTask::post(QDevkoraEvent *event)
{
    QCoreApplication::postEvent(this, event, Qt::NormalEventPriority);
}

int DevkoraTask::postDeviceEvent(qint64 loginHandle, int code, const char *text)
{
    if (m_stopped)
        return 0;
    auto *e = new QDevkoraEvent(DEVT_DEVICE_EVENT);
    e->word2 = quint64(loginHandle);
    e->word3 = quint64(qint64(code));
    e->text = QString::fromUtf8(text);
    post(e);
    return 0;
}

int DevkoraTask::postLanResponse(qint64 loginHandle, int commandWord, const char *xml)
{
    if (m_stopped)
        return 0;
    auto *e = new QDevkoraEvent(DEVT_LAN_RESPONSE);
    e->word2 = quint64(loginHandle);
    e->word3 = quint64(quint32(commandWord));
    e->text = QString::fromUtf8(xml);
    post(e);
    return 0;
}

int DevkoraTask::postPlayStatus(qint64 code, const char *devId, qint64 flag, qint64 value, const char *text)
{
    if (m_stopped)
        return 0;
    auto *e = new QDevkoraEvent(DEVT_PLAY_STATUS);
    e->word0 = quint64(code);
    e->word3 = quint64(flag);
    e->word4 = quint64(value);
    if (text)
        e->text = QString::fromUtf8(text);
    e->extras.insert(QStringLiteral("devId"), devId ? QString::fromUtf8(devId) : QString());
    post(e);
    return 0;
}

int DevkoraTask::postCloudMessage(unsigned type, const void *data, unsigned len)
{
    if (m_stopped || !data)
        return 0;
    const char *bytes = static_cast<const char *>(data);
    auto *e = new QDevkoraEvent(DEVT_CLOUD_MESSAGE);
    e->word2 = len;
    e->word3 = type;
    if (type == 8249) {
        e->text = boundedText(bytes, len, 296);
        e->text2 = boundedText(bytes, len, 0);
        if (len >= 36) {
            int32_t number;
            std::memcpy(&number, bytes + 32, sizeof number);
            e->word1 = number;
        }
    } else if (type == 3500) {
        e->text = boundedText(bytes, len, 0);
    } else {
        e->text = QByteArray(bytes, int(len));
    }
    post(e);
    return 0;
}

void DevkoraTask::customEvent(QEvent *event)
{
    if (m_stopped)
        return;
    auto *e = static_cast<QDevkoraEvent *>(event);
    int result = 0;
    switch (int(event->type())) {
    case DEVT_DEVICE_EVENT:
        result = handleDeviceEvent(qint64(e->word2), int(uint32_t(e->word3)), e->text.toString());
        break;
    case DEVT_LAN_RESPONSE:
        result = handleLanResponse(qint64(e->word2), int(uint32_t(e->word3)), e->text.toString());
        break;
    case DEVT_PLAY_STATUS:
        result = handlePlayStatus(e->word0, e->extras.value(QStringLiteral("devId")).toString(), e->word3, e->text);
        break;
    case DEVT_CLOUD_MESSAGE:
        result = handleCloudMessage(unsigned(e->word3), *e);
        break;
    default:
        break;
    }
    if (!m_receiver)
        return;
    auto *copy = new QDevkoraEvent(int(event->type()));
    copy->setAccepted(event->isAccepted());
    copy->word0 = e->word0;
    copy->word2 = e->word2;
    copy->word3 = e->word3;
    copy->word4 = e->word4;
    copy->text = e->text;
    copy->text2 = e->text2;
    copy->extras = e->extras;
    copy->word1 = qint64(result);
    QCoreApplication::postEvent(m_receiver, copy, Qt::NormalEventPriority);
}

int DevkoraTask::handleDeviceEvent(qint64 loginHandle, int code, const QString &text)
{
    return onDeviceEvent(loginHandle, code, text.toUtf8().constData());
}

int DevkoraTask::handleLanResponse(qint64 loginHandle, int commandWord, const QString &text)
{
    const PlayerDevicePtr device = DevkoraImpl::instance()->getDeviceByHandle(loginHandle);
    if (!device)
        return -1;
    const int code = commandWord & 0xFFFFFF;
    const int status = int(int8_t(uint32_t(commandWord) >> 24));
    const QByteArray xml = text.toUtf8();   // the bytes as the device sent them
    switch (code) {
    case 1020:
        return parseCapabilityAnswer(loginHandle, xml.constData(), false);
    case 1800:
        return parseCapabilityAnswer(loginHandle, xml.constData(), true);
    case 1021:
        return parseRecordFileList(loginHandle, xml.constData());
    case 3001:
        return parseRecordMinuteMap(loginHandle, xml.constData());
    case 3017:
        return parseRecordSlices(loginHandle, xml.constData());
    case 3016:
        return parseRecordMonth(loginHandle, xml.constData());
    case 1031:
        return 0;
    case 3010:
        if (status != 0)
            device->replayFromCurrentTime();
        return -1;
    case 3803:
        Global::instance()->emitRecordWndDevStatusChange(device);
        Global::instance()->emitLocalReplayDevStatusChange(device);
        return -1;
    default:
        return -1;
    }
}

int DevkoraTask::handleCloudMessage(unsigned type, const QDevkoraEvent &event)
{
    switch (type & 0xFFFFFF) {
    case 1031:
    case 8218:
        return 0;
    case 8217: {
        const QByteArray record = event.text.toByteArray();
        return parseCloudMinuteMap(record.constData(), record.size());
    }
    case 8249:
        return parseCloudSlices(event.text2.toString(), event.text.toString());
    default:
        return -1;
    }
}

int DevkoraTask::handlePlayStatus(quint64 code, const QString &devId, quint64 flag, const QVariant &text)
{
    if (code != 2)
        return 0;
    const QByteArray id = devId.toUtf8();
    if (flag != 0) {
        scanLocalRecordMonth(id.constData(), text.toString().toUtf8().constData());
    } else if (const PlayerDevicePtr l = Global::instance()->findLocalReplayDevice(devId)) {
        GetRecordTimeFromFile(id.constData(), l->m_day.toUtf8().constData());
    }
    return 0;
}
