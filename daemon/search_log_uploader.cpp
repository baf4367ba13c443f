#include "search_log_uploader.h"

#include "log_manager.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextStream>

SearchLogUploader::SearchLogUploader(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<SearchLogUploader::UploadResult>("SearchLogUploader::UploadResult");
}

void SearchLogUploader::setJumpStep(int step) { m_jumpStep = qMax(1, step); }
void SearchLogUploader::setMinStep(int step) { m_minStep = qMax(1, step); }

QDateTime SearchLogUploader::parseLineTime(const QString &line)
{
    static const struct {
        QRegularExpression pattern;
        QString format;
    } forms[] = {
        {QRegularExpression(QStringLiteral("(\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2})")),
         QStringLiteral("yyyy-MM-dd hh:mm:ss")},
        {QRegularExpression(QStringLiteral("(\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2})")),
         QStringLiteral("yyyy/MM/dd hh:mm:ss")},
        {QRegularExpression(QStringLiteral("(\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2})")),
         QStringLiteral("yyyy-MM-ddThh:mm:ss")},
    };
    for (const auto &form : forms) {
        const QRegularExpressionMatch m = form.pattern.match(line);
        if (!m.hasMatch())
            continue;
        const QDateTime t = QDateTime::fromString(m.captured(1), form.format);
        if (t.isValid())
            return t;
    }
    return QDateTime();
}

void SearchLogUploader::searchLogs(const QString &logPath, int seconds)
{
    Q_UNUSED(logPath)
    m_windowSeconds = seconds;
    const QDateTime threshold = QDateTime::currentDateTime().addSecs(-qint64(seconds));
    qDebug() << "threshold:" << threshold;

    const QDate today = QDate::currentDate();
    const QString todayPath = LogManager::getLogFilePathByDate(today);
    qDebug() << "Process the log files of the day:" << todayPath;
    bool checkPreviousDay = true;
    QStringList result;
    if (shouldCheckPreviousDay(todayPath, threshold, result, checkPreviousDay))
        qDebug() << "Found from the log of the day" << result.size() << "lines";
    else
        qWarning() << "Failed to process the log files of the day";

    for (int i = 1; checkPreviousDay && i <= kMaxEarlierDays; ++i) {
        const QString path = LogManager::getLogFilePathByDate(today.addDays(-i));
        qDebug() << "Process the log files of the previous day:" << path;
        QStringList day;
        if (shouldCheckPreviousDay(path, threshold, day, checkPreviousDay)) {
            qDebug() << "Found it from previous log" << day.size() << "lines";
            result = day + result;
        }
    }

    if (result.isEmpty()) {
        emit uploadFinished(UploadNotFound, QStringLiteral("NOTFOUND"));
        return;
    }
    qDebug() << "Start uploading" << result.size() << " lines of logs to the server";
    QSaveFile out(QDir::current().filePath(QStringLiteral("output.log")));
    const QByteArray bytes = result.join(QLatin1Char('\n')).toUtf8();
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        qWarning() << "Failed to write output.log:" << out.errorString();
        emit uploadFinished(UploadWriteFailed, out.errorString());
        return;
    }
    emit uploadFinished(UploadSuccess, QStringLiteral("OK"));
}

bool SearchLogUploader::shouldCheckPreviousDay(const QString &filePath, const QDateTime &threshold,
                                               QStringList &lines, bool &checkPreviousDay)
{
    QFile file(filePath);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QStringList all;
    QTextStream in(&file);
    in.setCodec("UTF-8");
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (!line.trimmed().isEmpty())
            all << line;
    }
    if (all.isEmpty())
        return true;

    bool decided = false;
    for (const QString &line : qAsConst(all)) {
        const QDateTime t = parseLineTime(line);
        if (!t.isValid())
            continue;
        checkPreviousDay = !(t < threshold);
        qDebug() << "SearchLogUploader::shouldCheckPreviousDay" << t << threshold << line;
        decided = true;
        break;
    }
    if (!decided)
        checkPreviousDay = true;

    int counter = 0;
    const int start = jumpSearch(all, threshold, all.size() - 1, m_jumpStep, counter);
    if (start < 0)
        return true;
    for (int i = start; i < all.size(); ++i) {
        const QDateTime t = parseLineTime(all.at(i));
        if (t.isValid() && t < threshold)
            break;
        if (t.isValid() || !lines.isEmpty())
            lines << all.at(i);
    }
    return true;
}

int SearchLogUploader::jumpSearch(const QStringList &lines, const QDateTime &threshold,
                                  int startIndex, int step, int &counter)
{
    if (startIndex < 0)
        return 0;
    int index = startIndex;
    int hi = -1;   // last index found inside the window
    for (int pass = 0;; ++pass) {
        if (pass >= kMaxJumpIterations) {
            qWarning() << "If the number of iterations of the jump search is too high, there may be a problem";
            return hi == -1 ? 0 : hi;
        }
        if (index < 0) {
            // Jumped past the first line: the boundary lies between it and the last line
            // found inside the window (starting at 0 would stop at an older first line).
            return hi == -1 ? 0 : preciseBoundarySearch(lines, threshold, 0, hi);
        }
        const QDateTime t = parseLineTime(lines.at(index));
        ++counter;
        if (t.isValid() && !(t < threshold)) {
            hi = index;
            index -= step;
        } else if (t.isValid()) {
            // Nothing after this line lies inside the window when none was found yet.
            if (hi == -1)
                return -1;
            if (step <= m_minStep)
                return preciseBoundarySearch(lines, threshold, index, hi);
            step = qMax(step / 2, m_minStep);
            index += step;
        } else {
            if (step > m_minStep)
                step = qMax(step / 2, m_minStep);
            index -= 1;
        }
    }
}

int SearchLogUploader::preciseBoundarySearch(const QStringList &lines, const QDateTime &threshold,
                                             int lo, int hi)
{
    if (hi == -1)
        hi = lines.size() - 1;
    qDebug() << "Precise boundary search: interval[" << lo << "," << hi << "]";
    const int lastHi = hi;
    int result = -1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const QDateTime t = parseLineTime(lines.at(mid));
        if (t.isValid() && !(t < threshold)) {
            result = mid;
            hi = mid - 1;
        } else {
            lo = mid + 1;
        }
    }
    if (result == -1 && lastHi >= 0 && lastHi < lines.size()) {
        const QDateTime t = parseLineTime(lines.at(lastHi));
        if (t.isValid() && !(t < threshold))
            result = lastHi;
    }
    qDebug() << "Precise boundary positioning results:" << result;
    return result;
}
