#pragma once
// The recorder's cloud password answer (2515), read with TinyXML: the first top-level
// "CloudConfig" element gives "Passwd" when "PasswdEncode" is missing or 0 and
// "CloudPasswd" when it is 1. Pure function, any thread.

#include <QString>

// True with the password when the answer names one; false for a text that is not
// well-formed, without "CloudConfig", with another PasswdEncode or without the attribute.
bool readCloudPasswordAnswer(const char *xml, QString *password);
