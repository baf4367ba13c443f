#include "fmw_header.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <sys/types.h>

namespace {

const uint32_t *crcTable()
{
    static uint32_t table[256];
    static const bool filled = [] {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        return true;
    }();
    (void)filled;
    return table;
}

// The header's CRC: its own function when one was given, else CRC-32.
uint32_t headerCrc(const fmw_header *h, const uint8_t *data, uint32_t length)
{
    if (h && h->crc_func)
        return h->crc_func(data, length, 0);
    return fmw_crc32(data, int(length));
}

const uint8_t *faBytes(const fmw_header *h) { return reinterpret_cast<const uint8_t *>(&h->fa); }

uint32_t faField(const fmw_header *h, const uint8_t (&field)[4]) { (void)h; return fmw_le32(field); }

// The CRC of `length` bytes of an open file from `offset`, read in 64 KiB blocks; with a
// CRC function of its own the header gets the bytes in one block. false: read failed.
bool streamCrc(const fmw_header *h, FILE *fp, uint64_t offset, uint64_t length, uint32_t *crc)
{
    if (fmw_fseek(fp, int64_t(offset), SEEK_SET) != 0)
        return false;
    if (h && h->crc_func) {
        if (length > 0xFFFFFFFFu)
            return false;
        uint8_t *all = static_cast<uint8_t *>(malloc(length ? length : 1));
        if (!all)
            return false;
        const bool ok = fread(all, 1, length, fp) == length;
        if (ok)
            *crc = h->crc_func(all, uint32_t(length), 0);
        free(all);
        return ok;
    }
    static const size_t kBlock = 64 * 1024;
    uint8_t *block = static_cast<uint8_t *>(malloc(kBlock));
    if (!block)
        return false;
    uint32_t c = 0;
    bool ok = true;
    while (length > 0) {
        const size_t want = length < kBlock ? size_t(length) : kBlock;
        if (fread(block, 1, want, fp) != want) {
            ok = false;
            break;
        }
        c = fmw_crc32_update(c, block, want);
        length -= want;
    }
    free(block);
    if (ok)
        *crc = c;
    return ok;
}

} // namespace

uint32_t fmw_le32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t fmw_crc32_update(uint32_t crc, const uint8_t *data, size_t length)
{
    if (!data)
        return crc;
    const uint32_t *table = crcTable();
    uint32_t c = crc ^ 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i)
        c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

uint32_t fmw_crc32(const uint8_t *data, int length)
{
    if (!data || length <= 0)
        return 0;
    return fmw_crc32_update(0, data, size_t(length));
}

fmw_header *create_fmw_header(const char *path, int *error)
{
    int dummy = 0;
    int &err = error ? *error : dummy;
    if (!path) {
        err = FMW_ERR_NULL_PATH;
        return nullptr;
    }
    if (!*path) {
        printf("Sorry, it's a empty firmware file name\n");
        err = FMW_ERR_EMPTY_PATH;
        return nullptr;
    }
    fmw_header *h = static_cast<fmw_header *>(calloc(1, sizeof(fmw_header)));
    if (!h) {
        err = FMW_ERR_NO_MEMORY;
        return nullptr;
    }
    err = _deserialized_packet(path, nullptr, 0, 1, h);
    printf("_deserialized_packet error[%d]...\n", err);
    if (err != FMW_OK) {
        destroy_fmw_header(h);
        return nullptr;
    }
    return h;
}

fmw_header *create_fmw_header_from_buffer(const uint8_t *buffer, uint32_t size, int check_payload, int enable,
                                          fmw_crc_func crc, int *error)
{
    int dummy = 0;
    int &err = error ? *error : dummy;
    if (!enable) {
        err = FMW_ERR_NOT_ENABLED;
        return nullptr;
    }
    fmw_header *h = static_cast<fmw_header *>(calloc(1, sizeof(fmw_header)));
    if (!h) {
        err = FMW_ERR_NO_MEMORY;
        return nullptr;
    }
    h->crc_func = crc;
    err = _deserialized_packet(nullptr, buffer, size, check_payload, h);
    printf("_deserialized_packet error[%d]...\n", err);
    if (err != FMW_OK) {
        destroy_fmw_header(h);
        return nullptr;
    }
    return h;
}

