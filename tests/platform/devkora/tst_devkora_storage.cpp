// Recording to storage that fails, against devsim on loopback: a folder on a file system
// mounted read-only and a small tmpfs that fills while a live stream records. The test
// makes a mount namespace of its own before anything else runs (a user namespace too when
// it is not root), so its mounts are seen by no one else and go with it.

#include "../torvane/ffprobe_info.h"
#include "dev_sim.h"
#include "devkora.h"
#include "devkora_recorder.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

using vantora::test::waitFor;

namespace {

bool writeText(const char *path, const QByteArray &text)
{
    QFile f(QString::fromLatin1(path));
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// A private mount namespace for this process; false with the reason when none can be made.
bool enterMountNamespace(QByteArray *why)
{
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    const int flags = uid == 0 ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS;
    if (unshare(flags) != 0) {
        *why = "unshare: " + QByteArray(strerror(errno));
        return false;
    }
    if (uid != 0 && (!writeText("/proc/self/setgroups", "deny") ||
                     !writeText("/proc/self/uid_map", "0 " + QByteArray::number(uid) + " 1") ||
                     !writeText("/proc/self/gid_map", "0 " + QByteArray::number(gid) + " 1"))) {
        *why = "cannot map the user into the new user namespace";
        return false;
    }
    // mounts made here must not reach the parent namespace
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        *why = "making / private: " + QByteArray(strerror(errno));
        return false;
    }
    return true;
}

bool mountTmpfs(const QString &dir, const QByteArray &options)
{
    return QDir().mkpath(dir) &&
           mount("tmpfs", QFile::encodeName(dir).constData(), "tmpfs", 0, options.constData()) == 0;
}

int liveCallback(int64_t, int, char *, int, DKV_FRAME_HEADER *) { return 0; }

} // namespace

class TestDevkoraStorage : public QObject {
    Q_OBJECT

    DevSim m_sim;
    DevkoraRecorder &rec = DevkoraRecorder::instance();
    QTemporaryDir m_dir;
    int64_t m_login = 0;

    int64_t play()
    {
        RealPlayParam p{};
        p.iMediaPort = 554;
        p.iOne = 1;
        p.iChannel = -1;
        return DVK_Loc_RealPlayEx(m_login, "zel://127.0.0.1", "admin", "", liveCallback, &p, "");
    }
    QList<Received> stopEvents(int64_t stream)
    {
        QList<Received> out;
        for (const Received &r : rec.events())
            if (r.handle == stream && r.value == DVK_EVENT_RECORD_STOPPED)
                out << r;
        return out;
    }
    QString logs() const { return QString::fromUtf8(DevkoraRecorder::instance().logs().join('\n')); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        rec.install();
        QCOMPARE(DVK_Init(), 0);
        DevSimConfig c;
        c.dataDir = DevSim::builtInDataDir();
        DeviceConfig d;
        d.name = "Storage Cam";
        d.password = "pw";
        d.serial = "SIMS1000";
        d.model = "IPC-S2";
        d.main = {320, 180, 25, 300000};
        d.sub = {192, 108, 15, 100000};
        c.devices << d;
        QString error;
        QVERIFY2(m_sim.start(c, &error), qPrintable(error));
        m_login = DVK_Loc_Login("127.0.0.1", m_sim.port(0), "admin", "pw", nullptr, "", -1);
        QVERIFY(m_login > 0);
    }
    void cleanupTestCase()
    {
        DVK_Loc_LogoutAll();
        DVK_SetStatusEventCallBack(nullptr, nullptr);
        DVK_SetAUXResponseCallBack(nullptr, nullptr);
        DVK_SetLogCallBack(nullptr, -1);
        DVK_Cleanup();
        m_sim.stop();
    }
    void init() { rec.clear(); }

