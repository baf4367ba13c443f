#include "t_db_dev_info.h"

#include "row_check.h"

int TDbDevInfo::validate(const TDbDevInfo &row, QString *error)
{
    struct Field { const char *name; const char *data; size_t width; };
    const Field fields[] = {
        {"szId", row.szId, sizeof row.szId},
        {"szName", row.szName, sizeof row.szName},
        {"szDevId", row.szDevId, sizeof row.szDevId},
        {"szGroupName", row.szGroupName, sizeof row.szGroupName},
        {"szUser", row.szUser, sizeof row.szUser},
        {"szPassword", row.szPassword, sizeof row.szPassword},
        {"szPlayStatus", row.szPlayStatus, sizeof row.szPlayStatus},
    };
    for (const Field &f : fields) {
        if (!rowcheck::terminated(f.data, f.width))
            return rowcheck::fail(error, DB_ROW_CORRUPT,
                                  QStringLiteral("device row: %1 is not terminated")
                                      .arg(QLatin1String(f.name)));
    }
    if (row.iDevKind < 0 || row.iDevKind > 8)
        return rowcheck::fail(error, DB_ROW_CORRUPT,
                              QStringLiteral("device row: unknown kind %1").arg(row.iDevKind));
    return DB_ROW_OK;
}

int TDbDevInfo::fromBytes(const char *data, qsizetype size, TDbDevInfo *out, QString *error)
{
    return rowcheck::read(data, size, out, error, "device row");
}

QByteArray TDbDevInfo::toBytes() const
{
    return QByteArray(reinterpret_cast<const char *>(this), sizeof *this);
}
