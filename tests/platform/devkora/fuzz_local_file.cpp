// The recording reader and the recovery of unfinished recordings under libFuzzer
// (-DVANTORA_FUZZ=ON with clang, run with -rss_limit_mb=512), or replayed over the corpus.
#include "local_file_fuzz_body.h"

extern "C" {
#include <libavutil/log.h>
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    av_log_set_level(AV_LOG_QUIET);   // the demuxer's complaint about every bad input
    DVK_Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    localfilefuzz::run(data, size);
    return 0;
}
