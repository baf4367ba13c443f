#include "config_package.h"

#include <zlib.h>

#include <cstring>

namespace devsim {
namespace {

constexpr int kBlock = 512;
constexpr qint64 kMaxDocument = 8 * 1024 * 1024;   // far above any configuration
constexpr quint32 kFixedTime = 1577836800;          // 2020-01-01: the archive never carries "now"

void putOctal(char *field, int width, quint64 value)
{
    // width - 1 digits and a NUL, as tar writes them
    for (int i = width - 2; i >= 0; --i) {
        field[i] = char('0' + (value & 7));
        value >>= 3;
    }
    field[width - 1] = '\0';
}

bool readOctal(const char *field, int width, quint64 *value)
{
    quint64 v = 0;
    int i = 0;
    while (i < width && field[i] == ' ')
        ++i;
    bool digits = false;
    for (; i < width && field[i] >= '0' && field[i] <= '7'; ++i) {
        v = (v << 3) | quint64(field[i] - '0');
        digits = true;
    }
    if (!digits)
        return false;
    *value = v;
    return true;
}

quint64 headerSum(const char *h)
{
    quint64 sum = 0;
    for (int i = 0; i < kBlock; ++i)
        sum += (i >= 148 && i < 156) ? quint8(' ') : quint8(h[i]);
    return sum;
}

QByteArray gzip(const QByteArray &raw)
{
    z_stream z{};
    // 31: a gzip wrapper; zlib writes its header with time 0, so the bytes are stable
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray out(int(deflateBound(&z, uLong(raw.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(raw.constData()));
    z.avail_in = uInt(raw.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.resize(int(z.total_out));
    deflateEnd(&z);
    return rc == Z_STREAM_END ? out : QByteArray();
}

bool gunzip(const QByteArray &in, QByteArray *out)
{
    z_stream z{};
    if (inflateInit2(&z, 31) != Z_OK)
        return false;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
    z.avail_in = uInt(in.size());
    QByteArray result;
    char buf[16384];
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef *>(buf);
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END)
            break;
        result.append(buf, int(sizeof buf - z.avail_out));
        if (result.size() > kMaxDocument + 4 * kBlock) {
            rc = Z_MEM_ERROR;   // a bomb or not ours
            break;
        }
        if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) {
            rc = Z_DATA_ERROR;   // the stream ends before its end mark: cut short
            break;
        }
    }
    inflateEnd(&z);
    if (rc != Z_STREAM_END)
        return false;
    *out = result;
    return true;
}

} // namespace

QByteArray packConfigPackage(const QByteArray &document)
{
    char h[kBlock];
    std::memset(h, 0, sizeof h);
    std::strncpy(h, kConfigPackageMember, 100);
    putOctal(h + 100, 8, 0644);
    putOctal(h + 108, 8, 0);
    putOctal(h + 116, 8, 0);
    putOctal(h + 124, 12, quint64(document.size()));
    putOctal(h + 136, 12, kFixedTime);
    h[156] = '0';
    std::memcpy(h + 257, "ustar", 6);   // "ustar\0" then version "00"
    h[263] = '0';
    h[264] = '0';
    std::strncpy(h + 265, "root", 32);
    std::strncpy(h + 297, "root", 32);
    putOctal(h + 148, 7, headerSum(h));
    h[155] = ' ';
    QByteArray tar(h, kBlock);
    tar += document;
    tar += QByteArray((kBlock - document.size() % kBlock) % kBlock, '\0');
    tar += QByteArray(2 * kBlock, '\0');   // the end of the archive
    return gzip(tar);
}

bool unpackConfigPackage(const QByteArray &package, QByteArray *document)
{
    QByteArray tar;
    if (!gunzip(package, &tar))
        return false;
    for (qint64 at = 0; at + kBlock <= tar.size();) {
        const char *h = tar.constData() + at;
        if (h[0] == '\0')
            return false;   // the end block before any file
        quint64 sum = 0, size = 0;
        if (std::memcmp(h + 257, "ustar", 5) != 0 || !readOctal(h + 148, 8, &sum) || sum != headerSum(h) ||
            !readOctal(h + 124, 12, &size) || size > quint64(kMaxDocument))
            return false;
        const qint64 data = at + kBlock;
        if (data + qint64(size) > tar.size())
            return false;   // the file is cut short
        if (h[156] == '0' || h[156] == '\0') {
            *document = tar.mid(int(data), int(size));
            return true;
        }
        at = data + qint64((size + kBlock - 1) / kBlock * kBlock);
    }
    return false;
}

} // namespace devsim
