// libFuzzer entry (-DVANTORA_FUZZ=ON with clang).
#include "fmw_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzFmwHeader(data, size);
    return 0;
}
