#pragma once
// Login state of this run, set by the login page and read by pages whose rows depend
// on it. GUI thread only.

extern bool localUserLoggedIn;     // a local user's name and password were accepted
extern bool cloudAccountLoggedIn;  // the cloud account is signed in
