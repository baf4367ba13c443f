#pragma once
// The device's whole recording configuration (read with 700, written back whole with 720)
// and the one save sequence of the storage pages: a page's values go into the store's
// record section, then the document built from that section and its schedule goes out.
// GUI thread only.

#include "remote_cfg_sections.h"

#include <QList>
#include <QString>

#include <string>

class RecordCfgPage;

class RecordCfgDocument {
public:
    enum class Section {
        Common,
        ScheduleRecord,
        MotionDetectRecord,
        MotionDetectCapture,
        InputAlarmRecord,
        InputAlarmCapture,
        LinkdownRecord,
        LinkdownCapture,
    };
    // One value a page supplies, in the store's own form (the UTF-8 of the Latin-1
    // characters of the bytes the device gets): stored() for a text taken from the store,
    // typed() for one the operator entered (it goes out as UTF-8).
    struct Value {
        Section section;
        const char *attribute;
        std::string text;
    };
    static std::string typed(const QString &text);

    // The document of the section's 59 texts and its schedule, lines joined by LF, no
    // final line feed, every value escaped for its attribute.
    static std::string build(const TRecordConfigSection &snapshot);

    // The save sequence: refused with a box while the page has a device but has not been
    // filled from its 700 answer; else the values go into the store (kept whatever the
    // send gives), and the document built from it goes to the page's device with 720,
    // its result shown from the device's answer. Values naming no attribute of their
    // section are ignored. Returns the send's result, or -2 when refused.
    static int save(RecordCfgPage *page, const QList<Value> &values);

    // the store text of that attribute, null when the section has none of that name
    static std::string *field(TRecordConfigSection &section, Section part, const char *attribute);
};
