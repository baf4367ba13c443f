#pragma once
// One IPv4 address of a local adapter.

#include <QMetaType>
#include <QString>
#include <QVector>

struct TLocalIPInfo
{
    QString ip;       // dotted IPv4 address
    QString mask;     // dotted subnet mask
    QString gateway;  // dotted address, may be empty
    QString name;     // adapter name, may be empty
};

Q_DECLARE_METATYPE(TLocalIPInfo)
Q_DECLARE_METATYPE(QVector<TLocalIPInfo>)
