#pragma once
// The "SystemConfig" record of the local database: the saved logins under "LoginConfig".
// GUI thread only.

#include <QStringList>

namespace SystemConfigRecord {

// Sets "AutoLogin" of each named member of "LoginConfig" to false and writes the record
// back. A missing or empty record is written as a new object only with
// createWhenMissing; a record that is not a JSON object is never replaced. True when
// something was written.
bool clearAutoLogins(const QStringList &members, bool createWhenMissing);

} // namespace SystemConfigRecord
