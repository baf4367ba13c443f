#pragma once
// A user row of the local database, as the login dialog keeps and stores it.

#include "stavel.h"
#include "stavel_layouts.h"

#include <cstddef>
#include <cstdint>

struct TDbUserInfo {
    int32_t id;               // row id; 0 asks the database for a new row
    int32_t reserved0;        // zero in a new row; an update writes back what was read
    char name[32];            // NUL-terminated, at most 31 bytes
    char password[32];        // password or last cloud secret; encrypted at rest by the database
    char reserved1[8];
    int32_t type;             // 0 local user, 1 cloud account, 2 QR-code account
    int32_t rememberPassword; // 1: the password is filled into the form for this user
};
static_assert(sizeof(TDbUserInfo) == 88, "TDbUserInfo layout");
static_assert(sizeof(TDbUserInfo) == CMS_DB_USER_INFO_SIZE, "TDbUserInfo is the database's user row");
static_assert(offsetof(TDbUserInfo, reserved0) == 4, "TDbUserInfo layout");
static_assert(offsetof(TDbUserInfo, name) == 8, "TDbUserInfo layout");
static_assert(offsetof(TDbUserInfo, password) == 40, "TDbUserInfo layout");
static_assert(offsetof(TDbUserInfo, reserved1) == 72, "TDbUserInfo layout");
static_assert(offsetof(TDbUserInfo, type) == 80, "TDbUserInfo layout");
static_assert(offsetof(TDbUserInfo, rememberPassword) == 84, "TDbUserInfo layout");
// the database reads the row through its own mirror: both must agree field by field
static_assert(offsetof(TDbUserInfo, name) == offsetof(StavelUserRow, name), "user row name");
static_assert(offsetof(TDbUserInfo, password) == offsetof(StavelUserRow, password), "user row password");
static_assert(offsetof(TDbUserInfo, type) == offsetof(StavelUserRow, type), "user row type");
static_assert(offsetof(TDbUserInfo, rememberPassword) == offsetof(StavelUserRow, rememberPassword),
              "user row rememberPassword");

// Login types of user rows and of the login dialog.
enum UserLoginType {
    USER_TYPE_LOCAL = 0,
    USER_TYPE_CLOUD = 1,
    USER_TYPE_QRCODE = 2,
};
