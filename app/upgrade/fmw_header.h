#pragma once
// Reader of the header of "ZELFMW22" firmware and "ZELALG22" algorithm packages: plain
// functions over an fmw_header record, integer error codes, progress lines on stdout.
// No Qt and no shared state, so the device simulator links it for its own check.
// A record is read-only after creation; one thread per record.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#define FMW_MAGIC_FIRMWARE "ZELFMW22"
#define FMW_MAGIC_ALGORITHM "ZELALG22"
#define FMW_FIXED_AREA_SIZE 248u
#define FMW_IMG_MAX 8
// most va marks a header may announce; a larger count is refused before any allocation
#define FMW_VA_NUMS_MAX 4096

// Result codes of the creating operations (there is no code 4).
enum {
    FMW_OK = 0,
    FMW_ERR_NO_MEMORY = 1,
    FMW_ERR_FILE_SHORT = 2,
    FMW_ERR_OPEN = 3,
    FMW_ERR_BUFFER_SHORT = 5,
    FMW_ERR_NO_SOURCE = 6,
    FMW_ERR_TWO_SOURCES = 7,
    FMW_ERR_READ_FIXED_AREA = 8,
    FMW_ERR_MAGIC = 9,
    FMW_ERR_FA_CRC = 10,
    FMW_ERR_NO_MEMORY_MARKS = 11,
    FMW_ERR_VA_MARKS = 12,
    FMW_ERR_VAMARK_CRC = 13,
    FMW_ERR_HEADER_CRC = 14,
    FMW_ERR_FILE_CRC = 15,
    FMW_ERR_IMG_CRC = 16,
    FMW_ERR_NOT_ENABLED = 17,
    FMW_ERR_NULL_PATH = 18,
    FMW_ERR_EMPTY_PATH = 19,
};

// One image entry of the fixed area, as stored (little-endian).
struct fmw_img_entry {
    uint8_t value[8];    // handed to callers unchanged
    uint8_t offset[4];   // of the image in the package
    uint8_t size[4];     // 0: entry unused
    uint8_t crc[4];      // CRC-32 of the image bytes
    uint8_t unused[4];
};

// One va mark, as stored: tag, start and size of a text (signed, little-endian).
struct fmw_va_mark {
    uint8_t tag[4];
    uint8_t start[4];
    uint8_t size[4];     // counts the NUL; 0: no text
};

// The fixed area, the first 248 bytes of a package, exactly as stored.
struct stHdrFa {
    char magic[8];
    uint8_t file_crc[4];           // CRC-32 from offset 12 to the end of the file
    uint8_t header_crc[4];         // CRC-32 of fixed area 24-247, marks and texts
    uint8_t header_fa_crc[4];      // CRC-32 of offsets 24-247
    uint8_t header_vamark_crc[4];  // CRC-32 of the va mark table
    uint8_t header_size[4];
    uint8_t fmw_size[4];
    uint8_t fmw_type[4];           // signed: 7 or less firmware, above 7 algorithm
    uint8_t reserved[12];          // not interpreted (get_fmw_type points here)
    uint8_t va_nums[4];            // signed
    uint8_t img_nums[4];           // signed
    fmw_img_entry img[FMW_IMG_MAX];
};

static_assert(sizeof(fmw_img_entry) == 24, "image entry is 24 bytes");
static_assert(offsetof(fmw_img_entry, offset) == 8 && offsetof(fmw_img_entry, size) == 12 &&
                  offsetof(fmw_img_entry, crc) == 16 && offsetof(fmw_img_entry, unused) == 20,
              "image entry layout");
