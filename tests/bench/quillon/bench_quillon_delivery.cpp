// Delivery of a 10-minute 1080p recording card at full speed (frames per second, MB/s)
// beside a plain sequential read of the same data files in the same run, read from the disk
// (the files dropped from the page cache first) and from the page cache. The reader has to
// keep 80 % of the plain read's rate in both; the verdict uses the median of the per-round
// ratios, which a busy moment of a shared machine moves least.
//
//   bench_quillon_delivery [--card DIR --from TIME_T --to TIME_T] [--rounds N] [--chunk BYTES]
//
// Without --card it writes the card itself: two lenses of 1080p-sized H.264 frames
// (6 Mbit/s each, a key frame a second, 25 fps) and G.711 audio. A card of real pictures
// comes from devsim_card (--size 1920x1080 --fps 25 --bitrate 6000000 --segment ...,600,...).

#include "card_reader.h"
#include "card_writer.h"
#include "quillon.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

std::mutex g_mutex;
std::condition_variable g_done;
bool g_end = false;
int g_status = 0;
std::atomic<uint64_t> g_frames{0}, g_bytes{0};
std::atomic<uint32_t> g_touch{0};

int onFrame(hDataPopper, const QL_FrameInfo *f, int status)
{
    if (status == QL_FRAME_OK && f) {
        ++g_frames;
        g_bytes += f->iFrameLen;
        g_touch += f->pFrameData[0];   // a consumer looks at the bytes
        return 0;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    g_end = true;
    g_status = status;
    g_done.notify_all();
    return 0;
}

bool writeCard(const QString &root, int64_t start, int seconds)
{
    quillon::CardWriter w;
    std::string error;
    if (!w.create(root.toStdString(), true, &error) || !w.beginSegment(start, 0x20002, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    std::mt19937 rng(7);
    std::vector<uint8_t> payload(400000);
    for (auto &b : payload)
        b = uint8_t(rng());
    const int fps = 25, bytesPerSecond = 6000000 / 8;
    const int keyBytes = bytesPerSecond / 4, otherBytes = (bytesPerSecond - keyBytes) / (fps - 1);
    for (int i = 0; i < seconds * fps; ++i) {
        const int64_t ms = int64_t(i) * 1000 / fps;
        for (int lens = 0; lens < 2; ++lens) {
            quillon::CardWriter::Frame f;
            f.type = 1;
            f.subType = i % fps == 0 ? 1 : 0;
            f.lens = uint8_t(lens);
            f.stamp = uint64_t(start * 1000 + ms) * 90;
            f.second = start + ms / 1000;
            f.size = uint32_t(f.subType ? keyBytes : otherBytes);
            f.data = payload.data() + (i * 977 + lens * 131) % (payload.size() - f.size);
            if (!w.writeFrame(f, nullptr, &error))
                return false;
            if (i % 2 == 0) {   // 80 ms of audio
                f.type = 3;
                f.subType = 0;
                f.size = 640;
                if (!w.writeFrame(f, nullptr, &error))
                    return false;
            }
        }
    }
    return w.endSegment(start + seconds - 1, &error) && w.finish(&error);
}

// Drops the files' pages from the page cache (after writing them out), so the next pass
// reads from the disk as a card in a reader is read.
void evict(const QStringList &files)
{
    for (const QString &path : files) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        if (fd < 0)
            continue;
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

// Reads every data file once with 1 MiB reads; returns bytes read.
uint64_t plainRead(const QStringList &files)
{
    std::vector<char> buffer(1 << 20);
    uint64_t total = 0;
    uint32_t touch = 0;
    for (const QString &path : files) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        if (fd < 0)
            continue;
        ssize_t n;
        while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) {
            total += uint64_t(n);
            touch += uint8_t(buffer[0]);
        }
        ::close(fd);
    }
    g_touch += touch;
    return total;
}

bool readerPass(int64_t from, int64_t to, double *seconds)
{
    g_frames = 0;
    g_bytes = 0;
    g_end = false;
    hDataPopper h = QL_CreateDataPopper(time_t(from), time_t(to), -1, onFrame);
    if (!h)
        return false;
    const auto t0 = Clock::now();
    QL_SeekDataPopper(h, time_t(from));
    {
        std::unique_lock<std::mutex> lock(g_mutex);
        g_done.wait(lock, [] { return g_end; });
    }
    *seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    QL_DestroyDataPopper(h);
    return g_status == QL_FRAME_END;
}

} // namespace

int main(int argc, char **argv)
{
    QString card;
    int64_t from = 1790000000, to = from + 599;
    int rounds = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--card"))
            card = QString::fromLocal8Bit(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--from"))
            from = std::atoll(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--to"))
            to = std::atoll(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--rounds"))
            rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--chunk"))   // the reader's read size, to tune it
            quillon::setReadChunkBytes(size_t(std::atoll(argv[i + 1])));
    }
    QTemporaryDir tmp;
    if (card.isEmpty()) {
        card = tmp.filePath("card");
        const auto t0 = Clock::now();
        if (!writeCard(card, from, 600))
            return 1;
        std::printf("card written in %.1f s\n", std::chrono::duration<double>(Clock::now() - t0).count());
    }
    QStringList files;
    QDirIterator it(card, {"*.DAT"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();

    char path[QL_MAX_PATH] = {};
    const QByteArray root = card.toUtf8();
    std::memcpy(path, root.constData(), size_t(std::min<int>(root.size(), QL_MAX_PATH - 1)));
    QL_InitStorage(path, 0);
    int status = 0;
    QL_GetStorageStatus(&status, nullptr, nullptr, nullptr);
    if (status != QL_STATUS_READY) {
        std::fprintf(stderr, "the card does not open (status %d)\n", status);
        return 1;
    }

    // Cold passes (the files evicted before each) are a card in a reader; warm passes (from
    // the page cache) show what the reader costs in processor time alone.
    struct Figures {
        std::vector<double> ratios;
        double plain = 0, reader = 0, frames = 0;
    } cold, warm;
    for (int round = 0; round < 2 * rounds; ++round) {
        const bool isCold = round % 2 == 0;
        Figures &fig = isCold ? cold : warm;
        if (isCold)
            evict(files);
        else
            plainRead(files);
        const auto t0 = Clock::now();
        const uint64_t bytes = plainRead(files);
        const double plainSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
        if (isCold)
            evict(files);
        double readerSeconds = 0;
        if (!readerPass(from, to, &readerSeconds)) {
            std::fprintf(stderr, "delivery ended with status %d\n", g_status);
            return 1;
        }
        // both rates count the data files' bytes, block headers included
        const double plainRate = double(bytes) / plainSeconds / 1e6;
        const double readerRate = double(bytes) / readerSeconds / 1e6;
        fig.plain = std::max(fig.plain, plainRate);
        fig.reader = std::max(fig.reader, readerRate);
        fig.frames = std::max(fig.frames, double(g_frames) / readerSeconds);
        fig.ratios.push_back(readerRate / plainRate);
        std::printf("%s: plain read %.0f MB/s, reader %.0f MB/s (%.0f frames/s, %llu frames, "
                    "%.0f MB of frames)\n",
                    isCold ? "cold" : "warm", plainRate, readerRate, double(g_frames) / readerSeconds,
                    static_cast<unsigned long long>(g_frames.load()), double(g_bytes) / 1e6);
    }
    QL_CloseStorage();
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    bool pass = true;
    auto verdict = [&pass, &median](const char *name, const Figures &f) {
        const double ratio = median(f.ratios);
        pass = pass && ratio >= 0.8;
        std::printf("%s plain %.0f MB/s, reader %.0f MB/s, %.0f frames/s, median ratio %.0f %% (bar 80 %%): %s\n",
                    name, f.plain, f.reader, f.frames, ratio * 100, ratio >= 0.8 ? "met" : "MISSED");
    };
    verdict("cold (from disk):  ", cold);
    verdict("warm (page cache): ", warm);
    return pass ? 0 : 2;
}
