// The main of a fuzz target built without libFuzzer: every file named on the command line,
// or found below a folder named there, goes once through LLVMFuzzerTestOneInput, in name
// order. Arguments that start with '-' are libFuzzer's; -rss_limit_mb=N is honoured (the
// peak resident size is checked after each input), the others are ignored. Fails when no
// input was found, so a moved corpus does not pass unnoticed.

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

namespace {

long peakRssMb()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;   // kilobytes on Linux
}

} // namespace

int main(int argc, char **argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    long rssLimitMb = 0;
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("-rss_limit_mb=", 0) == 0) {
            rssLimitMb = std::strtol(arg.c_str() + 14, nullptr, 10);
            continue;
        }
        if (arg[0] == '-')
            continue;
        std::error_code error;
        if (std::filesystem::is_directory(arg, error)) {
            std::vector<std::string> found;
            for (const auto &e : std::filesystem::recursive_directory_iterator(arg, error))
                if (e.is_regular_file())
                    found.push_back(e.path().string());
            std::sort(found.begin(), found.end());
            inputs.insert(inputs.end(), found.begin(), found.end());
        } else if (std::filesystem::is_regular_file(arg, error)) {
            inputs.push_back(arg);
        } else {
            std::fprintf(stderr, "no such input: %s\n", arg.c_str());
            return 1;
        }
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "no input to replay\n");
        return 1;
    }
    for (const std::string &path : inputs) {
        std::ifstream in(path, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) {
            std::fprintf(stderr, "cannot read %s\n", path.c_str());
            return 1;
        }
        std::printf("replaying %s (%zu bytes)\n", path.c_str(), bytes.size());
        std::fflush(stdout);
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
        const long rss = peakRssMb();
        if (rssLimitMb > 0 && rss > rssLimitMb) {
            std::fprintf(stderr, "%s took the peak resident size to %ld MB, over the limit of %ld MB\n",
                         path.c_str(), rss, rssLimitMb);
            return 1;
        }
    }
    std::printf("%zu inputs replayed, peak resident size %ld MB\n", inputs.size(), peakRssMb());
    return 0;
}
