// Command round trips over loopback against devsim: latency of one command at a time
// (median, 99th percentile) and throughput with many commands in flight.

#include "dev_sim.h"
#include "devkora.h"
#include "test_support.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {

std::mutex g_mutex;
std::condition_variable g_cv;
std::atomic<int> g_answers{0};

long onAnswer(int64_t, int, const char *, void *)
{
    {
        std::lock_guard<std::mutex> l(g_mutex);
        ++g_answers;
    }
    g_cv.notify_all();
    return 0;
}

bool waitAnswers(int n)
{
    std::unique_lock<std::mutex> l(g_mutex);
    return g_cv.wait_for(l, std::chrono::seconds(20), [n] { return g_answers.load() >= n; });
}


} // namespace

using vantora::test::percentile;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    using clock = std::chrono::steady_clock;
    DevSimConfig cfg;
    cfg.dataDir = DevSim::builtInDataDir();
    for (int i = 0; i < 4; ++i) {
        DeviceConfig d;
        d.name = QString("Bench %1").arg(i);
        d.password = "pw";
        d.serial = "BENCH" + QByteArray::number(i);
        d.model = "IPC-S2";
        cfg.devices << d;
    }
    DevSim sim;
    QString error;
    if (!sim.start(cfg, &error)) {
        std::fprintf(stderr, "devsim: %s\n", qPrintable(error));
        return 1;
    }
    DVK_Init();
    DVK_SetAUXResponseCallBack(onAnswer, nullptr);
    int64_t h[4];
    for (int i = 0; i < 4; ++i) {
        h[i] = DVK_Loc_Login("127.0.0.1", sim.port(i), "admin", "pw", nullptr, "", -1);
        if (h[i] <= 0) {
            std::fprintf(stderr, "login failed\n");
            return 1;
        }
    }

    const char *codes[] = {"1012 (version answer)", "501 (video configuration answer)"};
    const int codeValues[] = {1012, 501};
    for (int c = 0; c < 2; ++c) {
        const int rounds = 3000;
        std::vector<double> us;
        us.reserve(rounds);
        g_answers = 0;
        for (int i = 0; i < rounds; ++i) {
            const auto t0 = clock::now();
            DVK_Loc_GetConfig(h[0], codeValues[c], 0, nullptr, 0, nullptr, -1);
            if (!waitAnswers(i + 1)) {
                std::fprintf(stderr, "answer missing\n");
                return 1;
            }
            us.push_back(std::chrono::duration<double, std::micro>(clock::now() - t0).count());
        }
        std::printf("round trip, one command at a time, code %s: median %.1f us, p99 %.1f us (%d commands)\n",
                    codes[c], percentile(us, 0.5), percentile(us, 0.99), rounds);
    }

    for (int devices : {1, 4}) {
        // 20 batches: the rate of each batch gives the spread as well as the mean
        const int batches = 20, perBatch = 2000, window = 100;
        std::vector<double> batchRates;
        g_answers = 0;
        int sent = 0;
        const auto t0 = clock::now();
        for (int b = 0; b < batches; ++b) {
            const auto b0 = clock::now();
            for (int i = 0; i < perBatch; ++i, ++sent) {
                if (sent - g_answers.load() >= window) {
                    std::unique_lock<std::mutex> l(g_mutex);
                    g_cv.wait(l, [&] { return sent - g_answers.load() < window; });
                }
                DVK_Loc_SendCommand(h[sent % devices], 1012, 0, nullptr, -1);
            }
            if (!waitAnswers(sent)) {
                std::fprintf(stderr, "answers missing\n");
                return 1;
            }
            batchRates.push_back(perBatch / std::chrono::duration<double>(clock::now() - b0).count());
        }
        const double s = std::chrono::duration<double>(clock::now() - t0).count();
        // the 99th percentile of batch times is the 1st percentile of rates
        std::printf("throughput, %d commands in flight over %d device(s): %.0f commands/s in all "
                    "(%d in %.2f s); per batch of %d: median %.0f /s, p99 %.0f /s\n",
                    window, devices, sent / s, sent, s, perBatch, percentile(batchRates, 0.5),
                    percentile(batchRates, 0.01));
    }
    DVK_Loc_LogoutAll();
    DVK_SetAUXResponseCallBack(nullptr, nullptr);
    DVK_Cleanup();
    sim.stop();
    return 0;
}
