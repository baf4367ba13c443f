// Library state and the port calls of the MVR_ interface.

#include "movira.h"

#include "movira_internal.h"
#include "movira_port.h"

extern "C" {
#include <libavutil/mem.h>
}

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr int kMaxPorts = 512;

struct Library {
    std::mutex mutex;   // guards ports and initialised
    bool initialised = false;
    std::map<int, std::shared_ptr<MoviraPort>> ports;

    std::mutex logMutex;   // held while a line is handed to the log callback
    MVR_LogCallBack logCallBack = nullptr;
    int logLevel = -1;
};

Library &library()
{
    static Library *lib = new Library;   // outlives every static destructor that may log
    return *lib;
}

std::shared_ptr<MoviraPort> findPort(int port)
{
    if (port <= 0)
        return nullptr;
    Library &lib = library();
    std::lock_guard<std::mutex> lock(lib.mutex);
    auto it = lib.ports.find(port);
    return it == lib.ports.end() ? nullptr : it->second;
}

// Removes a port from the table and stops it outside the table lock.
int releasePort(int port)
{
    std::shared_ptr<MoviraPort> p;
    {
        Library &lib = library();
        std::lock_guard<std::mutex> lock(lib.mutex);
        auto it = lib.ports.find(port);
        if (it == lib.ports.end())
            return MVR_OK;
        p = std::move(it->second);
        lib.ports.erase(it);
    }
    p->stop();
    return MVR_OK;
}

} // namespace

int moviraDecoderThreads()
{
    static const int threads = [] {
        if (const char *env = std::getenv("VANTORA_MOVIRA_THREADS")) {
            const int n = std::atoi(env);
            if (n >= 1 && n <= 64)
                return n;
        }
        const unsigned cores = std::thread::hardware_concurrency();
        return int(std::clamp(cores, 2u, 4u));
    }();
    return threads;
}

void moviraLog(int level, const char *format, ...)
{
    Library &lib = library();
    std::lock_guard<std::mutex> lock(lib.logMutex);
    if (!lib.logCallBack || level > lib.logLevel)
        return;
    char text[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    lib.logCallBack(level, text);
}

extern "C" {

int MVR_SetLogCallBack(MVR_LogCallBack callback, int level)
{
    Library &lib = library();
    std::lock_guard<std::mutex> lock(lib.logMutex);
    lib.logCallBack = level < 0 ? nullptr : callback;
    lib.logLevel = level;
    return MVR_OK;
}

int MVR_Init()
{
    // The decoders' single allocations are capped for the whole process (libavutil keeps one
    // cap), as the device SDK does at its start: a stream or card frame whose parameter sets
    // claim a giant picture fails to decode instead of taking gigabytes. Set once, before
    // the first port decodes; the largest legitimate one, a plane of an 8K picture, is 35 MiB.
    static std::once_flag cap;
    std::call_once(cap, [] { av_max_alloc(64u * 1024 * 1024); });
    Library &lib = library();
    std::lock_guard<std::mutex> lock(lib.mutex);
    lib.initialised = true;
    return MVR_OK;
}

int MVR_Cleanup()
{
    Library &lib = library();
    std::map<int, std::shared_ptr<MoviraPort>> ports;
    {
        std::lock_guard<std::mutex> lock(lib.mutex);
        lib.initialised = false;
        ports.swap(lib.ports);
    }
    for (auto &entry : ports)
        entry.second->stop();
    ports.clear();
    moviraCloseAllAacEncoders();
    return MVR_OK;
}

int MVR_GetPort()
{
    Library &lib = library();
    std::lock_guard<std::mutex> lock(lib.mutex);
    if (!lib.initialised)
        return MVR_ERR_NOT_INIT;
    // The lowest free number, so released ports are reused.
    int port = 1;
    for (const auto &entry : lib.ports) {
        if (entry.first != port)
            break;
        ++port;
    }
    if (port > kMaxPorts) {
        moviraLog(MVR_LOG_CRITICAL, "MVR_GetPort: all %d ports are in use", kMaxPorts);
        return MVR_ERR_NO_PORT;
    }
    lib.ports.emplace(port, std::make_shared<MoviraPort>(port));
    return port;
}

int MVR_Play(int port, void * /*window*/)
{
    auto p = findPort(port);
    return p ? p->play() : MVR_ERR_BAD_PORT;
}

int MVR_Stop(int port)
{
    if (port <= 0)
        return MVR_OK;
    auto p = findPort(port);
    return p ? p->stop() : MVR_ERR_BAD_PORT;
}

int MVR_FreePort(int port)
{
    if (port <= 0)
        return MVR_OK;
    return releasePort(port);
}

int MVR_ResetBuffer(int port)
{
    auto p = findPort(port);
    return p ? p->resetBuffer() : MVR_ERR_BAD_PORT;
}

int MVR_OpenStream(int port, const void *header, int headerSize, int kind, int queueDepth)
{
    auto p = findPort(port);
    return p ? p->openStream(header, headerSize, kind, queueDepth) : MVR_ERR_BAD_PORT;
}

int MVR_SetDecodeMode(int port, int mode)
{
    auto p = findPort(port);
    return p ? p->setDecodeMode(mode) : MVR_ERR_BAD_PORT;
}

int MVR_SetDecodeThreadType(int port, int threadType)
{
    auto p = findPort(port);
    return p ? p->setThreadType(threadType) : MVR_ERR_BAD_PORT;
}

int MVR_SetStreamPlayMode(int port, int playMode)
{
    auto p = findPort(port);
    return p ? p->setPlayMode(playMode) : MVR_ERR_BAD_PORT;
}

int MVR_InputVideoData(int port, const char *data, int length, int frameType, int timeStamp)
{
    auto p = findPort(port);
    return p ? p->inputVideo(data, length, frameType, timeStamp) : MVR_ERR_BAD_PORT;
}

int MVR_InputAudioData(int port, const char *data, int length, int64_t timeStamp)
{
    auto p = findPort(port);
    return p ? p->inputAudio(data, length, timeStamp) : MVR_ERR_BAD_PORT;
}

int MVR_SetDecCallBack(int port, MVR_DecCallBack callback, void *user)
{
    if (port <= 0)
        return MVR_OK;
    auto p = findPort(port);
    return p ? p->setDecCallBack(callback, user) : MVR_ERR_BAD_PORT;
}

int MVR_SetEventCallBack(int port, MVR_EventCallBack callback, void *user)
{
    if (port <= 0)
        return MVR_OK;
    auto p = findPort(port);
    return p ? p->setEventCallBack(callback, user) : MVR_ERR_BAD_PORT;
}

} // extern "C"
