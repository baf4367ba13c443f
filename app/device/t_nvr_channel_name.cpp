#include "t_nvr_channel_name.h"

#include "dkv_dev_info.h"
#include "row_check.h"

#include <QTextCodec>

#include <cstring>

namespace {

QTextCodec *gbk()
{
    static QTextCodec *codec = QTextCodec::codecForName("GBK");
    return codec;
}

// Longest prefix of GBK bytes within limit that ends on a character boundary.
int gbkPrefix(const QByteArray &bytes, int limit)
{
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
    return i < bytes.size() ? i : bytes.size();
}

} // namespace

TNvrChannelName TNvrChannelName::make(const QByteArray &owner, const QByteArray &devId,
                                      int channel, const QString &name)
{
    TNvrChannelName r;
    std::memset(&r, 0, sizeof r);
    copyText(r.szOwner, owner);
    copyText(r.szDevId, devId);
    r.iChannel = channel;
    QByteArray encoded = gbk() ? gbk()->fromUnicode(name) : name.toLatin1();
    encoded.truncate(gbkPrefix(encoded, static_cast<int>(sizeof r.szChannelName) - 1));
    copyText(r.szChannelName, encoded);
    return r;
}

QString TNvrChannelName::channelName() const
{
    const QByteArray bytes = fieldBytes(szChannelName);
    return gbk() ? gbk()->toUnicode(bytes) : QString::fromLatin1(bytes);
}

int TNvrChannelName::validate(const TNvrChannelName &row, QString *error)
{
    if (!rowcheck::terminated(row.szOwner, sizeof row.szOwner)
        || !rowcheck::terminated(row.szDevId, sizeof row.szDevId)
        || !rowcheck::terminated(row.szChannelName, sizeof row.szChannelName))
        return rowcheck::fail(error, DB_ROW_CORRUPT,
                              QStringLiteral("channel name row: a text is not terminated"));
    if (row.iChannel < 0)
        return rowcheck::fail(error, DB_ROW_CORRUPT,
                              QStringLiteral("channel name row: channel %1").arg(row.iChannel));
    return DB_ROW_OK;
}

int TNvrChannelName::fromBytes(const char *data, qsizetype size, TNvrChannelName *out,
                               QString *error)
{
    return rowcheck::read(data, size, out, error, "channel name row");
}

QByteArray TNvrChannelName::toBytes() const
{
    return QByteArray(reinterpret_cast<const char *>(this), sizeof *this);
}
