#pragma once
// The worker thread that carries the engine loop.

#include <cstdint>
#include <memory>

namespace zelrtc {

class Thread {
public:
    typedef bool (*Callback)(void *user);

    Thread(const char *name, uint32_t stackSize);
    ~Thread();
    Thread(const Thread &) = delete;
    Thread &operator=(const Thread &) = delete;

    // 1 when the thread runs; 0 when it already ran or could not be created. A refused
    // priority raise is logged as a warning and the thread keeps running.
    int Start(Callback callback, void *user, bool highestPriority, int priority);
    void Stop();
    void Detach();
    bool IsRunning() const;
    const char *GetName() const;
    static uint64_t GetThreadId();

    // Test hook: makes the next Start fail as if the thread could not be created.
    static void FailNextStart(bool fail);

    struct Private;

private:
    std::unique_ptr<Private> d;
};

} // namespace zelrtc
