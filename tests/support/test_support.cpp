#include "test_support.h"

#include <QAbstractButton>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <unistd.h>

namespace vantora::test {

TempProgramDir::TempProgramDir()
    : m_dir(std::make_unique<QTemporaryDir>(QDir::tempPath() + "/vantora-test-XXXXXX"))
{
    if (qEnvironmentVariableIsSet("VANTORA_KEEP_TEST_DIRS"))
        m_dir->setAutoRemove(false);
}

TempProgramDir::~TempProgramDir() = default;

bool TempProgramDir::isValid() const { return m_dir->isValid(); }
QString TempProgramDir::path() const { return m_dir->path(); }
QString TempProgramDir::filePath(const QString &name) const { return m_dir->filePath(name); }

static bool copyTree(const QString &from, const QString &to)
{
    QDir src(from);
    if (!src.exists() || !QDir().mkpath(to))
        return false;
    for (const QFileInfo &fi : src.entryInfoList(QDir::NoDotAndDotDot | QDir::AllEntries)) {
        const QString target = to + "/" + fi.fileName();
        if (fi.isDir()) {
            if (!copyTree(fi.filePath(), target))
                return false;
        } else if (!QFile::copy(fi.filePath(), target)) {
            return false;
        }
    }
    return true;
}

bool TempProgramDir::copySkin() const
{
    return copyTree(binDir() + "/Skin", path() + "/Skin");
}

QString TempProgramDir::writeFile(const QString &name, const QByteArray &bytes) const
{
    const QString p = filePath(name);
    QDir().mkpath(QFileInfo(p).absolutePath());
    QFile f(p);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return QString();
    return p;
}

QString binDir() { return QStringLiteral(VANTORA_TEST_BIN_DIR); }
QString sourceDir() { return QStringLiteral(VANTORA_TEST_SOURCE_DIR); }
QString buildDir() { return QStringLiteral(VANTORA_TEST_BUILD_DIR); }
QString executable(const QString &name) { return binDir() + "/" + name; }

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray fileDigest(const QString &path)
{
    QFile f(path);
    QCryptographicHash h(QCryptographicHash::Sha1);
    return f.open(QIODevice::ReadOnly) && h.addData(&f) ? h.result().toHex() : QByteArray();
}

void killStartedFrom(const QString &folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty() || canonical == "/")
        return;
    const QString root = canonical + "/";
    for (const QString &e : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = e.toLongLong(&number);
        if (number && QFile::symLinkTarget("/proc/" + e + "/exe").startsWith(root))
            ::kill(pid_t(pid), SIGKILL);
    }
}

QString copyBuiltProgram(const QString &folder, const QStringList &executables)
{
    const QString built = binDir();
    if (!QDir().mkpath(folder))
        return "cannot make " + folder;
    for (const QString &name : executables)
        if (!QFile::copy(built + "/" + name, folder + "/" + name))
            return "cannot copy " + built + "/" + name;
    for (const QString &f : QDir(built).entryList({"*.so", "*.qm", "*.css", "*.qss", "*.ico"}, QDir::Files))
        if (!QFile::copy(built + "/" + f, folder + "/" + f))
            return "cannot copy " + built + "/" + f;
    for (const QString &sub : {QString("Skin"), QString("translations")})
        if (!copyTree(built + "/" + sub, folder + "/" + sub))
            return "cannot copy " + built + "/" + sub;
    QFile ini(folder + "/vantora.ini");
    const QByteArray english = "[UI_CONFIG]\nLanguageType=1\n";
    if (!ini.open(QIODevice::WriteOnly) || ini.write(english) != english.size())
        return "cannot write " + ini.fileName();
    return QString();
}

QString builtSkinDir()
{
    static TempProgramDir dir;
    static const bool linked = [] {
        if (!dir.isValid())
            return false;
        bool ok = true;
        const QDir bin(binDir());
        // never a program: one started through a link would take bin/ as its folder
        for (const QString &name : bin.entryList({"Skin", "translations", "*.qm", "*.css", "*.qss", "*.ico"},
                                                 QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot))
            ok = QFile::link(bin.filePath(name), dir.filePath(name)) && ok;
        return ok;
    }();
    if (!linked)
        qWarning("builtSkinDir: the built skin could not be linked into %s", qPrintable(dir.path()));
    return dir.path();
}

quint16 freeTcpPort()
{
    QTcpServer s;
    if (!s.listen(QHostAddress::LocalHost, 0))
        return 0;
    return s.serverPort();
}

