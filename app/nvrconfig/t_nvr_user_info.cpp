#include "t_nvr_user_info.h"

#include <QByteArray>
#include <QString>

#include <cstring>

void setUserField(char (&field)[32], const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    int n = qMin(utf8.size(), int(sizeof field) - 1);
    if (n < utf8.size()) {
        // step back over continuation bytes to the start of the cut character
        while (n > 0 && (uchar(utf8[n]) & 0xC0) == 0x80)
            --n;
    }
    std::memset(field, 0, sizeof field);
    std::memcpy(field, utf8.constData(), size_t(n));
}
