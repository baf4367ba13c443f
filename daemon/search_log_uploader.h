#pragma once
// Collects the log lines of the last N seconds from the daily log files and writes them,
// oldest first, to "output.log" in the working directory. Each file is searched from its
// end (a jump search, then a binary search) instead of parsing every line's time stamp.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

class SearchLogUploader : public QObject
{
    Q_OBJECT

public:
    enum UploadResult {
        UploadSuccess = 0,       // "output.log" written
        UploadWriteFailed = 1,   // lines found, but "output.log" could not be written
        UploadNotFound = 2,      // no line in the window on any day
    };
    Q_ENUM(UploadResult)

    static constexpr int kMaxEarlierDays = 29;
    static constexpr int kMaxJumpIterations = 1000;

    explicit SearchLogUploader(QObject *parent = nullptr);

    void setJumpStep(int step);
    void setMinStep(int step);

    // Runs one search synchronously. logPath is accepted for the caller's sake: the day
    // files are named by the log manager.
    void searchLogs(const QString &logPath, int seconds);

    // The first recognised time stamp of a line; invalid when there is none.
    static QDateTime parseLineTime(const QString &line);

signals:
    void uploadFinished(SearchLogUploader::UploadResult result, const QString &message);
    void progressUpdate(int current, int total);

private:
    bool shouldCheckPreviousDay(const QString &filePath, const QDateTime &threshold,
                                QStringList &lines, bool &checkPreviousDay);
    int jumpSearch(const QStringList &lines, const QDateTime &threshold, int startIndex,
                   int step, int &counter);
    int preciseBoundarySearch(const QStringList &lines, const QDateTime &threshold, int lo, int hi);

    int m_jumpStep = 50;
    int m_minStep = 5;
    int m_windowSeconds = 0;
};
