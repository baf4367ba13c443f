#include "devkora_settings.h"

#include <QFileInfo>
#include <QSettings>

#include <unistd.h>

namespace {

const QHash<QString, QString> &defaults()
{
    static const QHash<QString, QString> d = {
        {"search/address", "255.255.255.255"},
        {"search/port", "9013"},
        {"search/duration_ms", "3000"},
        {"search/max_results", "1024"},
        {"search/onvif_address", "239.255.255.250"},
        {"search/onvif_port", "3702"},
        {"onvif/rtsp_transport", "tcp"},
        {"onvif/rtsp_open_timeout_ms", "10000"},
        {"onvif/first_frame_timeout_ms", "10000"},
        {"onvif/stall_timeout_ms", "5000"},
        {"onvif/retry_ms", "10000"},
        {"onvif/retry_max_ms", "60000"},
        {"link/connect_timeout_ms", "3000"},
        {"link/command_timeout_ms", "10000"},
        {"link/reconnect_ms", "3000"},
        {"link/keepalive_ms", "5000"},
        {"http/timeout_ms", "15000"},
        {"local/open_timeout_ms", "5000"},
        {"local/recover_quiet_ms", "30000"},
        {"local/recover_memo", ""},
        {"http/ca_file", ""},
        {"http/scheme", "https"},
        {"cloud/command_path", "/vantora-devkora/device/command"},
        {"cloud/access_host", ""},
        {"cloud/access_port", "0"},
        {"cloud/ca_file", ""},
        {"cloud/p2p", "1"},
    };
    return d;
}

QString programDir()
{
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    return QFileInfo(QString::fromLocal8Bit(buf, int(n))).absolutePath();
}

} // namespace

DevkoraSettings &DevkoraSettings::instance()
{
    static DevkoraSettings s;
    return s;
}

DevkoraSettings::DevkoraSettings() : m_values(defaults()) {}

void DevkoraSettings::load()
{
    QHash<QString, QString> values = defaults();
    const QString file = programDir() + "/devkora.ini";
    if (QFileInfo::exists(file)) {
        QSettings ini(file, QSettings::IniFormat);
        ini.beginGroup("Devkora");
        for (const QString &key : ini.allKeys())
            values[key] = ini.value(key).toString();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_values = values;
}

void DevkoraSettings::set(const QString &key, const QString &value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_overrides[key] = value;
}

QString DevkoraSettings::text(const QString &key) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto o = m_overrides.constFind(key);
    if (o != m_overrides.constEnd())
        return *o;
    return m_values.value(key);
}

int DevkoraSettings::number(const QString &key) const
{
    return text(key).toInt();
}

bool DevkoraSettings::has(const QString &key) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_overrides.contains(key) || m_values.contains(key);
}
