#pragma once
// Shared checks of the stored row readers.

#include <QString>

#include <cstddef>
#include <cstring>

namespace rowcheck {

inline bool terminated(const char *field, size_t width)
{
    return std::memchr(field, 0, width) != nullptr;
}

inline int fail(QString *error, int code, const QString &text)
{
    if (error)
        *error = text;
    return code;
}

template <typename Row>
int read(const char *data, qsizetype size, Row *out, QString *error, const char *what)
{
    if (!data || !out)
        return fail(error, -1, QStringLiteral("%1: no data").arg(QLatin1String(what)));
    if (size != static_cast<qsizetype>(sizeof(Row)))
        return fail(error, -2, QStringLiteral("%1: %2 bytes, expected %3")
                                   .arg(QLatin1String(what)).arg(size).arg(sizeof(Row)));
    Row row;
    std::memcpy(&row, data, sizeof(Row));
    const int r = Row::validate(row, error);
    if (r != 0)
        return r;
    *out = row;
    return 0;
}

} // namespace rowcheck
