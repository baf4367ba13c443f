#pragma once
// Whether a local firmware file is a package made for a device: "ZELFMW22" packages by
// checkNewFirmwareFile, older "FIRMWARE" packages by IsUpgradeFile. Both answer 1 for a
// match; the batch upgrade uploads only then. Log lines go to logPrintf at level 0.

#include <QString>

#include "upgrade_file_header.h"

struct DKV_DEV_INFO;
class BatchOperationDlg;

// 1 match; 0 the device's identity is not named; 2 no identity and no model prefix
// match; -1 no device, no path, a file that does not open or a header that is not sound.
int IsUpgradeFile(const DKV_DEV_INFO *device, const QString &path);

// 1 match; -1 no device or path, -2 no file, -3 the package header refused, -4 no memory,
// -5 a read failed, -6 file CRC, -7 no identity on either side, -8 not named.
int checkNewFirmwareFile(BatchOperationDlg *dialog, const DKV_DEV_INFO *device, const QString &path);
