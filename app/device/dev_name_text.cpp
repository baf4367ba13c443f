#include "dev_name_text.h"

#include "dkv_dev_info.h"
#include "text_encoding.h"

#include <QTextCodec>

#include <algorithm>
#include <cstring>

namespace devname {

namespace {

QTextCodec *gbk()
{
    static QTextCodec *const codec = QTextCodec::codecForName("GBK");
    return codec;
}

void put(char *dst, size_t width, const QByteArray &bytes, int n)
{
    std::memcpy(dst, bytes.constData(), size_t(n));
    std::memset(dst + n, 0, width - size_t(n));
}

} // namespace

QString fromGbk(const QByteArray &bytes)
{
    return gbk() ? gbk()->toUnicode(bytes) : QString::fromLatin1(bytes);
}

QByteArray toGbk(const QString &text)
{
    return gbk() ? gbk()->fromUnicode(text) : text.toLatin1();
}

QString decodeTitleHex(const QByteArray &hex)
{
    char buffer[1024] = {};
    const QByteArray cut = hex.left(2 * (int(sizeof buffer) - 1));
    if (hexStringToBytes(cut.constData(), buffer) != 0)
        return QString();
    return fromGbk(QByteArray(buffer));
}

QString nameUtf8(const DKV_DEV_INFO *record)
{
    return record ? QString::fromUtf8(fieldBytes(record->szDevName)) : QString();
}

QString name8Bit(const DKV_DEV_INFO *record)
{
    return record ? fromGbk(fieldBytes(record->szDevName)) : QString();
}

void copyUtf8(char *dst, size_t width, const QByteArray &utf8)
{
    if (!dst || width == 0)
        return;
    int n = std::min(int(width) - 1, utf8.size());
    // back off over continuation bytes so the cut lands before a lead byte
    if (n < utf8.size())
        while (n > 0 && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80)
            --n;
    put(dst, width, utf8, n);
}

void copyGbk(char *dst, size_t width, const QByteArray &bytes)
{
    if (!dst || width == 0)
        return;
    const int limit = int(width) - 1;
    int i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        int len = 1;
        if (b >= 0x81 && b <= 0xFE && i + 1 < bytes.size()) {
            const auto b2 = static_cast<unsigned char>(bytes[i + 1]);
            len = (b2 >= 0x30 && b2 <= 0x39) ? 4 : 2;   // four-byte GB18030 form
        }
        if (i + len > limit)
            break;
        i += len;
    }
    put(dst, width, bytes, std::min(i, bytes.size()));
}

QString escapeAttribute(QString value)
{
    return value.replace(QLatin1Char('&'), QLatin1String("&amp;"))
        .replace(QLatin1Char('<'), QLatin1String("&lt;"))
        .replace(QLatin1Char('>'), QLatin1String("&gt;"))
        .replace(QLatin1Char('"'), QLatin1String("&quot;"));
}

} // namespace devname
