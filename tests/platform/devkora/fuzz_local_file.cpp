// The recording reader and the recovery of unfinished recordings under libFuzzer
// (-DVANTORA_FUZZ=ON with clang, run with -rss_limit_mb=512), or replayed over the corpus.
#include "local_file_fuzz_body.h"

extern "C" {
#include <libavutil/log.h>
}

// A recording of a million tiny samples, which the reader plays within some 70 MB, frees a
// million packets: ASan's default quarantine of 256 MB of freed blocks would count as the
// reader's memory against -rss_limit_mb. ASAN_OPTIONS still overrides this.
extern "C" const char *__asan_default_options()
{
    return "quarantine_size_mb=32";
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    av_log_set_level(AV_LOG_QUIET);   // the demuxer's complaint about every bad input
    DVK_Init();
    // each input is a file written a moment before the recovery runs over it
    DVK_SetOption("local/recover_quiet_ms", "0");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    localfilefuzz::run(data, size);
    return 0;
}
