// libFuzzer entry (-DVANTORA_FUZZ=ON with clang, or run_parser_fuzzer.sh).
#include "remotecfg_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzRemoteCfgParsers(data, size);
    return 0;
}
