// The recording tee on its hot path: one thread hands in a 25 fps stream's worth of
// frames (a key frame of 60 KB every 25, 8 KB frames between, audio between) as fast as
// it can while a writer thread takes the batches as the device thread does. Prints the
// time per tee call and how many frames were taken and lost.

#include "devkora.h"
#include "dkv_dev_info.h"
#include "record_schedule_manager.h"
#include "socket_log_manager.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int frames = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 200000;
    RecordScheduleManager engine;
    DKV_DEV_INFO device;
    copyText(device.szDevKey, "bench");
    engine.openFrameQueue(&device, 0);
    const std::vector<char> key(60000, 'k'), other(8000, 'p'), audio(320, 'a');

    std::atomic<bool> done{false};
    long long taken = 0;
    std::thread writer([&] {
        while (!done.load()) {
            const int n = engine.drainFrameQueue(&device);
            taken += n > 0 ? n : 0;
            if (n <= 0)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        taken += std::max(0, engine.drainFrameQueue(&device));
    });

    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
        DKV_FRAME_HEADER h{};
        h.dTimeStamp = i * 20.0;
        if (i % 2) {
            engine.inputStreamData(&device, 1, audio.data(), int64_t(audio.size()), &h);
            continue;
        }
        h.iFrameType = (i / 2) % 25 == 0 ? 1 : 0;
        const std::vector<char> &v = h.iFrameType ? key : other;
        engine.inputStreamData(&device, 0, v.data(), int64_t(v.size()), &h);
    }
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    done = true;
    writer.join();
    int keyFree = 0, otherFree = 0;
    engine.freeBuffers(&device, &keyFree, &otherFree);
    std::printf("tee: %d frames, %.0f ns per call, %lld taken, %lld lost, buffers kept %d + %d\n", frames,
                ns / frames, taken, frames - taken, keyFree, otherFree);
    std::fflush(stdout);
    engine.removeDevice(&device);
    SocketLogManager::instance()->stop();   // before the application object waits for it
    return 0;
}
