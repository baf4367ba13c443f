#include "log_manager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRegularExpression>

namespace {

QString safeKey(const QString &key)
{
    QString out;
    for (const QChar c : key)
        if (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char('.'))
            out += c;
    while (out.startsWith(QLatin1Char('.')))
        out.remove(0, 1);
    return out;
}

QString defaultDir()
{
    const QString base = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                      : QDir::currentPath();
    return base + QStringLiteral("/Log_Dir/");
}

} // namespace

bool LogManager::printLog(const QString &logKey, const QString &line)
{
    LogManager &self = _instance();
    QMutexLocker lock(&self.m_mutex);
    const QDate today = QDate::currentDate();
    if (self.m_lastCleanup != today) {
        self.m_lastCleanup = today;
        self.removeOldFiles();
    }
    const QString path = self.pathFor(today, logKey);
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    QByteArray bytes = line.toUtf8();
    if (!bytes.endsWith('\n'))
        bytes += '\n';
    return f.write(bytes) == bytes.size();
}

void LogManager::setLogCacheDays(int days)
{
    LogManager &self = _instance();
    QMutexLocker lock(&self.m_mutex);
    self.m_cacheDays = days;
    self.m_lastCleanup = QDate::currentDate();
    self.removeOldFiles();
}

int LogManager::logCacheDays()
{
    LogManager &self = _instance();
    QMutexLocker lock(&self.m_mutex);
    return self.m_cacheDays;
}

QString LogManager::getLogFilePathByDate(const QDate &day, const QString &logKey)
{
    LogManager &self = _instance();
    QMutexLocker lock(&self.m_mutex);
    return self.pathFor(day, logKey);
}

void LogManager::setLogDir(const QString &dir)
{
    LogManager &self = _instance();
    QMutexLocker lock(&self.m_mutex);
    self.m_dir = dir;
    self.m_lastCleanup = QDate();
}

QString LogManager::logDir()
{
    LogManager &self = _instance();
    QMutexLocker lock(&self.m_mutex);
    return self.m_dir.isEmpty() ? defaultDir() : self.m_dir;
}

QString LogManager::pathFor(const QDate &day, const QString &logKey) const
{
    const QString dir = m_dir.isEmpty() ? defaultDir() : m_dir;
    const QString key = safeKey(logKey);
    const QString name = (key.isEmpty() ? QString() : key + QLatin1Char('_')) +
                         day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log");
    return QDir(dir).filePath(name);
}

void LogManager::removeOldFiles()
{
    if (m_cacheDays <= 0)
        return;
    const QDir dir(m_dir.isEmpty() ? defaultDir() : m_dir);
    if (!dir.exists())
        return;
    const QDate oldestKept = QDate::currentDate().addDays(1 - m_cacheDays);
    // Only files of this manager's naming: "[key_]yyyy-MM-dd.log".
    static const QRegularExpression pattern(
        QStringLiteral("^(?:[A-Za-z0-9._-]*_)?(\\d{4}-\\d{2}-\\d{2})\\.log$"));
    for (const QString &name : dir.entryList(QDir::Files)) {
        const QRegularExpressionMatch m = pattern.match(name);
        if (!m.hasMatch())
            continue;
        const QDate day = QDate::fromString(m.captured(1), QStringLiteral("yyyy-MM-dd"));
        if (day.isValid() && day < oldestKept)
            QFile::remove(dir.filePath(name));
    }
}
