// Whether a firmware file fits a device: "FIRMWARE" packages by their header and identity
// list, "ZELFMW22" packages by their tag 4 text after the "_LITEOS" and cut rules, and
// downloaded cloud packages found again by their MD5.

#include "batch_operation_dlg.h"
#include "dkv_dev_info.h"
#include "firmware_match.h"
#include "firmware_package.h"
#include "fmw_header.h"
#include "local_config.h"
#include "test_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QtTest>

#include <memory>

#include <sys/wait.h>
#include <unistd.h>

using namespace vantora::test;

namespace {

std::unique_ptr<DKV_DEV_INFO> device(const QByteArray &identity, const QByteArray &version = "V1.0.0.13 build IPC-S2")
{
    auto d = std::make_unique<DKV_DEV_INFO>();
    copyText(d->szVersionInfo, kVersionTextSize, version);
    copyText(d->szVersionInfo + kFsIdentityOffset, kFsIdentitySize, identity);
    return d;
}

int openDescriptors() { return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size()); }

} // namespace

class TestFirmwareMatch : public QObject
{
    Q_OBJECT

private slots:
    void upgradeFile_data()
    {
        QTest::addColumn<QByteArray>("identity");
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<int>("fault");
        QTest::addColumn<qint64>("section");
        QTest::addColumn<int>("result");
        const QByteArray v = "V1.0.0.13 build IPC-S2";
        auto row = [](const char *name, const QByteArray &id, const QByteArray &ver, const QByteArray &list,
                      OldFault f, qint64 section, int result) {
            QTest::newRow(name) << id << ver << list << int(f) << section << result;
        };
        row("identity named", "CAM_X1", v, "CAM_A,CAM_X1,CAM_B", OldFault::None, 20000, 1);
        row("LITEOS form named", "CAM_X1", v, "CAM_LITEOS_X1", OldFault::None, 20000, 1);
        // the search is a substring search: a longer name holds a shorter one
        row("over-match of a longer name", "CAM_X1", v, "CAM_X12", OldFault::None, 20000, 1);
        row("identity not named", "CAM_X1", v, "CAM_X2", OldFault::None, 20000, 0);
        row("package under 8,192 bytes", "CAM_X1", v, "CAM_X1", OldFault::None, 100, 1);
        row("no identity, no '-': any list", "", "V1.0.0.13", "ANYTHING", OldFault::None, 100, 1);
        row("no identity, empty list", "", "V1.0.0.13", "", OldFault::None, 100, 2);
        row("model prefix named", "", "NVR-S4 V1.0.0.13", "NVR-S4", OldFault::None, 100, 1);
        row("model prefix not named", "", "NVR-S4 V1.0.0.13", "IPC", OldFault::None, 100, 2);
        const QByteArray longModel(40, 'M');
        row("40-character prefix", "", longModel + "-S4", longModel, OldFault::None, 100, 2);
        row("crc", "CAM_X1", v, "CAM_X1", OldFault::Crc, 100, -1);
        row("magic", "CAM_X1", v, "CAM_X1", OldFault::Magic, 100, -1);
        row("size", "CAM_X1", v, "CAM_X1", OldFault::Size, 100, -1);
        row("flag sum", "CAM_X1", v, "CAM_X1", OldFault::FlagSum, 100, -1);
        // the list runs to the end of the header; the name right after it is not read
        row("list without NUL", "CAM_X1", v, "CAM_X1", OldFault::ListToEnd, 20000, 0);
    }

    void upgradeFile()
    {
        QFETCH(QByteArray, identity);
        QFETCH(QByteArray, version);
        QFETCH(QByteArray, list);
        QFETCH(int, fault);
        QFETCH(qint64, section);
        QFETCH(int, result);
        TempProgramDir dir;
        OldPackage p;
        p.identities = list;
        p.version = "V9";
        p.flags = 3;
        p.sections[0] = section;
        p.sections[1] = 33;
        p.fault = OldFault(fault);
        const QString path = dir.filePath("old.bin");
        QString error;
        QVERIFY2(writeOldPackage(path, p, &error), qPrintable(error));
        const auto d = device(identity, version);
        QCOMPARE(IsUpgradeFile(d.get(), path), result);
    }

    void upgradeFileHeader()
    {
        OldPackage p;
        p.identities = "X";
        p.flags = 5;
        p.sections[0] = 10;
        p.sections[2] = 30;
        const QByteArray b = oldPackageBytes(p);
        unsigned s1 = 9, s2 = 9, s3 = 9;
        unsigned char copy[UPGRADE_HEADER_SIZE];
        QCOMPARE(checkUpgradeFileHeader(reinterpret_cast<const unsigned char *>(b.constData()), unsigned(b.size()),
                                        &s1, &s2, &s3, copy), 0);
        QCOMPARE(s1, 10u);
        QCOMPARE(s2, 0u);   // its flag is clear
        QCOMPARE(s3, 30u);
        QCOMPARE(QByteArray(reinterpret_cast<char *>(copy), int(UPGRADE_HEADER_SIZE)), b.left(int(UPGRADE_HEADER_SIZE)));
        // a total that differs is only logged: the header's own sum decides
        QCOMPARE(checkUpgradeFileHeader(reinterpret_cast<const unsigned char *>(b.constData()), 5, &s1, &s2, &s3, copy), 0);
    }

