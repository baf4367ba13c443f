// Engine hot paths: the send ring against a mutex-and-deque queue, frame encode and
// decode, and timer start and cancel.

#include "ext_helper.h"
#include "re_engine.h"
#include "ring_buffer.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;

static double secondsSince(Clock::time_point t)
{
    return std::chrono::duration<double>(Clock::now() - t).count();
}

static void benchRing(uint32_t blocks, uint32_t size, const char *label)
{
    constexpr uint64_t kUnits = 5000000;
    constexpr uint32_t kLen = 64;
    zelrtc::RingBuffer ring(blocks, size, 1024);
    uint8_t payload[kLen] = {0};
    const auto t0 = Clock::now();
    std::thread consumer([&] {
        uint64_t n = 0;
        while (n < kUnits) {
            struct mbuf *mb = nullptr;
            ring.Get(&mb, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
            if (mb) {
                mb->pos = mb->end;
                ++n;
            } else {
                std::this_thread::yield();
            }
        }
    });
    for (uint64_t i = 0; i < kUnits; ++i) {
        memcpy(payload, &i, sizeof(i));
        while (ring.Put(payload, kLen, nullptr, 1, 0, 0, 0, (uint32_t)i, "s", 0) == 1)
            std::this_thread::yield();
    }
    consumer.join();
    const double s = secondsSince(t0);
    printf("send ring (%s): %.1f M units/s, %.0f MB/s\n", label, kUnits / s / 1e6,
           kUnits * kLen / s / 1e6);
}

static void benchDeque()
{
    constexpr uint64_t kUnits = 5000000;
    constexpr uint32_t kLen = 64;
    std::mutex lock;
    std::deque<std::vector<uint8_t>> q;
    uint8_t payload[kLen] = {0};
    const auto t0 = Clock::now();
    std::thread consumer([&] {
        uint64_t n = 0;
        while (n < kUnits) {
            std::vector<uint8_t> unit;
            {
                std::lock_guard<std::mutex> g(lock);
                if (!q.empty()) {
                    unit = std::move(q.front());
                    q.pop_front();
                }
            }
            if (!unit.empty())
                ++n;
            else
                std::this_thread::yield();
        }
    });
    for (uint64_t i = 0; i < kUnits; ++i) {
        memcpy(payload, &i, sizeof(i));
        for (;;) {
            std::lock_guard<std::mutex> g(lock);
            if (q.size() < 100) {
                q.emplace_back(payload, payload + kLen);
                break;
            }
        }
    }
    consumer.join();
    const double s = secondsSince(t0);
    printf("mutex + deque:          %.1f M units/s, %.0f MB/s\n", kUnits / s / 1e6,
           kUnits * kLen / s / 1e6);
}

static void benchFrames()
{
    constexpr int kFrames = 2000000;
    std::vector<uint8_t> payload(1200, 0x5a);
    std::vector<uint8_t> buf(1300);
    const std::string stream = "stream-0001";
    uint32_t pos = 0;
    uint64_t bytes = 0;
    auto t0 = Clock::now();
    for (int i = 0; i < kFrames; ++i) {
        const uint8_t extLen = (uint8_t)(2 + stream.size() + 3 + 3);
        zelrtc::ExtHelper::FullHeader(buf.data(), pos, 6, extLen, (uint32_t)payload.size());
        zelrtc::ExtHelper::Write(buf.data(), pos, 3, stream);
        zelrtc::ExtHelper::Write(buf.data(), pos, (uint8_t)4, (uint8_t)1);
        zelrtc::ExtHelper::Write(buf.data(), pos, (uint8_t)10, (uint8_t)1);
        zelrtc::ExtHelper::Write(buf.data(), pos, payload.data(), (uint32_t)payload.size());
        bytes += pos;
    }
    double s = secondsSince(t0);
    printf("frame encode: %.0f MB/s (%.1f M frames/s)\n", bytes / s / 1e6, kFrames / s / 1e6);

    const uint32_t frameLen = pos;
    uint64_t seen = 0;
    t0 = Clock::now();
    for (int i = 0; i < kFrames; ++i) {
        zelrtc::FrameView f;
        zelrtc::ExtHelper::ParseStreamFrame(buf.data(), frameLen, f);
        zelrtc::ExtHelper::ItemMap items;
        zelrtc::ExtHelper::ParseExtHeader(f.ext, f.extLen, items);
        uint8_t v = 0;
        zelrtc::ExtHelper::Read(&items, 4, v);
        seen += f.payloadLen + v;
    }
    s = secondsSince(t0);
    printf("frame decode: %.0f MB/s (%.1f M frames/s) [%llu]\n", (double)kFrames * frameLen / s / 1e6,
           kFrames / s / 1e6, (unsigned long long)(seen & 1));
}

static void benchTimers()
{
    constexpr int kTimers = 10000;
    constexpr int kRounds = 50;
    std::vector<struct tmr> timers(kTimers);
    for (auto &t : timers)
        tmr_init(&t);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> delay(1, 60000);
    auto handler = [](void *) {};
    const auto t0 = Clock::now();
    for (int r = 0; r < kRounds; ++r) {
        for (auto &t : timers)
            tmr_start(&t, (uint64_t)delay(rng), +handler, nullptr);
        for (auto &t : timers)
            tmr_cancel(&t);
    }
    const double s = secondsSince(t0);
    printf("timers (10,000 random delays): %.2f M start+cancel/s\n",
           (double)kTimers * kRounds / s / 1e6);

    const auto t1 = Clock::now();
    for (int r = 0; r < kRounds; ++r) {
        for (int i = 0; i < kTimers; ++i)
            tmr_start(&timers[i], 1000 + (uint64_t)i, +handler, nullptr);
        for (auto &t : timers)
            tmr_cancel(&t);
    }
    const double s1 = secondsSince(t1);
    printf("timers (ascending delays):     %.2f M start+cancel/s\n",
           (double)kTimers * kRounds / s1 / 1e6);
}

int main()
{
    benchRing(1, 1 << 20, "contiguous 1 MiB");
    benchRing(100, 1024, "100 blocks");
    benchDeque();
    benchFrames();
    benchTimers();
    return 0;
}
