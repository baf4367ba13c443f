// Card discovery on real mounts: a FAT image from devsim_card, mounted through a loop
// device, is found after the mount table changes and loaded by the first detection;
// unmounting it rescans. Needs root; skipped (and said so) otherwise.

#include "lumexa_fixture.h"
#include "ui_lumexa.h"

#include <QComboBox>
#include <QSettings>

#include <unistd.h>

using namespace lumexatest;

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

// One image on a loop device, mounted; undone whatever way the test leaves.
struct LoopMount {
    QString device, mountPoint;
    bool mounted = false;
    bool attach(const QString &image, const QString &point, bool readOnly, QString *why)
    {
        QStringList args{"--find", "--show"};
        if (readOnly)
            args << "--read-only";
        if (!run("losetup", args << image, &device)) {
            *why = "no loop device: " + device;
            device.clear();
            return false;
        }
        mountPoint = point;
        QDir().mkpath(point);
        QStringList m{"-t", "vfat"};
        if (readOnly)
            m << "-o" << "ro";
        if (!run("mount", m << device << point, why))
            return false;
        mounted = true;
        return true;
    }
    void unmount()
    {
        if (mounted && !run("umount", {mountPoint}))
            run("umount", {"-l", mountPoint});
        mounted = false;
    }
    ~LoopMount()
    {
        unmount();
        if (!device.isEmpty())
            run("losetup", {"-d", device});
    }
};

} // namespace

class TestLumexaDiscovery : public QObject {
    Q_OBJECT

private slots:
    void loopMountedCard()
    {
        if (geteuid() != 0)
            QSKIP("mounting FAT images through loop devices needs root; run as root to include it");
        QTemporaryDir work;
        const QString image = work.filePath("card.img"), roImage = work.filePath("ro.img");
        QVERIFY(makeCard(image, {"2026-10-05T10:00:00,2,0x2,0x2"}, {}, true));
        QVERIFY(makeCard(roImage, {"2026-10-06T10:00:00,2,0x2,0x2"}, {}, true));

        ToolDir dir;
        {
            QSettings s(dir.path() + "/LumexoConfig.ini", QSettings::IniFormat);
            s.setValue("CONFIG/Language", 1);
        }
        BoxWatcher boxes;
        g_autoLoadPending = true;
        Lumexa w;
        Ui::LumexaClass *ui = w.form();
        // the first scan after 2 s finds no card here and retries every 5 s
        QVERIFY(vantora::test::waitFor([&] { return ui->m_lb_tips->text() == "The video card was not detected"; },
                                       4000));
        QCOMPARE(w.driveTimer()->interval(), 5000);

        LoopMount ro;
        QString why;
        if (!ro.attach(roImage, work.filePath("ro"), true, &why))
            QSKIP(qPrintable("the loop device cannot be mounted here: " + why));
        LoopMount card;
        if (!card.attach(image, work.filePath("card"), false, &why))
            QSKIP(qPrintable("the loop device cannot be mounted here: " + why));
        QElapsedTimer t;
        t.start();
        // the mount table's change leads to a scan 1 s later, long before the 5 s retry
        QVERIFY(vantora::test::waitFor([&] { return ui->comboBox_Device->count() > 0; }, 4000));
        QVERIFY2(t.elapsed() < 3500, qPrintable(QString::number(t.elapsed())));
        QStringList listed;
        for (int i = 0; i < ui->comboBox_Device->count(); ++i)
            listed << ui->comboBox_Device->itemText(i);
        QCOMPARE(listed, QStringList{card.mountPoint});   // the read-only card is never listed
        QVERIFY(vantora::test::waitFor([&] { return w.videoFilePath() == card.mountPoint; }, 15000));
        QVERIFY(!g_autoLoadPending);

        QL_CloseStorage();
        card.unmount();
        QVERIFY(vantora::test::waitFor([&] { return ui->comboBox_Device->count() == 0; }, 4000));
        QCOMPARE(ui->m_lb_tips->text(), QString("The video card was not detected"));
    }
};

VANTORA_TEST_MAIN(TestLumexaDiscovery)
#include "tst_lumexa_discovery.moc"
