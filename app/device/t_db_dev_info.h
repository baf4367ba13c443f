#pragma once
// The device row kept by the local database: a fixed 1,648-byte little-endian block.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// Results of reading a stored row.
enum TDbRowResult {
    DB_ROW_OK = 0,
    DB_ROW_NULL = -1,      // no data or no output
    DB_ROW_SIZE = -2,      // not exactly one row long
    DB_ROW_CORRUPT = -3,   // an unterminated text or an impossible value
};

struct TDbDevInfo {
    int32_t iOrder;
    uint8_t reserved0[4];
    char szId[32];
    char szName[64];
    char szDevId[32];
    char szGroupName[128];
    int32_t iDevKind;
    char szUser[32];
    char szPassword[32];
    int32_t iPlayLayout;
    uint8_t reserved1[4];
    char szPlayStatus[1280];
    int32_t iCmdPort;
    int32_t iPort;
    int32_t iLensCount;
    uint8_t reserved2[16];

    // Checks that every text is terminated inside its field and the kind is known.
    // error (optional) receives the reason.
    static int validate(const TDbDevInfo &row, QString *error = nullptr);
    // Reads one stored row; anything but exactly sizeof(TDbDevInfo) bytes is refused.
    static int fromBytes(const char *data, qsizetype size, TDbDevInfo *out,
                         QString *error = nullptr);
    static int fromBytes(const QByteArray &bytes, TDbDevInfo *out, QString *error = nullptr)
    {
        return fromBytes(bytes.constData(), bytes.size(), out, error);
    }
    QByteArray toBytes() const;
};

static_assert(sizeof(TDbDevInfo) == 1648, "device row size");
static_assert(offsetof(TDbDevInfo, szId) == 8);
static_assert(offsetof(TDbDevInfo, szName) == 40);
static_assert(offsetof(TDbDevInfo, szDevId) == 104);
static_assert(offsetof(TDbDevInfo, szGroupName) == 136);
static_assert(offsetof(TDbDevInfo, iDevKind) == 264);
static_assert(offsetof(TDbDevInfo, szUser) == 268);
static_assert(offsetof(TDbDevInfo, szPassword) == 300);
static_assert(offsetof(TDbDevInfo, iPlayLayout) == 332);
static_assert(offsetof(TDbDevInfo, szPlayStatus) == 340);
static_assert(offsetof(TDbDevInfo, iCmdPort) == 1620);
static_assert(offsetof(TDbDevInfo, iPort) == 1624);
static_assert(offsetof(TDbDevInfo, iLensCount) == 1628);
static_assert(offsetof(TDbDevInfo, reserved2) == 1632);
