#include "t_dev_group_info.h"

#include "dkv_dev_info.h"
#include "row_check.h"

#include <cstring>

TDevGroupInfo TDevGroupInfo::make(const QString &name)
{
    TDevGroupInfo g;
    std::memset(&g, 0, sizeof g);
    copyText(g.szGroupName, name.toUtf8());
    return g;
}

QString TDevGroupInfo::groupName() const
{
    return QString::fromUtf8(fieldBytes(szGroupName));
}

int TDevGroupInfo::validate(const TDevGroupInfo &row, QString *error)
{
    if (!rowcheck::terminated(row.szGroupName, sizeof row.szGroupName))
        return rowcheck::fail(error, DB_ROW_CORRUPT,
                              QStringLiteral("group row: szGroupName is not terminated"));
    return DB_ROW_OK;
}

int TDevGroupInfo::fromBytes(const char *data, qsizetype size, TDevGroupInfo *out, QString *error)
{
    return rowcheck::read(data, size, out, error, "group row");
}

QByteArray TDevGroupInfo::toBytes() const
{
    return QByteArray(reinterpret_cast<const char *>(this), sizeof *this);
}