int _deserialized_packet(const char *path, const uint8_t *buffer, uint64_t buffer_size, int check_payload,
                         fmw_header *header)
{
    if (!header)
        return FMW_ERR_NO_MEMORY;
    FILE *fp = nullptr;
    uint64_t dataSize = 0;   // the file's or the buffer's size: nothing past it is read
    // every return after the open closes the file
    struct Closer {
        FILE *&fp;
        ~Closer() { if (fp) fclose(fp); }
        void close() { if (fp) fclose(fp); fp = nullptr; }
    } closer{fp};

    if (path) {
        fp = fopen(path, "rbe");
        if (!fp)
            return FMW_ERR_OPEN;
        if (fmw_fseek(fp, 0, SEEK_END) != 0)
            return FMW_ERR_READ_FIXED_AREA;
        const int64_t size = fmw_ftell(fp);
        dataSize = size < 0 ? 0 : uint64_t(size);
        if (dataSize < FMW_FIXED_AREA_SIZE) {
            printf("Sorry, fmw[%s] size[%lu] is less than header fixed area size[%lu], so quit...\n", path,
                   static_cast<unsigned long>(dataSize), static_cast<unsigned long>(FMW_FIXED_AREA_SIZE));
            return FMW_ERR_FILE_SHORT;
        }
        if (buffer)
            return FMW_ERR_TWO_SOURCES;
        if (fmw_fseek(fp, 0, SEEK_SET) != 0 || fread(&header->fa, 1, FMW_FIXED_AREA_SIZE, fp) != FMW_FIXED_AREA_SIZE) {
            printf("Sorry, read fixed area in header failed, so quit...\n");
            return FMW_ERR_READ_FIXED_AREA;
        }
    } else {
        if (!buffer)
            return FMW_ERR_NO_SOURCE;
        if (buffer_size < FMW_FIXED_AREA_SIZE) {
            printf("Sorry, fmw cache size[%lu] is less than header fixed area size[%lu], so quit...\n",
                   static_cast<unsigned long>(buffer_size), static_cast<unsigned long>(FMW_FIXED_AREA_SIZE));
            return FMW_ERR_BUFFER_SHORT;
        }
        dataSize = buffer_size;
        memcpy(&header->fa, buffer, FMW_FIXED_AREA_SIZE);
    }

    const stHdrFa &fa = header->fa;
    const int32_t type = fmw_le32s(fa.fmw_type);
    const char *magic = type <= 7 ? FMW_MAGIC_FIRMWARE : FMW_MAGIC_ALGORITHM;
    if (memcmp(fa.magic, magic, 8) != 0) {
        printf("Warning, magic number is not right\n");
        return FMW_ERR_MAGIC;
    }
    const uint32_t faCrc = compute_header_fa_crc(header);
    if (faCrc != fmw_le32(fa.header_fa_crc)) {
        printf("Sorry, crc[%u] is not equal to header_fa_crc[%u], so quit...\n", faCrc, fmw_le32(fa.header_fa_crc));
        return FMW_ERR_FA_CRC;
    }

    const int32_t vaNums = fmw_le32s(fa.va_nums);
    printf("_deserialized_packet va_nums[%u]...\n", uint32_t(vaNums));
    // a count the header cannot hold is refused before it sizes an allocation
    if (vaNums <= 0 || vaNums > FMW_VA_NUMS_MAX || uint32_t(vaNums) > fmw_le32(fa.header_size) / 12 ||
        FMW_FIXED_AREA_SIZE + 12ull * uint32_t(vaNums) > dataSize) {
        printf("Sorry, read va mark area in header failed, so quit...\n");
        return FMW_ERR_VA_MARKS;
    }
    header->va_mark = static_cast<fmw_va_mark *>(calloc(size_t(vaNums), sizeof(fmw_va_mark)));
    if (!header->va_mark) {
        printf("Sorry, malloc pastVaMark faliled, so quit...\n");
        return FMW_ERR_NO_MEMORY_MARKS;
    }
    header->va_text = static_cast<char **>(calloc(size_t(vaNums), sizeof(char *)));
    if (!header->va_text) {
        printf("Sorry, malloc pastVaText faliled, so quit...\n");
        return FMW_ERR_VA_MARKS;
    }
    header->va_count = vaNums;
    const size_t markBytes = size_t(vaNums) * sizeof(fmw_va_mark);
    if (fp) {
        if (fmw_fseek(fp, FMW_FIXED_AREA_SIZE, SEEK_SET) != 0 || fread(header->va_mark, 1, markBytes, fp) != markBytes) {
            printf("Sorry, read va mark area in header failed, so quit...\n");
            return FMW_ERR_VA_MARKS;
        }
    } else {
        memcpy(header->va_mark, buffer + FMW_FIXED_AREA_SIZE, markBytes);
    }
    const uint32_t markCrc = compute_header_vamark_crc(header);
    if (markCrc != fmw_le32(fa.header_vamark_crc)) {
        printf("Sorry, crc[%u] is not equal to header_vamark_crc[%u], so quit...\n", markCrc,
               fmw_le32(fa.header_vamark_crc));
        return FMW_ERR_VAMARK_CRC;
    }

    for (int32_t i = 0; i < vaNums; ++i) {
        const fmw_va_mark &m = header->va_mark[i];
        const int32_t size = fmw_le32s(m.size);
        const int32_t start = fmw_le32s(m.start);
        if (size == 0)
            continue;
        // a text outside the data is not read; the header CRC then decides
        if (size < 0 || start < 0 || uint64_t(start) + uint64_t(size) > dataSize) {
            printf("Sorry, read variable area[%d] in header failed\n", i);
            continue;
        }
        // one byte more, so a text stored without its NUL is still handed out terminated
        char *text = static_cast<char *>(calloc(size_t(size) + 1, 1));
        if (!text)
            continue;
        size_t got = 0;
        if (fp) {
            if (fmw_fseek(fp, start, SEEK_SET) == 0)
                got = fread(text, 1, size_t(size), fp);
        } else {
            memcpy(text, buffer + start, size_t(size));
            got = size_t(size);
        }
        if (got != size_t(size)) {
            printf("Sorry, read variable area[%d] in header failed\n", i);
            free(text);
            continue;
        }
        header->va_text[i] = text;
        printf("content[%d]  :%s, size[%u], start[%u], read[%lu]\n", i, text, uint32_t(size), uint32_t(start),
               static_cast<unsigned long>(got));
    }

    const uint32_t hdrCrc = compute_header_crc(header);
    closer.close();
    if (hdrCrc != fmw_le32(fa.header_crc)) {
        printf("Sorry, crc[%u] is not equal to header_crc[%u], so quit...\n", hdrCrc, fmw_le32(fa.header_crc));
        return FMW_ERR_HEADER_CRC;
    }

    if (!check_payload) {
        printf("no need check payload crc...\n");
    } else {
        uint32_t fileCrc = 0;
        const uint32_t stored = fmw_le32(fa.file_crc);
        if (path) {
            if (fmw_file_crc32(path, 12, -1, &fileCrc) != 0 || fileCrc != stored) {
                printf("Sorry, crc[%u] is not equal to file_crc[%u], so quit...\n", fileCrc, stored);
                return FMW_ERR_FILE_CRC;
            }
            printf("fmw file[%s] crc[%u] checked ok, then check each img file crc...\n", path, fileCrc);
        } else {
            const uint32_t fmwSize = fmw_le32(fa.fmw_size);
            printf("fmw cache size[%lu], real fmw size[%u]\n", static_cast<unsigned long>(buffer_size), fmwSize);
            // a package size the buffer does not hold is not read
            if (fmwSize < 12 || fmwSize > buffer_size ||
                (fileCrc = headerCrc(header, buffer + 12, fmwSize - 12)) != stored) {
                printf("Sorry, crc[%u] is not equal to file_crc[%u], so quit...\n", fileCrc, stored);
                return FMW_ERR_FILE_CRC;
            }
            printf("fmw cache crc[%u] checked ok, then check each img file crc...\n", fileCrc);
        }
        if (check_img_crc(header, path, path ? nullptr : buffer) != 0) {
            printf("Sorry, img file crc check is failed, so quit...\n");
            return FMW_ERR_IMG_CRC;
        }
    }
    if (path)
        printf("OK, fmw file[%s] is a right fmw, return a handle now...\n", path);
    else
        printf("OK, fmw cache is a right fmw, return a handle now...\n");
    return FMW_OK;
}