    void upgradeFileArguments()
    {
        TempProgramDir dir;
        OldPackage p;
        p.identities = "CAM_X1";
        const QString path = dir.filePath("old.bin");
        QVERIFY(writeOldPackage(path, p));
        const auto d = device("CAM_X1");
        QCOMPARE(IsUpgradeFile(nullptr, path), -1);
        QCOMPARE(IsUpgradeFile(d.get(), QString()), -1);
        QCOMPARE(IsUpgradeFile(d.get(), dir.filePath("missing.bin")), -1);
        QCOMPARE(IsUpgradeFile(d.get(), path), 1);
    }

    void newFirmwareFile_data()
    {
        QTest::addColumn<QByteArray>("tagText");
        QTest::addColumn<QByteArray>("identity");
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("result");
        auto row = [](const char *name, const QByteArray &tag, const QByteArray &id, FwFault f, int result) {
            QTest::newRow(name) << tag << id << int(f) << result;
        };
        row("identity named", "IPC-S2-FS,IPC-S3-FS", "IPC-S2-FS", FwFault::None, 1);
        row("another model", "IPC-X9-FS", "IPC-S2-FS", FwFault::None, -8);
        row("LITEOS form named", "CAM_LITEOS_X1", "CAM_X1", FwFault::None, 1);
        // A_B_C_D is searched as _B_C: a cut identity X_B_C_Y is found, A_B (one '_',
        // not cut) is not, although the whole text holds it
        row("cut list holds cut identity", "A_B_C_D", "X_B_C_Y", FwFault::None, 1);
        row("A_B stays A_B", "A_B_C_D", "A_B", FwFault::None, -8);
        row("over-match of a longer name", "CAM_X12", "CAM_X1", FwFault::None, 1);
        row("empty identity", "IPC-S2-FS", "", FwFault::None, -7);
        row("empty tag 4 text", "", "IPC-S2-FS", FwFault::None, -7);
        row("header crc", "IPC-S2-FS", "IPC-S2-FS", FwFault::HeaderCrc, -3);
        row("image crc", "IPC-S2-FS", "IPC-S2-FS", FwFault::ImageCrc, -3);
        row("cut package", "IPC-S2-FS", "IPC-S2-FS", FwFault::CutInImage, -3);
    }

    void newFirmwareFile()
    {
        QFETCH(QByteArray, tagText);
        QFETCH(QByteArray, identity);
        QFETCH(int, fault);
        QFETCH(int, result);
        TempProgramDir dir;
        FwPackage p = firmwarePackage(tagText, "V1.0.0.14", 300 * 1024);
        p.fault = FwFault(fault);
        const QString path = dir.filePath("new.bin");
        QVERIFY(writeFwPackage(path, p));
        const auto d = device(identity);
        BatchOperationDlg dlg;
        QCOMPARE(checkNewFirmwareFile(&dlg, d.get(), path), result);
        // the device simulator's check follows the same rules
        if (fault == int(FwFault::None))
            QCOMPARE(matchNewIdentity(tagText.toStdString(), identity.toStdString()) == 1, result == 1);
    }

    void newFirmwareFileArguments()
    {
        TempProgramDir dir;
        FwPackage p = firmwarePackage("IPC-S2-FS", "V2", 1000);
        p.texts.removeFirst();   // no tag 4 at all
        const QString path = dir.filePath("new.bin");
        QVERIFY(writeFwPackage(path, p));
        const auto d = device("IPC-S2-FS");
        QCOMPARE(checkNewFirmwareFile(nullptr, d.get(), path), -7);
        QCOMPARE(checkNewFirmwareFile(nullptr, nullptr, path), -1);
        QCOMPARE(checkNewFirmwareFile(nullptr, d.get(), QString()), -1);
        QCOMPARE(checkNewFirmwareFile(nullptr, d.get(), dir.filePath("missing.bin")), -2);
    }

