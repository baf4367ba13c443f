#include "record_cfg_document.h"

#include "record_cfg_page.h"
#include "remote_cfg_body_writer.h"
#include "remote_cfg_store.h"

#include <cstring>

namespace {

using Section = RecordCfgDocument::Section;

// the attributes of each section kind, in document order
template <class Values>
struct RecordField {
    const char *name;
    std::string Values::*member;
};

const RecordField<TRecordCommonValues> kCommonFields[] = {
    {"LocalEnable", &TRecordCommonValues::LocalEnable},   {"StorageSequence", &TRecordCommonValues::StorageSequence},
    {"RemoteEnable", &TRecordCommonValues::RemoteEnable}, {"MountParam", &TRecordCommonValues::MountParam},
    {"StoragePolicy", &TRecordCommonValues::StoragePolicy}, {"RecordFileSize", &TRecordCommonValues::RecordFileSize},
};
// JpegInterval stands between LocalStore and RemoteStore in this section
const RecordField<TScheduleRecordValues> kScheduleFields[] = {
    {"Stream", &TScheduleRecordValues::Stream},           {"FileFormat", &TScheduleRecordValues::FileFormat},
    {"MediaType", &TScheduleRecordValues::MediaType},     {"LocalStore", &TScheduleRecordValues::LocalStore},
    {"JpegInterval", &TScheduleRecordValues::JpegInterval}, {"RemoteStore", &TScheduleRecordValues::RemoteStore},
    {"FtpUpload", &TScheduleRecordValues::FtpUpload},     {"EmailUpload", &TScheduleRecordValues::EmailUpload},
};
const RecordField<TTriggerRecordValues> kRecordFields[] = {
    {"Stream", &TTriggerRecordValues::Stream},
    {"FileFormat", &TTriggerRecordValues::FileFormat},
    {"MediaType", &TTriggerRecordValues::MediaType},
    {"PreRecordTime", &TTriggerRecordValues::PreRecordTime},
    {"RecordTime", &TTriggerRecordValues::RecordTime},
    {"LocalStore", &TTriggerRecordValues::LocalStore},
    {"RemoteStore", &TTriggerRecordValues::RemoteStore},
    {"FtpUpload", &TTriggerRecordValues::FtpUpload},
    {"EmailUpload", &TTriggerRecordValues::EmailUpload},
};
const RecordField<TTriggerCaptureValues> kCaptureFields[] = {
    {"PreTakeTime", &TTriggerCaptureValues::PreTakeTime}, {"TotalTakeTime", &TTriggerCaptureValues::TotalTakeTime},
    {"LocalStore", &TTriggerCaptureValues::LocalStore},   {"RemoteStore", &TTriggerCaptureValues::RemoteStore},
    {"FtpUpload", &TTriggerCaptureValues::FtpUpload},     {"EmailUpload", &TTriggerCaptureValues::EmailUpload},
};

template <class Values, size_t N>
std::string *findField(Values &values, const RecordField<Values> (&fields)[N], const char *attribute)
{
    for (const RecordField<Values> &f : fields)
        if (std::strcmp(f.name, attribute) == 0)
            return &(values.*f.member);
    return nullptr;
}

// "<Name", one attribute a line, the last one closed with `closing`
template <class Values, size_t N>
void writeSection(RemoteCfgBodyWriter &w, const char *element, const Values &values,
                  const RecordField<Values> (&fields)[N], const char *closing = " />")
{
    w.line(element);
    for (size_t i = 0; i < N; ++i)
        w.storedAttr(fields[i].name, values.*fields[i].member, i + 1 == N ? closing : "");
}

const char *const kDays[] = {"0", "1", "2", "3", "4", "5", "6", "7"};

// One Workday block per day code "0".."7" in that order, holding that day's spans in list
// order; an entry of fewer than three fields or another day text is left out.
void writeSchedule(RemoteCfgBodyWriter &w, const QStringList &spans)
{
    w.line("<EnableTimeList>");
    for (const char *day : kDays) {
        bool open = false;
        for (const QString &entry : spans) {
            const QStringList f = entry.split(QLatin1Char(';'));
            if (f.size() < 3 || f[0] != QLatin1String(day))
                continue;
            if (!open) {
                w.line("<Workday").storedAttr("Day", f[0], " >");
                open = true;
            }
            w.line("<TimeSpan").storedAttr("StartTime", f[1]).storedAttr("EndTime", f[2], " />");
        }
        if (open)
            w.line("</Workday>");
    }
    w.line("</EnableTimeList>");
}

} // namespace

