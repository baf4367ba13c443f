// fwpack: writes firmware packages the simulator's devices check as real ones would.
//   fwpack --out FILE --identity LIST --version TEXT [--old] [--size BYTES] [--type N] [--fault NAME]
//   fwpack --demo CONFIG --out-dir DIR [--version TEXT]
// --demo writes a package fitting each camera and recorder of a simulator configuration,
// and one for a model none of them is, into DIR.

#include "firmware_package.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>

#include <cstdio>

using namespace vantora::test;

namespace {

const QMap<QString, FwFault> &newFaults()
{
    static const QMap<QString, FwFault> m = {
        {"file-crc", FwFault::FileCrc}, {"header-crc", FwFault::HeaderCrc}, {"fa-crc", FwFault::FixedAreaCrc},
        {"vamark-crc", FwFault::VaMarkCrc}, {"image-crc", FwFault::ImageCrc}, {"image-byte", FwFault::ImageByte},
        {"magic-type", FwFault::MagicType}, {"size-247", FwFault::Size247}, {"size-248", FwFault::Size248NoMarks},
        {"no-marks", FwFault::NoMarks}, {"negative-va-nums", FwFault::NegativeVaNums},
        {"img-nums-9", FwFault::ImgNums9}, {"mark-past-end", FwFault::MarkPastEnd},
        {"image-past-end", FwFault::ImagePastEnd}, {"text-without-nul", FwFault::TextWithoutNul},
        {"fmw-size-past-end", FwFault::FmwSizePastEnd}, {"cut", FwFault::CutInImage}};
    return m;
}

const QMap<QString, OldFault> &oldFaults()
{
    static const QMap<QString, OldFault> m = {{"crc", OldFault::Crc}, {"magic", OldFault::Magic},
                                              {"size", OldFault::Size}, {"flag-sum", OldFault::FlagSum},
                                              {"list-to-end", OldFault::ListToEnd}};
    return m;
}

// a file name from a device name: letters, digits, '-', '_' and '.', never a leading '.'
QString fileNameOf(const QString &name)
{
    QString n = name.toLower();
    n.replace(QRegularExpression(QStringLiteral("[^a-z0-9._-]+")), QStringLiteral("-"));
    while (n.startsWith(QLatin1Char('.')))
        n.remove(0, 1);
    return n.isEmpty() ? QStringLiteral("device") : n;
}

bool writeNew(const QString &path, const QByteArray &identity, const QByteArray &version, qint64 size)
{
    QString error;
    if (!writeFwPackage(path, firmwarePackage(identity, version, size), &error)) {
        fprintf(stderr, "fwpack: %s\n", qPrintable(error));
        return false;
    }
    printf("%s\n", qPrintable(path));
    return true;
}

bool writeOld(const QString &path, const QByteArray &identity, const QByteArray &version, qint64 size)
{
    OldPackage p;
    p.identities = identity;
    p.version = version;
    p.flags = 1;
    p.sections[0] = size;
    QString error;
    if (!writeOldPackage(path, p, &error)) {
        fprintf(stderr, "fwpack: %s\n", qPrintable(error));
        return false;
    }
    printf("%s\n", qPrintable(path));
    return true;
}

int demo(const QString &config, const QString &outDir, const QByteArray &release, qint64 size)
{
    QFile f(config);
    if (!f.open(QIODevice::ReadOnly)) {
        fprintf(stderr, "fwpack: %s: %s\n", qPrintable(config), qPrintable(f.errorString()));
        return 1;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
    if (!doc.isObject() || !QDir().mkpath(outDir)) {
        fprintf(stderr, "fwpack: %s is no configuration, or %s cannot be made\n", qPrintable(config),
                qPrintable(outDir));
        return 1;
    }
    const QDir dir(outDir);
    bool ok = true;
    for (const QJsonValue &v : doc.object().value(QStringLiteral("devices")).toArray()) {
        const QJsonObject d = v.toObject();
        const QString kind = d.value(QStringLiteral("kind")).toString(QStringLiteral("camera"));
        const QString name = fileNameOf(d.value(QStringLiteral("name")).toString()) + QStringLiteral(".bin");
        if (kind == QLatin1String("camera")) {
            const QByteArray model = d.value(QStringLiteral("model")).toString(QStringLiteral("IPC-S2")).toUtf8();
            const QByteArray identity = d.value(QStringLiteral("fs_identify")).toString(model + "-FS").toUtf8();
            ok = writeNew(dir.filePath(name), identity, release + " build " + model, size) && ok;
        } else if (kind == QLatin1String("recorder")) {
            const QByteArray model = d.value(QStringLiteral("model")).toString(QStringLiteral("NVR-S4")).toUtf8();
            ok = writeOld(dir.filePath(name), model, release, size) && ok;
        }
    }
    ok = writeNew(dir.filePath(QStringLiteral("other-model.bin")), "IPC-X9-FS", release + " build IPC-X9", size) && ok;
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Writes firmware packages."));
    parser.addHelpOption();
    const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("Package file to write."), QStringLiteral("file"));
    const QCommandLineOption identity(QStringLiteral("identity"), QStringLiteral("Identity list of the package."),
                                      QStringLiteral("text"));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Version a device runs after it."),
                                     QStringLiteral("text"), QStringLiteral("V1.0.0.14"));
    const QCommandLineOption old(QStringLiteral("old"), QStringLiteral("An older \"FIRMWARE\" package."));
    const QCommandLineOption size(QStringLiteral("size"), QStringLiteral("Image or section bytes."),
                                  QStringLiteral("bytes"), QStringLiteral("1048576"));
    const QCommandLineOption type(QStringLiteral("type"), QStringLiteral("Package type (above 7: algorithm)."),
                                  QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption fault(QStringLiteral("fault"),
                                   QStringLiteral("One broken check: %1 (new), %2 (--old).")
                                       .arg(QStringList(newFaults().keys()).join(QLatin1Char(',')),
                                            QStringList(oldFaults().keys()).join(QLatin1Char(','))),
                                   QStringLiteral("name"));
    const QCommandLineOption demoConfig(QStringLiteral("demo"), QStringLiteral("Simulator configuration."),
                                        QStringLiteral("file"));
    const QCommandLineOption outDir(QStringLiteral("out-dir"), QStringLiteral("Folder of the demo packages."),
                                    QStringLiteral("dir"));
    parser.addOptions({out, identity, version, old, size, type, fault, demoConfig, outDir});
    parser.process(app);

    bool sizeOk = false;
    const qint64 bytes = parser.value(size).toLongLong(&sizeOk);
    if (!sizeOk || bytes < 0 || bytes > 1024ll * 1024 * 1024) {
        fprintf(stderr, "fwpack: bad --size\n");
        return 2;
    }
    if (parser.isSet(demoConfig)) {
        if (!parser.isSet(outDir)) {
            fprintf(stderr, "fwpack: --demo needs --out-dir\n");
            return 2;
        }
        const QByteArray release = parser.isSet(version) ? parser.value(version).toUtf8() : QByteArray("V1.0.0.14");
        return demo(parser.value(demoConfig), parser.value(outDir), release, bytes);
    }
    if (!parser.isSet(out) || !parser.isSet(identity)) {
        fprintf(stderr, "fwpack: --out and --identity are needed (or --demo)\n");
        return 2;
    }
    const QString name = parser.value(fault);
    QString error;
    bool written = false;
    if (parser.isSet(old)) {
        OldPackage p;
        p.identities = parser.value(identity).toUtf8();
        p.version = parser.value(version).toUtf8();
        p.sections[0] = bytes;
        if (!name.isEmpty() && !oldFaults().contains(name)) {
            fprintf(stderr, "fwpack: unknown fault %s\n", qPrintable(name));
            return 2;
        }
        p.fault = oldFaults().value(name, OldFault::None);
        written = writeOldPackage(parser.value(out), p, &error);
    } else {
        FwPackage p = firmwarePackage(parser.value(identity).toUtf8(), parser.value(version).toUtf8(), bytes);
        p.fmwType = parser.value(type).toInt();
        if (!name.isEmpty() && !newFaults().contains(name)) {
            fprintf(stderr, "fwpack: unknown fault %s\n", qPrintable(name));
            return 2;
        }
        p.fault = newFaults().value(name, FwFault::None);
        written = writeFwPackage(parser.value(out), p, &error);
    }
    if (!written) {
        fprintf(stderr, "fwpack: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
