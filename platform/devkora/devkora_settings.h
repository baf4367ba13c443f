#pragma once
// The library's own settings: devkora.ini beside the executable (group [Devkora]),
// overridden at run time by DVK_SetOption. Keys and defaults are in README.md.

#include <QByteArray>
#include <QHash>
#include <QString>

#include <mutex>

class DevkoraSettings {
public:
    static DevkoraSettings &instance();

    void load();   // defaults, then devkora.ini when present
    void set(const QString &key, const QString &value);
    QString text(const QString &key) const;
    int number(const QString &key) const;
    bool has(const QString &key) const;   // a default, an ini value or an override

private:
    DevkoraSettings();

    mutable std::mutex m_mutex;   // guards m_values
    QHash<QString, QString> m_values;
    QHash<QString, QString> m_overrides;
};
