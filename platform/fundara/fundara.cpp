#include "fundara.h"

#include <QMutexLocker>

#ifndef VANTORA_VERSION
#define VANTORA_VERSION ""
#endif

void Fundara::setAppVersion(const QString &version)
{
    Fundara &self = _instance();
    QMutexLocker lock(&self.m_mutex);
    self.m_version = version;
    self.m_versionSet = true;
}

QString Fundara::getAppVersion()
{
    Fundara &self = _instance();
    QMutexLocker lock(&self.m_mutex);
    // A process that never set it (the watchdog) reports the version it was built as.
    return self.m_versionSet ? self.m_version : QStringLiteral(VANTORA_VERSION);
}

bool Fundara::isWin64()
{
#if defined(__x86_64__) || defined(_M_X64)
    return true;
#else
    return false;
#endif
}

QByteArray Fundara::unicode2Ansi(const QString &text)
{
    return text.toUtf8();
}