std::string RecordCfgDocument::typed(const QString &text)
{
    // the store keeps each byte the device gets as one Latin-1 character, in UTF-8
    return QString::fromLatin1(text.toUtf8()).toUtf8().toStdString();
}

std::string *RecordCfgDocument::field(TRecordConfigSection &s, Section part, const char *attribute)
{
    switch (part) {
    case Section::Common: return findField(s.Common, kCommonFields, attribute);
    case Section::ScheduleRecord: return findField(s.ScheduleRecord, kScheduleFields, attribute);
    case Section::MotionDetectRecord: return findField(s.MotionDetectRecord, kRecordFields, attribute);
    case Section::MotionDetectCapture: return findField(s.MotionDetectCapture, kCaptureFields, attribute);
    case Section::InputAlarmRecord: return findField(s.InputAlarmRecord, kRecordFields, attribute);
    case Section::InputAlarmCapture: return findField(s.InputAlarmCapture, kCaptureFields, attribute);
    case Section::LinkdownRecord: return findField(s.LinkdownRecord, kRecordFields, attribute);
    case Section::LinkdownCapture: return findField(s.LinkdownCapture, kCaptureFields, attribute);
    }
    return nullptr;
}

std::string RecordCfgDocument::build(const TRecordConfigSection &s)
{
    RemoteCfgBodyWriter w(RemoteCfgBodyWriter::Break::LF);
    w.line("<RecordConfig>");
    writeSection(w, "<Common", s.Common, kCommonFields);
    writeSection(w, "<ScheduleRecord", s.ScheduleRecord, kScheduleFields, " >");
    writeSchedule(w, s.TimeSpanList);
    w.line("</ScheduleRecord>");
    writeSection(w, "<MotionDetectRecord", s.MotionDetectRecord, kRecordFields);
    writeSection(w, "<MotionDetectCapture", s.MotionDetectCapture, kCaptureFields);
    writeSection(w, "<InputAlarmRecord", s.InputAlarmRecord, kRecordFields);
    writeSection(w, "<InputAlarmCapture", s.InputAlarmCapture, kCaptureFields);
    writeSection(w, "<LinkdownRecord", s.LinkdownRecord, kRecordFields);
    writeSection(w, "<LinkdownCapture", s.LinkdownCapture, kCaptureFields);
    w.line("</RecordConfig>");
    return w.body().toStdString();
}

int RecordCfgDocument::save(RecordCfgPage *page, const QList<Value> &values)
{
    if (!page)
        return -1;
    // a page with a device sends only what that device answered or the operator entered
    if (page->device && !page->configRead()) {
        page->showNotReadYet();
        return -2;
    }
    TRecordConfigSection &stored = RemoteCfgStore::instance()->RecordConfig;
    TRecordConfigSection copy = stored;
    for (const Value &v : values) {
        std::string *inCopy = field(copy, v.section, v.attribute);
        std::string *inStore = field(stored, v.section, v.attribute);
        if (!inCopy || !inStore)
            continue;
        *inCopy = v.text;
        // kept whatever the send gives: the next Save of any storage page carries it
        *inStore = v.text;
    }
    const std::string document = build(copy);
    return page->sendDocument(QByteArray::fromStdString(document));
}