int destroy_fmw_header(fmw_header *header)
{
    if (!header)
        return -1;
    if (header->va_text)
        for (int32_t i = 0; i < header->va_count; ++i)
            free(header->va_text[i]);
    free(header->va_text);
    free(header->va_mark);
    free(header);
    return 0;
}

const char *get_va_text(const fmw_header *header, uint32_t tag)
{
    if (!header || !header->va_mark)
        return nullptr;
    for (int32_t i = 0; i < header->va_count; ++i)
        if (fmw_le32(header->va_mark[i].tag) == tag)
            return header->va_text ? header->va_text[i] : nullptr;
    printf("Sorry, can not found tag[%d], va nums is %d...\n", int(tag), header->va_count);
    return nullptr;
}

int get_va_int()
{
    printf("Sorry, tag cannot support int type...\n");
    return 0;
}

namespace {

const char *imageAt(const fmw_header *h, int index, int textPos, uint8_t *value, uint32_t *offset, uint32_t *size,
                    uint32_t *crc)
{
    const fmw_img_entry &e = h->fa.img[index];
    if (value)
        memcpy(value, e.value, sizeof e.value);
    if (offset)
        *offset = fmw_le32(e.offset);
    if (size)
        *size = fmw_le32(e.size);
    if (crc)
        *crc = fmw_le32(e.crc);
    // only texts the mark table has
    if (textPos < 0 || textPos >= h->va_count || !h->va_text)
        return nullptr;
    return h->va_text[textPos];
}

} // namespace

