#pragma once
// A device group: the same 144-byte block in memory and in the group table.

#include "t_db_dev_info.h"

struct TDevGroupInfo {
    int32_t iGroupId;      // 0 for groups the client creates
    uint8_t reserved[4];
    char szGroupName[128];
    int32_t iGroupValue1;  // passed through as stored; the client writes 0
    int32_t iGroupValue2;

    // A zeroed group with id 0 and the given name (UTF-8, 127 bytes kept).
    static TDevGroupInfo make(const QString &name);
    QString groupName() const;

    static int validate(const TDevGroupInfo &row, QString *error = nullptr);
    static int fromBytes(const char *data, qsizetype size, TDevGroupInfo *out,
                         QString *error = nullptr);
    static int fromBytes(const QByteArray &bytes, TDevGroupInfo *out, QString *error = nullptr)
    {
        return fromBytes(bytes.constData(), bytes.size(), out, error);
    }
    QByteArray toBytes() const;
};

static_assert(sizeof(TDevGroupInfo) == 144, "group row size");
static_assert(offsetof(TDevGroupInfo, szGroupName) == 8);
static_assert(offsetof(TDevGroupInfo, iGroupValue1) == 136);
static_assert(offsetof(TDevGroupInfo, iGroupValue2) == 140);
