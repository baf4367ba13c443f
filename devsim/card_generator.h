#pragma once
// Writes a recording card of the test pattern (the layout of platform/quillon): segments of
// one or two lenses with their record types, H.264 or H.265 per segment, G.711 audio, and
// damage on request. Beside the card it lists every frame it wrote and keeps the same
// recording as plain files (Annex B video, raw mu-law), for tests and benchmarks.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

class CardGenerator {
public:
    struct Segment {
        qint64 start = 0;          // time_t
        int seconds = 10;
        quint16 types[2] = {0x2, 0x2};   // record-type bits of lens 0 and lens 1
        bool h265 = false;
    };
    enum class Damage { None, Truncate, CorruptBlock, CorruptIndex, NoIndex, Marker };

    struct Options {
        QVector<Segment> segments;
        int lenses = 2;
        int width = 320;
        int height = 180;
        int fps = 10;
        int bitRate = 300000;
        bool audio = true;
        Damage damage = Damage::None;
        int damageSegment = 0;     // 1-based; 0 = the last segment
        QString folder;            // the card, written as a folder
        QString image;             // or a FAT image (mkfs.vfat, mcopy)
        QString listFile;          // default: <card>.frames.tsv
        QString plainFolder;       // default: <card>.plain
    };

    // "2026-11-03T08:00:00,20,0x2,0x8[,H265]": local start, seconds, lens 0 and lens 1 bits
    static bool parseSegment(const QString &text, Segment *out, QString *error);
    static bool parseDamage(const QString &text, Damage *out, int *segment);

    bool run(const Options &options, QString *error);

private:
    bool writeCard(const QString &folder, QString *error);
    bool applyDamage(const QString &folder, QString *error);
    bool makeImage(const QString &folder, QString *error);

    Options m_options;
    QStringList m_dataFiles;   // relative, per segment
};
