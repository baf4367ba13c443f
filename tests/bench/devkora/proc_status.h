#pragma once
// A line of /proc/self/status in KiB ("VmRSS:", "VmHWM:"), or -1: the local-file benches'
// memory figures.

#include <cstring>
#include <fstream>
#include <string>

inline long statusKb(const char *key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(key);
    while (std::getline(in, line))
        if (line.compare(0, n, key) == 0)
            return std::stol(line.substr(n + 1));
    return -1;
}
