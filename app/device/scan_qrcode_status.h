#pragma once

#include <QMetaType>

// The server's scan state of a login QR code, carried unchanged; 1 when no valid reply.
enum ScanQRCodeStatus : int {
    SCAN_QRCODE_NOT_SCANNED = 1,
    SCAN_QRCODE_WAIT_CONFIRM = 2,
    SCAN_QRCODE_CONFIRMED = 3,
    SCAN_QRCODE_CANCELLED = 4,
};
static_assert(sizeof(ScanQRCodeStatus) == 4, "scan status is a 4-byte value");
Q_DECLARE_METATYPE(ScanQRCodeStatus)