const char *get_img_by_type(const fmw_header *header, int i_type, uint8_t *value, uint32_t *offset, uint32_t *size,
                            uint32_t *crc)
{
    if (i_type <= 0) {
        printf("Sorry, i_type[%d] is invalide...\n", i_type);
        return nullptr;
    }
    if (!header)
        return nullptr;
    const uint32_t mask = i_type < 256 ? uint32_t(i_type) : uint32_t(i_type) >> 8;
    const int index = __builtin_ctz(mask);
    // there are eight image entries, no more
    if (index >= FMW_IMG_MAX) {
        printf("Sorry, i_type[%d] is invalide...\n", i_type);
        return nullptr;
    }
    return imageAt(header, index, i_type < 256 ? index + 2 : index + 1, value, offset, size, crc);
}

const char *get_img_by_index(const fmw_header *header, int i_index, int *img_nums, uint8_t *value, uint32_t *offset,
                             uint32_t *size, uint32_t *crc)
{
    if (!header)
        return nullptr;
    const int32_t nums = fmw_le32s(header->fa.img_nums);
    if (img_nums)
        *img_nums = nums;
    const int32_t limit = nums < FMW_IMG_MAX ? nums : FMW_IMG_MAX;
    if (i_index < 0 || i_index >= limit) {
        printf("Sorry, cannot support i_index[%d], over the ranage[0, %d]...\n", i_index, nums - 1);
        return nullptr;
    }
    const int pos = fmw_le32s(header->fa.fmw_type) == 256 ? i_index + 1 : i_index + 2;
    return imageAt(header, i_index, pos, value, offset, size, crc);
}

const char *get_fmw_type(const fmw_header *header, int *fmw_type)
{
    if (!header)
        return nullptr;
    if (fmw_type)
        *fmw_type = fmw_le32s(header->fa.fmw_type);
    return reinterpret_cast<const char *>(header->fa.reserved);
}

uint32_t get_fmw_size(const fmw_header *header, uint32_t *header_size)
{
    if (!header)
        return 0;
    if (header_size)
        *header_size = faField(header, header->fa.header_size);
    return faField(header, header->fa.fmw_size);
}

uint32_t get_fmw_crc(const fmw_header *header, uint32_t *header_crc)
{
    if (!header)
        return 0;
    if (header_crc)
        *header_crc = faField(header, header->fa.header_crc);
    return faField(header, header->fa.file_crc);
}

int compare_fmw_header(const fmw_header *a, const fmw_header *b, int skip_texts)
{
    if (!a || !b)
        return -1;
    if (memcmp(&a->fa, &b->fa, sizeof a->fa) != 0) {
        printf("Sorry, fmw_header stHdrFa is not equal...\n");
        return -1;
    }
    if (a->va_count != b->va_count ||
        (a->va_count > 0 && memcmp(a->va_mark, b->va_mark, size_t(a->va_count) * sizeof(fmw_va_mark)) != 0)) {
        printf("Sorry, fmw_header va_mark is not equal...\n");
        return -1;
    }
    if (skip_texts)
        return 0;
    for (int32_t i = 0; i < a->va_count; ++i) {
        const char *ta = a->va_text ? a->va_text[i] : nullptr;
        const char *tb = b->va_text ? b->va_text[i] : nullptr;
        const int32_t size = fmw_le32s(a->va_mark[i].size);
        const bool equal = ta == tb || (ta && tb && size > 0 && memcmp(ta, tb, size_t(size)) == 0);
        if (!equal) {
            printf("Sorry, fmw_header va_text[%u] is not equal...\n", uint32_t(i));
            return -1;
        }
    }
    return 0;
}

