// File Upgrade of one 32 MiB package to 16 devsim cameras at once (a devsim process each),
// the SDK called as the batch dialog calls it (one DVK_Loc_UpgradeFirmware per device, the progress polled every
// 20 ms), beside a plain loopback copy of the same file over 16 TCP connections:
//  - the client's CPU per MiB sent (this process over the upload: the SDK's threads and the
//    polling) beside the plain copy's senders' (bar: at most 2 times), and the simulated
//    devices' CPU per MiB received (the devsim processes) beside the plain copy's
//    receivers', apart: the devices' cost says nothing of the client's;
//  - the wall time from the first call to the sixteenth progress 100 (the moment the SDK
//    reports the upload's end, not the poll that sees it) beside the copy's, both sides together;
//  - the client's peak resident memory after uploads to 1, 4 and 16 devices.
// The machine is shared: the CPU figures hold under load, the wall times do not.
//
// bench_batch_upgrade [devices=16] [MiB=32] [check ms=1000]
#include "devkora.h"
#include "firmware_package.h"
#include "link_cipher.h"
#include "link_digest.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <pthread.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <memory>
#include <cstdio>
#include <thread>
#include <vector>

#ifndef DEVSIM_PATH
#error DEVSIM_PATH must name the devsim program
#endif

namespace {

// VmHWM of this process in KiB
long peakKiB()
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpression re("VmHWM:\\s+(\\d+) kB");
    return re.match(QString::fromLatin1(f.readAll())).captured(1).toLong();
}

