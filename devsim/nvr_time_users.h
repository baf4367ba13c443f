#pragma once
// A recorder's clock and account answers as its firmware prints them: the time answer
// (2505) carries the device clock and the stored zone, format and summer-time rule; the
// user list (2510) marks the accounts logged in on other connections. Attributes come in
// the recorder's fixed order (pages read them in document order).

#include <QByteArray>
#include <QDateTime>
#include <QStringList>

// the stored 2505 document with Time set to the device clock's wall-clock time; the
// document itself when it does not parse
QByteArray nvrTimeAnswer(const QByteArray &doc, const QDateTime &deviceClock);
// the stored 2510 document with LoginStat "3" on the accounts named in online
QByteArray nvrUsersAnswer(const QByteArray &doc, const QStringList &online);
// the Time of a 2525 write ("yyyy-MM-dd HH:mm:ss"); invalid when it carries none
QDateTime nvrTimeOfWrite(const QByteArray &body);
// the password of an account of a 2510 document; false when it has no such account
bool nvrAccountPassword(const QByteArray &doc, const QByteArray &user, QByteArray *password);
