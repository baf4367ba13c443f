#pragma once

#include <QMetaType>

// How a cloud sign-in proves the account (grant type of the token request).
enum LoginMethod {
    LOGIN_METHOD_PASSWORD = 1,
    LOGIN_METHOD_QRCODE_ENCRYPT = 2,
    LOGIN_METHOD_REFRESH_TOKEN = 3,
};
Q_DECLARE_METATYPE(LoginMethod)
