// Recording answers of devices and the cloud, turned into the time-line segments of the
// players' day lists.

#include "devkora_task.h"

#include "devkora_impl.h"
#include "global.h"
#include "record_file_query.h"
#include "record_segments.h"

#include <QDateTime>
#include <QDomDocument>

#include <cstring>

namespace {

// The root element of an answer, null when the text is not XML or the root is another.
QDomElement answerRoot(QDomDocument &doc, const char *xml)
{
    if (!xml || !doc.setContent(QString::fromLatin1(xml)))
        return QDomElement();
    QDomElement root = doc.documentElement();
    return root.tagName() == QLatin1String("RESPONSE_PARAM") ? root : QDomElement();
}

// Key of the player an answer about recordings is for: a recorder counts its channels from
// 1 in the answer, a two-lens camera its lenses from 0. The key is built on the answering
// device's own id, so an answer can only fill that device's players.
QString segmentKey(const PlayerDevice &p, const QDomElement &root)
{
    const bool lenses = p.m_feature & 0x1;
    if (p.m_kind == 0 && !lenses)
        return p.m_dev_id;
    int n = root.attribute(QStringLiteral("ChannelId")).toInt();
    if (!lenses)
        n -= 1;
    return makeChannelKey(p.m_dev_id, n);
}

} // namespace

int DevkoraTask::buildSegmentsFromMinuteMap(const QString &key, const QString &day, const QByteArray &map)
{
    if (map.size() < 1440)
        return -2;
    const PlayerDevicePtr q = Global::instance()->findRecordWndDevice(key);
    return q ? RecordSegments::fillFromMinuteMap(*q, day, map) : -1;
}

int DevkoraTask::buildSegmentsFromSlices(const QString &key, const QString &day, const QString &slices)
{
    const PlayerDevicePtr q = Global::instance()->findRecordWndDevice(key);
    return q ? RecordSegments::fillFromSlices(*q, day, slices) : -1;
}

int DevkoraTask::parseCapabilityAnswer(qint64 loginHandle, const char *xml, bool secondList)
{
    const PlayerDevicePtr p = DevkoraImpl::instance()->getDeviceByHandle(loginHandle);
    if (!p || !xml)
        return -1;
    QDomDocument doc;
    const QDomElement root = answerRoot(doc, xml);
    if (root.isNull())
        return -1;
    if (secondList)
        p->capabilityV2Text = root.attribute(QStringLiteral("CapabilityV2List"));
    else
        p->m_capability_text = root.attribute(QStringLiteral("SystemConfigString"));
    return 0;
}

int DevkoraTask::parseRecordMinuteMap(qint64 loginHandle, const char *xml)
{
    const PlayerDevicePtr p = DevkoraImpl::instance()->getDeviceByHandle(loginHandle);
    if (!p || !xml)
        return -1;
    QDomDocument doc;
    const QDomElement root = answerRoot(doc, xml);
    if (root.isNull())
        return -1;
    return buildSegmentsFromMinuteMap(segmentKey(*p, root), root.attribute(QStringLiteral("Time")),
                                      root.attribute(QStringLiteral("Stream")).toLatin1());
}

int DevkoraTask::parseRecordSlices(qint64 loginHandle, const char *xml)
{
    const PlayerDevicePtr p = DevkoraImpl::instance()->getDeviceByHandle(loginHandle);
    if (!p || !xml)
        return -1;
    QDomDocument doc;
    const QDomElement root = answerRoot(doc, xml);
    if (root.isNull())
        return -1;
    return buildSegmentsFromSlices(segmentKey(*p, root), root.attribute(QStringLiteral("Time")),
                                   root.attribute(QStringLiteral("TimeSliceInfo")));
}

int DevkoraTask::parseRecordMonth(qint64 loginHandle, const char *xml)
{
    const PlayerDevicePtr p = DevkoraImpl::instance()->getDeviceByHandle(loginHandle);
    if (!p || !xml)
        return -1;
    QDomDocument doc;
    const QDomElement root = answerRoot(doc, xml);
    if (root.isNull())
        return -1;
    const QString month = root.attribute(QStringLiteral("Time"));
    const QString mask = root.attribute(QStringLiteral("RecordData"));
    // only a real month with at most one flag per day of it
    const QDate first = QDate::fromString(month + QStringLiteral("01"), QStringLiteral("yyyyMMdd"));
    if (month.size() != 6 || !first.isValid() || mask.size() > first.daysInMonth())
        return -1;
    const PlayerDevicePtr q = Global::instance()->findRecordWndDevice(segmentKey(*p, root));
    if (!q)
        return -1;
    q->setRecordDayMask(month, mask);
    return 0;
}

int DevkoraTask::parseRecordFileList(qint64 loginHandle, const char *xml)
{
    RecordFileQuery query;
    const int rc = query.parseResponse(xml);
    if (rc != 0)
        return rc;
    const PlayerDevicePtr p = DevkoraImpl::instance()->getDeviceByHandle(loginHandle);
    if (!p)
        return -1;
    return RecordSegments::addFromFileList(*p, query.m_files) < 0 ? -1 : 0;
}

int DevkoraTask::parseCloudMinuteMap(const char *record, int length)
{
    if (!record || length < 36)
        return -1;
    const QString devId = QString::fromUtf8(record, int(strnlen(record, size_t(std::min(length, 36)))));
    const char *map = record + 36;
    const QByteArray stream(map, int(strnlen(map, size_t(length - 36))));
    return buildSegmentsFromMinuteMap(devId, QString(), stream);
}

int DevkoraTask::parseCloudSlices(const QString &devId, const QString &slices)
{
    return buildSegmentsFromSlices(devId, QString(), slices);
}
