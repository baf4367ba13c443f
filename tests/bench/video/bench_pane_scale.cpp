// A live pane's scaling and conversion alone (PanePictureBuffer::scale): 1080p 4:2:0
// pictures into a pane's size, per picture, with the source in three states: one picture
// scaled again and again (in this core's cache), pictures written just before by another
// core (as the decoder's threads write them), and a round of pictures larger than the
// caches (from memory). Under X11 with MIT-SHM the output is the memory the X server
// reads, written with the stores the live panes use there; else plain memory.
//
// Usage: bench_pane_scale [pictures per case=400] [pane width=1674] [pane height=948]

#include "movira.h"
#include "pane_surface.h"

#include <QApplication>
#include <QSize>

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double wallMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct Picture {
    std::vector<uint8_t> y, u, v;
    FRAME_INFO info{};
    Picture(int w, int h, int seed)
        : y(size_t(w + 64) * size_t(h)), u(size_t(w / 2 + 64) * size_t(h / 2)), v(u.size())
    {
        // a picture with detail, so no value repeats in the cache lines
        for (size_t i = 0; i < y.size(); ++i)
            y[i] = uint8_t((i * 7 + size_t(seed) * 13 + (i >> 11)) & 0xff);
        for (size_t i = 0; i < u.size(); ++i) {
            u[i] = uint8_t((i * 3 + size_t(seed)) & 0xff);
            v[i] = uint8_t((i * 5 + size_t(seed)) & 0xff);
        }
        info.nWidth = w;
        info.nHeight = h;
        info.nLinesize[0] = w + 64;
        info.nLinesize[1] = info.nLinesize[2] = w / 2 + 64;
        info.pData[0] = y.data();
        info.pData[1] = u.data();
        info.pData[2] = v.data();
    }
    void touch(int round)
    {
        // writes every line of the planes, as a decoder does
        for (size_t i = 0; i < y.size(); i += 64)
            y[i] = uint8_t(y[i] + round);
        for (size_t i = 0; i < u.size(); i += 64) {
            u[i] = uint8_t(u[i] + round);
            v[i] = uint8_t(v[i] + round);
        }
    }
};

void report(const char *what, const std::vector<double> &cpu, const std::vector<double> &wall)
{
    std::vector<double> c = cpu, w = wall;
    std::sort(c.begin(), c.end());
    std::sort(w.begin(), w.end());
    const auto at = [](const std::vector<double> &s, double q) { return s[std::min(s.size() - 1, size_t(q * s.size()))]; };
    std::printf("  %-34s CPU median %.3f ms (p10 %.3f, p90 %.3f); wall median %.3f ms\n", what, at(c, 0.5), at(c, 0.1),
                at(c, 0.9), at(w, 0.5));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(20, atoi(argv[1])) : 400;
    const QSize pane(argc > 2 ? atoi(argv[2]) : 1674, argc > 3 ? atoi(argv[3]) : 948);
    const int w = 1920, h = 1080;

    PanePictureBuffer buffer;
    const bool shared = pane_x11::available();
    buffer.setShared(shared);
    buffer.setTargetSize(pane);
    std::printf("1080p into %dx%d, output %s\n", pane.width(), pane.height(),
                shared ? "in MIT-SHM segments (streamed stores)" : "in plain memory");

    auto run = [&](const char *what, auto &&before) {
        std::vector<double> cpu, wall;
        for (int i = 0; i < count; ++i) {
            const FRAME_INFO *f = before(i);
            const double c0 = threadCpuMs(), w0 = wallMs();
            buffer.scale(f, 1, i);
            cpu.push_back(threadCpuMs() - c0);
            wall.push_back(wallMs() - w0);
            buffer.takeNext();
        }
        report(what, cpu, wall);
    };

    Picture hot(w, h, 1);
    run("one picture, in the cache", [&](int) { return &hot.info; });

    // another core writes the next picture while this one waits, as the decoder's threads do
    {
        std::vector<Picture> ring;
        for (int i = 0; i < 4; ++i)
            ring.emplace_back(w, h, 10 + i);
        std::atomic<int> wanted{-1}, done{-1};
        std::thread writer([&] {
            for (int want; (want = wanted.load()) != -2;) {
                if (want < 0 || want == done.load()) {
                    std::this_thread::yield();
                    continue;
                }
                ring[size_t(want) % ring.size()].touch(want);
                done = want;
            }
        });
        run("written by another core", [&](int i) {
            wanted = i;
            while (done.load() != i)
                std::this_thread::yield();
            return &ring[size_t(i) % ring.size()].info;
        });
        wanted = -2;
        writer.join();
    }

    std::vector<Picture> cold;
    for (int i = 0; i < 24; ++i)   // 75 MB, beyond the caches
        cold.emplace_back(w, h, 100 + i);
    run("from memory", [&](int i) { return &cold[size_t(i) % cold.size()].info; });
    return 0;
}
