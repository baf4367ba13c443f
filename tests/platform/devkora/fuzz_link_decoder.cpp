// libFuzzer entry (-DVANTORA_FUZZ=ON with clang).
#include "link_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzLinkDecoder(data, size);
    return 0;
}
