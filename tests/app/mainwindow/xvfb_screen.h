#pragma once
// The X screen of a test's own Xvfb as the operator sees it: read from the XWD file Xvfb
// keeps in -fbdir, compared by sampled pixels, and driven with xdotool and xwininfo.

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QRegularExpression>
#include <QTest>

namespace xvfb_screen {

// Starts a private Xvfb (its screen kept as an XWD file in fbdir when one is given) and
// returns its display, ":N"; empty when it did not start or name its display within 10 s.
inline QString startXvfb(QProcess &xvfb, const QString &fbdir = QString(),
                         const QString &screen = QStringLiteral("1920x1080x24"))
{
    QStringList args{"-displayfd", "1", "-screen", "0", screen};
    if (!fbdir.isEmpty())
        args << "-fbdir" << fbdir;
    args << "-nolisten" << "tcp" << "-br" << "-noreset";
    xvfb.start("Xvfb", args);
    if (!xvfb.waitForStarted(5000))
        return QString();
    QByteArray number;
    QElapsedTimer t;
    t.start();
    while (!number.contains('\n') && t.elapsed() < 10000) {
        xvfb.waitForReadyRead(100);
        number += xvfb.readAllStandardOutput();
    }
    return number.contains('\n') ? ":" + QString::fromLatin1(number.trimmed()) : QString();
}

inline QImage readXwd(const QString &path)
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

inline bool near(QRgb a, QRgb b, int tolerance)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance
           && qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

// The bounding box of the pixels near the colour inside the rectangle.
inline QRect boxOf(const QImage &img, const QRect &r, QRgb colour, int tolerance)
{
    QRect box;
    const QRect in = r & img.rect();
    for (int y = in.top(); y <= in.bottom(); ++y)
        for (int x = in.left(); x <= in.right(); ++x)
            if (near(img.pixel(x, y), colour, tolerance))
                box |= QRect(x, y, 1, 1);
    return box;
}

// Sampled pixels (every third) of the rectangle near the colour.
inline int countNear(const QImage &img, const QRect &r, QRgb colour, int tolerance)
{
    int n = 0;
    const QRect in = r & img.rect();
    for (int y = in.top(); y <= in.bottom(); y += 3)
        for (int x = in.left(); x <= in.right(); x += 3)
            n += near(img.pixel(x, y), colour, tolerance);
    return n;
}

// Sampled pixels of the rectangle that differ between two pictures.
inline int changed(const QImage &a, const QImage &b, const QRect &r)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); y += 3)
        for (int x = r.left(); x <= r.right(); x += 3)
            n += !near(a.pixel(x, y), b.pixel(x, y), 8);
    return n;
}

// The panes of the grid whose pictures changed between the two pictures. The grid is split
// into cells of the given count per side; a cell counts when enough of its inner pixels
// changed.
inline int changingCells(const QImage &a, const QImage &b, const QRect &grid, int side)
{
    int cells = 0;
    for (int cy = 0; cy < side; ++cy)
        for (int cx = 0; cx < side; ++cx) {
            const QRect cell(grid.x() + cx * grid.width() / side + 10, grid.y() + cy * grid.height() / side + 10,
                             grid.width() / side - 20, grid.height() / side - 20);
            cells += changed(a, b, cell) > 50;
        }
    return cells;
}

// Share (0..1) of sampled pixels of the rectangle that are black.
inline double blackShare(const QImage &img, const QRect &r)
{
    int n = 0, all = 0;
    for (int y = r.top(); y <= r.bottom(); y += 3)
        for (int x = r.left(); x <= r.right(); x += 3, ++all)
            n += near(img.pixel(x, y), qRgb(0, 0, 0), 24);
    return all ? double(n) / all : 1.0;
}

// The environment of a program shown on that display: the user's own folders (videos,
// settings) and the single-instance namespace are the test tree's home/ and tmp/.
inline QProcessEnvironment displayEnvironment(const QString &display, const QString &tree)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *k : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"})
        env.remove(k);
    env.insert("DISPLAY", display);
    env.insert("HOME", tree + "/home");
    env.insert("TMPDIR", tree + "/tmp");
    return env;
}

inline QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(5000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The viewable top-level window of that size, or an empty rectangle.
inline QRect findWindowOfSize(const QString &display, const QSize &size)
{
    const QRegularExpression line("(0x[0-9a-f]+) .*\\s+(\\d+)x(\\d+)\\+-?\\d+\\+-?\\d+\\s+\\+(-?\\d+)\\+(-?\\d+)");
    const QString tree = run("xwininfo", {"-display", display, "-root", "-tree"});
    for (auto it = line.globalMatch(tree); it.hasNext();) {
        const auto m = it.next();
        const QRect r(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        if (r.size() == size && run("xwininfo", {"-display", display, "-id", m.captured(1)}).contains("Map State: IsViewable"))
            return r;
    }
    return QRect();
}

// The viewable top-level window titled "Vantora" of that size (of any size at least 800
// wide when it is empty), or an empty rectangle.
inline QRect findVantoraWindow(const QString &display, const QSize &size)
{
    const QRegularExpression line(
        "(0x[0-9a-f]+) \"Vantora\": \\(.*\\)\\s+(\\d+)x(\\d+)\\+-?\\d+\\+-?\\d+\\s+\\+(-?\\d+)\\+(-?\\d+)");
    const QString tree = run("xwininfo", {"-display", display, "-root", "-tree"});
    for (auto it = line.globalMatch(tree); it.hasNext();) {
        const auto m = it.next();
        const QRect r(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        if ((size.isEmpty() ? r.width() >= 800 : r.size() == size)
            && run("xwininfo", {"-display", display, "-id", m.captured(1)}).contains("Map State: IsViewable"))
            return r;
    }
    return QRect();
}

inline bool xdotool(const QString &display, const QStringList &args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    p.setProcessEnvironment(env);
    p.start("xdotool", args);
    return p.waitForFinished(10000) && p.exitCode() == 0;
}

inline bool click(const QString &display, const QPoint &p, int button = 1, int times = 1)
{
    // no --sync: it waits for a motion that never comes when the pointer is there already
    if (!xdotool(display, {"mousemove", QString::number(p.x()), QString::number(p.y())}))
        return false;
    QTest::qWait(200);
    return xdotool(display, {"click", "--repeat", QString::number(times), "--delay", "80", QString::number(button)});
}

inline bool keys(const QString &display, const QStringList &names)
{
    for (const QString &k : names) {
        if (!xdotool(display, {"key", k}))
            return false;
        QTest::qWait(250);
    }
    return true;
}

inline bool type(const QString &display, const QString &text)
{
    return xdotool(display, {"type", "--delay", "30", text});
}

} // namespace xvfb_screen