    // Every start into a read-only file system is refused with its reason, the existing
    // file there untouched; the refusal is in DVK_GetLastError.
    void readOnlyFolderRefusesTheStart()
    {
        const QString ro = m_dir.filePath("ro");
        QVERIFY(mountTmpfs(ro, "size=1m"));
        const QByteArray kept(4096, 'k');
        QFile old(ro + "/kept.bin");
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write(kept) == kept.size());
        old.close();
        QCOMPARE(mount(nullptr, QFile::encodeName(ro).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);

        const int64_t stream = play();
        QVERIFY(stream > 0);
        for (const QString &folder : {ro + "/", ro + "/new/day/", ro + "/clip.mp4"}) {
            const QByteArray path = folder.toUtf8();
            QCOMPARE(DVK_Loc_StartRecord(stream, path.constData(), 1800, 6000), int(DVK_ERR_NOT_WRITABLE));
            QCOMPARE(DVK_GetLastError(), int(DVK_ERR_NOT_WRITABLE));
            StreamHeader header{};
            std::strcpy(header.video.szCodec, "H264");
            header.sHasVideo = 1;
            QCOMPARE(DVK_Loc_StartRecordFile(&header, path.constData(), 600, -1, 0, nullptr, nullptr), int64_t(0));
            QCOMPARE(DVK_GetLastError(), int(DVK_ERR_NOT_WRITABLE));
        }
        QVERIFY2(logs().contains("Read-only file system"), qPrintable(logs()));
        QVERIFY2(logs().contains("folder cannot be written"), qPrintable(logs()));
        QCOMPARE(QDir(ro).entryList(QDir::Files | QDir::Hidden), QStringList{"kept.bin"});
        QCOMPARE(QFileInfo(ro + "/kept.bin").size(), qint64(kept.size()));

        // a bad argument is a refusal with its reason too
        QCOMPARE(DVK_Loc_StartRecordFile(nullptr, "x", 600, -1, 0, nullptr, nullptr), int64_t(0));
        QCOMPARE(DVK_GetLastError(), int(DVK_ERR_FAILED));
        DVK_Loc_StopRealPlay(stream);
    }

    // A tmpfs that fills while recording: the recording stops with event 90 ("-130 disk
    // full") and the system's reason in the log; the file keeps its whole fragments and the
    // file that was there before is untouched.
    void fullDiskStopsTheRecordingAndKeepsTheFile()
    {
        const QString small = m_dir.filePath("small");
        QVERIFY(mountTmpfs(small, "size=512k"));
        const QByteArray earlier(300 * 1024, 'e');   // leaves room for a few seconds
        QFile old(small + "/earlier.bin");
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write(earlier) == earlier.size());
        old.close();

        const int64_t stream = play();
        QVERIFY(stream > 0);
        const QString folder = small + "/manual/";
        QCOMPARE(DVK_Loc_StartRecord(stream, folder.toUtf8().constData(), 1800, 6000), 0);
        QVERIFY2(waitFor([&] { return !stopEvents(stream).isEmpty(); }, 30000), qPrintable(logs()));
        const Received stop = stopEvents(stream).first();
        QCOMPARE(stop.data, QByteArray::number(int(DVK_ERR_DISK_FULL)) + " disk full");
        QVERIFY2(logs().contains("No space left on device"), qPrintable(logs()));
        QCOMPARE(stopEvents(stream).size(), 1);   // once, and the recording is over
        QCOMPARE(DVK_Loc_StopRecord(stream), 0);

        const QStringList files = QDir(folder).entryList({"*.mp4"}, QDir::Files);
        QCOMPARE(files.size(), 1);
        const ProbeInfo info = ffprobe(folder + files.first());
        QVERIFY(info.ok);
        QVERIFY2(info.videoFrames >= 25, qPrintable(QString::number(info.videoFrames)));
        QCOMPARE(QFileInfo(small + "/earlier.bin").size(), qint64(earlier.size()));
        DVK_Loc_StopRealPlay(stream);
    }
};

int main(int argc, char **argv)
{
    // before any thread exists: unshare refuses a process with several
    QByteArray why;
    if (!enterMountNamespace(&why)) {
        std::fprintf(stderr, "FAIL: this test needs a mount namespace of its own and could not make one (%s)\n",
                     why.constData());
        return 1;
    }
    vantora::test::prepareTestEnvironment();
    QCoreApplication app(argc, argv);
    TestDevkoraStorage tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_devkora_storage.moc"