    void cutIdentity_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("cut");
        QTest::addColumn<int>("result");
        QTest::newRow("two parts cut") << "A_B_C_D" << "_B_C" << 0;
        QTest::newRow("one '_' stays") << "A_B" << "A_B" << 0;
        QTest::newRow("none stays") << "ABC" << "ABC" << 0;
        QTest::newRow("adjacent") << "A__B" << "_" << 0;
        QTest::newRow("empty") << "" << "" << -1;
    }

    void cutIdentity()
    {
        QFETCH(QString, text);
        QFETCH(QString, cut);
        QFETCH(int, result);
        QCOMPARE(BatchOperationDlg::cutIdentity(text), result);
        QCOMPARE(text, cut);
    }

    // Every failure path closes what it opened.
    void noDescriptorLeftOpen()
    {
        TempProgramDir dir;
        QStringList files;
        for (int f = int(FwFault::None); f <= int(FwFault::CutInImage); ++f) {
            FwPackage p = firmwarePackage("IPC-S2-FS", "V2", 5000);
            p.fault = FwFault(f);
            files << dir.filePath(QString("n%1.bin").arg(f));
            QVERIFY(writeFwPackage(files.last(), p));
        }
        for (int f = int(OldFault::None); f <= int(OldFault::ListToEnd); ++f) {
            OldPackage p;
            p.identities = "IPC-S2-FS";
            p.fault = OldFault(f);
            files << dir.filePath(QString("o%1.bin").arg(f));
            QVERIFY(writeOldPackage(files.last(), p));
        }
        files << dir.filePath("missing.bin") << dir.writeFile("empty.bin", QByteArray());
        const auto d = device("IPC-S2-FS");
        const auto other = device("");
        const int before = openDescriptors();
        for (const QString &file : qAsConst(files)) {
            int error = 0;
            destroy_fmw_header(create_fmw_header(QFile::encodeName(file).constData(), &error));
            uint32_t crc = 0;
            fmw_file_crc32(QFile::encodeName(file).constData(), 12, -1, &crc);
            fmw_file_size(QFile::encodeName(file).constData());
            checkNewFirmwareFile(nullptr, d.get(), file);
            checkNewFirmwareFile(nullptr, other.get(), file);
            IsUpgradeFile(d.get(), file);
        }
        QCOMPARE(openDescriptors(), before);
    }

    // Found by contents: the first file listed of two with the same MD5, case ignored;
    // symbolic links and unreadable files match nothing.
    void cloudFirmwareFile()
    {
        TempProgramDir dir;
        LocalConfig::instance()->init(dir.path().toStdString());
        BatchOperationDlg dlg;
        QString path = QStringLiteral("unchanged");
        QVERIFY(!dlg.findCloudFirmwareFile(QString(), path));   // creates the folder
        QCOMPARE(path, QStringLiteral("unchanged"));
        const QString folder = dir.filePath("cloudFirmware");
        QCOMPARE(dlg.cloudFirmwareDir(), folder);
        QVERIFY(QFileInfo(folder).isDir());

        const QByteArray contents = "package contents";
        const QString md5 = QCryptographicHash::hash(contents, QCryptographicHash::Md5).toHex();
        dir.writeFile("cloudFirmware/b.bin", contents);
        dir.writeFile("cloudFirmware/.a.bin", contents);   // hidden files count
        dir.writeFile("cloudFirmware/other.bin", "other");
        QStringList listed = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Unsorted);
        listed.removeAll(QStringLiteral("other.bin"));
        QVERIFY(dlg.findCloudFirmwareFile(md5.toUpper(), path));
        QCOMPARE(path, QDir(folder).absoluteFilePath(listed.first()));

        // a link to a file elsewhere is not taken for the file
        const QByteArray elsewhere = "only behind a link";
        QVERIFY(QFile::link(dir.writeFile("outside.bin", elsewhere), folder + "/link.bin"));
        path.clear();
        QVERIFY(!dlg.findCloudFirmwareFile(QCryptographicHash::hash(elsewhere, QCryptographicHash::Md5).toHex(), path));
        QVERIFY(path.isEmpty());

        // an unreadable file has no digest: neither its own MD5 nor the empty one finds it;
        // root reads every file, so the search runs as an unprivileged user there
        const QByteArray secret = "unreadable";
        const QString locked = dir.writeFile("cloudFirmware/locked.bin", secret);
        QVERIFY(QFile::setPermissions(locked, QFileDevice::WriteOwner));
        const QString secretMd5 = QCryptographicHash::hash(secret, QCryptographicHash::Md5).toHex();
        QVERIFY(!dlg.findCloudFirmwareFile(QString(), path));
        if (geteuid() != 0) {
            QVERIFY(!dlg.findCloudFirmwareFile(secretMd5, path));
            return;
        }
        for (const QString &p : {dir.path(), folder})
            QVERIFY(QFile::setPermissions(p, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                                 QFileDevice::ReadOther | QFileDevice::ExeOther));
        const pid_t child = fork();
        if (child == 0) {
            if (setgid(65534) != 0 || setuid(65534) != 0)
                _exit(3);
            QString found;
            const bool readable = dlg.findCloudFirmwareFile(md5, found);   // the folder is read
            _exit(readable && !dlg.findCloudFirmwareFile(secretMd5, found) ? 0 : 1);
        }
        int status = -1;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
    }
};

VANTORA_TEST_MAIN(TestFirmwareMatch)
#include "tst_firmware_match.moc"
