#include "silent_links.h"

#include <QVector>

#include <algorithm>

SilentLinks::SilentLinks(QObject *parent) : QObject(parent)
{
    m_clock.start();
    connect(&m_timer, &QTimer::timeout, this, [this] { sweep(); });
}

void SilentLinks::start(int limitMs, std::function<void(void *link)> endLink)
{
    m_limitMs = limitMs;
    m_end = std::move(endLink);
    m_heard.clear();
    if (m_limitMs > 0)
        m_timer.start(std::clamp(m_limitMs / 4, 100, 1000));
    else
        m_timer.stop();
}

void SilentLinks::stop()
{
    m_timer.stop();
    m_heard.clear();
}

void SilentLinks::heard(const void *link)
{
    if (m_limitMs > 0)
        m_heard[link] = m_clock.elapsed();
}

void SilentLinks::forget(const void *link)
{
    m_heard.remove(link);
}

void SilentLinks::sweep()
{
    const qint64 now = m_clock.elapsed();
    QVector<const void *> silent;
    for (auto it = m_heard.cbegin(); it != m_heard.cend(); ++it)
        if (now - it.value() > m_limitMs)
            silent << it.key();
    for (const void *link : silent) {
        // ending one link may end others (a call's peer): only those still listed go
        if (!m_heard.contains(link))
            continue;
        m_heard.remove(link);
        if (m_end)
            m_end(const_cast<void *>(link));
    }
}
