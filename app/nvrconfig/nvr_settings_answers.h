#pragma once
// The recorder's general (2500), disk list (3500), storage policy (3502) and reboot
// schedule (3020) answers, read with TinyXML: each reader turns the document's first
// element into the steps its page applies to its form, in the attributes' document order.
// Every text lands in a field of fixed size and every number is clamped to int, so no
// answer writes past a field. Pure functions, any thread.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

// decimal integer as strtol reads it (leading digits, else 0), clamped to int
int nvrAnswerInt(const char *text);

// Copies at most size - 1 bytes of text into field, NUL-terminated, cutting before a
// UTF-8 sequence that would not fit whole.
void nvrCopyField(char *field, int size, const char *text);

struct NvrGeneralStep {
    enum Kind { Language, Transparency, DevID, Resolution, GuideEnable, ResolutionList };
    Kind kind;
    QByteArray bytes;    // Language (at most 15 bytes), DevID: as the recorder sent them
    QString text;        // Resolution
    int index = 0;       // Transparency 0..2, GuideEnable 0/1
    QStringList list;    // ResolutionList
};
// False (no steps) for a text that is no XML, without an element or whose first element
// has children. A Language over 15 bytes gives no step: the page keeps its previous one.
bool readGeneralAnswer(const char *xml, QVector<NvrGeneralStep> *steps);

struct NvrDiskRecord {
    int DevIndex = 0;
    int VerifyMark = 0;
    char szDevName[64] = {};
    int Mounted = 0;
    int Total = 0;
    int Used = 0;
    int Status = 0;
    QString usedText, totalText;   // "1.5GB" above 1023 MB, else the text as sent and "MB"
    bool usb = false;              // the name contains "usb" in any case
    int number = 1;                // the shown number after "HDD" or "USB Disk"
};
struct NvrDiskList {
    enum Shape { NoElement, NoChildren, NoDiskElements, Disks };
    Shape shape = NoElement;
    QVector<NvrDiskRecord> disks;   // without the dropped ones (Total 0)
    bool anyFormatting = false;     // a disk in state 6 or 7, or a dropped disk
};
NvrDiskList readDiskListAnswer(const char *xml);
// "Used"/"Total" as the table shows them
QString nvrDiskSizeText(const char *text);

struct NvrPolicyStep {
    enum Kind { CapabilitySet, Policy };
    Kind kind;
    QVector<int> offered;   // CapabilitySet: 0, 1 and 2 in this order, as the value names them
    int value = 0;          // Policy
};
bool readStoragePolicyAnswer(const char *xml, QVector<NvrPolicyStep> *steps);

struct NvrMaintainStep {
    enum Kind { DayIndex, Time };
    Kind kind;
    int index = 0;          // DayIndex: the day combo's index, -1 for none
    int hour = 0, minute = 0;
};
// Enable 0 gives DayIndex 8 ("Close"); a Day counts only after an Enable of 1; a Time
// outside 00:00..23:59 gives no step.
bool readMaintainAnswer(const char *xml, QVector<NvrMaintainStep> *steps);
