// `make run` shows the window: scripts/run-demo starts a copy of the built program on
// a private Xvfb display; the window titled with the application name appears, and a
// screenshot of the screen (kept as tests/screenshots/main_window.png in the build
// tree) shows its frame. SIGTERM then ends the program through its close path.

#include "program_copy.h"

#include <QImage>
#include <QRegularExpression>

#include <csignal>

namespace {

// Xvfb keeps its screen as an XWD file in -fbdir.
QImage readXwd(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QImage();
    const QByteArray data = f.readAll();
    if (data.size() < 100)
        return QImage();
    auto word = [&](int i) {
        const uchar *p = reinterpret_cast<const uchar *>(data.constData()) + i * 4;
        return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
    };
    const quint32 headerSize = word(0), width = word(4), height = word(5), byteOrder = word(7);
    const quint32 bitsPerPixel = word(11), bytesPerLine = word(12), ncolors = word(19);
    const qint64 offset = qint64(headerSize) + qint64(ncolors) * 12;
    if (bitsPerPixel != 32 || byteOrder != 0 || offset + qint64(bytesPerLine) * height > data.size())
        return QImage();
    QImage img(reinterpret_cast<const uchar *>(data.constData()) + offset, int(width), int(height),
               int(bytesPerLine), QImage::Format_RGB32);
    return img.copy();
}

bool near(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) <= 2 && qAbs(qGreen(a) - qGreen(b)) <= 2 && qAbs(qBlue(a) - qBlue(b)) <= 2;
}

QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(5000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

class TstMainWindowScreen : public QObject
{
    Q_OBJECT
private slots:
    void makeRunShowsTheWindow()
    {
        // a build tree of our own: run-demo takes it as its argument and runs bin/Vantora
        vantora::test::TempProgramDir tree;
        const QString bin = tree.filePath("bin");
        QVERIFY(QDir().mkpath(bin) && QDir().mkpath(tree.filePath("fb")) && QDir().mkpath(tree.filePath("tmp")));
        QVERIFY(QFile::copy(vantora::test::executable("Vantora"), bin + "/Vantora"));
        for (const QString &lib : QDir(vantora::test::binDir()).entryList({"*.so", "*.qm"}, QDir::Files))
            QVERIFY(QFile::copy(vantora::test::binDir() + "/" + lib, bin + "/" + lib));

        QProcess xvfb;
        xvfb.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1920x1080x24", "-fbdir",
                            tree.filePath("fb"), "-nolisten", "tcp", "-br", "-noreset"});
        QVERIFY2(xvfb.waitForStarted(5000), "Xvfb is not installed");
        QByteArray number;
        QVERIFY(vantora::test::waitFor([&] {
            number += xvfb.readAllStandardOutput();
            return number.contains('\n');
        }, 10000));
        const QString display = ":" + QString::fromLatin1(number.trimmed());

        QProcess demo;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("QT_QPA_PLATFORM");
        env.remove("WAYLAND_DISPLAY");
        env.insert("DISPLAY", display);
        env.insert("TMPDIR", tree.filePath("tmp"));
        demo.setProcessEnvironment(env);
        demo.setWorkingDirectory(vantora::test::sourceDir());
        demo.setProcessChannelMode(QProcess::MergedChannels);
        demo.start("bash", {vantora::test::sourceDir() + "/scripts/run-demo", tree.path()});
        QVERIFY(demo.waitForStarted(5000));

        // the window titled with the application name appears on the display
        QRect window;
        const QRegularExpression line(
            "(0x[0-9a-f]+) \"Vantora\": \\(.*\\)\\s+(\\d+)x(\\d+)\\+-?\\d+\\+-?\\d+\\s+\\+(-?\\d+)\\+(-?\\d+)");
        const bool shown = vantora::test::waitFor([&] {
            const QString tree = run("xwininfo", {"-display", display, "-root", "-tree"});
            for (auto it = line.globalMatch(tree); it.hasNext();) {
                const auto m = it.next();
                const QRect r(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(2).toInt(),
                              m.captured(3).toInt());
                if (r.width() > 100 && run("xwininfo", {"-display", display, "-id", m.captured(1)})
                                           .contains("Map State: IsViewable")) {
                    window = r;
                    return true;
                }
            }
            return false;
        }, 20000);
        QVERIFY2(shown, demo.readAll().constData());
        QVERIFY(window.width() >= 800 && window.height() >= 500);
        QVERIFY(QRect(0, 0, 1920, 1080).contains(window));

        QImage shot;
        const QRgb body = qRgb(0x1f, 0x26, 0x30), titleBar = qRgb(0x2b, 0x34, 0x40);
        // away from the pointer, which Xvfb draws at the middle of the screen
        const QPoint centre(window.left() + window.width() / 4, window.top() + window.height() * 3 / 4);
        const QPoint inTitle(window.right() - 60, window.top() + 4);
        const bool painted = vantora::test::waitFor([&] {
            shot = readXwd(tree.filePath("fb/Xvfb_screen0"));
            return !shot.isNull() && near(shot.pixel(centre), body) && near(shot.pixel(inTitle), titleBar);
        }, 10000);
        QDir().mkpath(vantora::test::buildDir() + "/tests/screenshots");
        const QString png = vantora::test::buildDir() + "/tests/screenshots/main_window.png";
        if (!shot.isNull())
            shot.save(png);
        QVERIFY2(painted, qPrintable(QString("%1: centre %2, title %3 in window %4,%5 %6x%7")
                                         .arg(png).arg(shot.pixel(centre), 0, 16).arg(shot.pixel(inTitle), 0, 16)
                                         .arg(window.x()).arg(window.y()).arg(window.width()).arg(window.height())));
        QCOMPARE(shot.pixel(5, 5), qRgb(0, 0, 0)); // the bare screen around it
        // the title strip carries drawn text: more than its own colour
        QSet<QRgb> colours;
        for (int x = window.left(); x < window.left() + 200; ++x)
            for (int y = window.top(); y < window.top() + 32; ++y)
                colours.insert(shot.pixel(x, y));
        QVERIFY(colours.size() > 2);

        // end it as a session would: the program closes and run-demo returns 0
        qint64 pid = 0;
        for (const QString &e : QDir("/proc").entryList(QDir::Dirs)) {
            const QString exe = QFile::symLinkTarget("/proc/" + e + "/exe");
            if (exe == QFileInfo(bin + "/Vantora").canonicalFilePath())
                pid = e.toLongLong();
        }
        QVERIFY(pid > 0);
        ::kill(pid_t(pid), SIGTERM);
        QVERIFY(demo.waitForFinished(15000));
        QCOMPARE(demo.exitCode(), 0);
        xvfb.terminate();
        xvfb.waitForFinished(5000);
    }
};

VANTORA_TEST_MAIN_CORE(TstMainWindowScreen)
#include "tst_main_window_screen.moc"
