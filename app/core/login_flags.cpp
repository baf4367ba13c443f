#include "login_flags.h"

bool localUserLoggedIn = false;
bool cloudAccountLoggedIn = false;
bool cloudLoginByQrCode = false;

QString localUserName;
QString cloudAccountName;
QString cloudUserId;

QString localPassword;
QString cloudPassword;
