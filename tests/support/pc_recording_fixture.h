#pragma once
// PC recordings for the local-playback tests and benchmarks: devsim's live stream, with
// the device clock set to the chosen time, recorded through the SDK's PC recorder into
// <storage path>/record/<channel key>/<yyyyMMdd>/ as "HHmmss-av-0.mp4" files of chosen
// lengths, with the day folder's record.idx marking the minutes each file covers. The
// files have the form scheduled recording writes and play the same way.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace vantora::test {

struct PcRecordingFile {
    QString channelKey;   // device id, or id "-CH-" n
    QDateTime start;      // local time, whole seconds: the name and the first frame's second
    int seconds = 4;      // recorded length
    char indexLetter = 'A';
    QString path;         // filled by write
};

struct PcRecordingOptions {
    int width = 320;
    int height = 180;
    int fps = 25;
    int bitRate = 300000;
    int encoderThreads = 1;   // devsim's encoder threads (large pictures in real time)
};

// Writes the files below the storage path; files starting on one day share one live
// capture, captures of different days run at once. False with *error on failure.
bool writePcRecordings(const QString &storagePath, QList<PcRecordingFile> &files,
                       const PcRecordingOptions &options, QString *error);

// The day folder of a channel key below a storage path.
QString pcRecordingDayFolder(const QString &storagePath, const QString &channelKey, const QDate &day);

// LocalConfig's list of storage paths (needs an initialised LocalConfig).
void setStoragePaths(const QStringList &paths);

} // namespace vantora::test
