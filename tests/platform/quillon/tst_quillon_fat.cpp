// A FAT image written by devsim_card reads as the folder does: copied out with mtools, and
// mounted through a loop device when the test runs as root.

#include "card_fixture.h"

#include <QTemporaryDir>

#include <unistd.h>

using namespace cardtest;

namespace {

bool run(const QString &program, const QStringList &args, QString *output = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    const bool ok = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (output)
        *output = QString::fromLocal8Bit(p.readAll()).trimmed();
    return ok;
}

// Undoes a loop mount whatever way the test leaves.
struct LoopMount {
    QString device, mountPoint;
    bool mounted = false;
    ~LoopMount()
    {
        QL_CloseStorage();
        if (mounted && !run("umount", {mountPoint}))
            run("umount", {"-l", mountPoint});
        if (!device.isEmpty())
            run("losetup", {"-d", device});
    }
};

} // namespace

class TestQuillonFat : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_image;
    std::vector<Listed> m_list;

    void readsAsWritten(const QString &root)
    {
        QCOMPARE(openStorage(root), 1);
        QCOMPARE(QL_IsDualChannel(), 1);
        quint32 mask = 0;
        QL_QueryMonthDays(2026, 10, &mask);
        QCOMPARE(mask, (1u << 4) | (1u << 6));
        Collector c;
        const qint64 start = localTime("2026-10-05T00:00:00"), end = localTime("2026-10-08T00:00:00");
        Reader r(&c, start, end);
        QL_SeekDataPopper(r.handle, start);
        QVERIFY(c.waitStatus());
        QCOMPARE(c.statuses, std::vector<int>{QL_FRAME_END});
        std::lock_guard<std::mutex> lock(c.mutex);
        QCOMPARE(c.frames.size(), m_list.size());
        for (size_t i = 0; i < m_list.size(); ++i) {
            QCOMPARE(c.frames[i].crc, m_list[i].crc);
            QCOMPARE(c.frames[i].second, m_list[i].second);
            QCOMPARE(c.frames[i].lens, m_list[i].lens);
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_image = m_dir.filePath("card.img");
        QString error;
        QVERIFY2(makeCard(m_image, {"2026-10-05T10:00:00,2,0x2,0x8", "2026-10-07T18:30:00,2,0x4,0x4,H265"},
                          {"--size", "128x72", "--fps", "10"}, true, &error),
                 qPrintable(error));
        m_list = readList(m_image + ".frames.tsv");
        QVERIFY(!m_list.empty());
    }

    void copiedOut()
    {
        const QString root = m_dir.filePath("copied");
        QVERIFY(QDir().mkpath(root));
        QString out;
        QVERIFY2(run("mcopy", {"-s", "-n", "-i", m_image, "::/*", root + "/"}, &out), qPrintable(out));
        QVERIFY(QFile::exists(root + "/INDEX.ZEL"));
        readsAsWritten(root);
        QL_CloseStorage();
    }

    void loopMounted()
    {
        if (geteuid() != 0)
            QSKIP("mounting the image through a loop device needs root; run as root to include it");
        LoopMount m;
        QString out;
        if (!run("losetup", {"--find", "--show", "--read-only", m_image}, &out))
            QSKIP(qPrintable("no loop device available: " + out));
        m.device = out;
        m.mountPoint = m_dir.filePath("mnt");
        QVERIFY(QDir().mkpath(m.mountPoint));
        if (!run("mount", {"-t", "vfat", "-o", "ro", m.device, m.mountPoint}, &out))
            QSKIP(qPrintable("the loop device cannot be mounted here: " + out));
        m.mounted = true;
        readsAsWritten(m.mountPoint);
    }
};

VANTORA_TEST_MAIN_CORE(TestQuillonFat)
#include "tst_quillon_fat.moc"
