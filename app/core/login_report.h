#pragma once
// One login attempt as the login dialogs report it to usage analytics.

#include <QString>

struct LoginReport {
    bool localLogin = false;      // false for a cloud-account login
    bool rememberPassword = false;
    bool autoLogin = false;
    bool success = false;
    int loginTime = 0;            // whole seconds from the start of the attempt to its result
    QString failReason;           // empty on success
    QString userName;
};
