#pragma once
// Login state of this run, set by the login page and read by pages whose rows depend
// on it. GUI thread only.

#include <QString>

extern bool localUserLoggedIn;     // a local user's name and password were accepted
extern bool cloudAccountLoggedIn;  // the cloud account is signed in
// The cloud sign-in used a QR code or a saved token: cloudPassword is then no password.
extern bool cloudLoginByQrCode;

// Owner keys of the stored device, group and channel-name tables. The login page sets
// the first two, the main window the third after cloud sign-in.
extern QString localUserName;     // at most 31 characters: LAN devices, groups, channel names
extern QString cloudAccountName;  // at most 31 characters: cloud devices and groups
extern QString cloudUserId;       // at most 255 characters: cloud recorder channel names

// The passwords of this run's logins, in memory only: never logged, never stored here.
extern QString localPassword;
extern QString cloudPassword;
