#pragma once
// Shared body of the package header fuzzers: arbitrary bytes through the buffer form with
// and without payload checking and through every accessor of a header that was accepted.

#include "fmw_header.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>

inline void fuzzFmwHeader(const uint8_t *data, size_t size)
{
    for (int check = 0; check < 2; ++check) {
        int error = -1;
        fmw_header *h = create_fmw_header_from_buffer(data, uint32_t(size), check, 1, nullptr, &error);
        if (!h)
            continue;
        for (uint32_t tag = 0; tag < 8; ++tag)
            (void)get_va_text(h, tag);
        uint8_t value[8];
        uint32_t offset = 0, length = 0, crc = 0;
        int nums = 0;
        for (int i = -1; i < 10; ++i)
            (void)get_img_by_index(h, i, &nums, value, &offset, &length, &crc);
        for (int t : {1, 2, 0x80, 0x100, 0x400, 0x8000, 0x10000, 0x7fffffff})
            (void)get_img_by_type(h, t, value, &offset, &length, &crc);
        (void)compute_header_crc(h);
        (void)compare_fmw_header(h, h, 0);
        destroy_fmw_header(h);
    }
}
