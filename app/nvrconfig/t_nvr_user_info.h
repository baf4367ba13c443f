#pragma once
// One recorder account as its user list carries it; the user page keeps one per account
// and its two dialogs receive and return accounts in this form.

#include <cstddef>

class QString;

struct TNvrUserInfo {
    char szUsername[32] = {};
    char szPassword[32] = {};
    char szLoginStat[32] = {};
    char szStatus[32] = {};
    char szEmail[32] = {};
    char szLocalAuthority[32] = {};
    char szRemoteAuthority[32] = {};
};
static_assert(sizeof(TNvrUserInfo) == 7 * 32, "seven 32-byte texts");
static_assert(offsetof(TNvrUserInfo, szPassword) == 32, "password offset");
static_assert(offsetof(TNvrUserInfo, szLoginStat) == 64, "login state offset");
static_assert(offsetof(TNvrUserInfo, szStatus) == 96, "status offset");
static_assert(offsetof(TNvrUserInfo, szEmail) == 128, "e-mail offset");
static_assert(offsetof(TNvrUserInfo, szLocalAuthority) == 160, "local rights offset");
static_assert(offsetof(TNvrUserInfo, szRemoteAuthority) == 192, "remote rights offset");

// Writes text as UTF-8 into a 32-byte field; a text whose UTF-8 form passes 31 bytes is cut
// before the first character that does not fit whole, so the field stays valid UTF-8.
void setUserField(char (&field)[32], const QString &text);