double rusageMs(int who)
{
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// CPU of the devsim processes, their ended threads (each upload's spool thread) included
double devicesCpuMs(const std::vector<qint64> &pids)
{
    double ms = 0;
    for (qint64 pid : pids)
        ms += 1e3 * std::max(0.0, vantora::test::statCpuSeconds(QString("/proc/%1/stat").arg(pid)));
    return ms;
}

// The moment each upload reached 100: the SDK posts the upload's end (event 14) as its
// progress turns 100, so the time is taken there and not at the next 20-ms poll, which
// would add up to a poll interval to each figure.
QElapsedTimer g_uploadClock;
std::mutex g_finishedLock;
std::map<int64_t, qint64> g_finishedNs;

long onStatus(int64_t handle, int event, const char *, void *)
{
    if (event == DVK_EVENT_UPLOAD_FINISHED) {
        const qint64 at = g_uploadClock.nsecsElapsed();
        std::lock_guard<std::mutex> lock(g_finishedLock);
        g_finishedNs[handle] = at;
    }
    return 0;
}

struct Upload {
    double ms = -1;        // from the first call to the last 100; -1 when a device refused or failed
    double clientCpuMs = 0;
};

// Uploads the package to the first n devices.
Upload upload(const std::vector<int64_t> &handles, int n, const QByteArray &path)
{
    {
        std::lock_guard<std::mutex> lock(g_finishedLock);
        g_finishedNs.clear();
    }
    Upload out;
    const double cpuBefore = rusageMs(RUSAGE_SELF);
    QElapsedTimer &clock = g_uploadClock;
    clock.start();
    for (int i = 0; i < n; ++i)
        if (DVK_Loc_UpgradeFirmware(handles[size_t(i)], path.constData()) != 0)
            return out;
    std::vector<bool> done(size_t(n), false);
    int left = n;
    while (left > 0) {
        for (int i = 0; i < n; ++i) {
            if (done[size_t(i)])
                continue;
            const int p = DVK_Loc_GetUpgradeProgress(handles[size_t(i)]);
            if (p == -1)
                return out;
            if (p == 100) {
                done[size_t(i)] = true;
                --left;
            }
        }
        if (left > 0)
            QThread::msleep(20);   // the dialog's progress timer
        if (clock.elapsed() > 300000)
            return out;
    }
    out.clientCpuMs = rusageMs(RUSAGE_SELF) - cpuBefore;
    qint64 last = 0;
    std::lock_guard<std::mutex> lock(g_finishedLock);
    for (int i = 0; i < n; ++i) {
        const auto at = g_finishedNs.find(handles[size_t(i)]);
        if (at == g_finishedNs.end()) {
            out.ms = double(clock.nsecsElapsed()) / 1e6;   // no event seen: the poll's time
            return out;
        }
        last = std::max(last, at->second);
    }
    out.ms = double(last) / 1e6;
    return out;
}

// the link's whole-file check of what passes, when asked for
struct Digest {
    explicit Digest(bool on) : on(on) {}
    void add(const char *p, ssize_t n)
    {
        if (on)
            d.add(p, n);
    }
    bool on;
    devkora::link::TransferDigest d;
};

struct Copy {
    double ms = -1;   // for all of them; -1 when a byte went missing
    double senderCpuMs = 0, receiverCpuMs = 0;
};

// The same bytes over n plain loopback TCP connections: each sender reads the file in
// 64 KiB pieces and writes them, each receiver reads until the end; with hashed, both
// ends also take the link's check of what passes.
Copy plainCopy(int n, const QByteArray &path, bool hashed)
{
    Copy out;
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0
        || listen(listener, n) != 0 || getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
        return out;
    std::atomic<long long> received{0};
    std::mutex cpuLock;
    QElapsedTimer clock;
    clock.start();
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i) {
        threads.emplace_back([&] {
            pthread_setname_np(pthread_self(), "copy-receiver");   // apart from the SDK's in a profile
            const int c = accept(listener, nullptr, nullptr);
            std::vector<char> buf(65536);
            Digest digest(hashed);
            ssize_t r;
            while ((r = read(c, buf.data(), buf.size())) > 0) {
                digest.add(buf.data(), r);
                received += r;
            }
            close(c);
            std::lock_guard<std::mutex> lock(cpuLock);
            out.receiverCpuMs += rusageMs(RUSAGE_THREAD);
        });
        threads.emplace_back([&, addr] {
            pthread_setname_np(pthread_self(), "copy-sender");
            const int s = socket(AF_INET, SOCK_STREAM, 0);
            if (connect(s, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0) {
                close(s);
                return;
            }
            const int fd = open(path.constData(), O_RDONLY);
            std::vector<char> buf(65536);
            Digest digest(hashed);
            ssize_t r;
            while ((r = read(fd, buf.data(), buf.size())) > 0 && (digest.add(buf.data(), r), true))
                for (ssize_t off = 0; off < r;) {
                    const ssize_t w = write(s, buf.data() + off, size_t(r - off));
                    if (w <= 0)
                        break;
                    off += w;
                }
            close(fd);
            close(s);
            std::lock_guard<std::mutex> lock(cpuLock);
            out.senderCpuMs += rusageMs(RUSAGE_THREAD);
        });
    }
    for (std::thread &t : threads)
        t.join();
    close(listener);
    if (received == qint64(n) * QFileInfo(QString::fromLocal8Bit(path)).size())
        out.ms = double(clock.nsecsElapsed()) / 1e6;
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int devices = argc > 1 ? qBound(1, atoi(argv[1]), 64) : 16;
    const qint64 mib = argc > 2 ? qBound(1, atoi(argv[2]), 60) : 32;
    const int checkMs = argc > 3 ? qBound(0, atoi(argv[3]), 600000) : 1000;

    QTemporaryDir dir;
    // the devices check the file checkMs after its end (later than a pass takes: the check
    // reads the whole file, which the devices' figures leave out), within the pause after each
    // pass, and refuse it (another identity), so none reboots during the run and each round uploads to
    // the same sessions; the spool file of a checked firmware takes the next upload, as a
    // device stores each firmware in the same place (600000: every file held to the end). One
    // devsim process per device: a real camera receives on a processor of its own, and one
    // simulator thread decrypting sixteen streams would time the simulator, not the client.
    std::vector<std::unique_ptr<QProcess>> sims;
    auto logOf = [&](int i) { return dir.filePath(QString("devsim-%1.log").arg(i)); };
    for (int i = 0; i < devices; ++i) {
        const QJsonArray list{QJsonObject{{"kind", "camera"}, {"name", QString("Upgrade %1").arg(i)},
                                          {"serial", QString("BENCHU%1").arg(i, 2, 10, QChar('0'))},
                                          {"password", "pw"}, {"fs_identify", "BENCH_DEV_FS"},
                                          {"upgrade_check_ms", checkMs}}};
        QFile cfg(dir.filePath(QString("devsim-%1.json").arg(i)));
        if (!cfg.open(QIODevice::WriteOnly))
            return 1;
        cfg.write(QJsonDocument(QJsonObject{{"bind", "127.0.0.1"}, {"devices", list}}).toJson());
        cfg.close();
        auto sim = std::make_unique<QProcess>();
        sim->setProcessChannelMode(QProcess::MergedChannels);
        sim->setStandardOutputFile(logOf(i));
        sim->start(DEVSIM_PATH, {"--config", cfg.fileName()});
        sims.push_back(std::move(sim));
    }

    const QString package = dir.filePath("X_B_V9.0.0.0.bin");
    // two images make up the size, less the header
    using namespace vantora::test;
    if (!writeFwPackage(package, firmwarePackage("BENCH_PKG_FS", "V9.0.0.0", mib * 1024 * 1024 - 1024))) {
        fprintf(stderr, "could not write the package\n");
        return 1;
    }
    const QByteArray path = QFile::encodeName(package);
    printf("package %s: %.1f MiB\n", path.constData(), double(QFileInfo(package).size()) / 1048576.0);
    printf("link sealing: %s\n", devkora::link::LinkCipher::implementation());

    auto output = [&](int i) {
        QFile f(logOf(i));
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    };
    std::vector<quint16> ports;
    for (int wait = 0; wait < 300; ++wait) {
        ports.clear();
        for (int i = 0; i < devices; ++i) {
            const auto m = QRegularExpression(QString("BENCHU%1\\) on 127\\.0\\.0\\.1:(\\d+)").arg(i, 2, 10, QChar('0')))
                               .match(output(i));
            if (m.hasMatch())
                ports.push_back(quint16(m.captured(1).toUInt()));
        }
        if (int(ports.size()) == devices)
            break;
        QThread::msleep(100);
    }
    if (int(ports.size()) != devices) {
        fprintf(stderr, "devsim did not come up:\n%s\n", qPrintable(output(0)));
        return 1;
    }

    DVK_Init();
    DVK_SetStatusEventCallBack(onStatus, nullptr);
    std::vector<int64_t> handles;
    for (int i = 0; i < devices; ++i) {
        const int64_t h = DVK_Loc_Login("127.0.0.1", ports[size_t(i)], "admin", "pw", nullptr, "", -1);
        if (h <= 0) {
            fprintf(stderr, "login to device %d failed (%lld)\n", i, static_cast<long long>(h));
            return 1;
        }
        handles.push_back(h);
    }
    // the sessions are up before anything is measured
    QThread::msleep(500);
    printf("load average when the run starts: %s", qPrintable([] {
        QFile f("/proc/loadavg");
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readLine()) : QString("?\n");
    }()));

    std::vector<qint64> pids;
    for (auto &sim : sims)
        pids.push_back(sim->processId());
    const double mibEach = double(QFileInfo(package).size()) / 1048576.0;

    // after each upload, until the devices have checked the file (their check reads it whole)
    const auto settle = [checkMs] { QThread::msleep(checkMs >= 600000 ? 300 : checkMs + 500); };
    long peak[3] = {0, 0, 0};
    const int rounds[3] = {1, 4, devices};
    for (int r = 0; r < 3; ++r) {
        const int n = qMin(rounds[r], devices);
        const Upload last = upload(handles, n, path);
        if (last.ms < 0) {
            fprintf(stderr, "the upload to %d devices failed\n", n);
            return 1;
        }
        peak[r] = peakKiB();
        printf("upload to %2d devices: %8.0f ms, client peak resident %6.1f MiB\n", n, last.ms, double(peak[r]) / 1024.0);
        settle();
    }
    // Both sides vary by half from one pass to the next on a shared machine (the plain copy
    // from 60 to 120 ms): five passes each, taken in turn so they share the same load, and
    // their medians compared. CPU per MiB: ms of processor time for each MiB one side moved.
    const double mibPass = mibEach * devices;
    std::vector<double> sdkMs, clientCpu, devicesCpu, copyMs, copySender, copyReceiver, hashedMs, hashedSender,
        hashedReceiver;
    for (int pass = 0; pass < 5; ++pass) {
        const double devicesBefore = devicesCpuMs(pids);
        const Upload u = upload(handles, devices, path);
        if (u.ms < 0) {
            fprintf(stderr, "the upload to %d devices failed\n", devices);
            return 1;
        }
        // read at once: the spool threads ended before the devices answered the end, and
        // the checks come checkMs later
        devicesCpu.push_back((devicesCpuMs(pids) - devicesBefore) / mibPass);
        sdkMs.push_back(u.ms);
        clientCpu.push_back(u.clientCpuMs / mibPass);
        const Copy copy = plainCopy(devices, path, false);
        const Copy hashed = plainCopy(devices, path, true);
        if (copy.ms < 0 || hashed.ms < 0) {
            fprintf(stderr, "the plain copy failed\n");
            return 1;
        }
        copyMs.push_back(copy.ms);
        copySender.push_back(copy.senderCpuMs / mibPass);
        copyReceiver.push_back(copy.receiverCpuMs / mibPass);
        hashedMs.push_back(hashed.ms);
        hashedSender.push_back(hashed.senderCpuMs / mibPass);
        hashedReceiver.push_back(hashed.receiverCpuMs / mibPass);
        printf("pass %d: File Upgrade %.0f ms, client %.2f ms CPU/MiB, devices %.2f ms CPU/MiB; plain copy %.0f ms, "
               "sender %.2f, receiver %.2f ms CPU/MiB; hashed copy %.0f ms, sender %.2f, receiver %.2f\n",
               pass + 1, sdkMs.back(), clientCpu.back(), devicesCpu.back(), copyMs.back(), copySender.back(),
               copyReceiver.back(), hashedMs.back(), hashedSender.back(), hashedReceiver.back());
        settle();
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double client = median(clientCpu);
    const double sender = median(copySender);
    const double cpuRatio = client / sender;
    const double growth = double(peak[2] - peak[0]) / 1024.0;
    printf("medians of the five passes (%d x %.1f MiB):\n", devices, mibEach);
    printf("client (the SDK's upload, this process): %.2f ms CPU per MiB sent\n", client);
    printf("plain copy's senders: %.2f ms CPU per MiB; with the link's check: %.2f\n", sender, median(hashedSender));
    printf("client to plain sender %.2f (bar: at most 2); to the checked sender %.2f\n", cpuRatio,
           client / median(hashedSender));
    printf("devices (%d devsim processes): %.2f ms CPU per MiB received, their checks apart; plain copy's receivers: %.2f, "
           "with the check: %.2f\n",
           devices, median(devicesCpu), median(copyReceiver), median(hashedReceiver));
    printf("wall time, both sides together: File Upgrade %.0f ms (%.0f MiB/s), plain copy %.0f ms (%.0f MiB/s), "
           "checked copy %.0f ms; ratio %.2f\n",
           median(sdkMs), mibPass * 1000.0 / median(sdkMs), median(copyMs), mibPass * 1000.0 / median(copyMs),
           median(hashedMs), median(sdkMs) / median(copyMs));
    printf("client peak resident memory, 1 -> %d devices: +%.1f MiB (bar: below 16)\n", devices, growth);

    DVK_Loc_LogoutAll();
    DVK_Cleanup();
    for (auto &sim : sims)
        sim->terminate();
    for (auto &sim : sims)
        sim->waitForFinished(8000);
    const bool ok = cpuRatio <= 2.0 && growth < 16.0;
    printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