static_assert(sizeof(fmw_va_mark) == 12, "va mark is 12 bytes");
static_assert(offsetof(fmw_va_mark, start) == 4 && offsetof(fmw_va_mark, size) == 8, "va mark layout");
static_assert(sizeof(stHdrFa) == FMW_FIXED_AREA_SIZE, "fixed area is 248 bytes");
static_assert(offsetof(stHdrFa, file_crc) == 8 && offsetof(stHdrFa, header_crc) == 12 &&
                  offsetof(stHdrFa, header_fa_crc) == 16 && offsetof(stHdrFa, header_vamark_crc) == 20 &&
                  offsetof(stHdrFa, header_size) == 24 && offsetof(stHdrFa, fmw_size) == 28 &&
                  offsetof(stHdrFa, fmw_type) == 32 && offsetof(stHdrFa, reserved) == 36 &&
                  offsetof(stHdrFa, va_nums) == 48 && offsetof(stHdrFa, img_nums) == 52 &&
                  offsetof(stHdrFa, img) == 56,
              "fixed area layout");

// A CRC function in place of the built-in CRC-32: called with the data, its length and 0.
typedef uint32_t (*fmw_crc_func)(const uint8_t *data, uint32_t length, uint32_t init);

struct fmw_header {
    stHdrFa fa;               // the fixed area, as stored
    fmw_va_mark *va_mark;     // va_nums marks (pastVaMark)
    char **va_text;           // va_nums texts, NUL-terminated; null where size is 0 (pastVaText)
    fmw_crc_func crc_func;    // null: built-in CRC-32
    int32_t va_count;         // entries of both arrays
};

// The holder of alloc_fmw_packet: nine 8-byte words, the first pointing to a header record.
// Both are plain allocations: free(packet->header), then free(packet).
struct fmw_packet {
    fmw_header *header;
    uint64_t words[8];
};
static_assert(sizeof(fmw_packet) == 72, "nine 8-byte words");

// Little-endian fields of the stored records.
uint32_t fmw_le32(const uint8_t *p);
inline int32_t fmw_le32s(const uint8_t *p) { return static_cast<int32_t>(fmw_le32(p)); }

fmw_header *create_fmw_header(const char *path, int *error);
fmw_header *create_fmw_header_from_buffer(const uint8_t *buffer, uint32_t size, int check_payload,
                                          int enable, fmw_crc_func crc, int *error);
int _deserialized_packet(const char *path, const uint8_t *buffer, uint64_t buffer_size, int check_payload,
                         fmw_header *header);
int destroy_fmw_header(fmw_header *header);

const char *get_va_text(const fmw_header *header, uint32_t tag);
int get_va_int();
const char *get_img_by_type(const fmw_header *header, int i_type, uint8_t *value, uint32_t *offset,
                            uint32_t *size, uint32_t *crc);
const char *get_img_by_index(const fmw_header *header, int i_index, int *img_nums, uint8_t *value,
                             uint32_t *offset, uint32_t *size, uint32_t *crc);
const char *get_fmw_type(const fmw_header *header, int *fmw_type);
uint32_t get_fmw_size(const fmw_header *header, uint32_t *header_size);
uint32_t get_fmw_crc(const fmw_header *header, uint32_t *header_crc);
int compare_fmw_header(const fmw_header *a, const fmw_header *b, int skip_texts);
const char *get_fmw_version();

uint32_t compute_header_fa_crc(const fmw_header *header);
uint32_t compute_header_vamark_crc(const fmw_header *header);
uint32_t compute_header_crc(const fmw_header *header);
int check_img_crc(const fmw_header *header, const char *path, const uint8_t *buffer);
fmw_packet *alloc_fmw_packet();

uint32_t fmw_crc32(const uint8_t *data, int length);
// Continues a CRC-32 over more data: start with 0, feed every piece, the result is the CRC.
uint32_t fmw_crc32_update(uint32_t crc, const uint8_t *data, size_t length);
int fmw_file_crc32(const char *path, int offset, int64_t size, uint32_t *crc);
uint64_t fmw_file_size(const char *path);
int fmw_time_string(char *buffer, int size, const char *format);
uint32_t fmw_pad8(uint32_t n);
uint32_t fmw_pad16(uint32_t n);
int fmw_fseek(FILE *fp, int64_t offset, int whence);
int64_t fmw_ftell(FILE *fp);
int fmw_remove(const char *path);
int fmw_tolower(int c);
uint32_t fmw_parse_hex(const char *text, uint32_t count);
