// The record configuration answer (700) into the RecordConfig section: the common
// storage values, the timed schedule and the motion, alarm-input and link-down record
// and snapshot groups.

#include "remote_cfg_store.h"
#include "remote_cfg_time_spans.h"
#include "remote_cfg_xml.h"

using RemoteCfgXml::text;

namespace {

bool has(const QDomElement &e, const char *a, const char *b)
{
    return e.hasAttribute(QLatin1String(a)) && e.hasAttribute(QLatin1String(b));
}

void readCommon(const QDomElement &e, TRecordCommonValues *v)
{
    v->LocalEnable = text(e, "LocalEnable");
    v->StorageSequence = text(e, "StorageSequence");
    v->RemoteEnable = text(e, "RemoteEnable");
    v->MountParam = text(e, "MountParam");
    v->StoragePolicy = text(e, "StoragePolicy");
    v->RecordFileSize = text(e, "RecordFileSize");
}

void readSchedule(const QDomElement &e, TRecordConfigSection *s)
{
    TScheduleRecordValues &v = s->ScheduleRecord;
    v.Stream = text(e, "Stream");
    v.FileFormat = text(e, "FileFormat");
    v.MediaType = text(e, "MediaType");
    v.LocalStore = text(e, "LocalStore");
    v.RemoteStore = text(e, "RemoteStore");
    v.JpegInterval = text(e, "JpegInterval");
    v.FtpUpload = text(e, "FtpUpload");
    v.EmailUpload = text(e, "EmailUpload");
    for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        if (c.tagName() == QLatin1String("EnableTimeList"))
            RemoteCfgTimeSpans::read(c, &s->TimeSpanList, "record schedule", &v.Day);
}

void readRecord(const QDomElement &e, TTriggerRecordValues *v)
{
    v->Stream = text(e, "Stream");
    v->FileFormat = text(e, "FileFormat");
    v->MediaType = text(e, "MediaType");
    v->PreRecordTime = text(e, "PreRecordTime");
    v->RecordTime = text(e, "RecordTime");
    v->LocalStore = text(e, "LocalStore");
    v->RemoteStore = text(e, "RemoteStore");
    v->FtpUpload = text(e, "FtpUpload");
    v->EmailUpload = text(e, "EmailUpload");
}

void readCapture(const QDomElement &e, TTriggerCaptureValues *v)
{
    v->PreTakeTime = text(e, "PreTakeTime");
    v->TotalTakeTime = text(e, "TotalTakeTime");
    v->LocalStore = text(e, "LocalStore");
    v->RemoteStore = text(e, "RemoteStore");
    v->FtpUpload = text(e, "FtpUpload");
    v->EmailUpload = text(e, "EmailUpload");
}

} // namespace

int RemoteCfgStore::dealRecordConfigXml(const char *answer, int)
{
    QDomDocument doc;
    if (!RemoteCfgXml::load(answer, &doc) || !RemoteCfgXml::hasRoot(doc, "RecordConfig"))
        return -1;
    const QDomElement root = doc.documentElement();
    if (root.firstChild().isNull())
        return -2;
    TRecordConfigSection &s = RecordConfig;
    // each sub-section is taken only with both of its key attributes, else kept whole
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        const QString tag = e.tagName();
        if (tag == QLatin1String("Common")) {
            if (has(e, "LocalEnable", "StorageSequence"))
                readCommon(e, &s.Common);
        } else if (tag == QLatin1String("ScheduleRecord")) {
            if (has(e, "FileFormat", "MediaType"))
                readSchedule(e, &s);
        } else if (tag == QLatin1String("MotionDetectRecord")) {
            if (has(e, "RecordTime", "PreRecordTime"))
                readRecord(e, &s.MotionDetectRecord);
        } else if (tag == QLatin1String("InputAlarmRecord")) {
            if (has(e, "PreRecordTime", "MediaType"))
                readRecord(e, &s.InputAlarmRecord);
        } else if (tag == QLatin1String("LinkdownRecord")) {
            if (has(e, "FileFormat", "MediaType"))
                readRecord(e, &s.LinkdownRecord);
        } else if (tag == QLatin1String("MotionDetectCapture")) {
            if (has(e, "PreTakeTime", "TotalTakeTime"))
                readCapture(e, &s.MotionDetectCapture);
        } else if (tag == QLatin1String("InputAlarmCapture")) {
            if (has(e, "PreTakeTime", "TotalTakeTime"))
                readCapture(e, &s.InputAlarmCapture);
        } else if (tag == QLatin1String("LinkdownCapture")) {
            if (has(e, "PreTakeTime", "TotalTakeTime"))
                readCapture(e, &s.LinkdownCapture);
        }
    }
    return 0;
}
