#pragma once
// Why a PC recording cannot be written, in the library's terms: the result code for an
// errno, the operator's words for a code, and the check a start makes before it says yes.

#include <QByteArray>
#include <QString>

namespace RecordStorage {

// DVK_ERR_DISK_FULL, DVK_ERR_NOT_WRITABLE or DVK_ERR_WRITE_FAILED for the errno of a
// failed create or write
int codeOf(int error);
// "disk full", "folder cannot be written" or "write failed"
const char *reasonOf(int code);
// "<code> <reason>": the data of the stop event and message
QByteArray stopText(int code);

// 0 when a file can be created in folder (made first when missing), else the code; the
// system's reason is logged with what, and the code is also left in DVK_GetLastError
int checkFolder(const QString &folder, const char *what);

} // namespace RecordStorage