QString privateLoopbackNet()
{
    const qint64 pid = QCoreApplication::applicationPid();
    return QString("127.%1.%2.").arg(100 + (pid >> 8) % 150).arg(pid & 0xff);
}

void prepareTestEnvironment()
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && qgetenv("VANTORA_TEST_DISPLAY") != "1")
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Tests never touch the user's own configuration.
    if (!qEnvironmentVariableIsSet("XDG_CONFIG_HOME")) {
        static QTemporaryDir xdg(QDir::tempPath() + "/vantora-xdg-XXXXXX");
        qputenv("XDG_CONFIG_HOME", xdg.path().toUtf8());
        // nor the user's videos folder, where recording storage starts
        QDir().mkpath(xdg.path() + "/Videos");
        QFile dirs(xdg.path() + "/user-dirs.dirs");
        if (dirs.open(QIODevice::WriteOnly))
            dirs.write("XDG_VIDEOS_DIR=\"" + xdg.path().toUtf8() + "/Videos\"\n");
    }
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

double displayServerCpuSeconds()
{
    // found once: the process whose arguments name the display, among the X servers
    static const QString statPath = [] {
        QByteArray display = qgetenv("DISPLAY");
        const int dot = display.indexOf('.', display.indexOf(':'));
        if (dot > 0)
            display.truncate(dot);
        if (!display.startsWith(':'))
            return QString();
        const QStringList pids = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &pid : pids) {
            QFile cmdline("/proc/" + pid + "/cmdline");
            if (!cmdline.open(QIODevice::ReadOnly))
                continue;
            const QList<QByteArray> args = cmdline.readAll().split('\0');
            if (args.isEmpty())
                continue;
            const QByteArray program = QFileInfo(QString::fromLocal8Bit(args.first())).fileName().toLocal8Bit();
            if (program != "Xvfb" && program != "Xorg" && program != "X")
                continue;
            if (args.contains(display))
                return "/proc/" + pid + "/stat";
        }
        return QString();
    }();
    return statPath.isEmpty() ? -1 : statCpuSeconds(statPath);
}

double statCpuSeconds(const QString &statPath)
{
    QFile stat(statPath);
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // the fields after the command's closing parenthesis: state is the first, utime the 12th
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

std::map<QString, double> threadCpuSeconds(qint64 pid)
{
    std::map<QString, double> cpu;
    const double tick = double(sysconf(_SC_CLK_TCK));
    const QString task = QString("/proc/%1/task").arg(pid);
    for (const QString &tid : QDir(task).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(task + "/" + tid + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const int open = line.indexOf('('), close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        QString name = QString::fromUtf8(line.mid(open + 1, close - open - 1));
        name.remove(QRegularExpression("[-:]?\\d+$"));
        if (tid.toLongLong() == pid)
            name = "GUI";
        const QList<QByteArray> f = line.mid(close + 2).split(' ');
        if (f.size() > 12)
            cpu[name] += (f[11].toDouble() + f[12].toDouble()) / tick;
    }
    return cpu;
}

void answerNextNotice(QString *text, int timeoutMs)
{
    auto *timer = new QTimer;
    auto *clock = new QElapsedTimer;
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [timer, clock, text, timeoutMs] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box && clock->elapsed() < timeoutMs)
            return;
        if (box) {
            *text = box->text();
            if (QAbstractButton *ok = box->button(QMessageBox::Ok))
                ok->click();
            else
                box->accept();
        }
        timer->stop();
        timer->deleteLater();
        delete clock;
    });
    timer->start(20);
}

void reexecInOwnNetworkNamespace(int argc, char **argv)
{
    if (!qEnvironmentVariableIsEmpty("VANTORA_BENCH_NETNS") || QStandardPaths::findExecutable("unshare").isEmpty()
        || QStandardPaths::findExecutable("ip").isEmpty())
        return;
    setenv("VANTORA_BENCH_NETNS", "1", 1);
    std::vector<char *> args = {const_cast<char *>("unshare"), const_cast<char *>(::geteuid() == 0 ? "-n" : "-rn"),
                                const_cast<char *>("sh"), const_cast<char *>("-c"),
                                const_cast<char *>("ip link set lo up && exec \"$0\" \"$@\"")};
    for (int i = 0; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    execvp("unshare", args.data());
    std::fprintf(stderr, "unshare failed: %s; running in this namespace\n", strerror(errno));
}

} // namespace vantora::test