const char *get_fmw_version() { return "V1.0.11"; }

uint32_t compute_header_fa_crc(const fmw_header *header)
{
    printf("compute header_fa crc for bytes[%lu]\n", 224ul);
    if (!header)
        return 0;
    return headerCrc(header, faBytes(header) + 24, 224);
}

uint32_t compute_header_vamark_crc(const fmw_header *header)
{
    if (!header)
        return 0;
    const uint32_t bytes = uint32_t(header->va_count) * uint32_t(sizeof(fmw_va_mark));
    printf("compute compute_header_vamark_crc for bytes[%u]\n", bytes);
    if (!header->va_mark || bytes == 0)
        return 0;
    return headerCrc(header, reinterpret_cast<const uint8_t *>(header->va_mark), bytes);
}

uint32_t compute_header_crc(const fmw_header *header)
{
    if (!header)
        return 0;
    const uint32_t headerSize = faField(header, header->fa.header_size);
    printf("compute header crc for bytes[%u],  all header size[%u]\n", headerSize - 24, headerSize);
    // the block is sized by what it holds, not by header_size, which may not agree
    uint64_t length = 224 + uint64_t(header->va_count) * sizeof(fmw_va_mark);
    for (int32_t i = 0; i < header->va_count; ++i)
        if (header->va_text && header->va_text[i])
            length += uint32_t(fmw_le32s(header->va_mark[i].size));
    uint8_t *block = length <= 0xFFFFFFFFu ? static_cast<uint8_t *>(malloc(size_t(length))) : nullptr;
    if (!block)
        return 0;
    uint8_t *at = block;
    memcpy(at, faBytes(header) + 24, 224);
    at += 224;
    if (header->va_count > 0 && header->va_mark) {
        memcpy(at, header->va_mark, size_t(header->va_count) * sizeof(fmw_va_mark));
        at += size_t(header->va_count) * sizeof(fmw_va_mark);
    }
    for (int32_t i = 0; i < header->va_count; ++i)
        if (header->va_text && header->va_text[i]) {
            const size_t size = size_t(fmw_le32s(header->va_mark[i].size));
            memcpy(at, header->va_text[i], size);
            at += size;
        }
    const uint32_t crc = headerCrc(header, block, uint32_t(length));
    printf("compute header crc for bytes[%u], size[%u]\n", uint32_t(length), headerSize - 24);
    free(block);
    return crc;
}

int check_img_crc(const fmw_header *header, const char *path, const uint8_t *buffer)
{
    if (!header || (!path && !buffer))
        return -1;
    FILE *fp = nullptr;
    uint64_t dataSize = 0;
    if (path) {
        fp = fopen(path, "rbe");
        if (!fp)
            return -1;
        if (fmw_fseek(fp, 0, SEEK_END) == 0) {
            const int64_t s = fmw_ftell(fp);
            dataSize = s < 0 ? 0 : uint64_t(s);
        }
    } else {
        // a buffer is as long as the package says; get_fmw_size was checked against it
        dataSize = faField(header, header->fa.fmw_size);
    }
    uint32_t checked = 0;
    int rc = 0;
    for (int i = 0; i < FMW_IMG_MAX; ++i) {
        const fmw_img_entry &e = header->fa.img[i];
        const uint32_t size = fmw_le32(e.size);
        if (size == 0)
            continue;
        const uint32_t offset = fmw_le32(e.offset);
        const uint32_t stored = fmw_le32(e.crc);
        uint32_t computed = 0;
        // an image outside the data fails without being read
        bool ok = uint64_t(offset) + size <= dataSize;
        if (ok) {
            if (fp)
                ok = streamCrc(header, fp, offset, size, &computed);
            else
                computed = headerCrc(header, buffer + offset, size);
        }
        printf("img[%u] crc[%u], compute crc[%u], size[%u]\n", uint32_t(i), stored, computed, size);
        if (!ok || computed != stored) {
            printf("compute header crc[%u] for img[%d].crc[%u]\n", computed, i, stored);
            rc = -1;
            break;
        }
        ++checked;
    }
    if (fp)
        fclose(fp);
    if (rc == 0)
        printf("All of [%u] imgs crc checked OK...\n", checked);
    return rc;
}

