#pragma once

#include <QMetaType>

// How a login proves the user: a local user's password, or the grant type of the cloud
// token request.
enum LoginMethod {
    LOGIN_METHOD_LOCAL = 0,
    LOGIN_METHOD_PASSWORD = 1,
    LOGIN_METHOD_QRCODE_ENCRYPT = 2,
    LOGIN_METHOD_REFRESH_TOKEN = 3,
};
Q_DECLARE_METATYPE(LoginMethod)
