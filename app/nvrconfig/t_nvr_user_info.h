#pragma once
// One recorder account as its user list carries it; the user page keeps one per account
// and its two dialogs receive and return accounts in this form.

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