fmw_packet *alloc_fmw_packet()
{
    fmw_packet *p = static_cast<fmw_packet *>(calloc(1, sizeof(fmw_packet)));
    if (!p)
        return nullptr;
    p->header = static_cast<fmw_header *>(calloc(1, sizeof(fmw_header)));
    if (!p->header) {
        free(p);
        return nullptr;
    }
    return p;
}

int fmw_file_crc32(const char *path, int offset, int64_t size, uint32_t *crc)
{
    if (!path || !crc)
        return -1;
    printf("open file (%s), offset[%u]\n", path, uint32_t(offset));
    FILE *fp = fopen(path, "rbe");
    if (!fp) {
        printf("failed open file (%s)\n", path);
        return -1;
    }
    int64_t rest = 0;
    if (fmw_fseek(fp, 0, SEEK_END) == 0)
        rest = fmw_ftell(fp) - offset;
    if (rest < 0 || offset < 0 || fmw_fseek(fp, offset, SEEK_SET) != 0) {
        fclose(fp);
        return -1;
    }
    int64_t length = (size == -1 || size > rest) ? rest : size;
    if (length < 0)
        length = 0;
    uint8_t block[1024];
    uint32_t c = 0;
    // the odd remainder first, then whole kilobytes
    size_t want = size_t(length % 1024);
    if (want == 0)
        want = 1024;
    while (length > 0) {
        if (int64_t(want) > length)
            want = size_t(length);
        const size_t got = fread(block, 1, want, fp);
        c = fmw_crc32_update(c, block, got);
        length -= int64_t(got);
        if (got != want)
            break;   // the file ended
        want = 1024;
    }
    fclose(fp);
    *crc = c;
    return 0;
}

uint64_t fmw_file_size(const char *path)
{
    FILE *fp = path ? fopen(path, "rbe") : nullptr;
    if (!fp) {
        printf("Sorry, fp is NULL of %s\r\n", path ? path : "(null)");
        return 0;
    }
    int64_t size = 0;
    if (fmw_fseek(fp, 0, SEEK_END) == 0)
        size = fmw_ftell(fp);
    fclose(fp);
    if (size < 0)
        size = 0;
    printf("file[%s]: size[%lu]\n", path, static_cast<unsigned long>(size));
    return uint64_t(size);
}

int fmw_time_string(char *buffer, int size, const char *format)
{
    if (!buffer || size < 64) {
        printf("Sorry, buf_size should more than 64bytes\r\n");
        return -1;
    }
    const time_t now = time(nullptr);
    struct tm local;
    if (!localtime_r(&now, &local))
        return -1;
    if (strftime(buffer, size_t(size), format ? format : "%Y%m%d%H%M%S", &local) == 0)
        buffer[0] = 0;
    return 0;
}

uint32_t fmw_pad8(uint32_t n) { return (8 - n % 8) % 8; }
uint32_t fmw_pad16(uint32_t n) { return (16 - n % 16) % 16; }

int fmw_fseek(FILE *fp, int64_t offset, int whence) { return fp ? fseeko(fp, off_t(offset), whence) : -1; }
int64_t fmw_ftell(FILE *fp) { return fp ? int64_t(ftello(fp)) : -1; }
int fmw_remove(const char *path) { return path ? remove(path) : -1; }

int fmw_tolower(int c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

uint32_t fmw_parse_hex(const char *text, uint32_t count)
{
    if (!text)
        return 0;
    uint32_t taken = 0;
    if (strlen(text) > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        taken = 2;
    uint32_t value = 0;
    for (const char *p = text + taken; *p && taken < count; ++p, ++taken) {
        const int c = fmw_tolower(static_cast<unsigned char>(*p));
        if (c >= '0' && c <= '9')
            value = value * 16 + uint32_t(c - '0');
        else if (c >= 'a' && c <= 'z')
            value = value * 16 + uint32_t(c - 'a' + 10);
        else
            break;
    }
    return value;
}
