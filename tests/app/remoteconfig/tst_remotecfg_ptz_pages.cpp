// The PTZ protocol and advanced pages, the dialog's PTZ record and its parse, and the
// page shells: the fresh and refreshed protocol page, the advanced page's column groups
// and rebuild, parses that must change nothing, both pages against devsim with its faults,
// Save and Default sending nothing, and the shells.

#include "remotecfg_page_host.h"

#include "alarm/al_storage_space_widget.h"
#include "alarm/al_video_lost_widget.h"
#include "app_globals.h"
#include "dkv_dev_info.h"
#include "media/md_video_collect_ptz_widget.h"
#include "network/nw_ftp_widget.h"
#include "network/nw_smtp_widget.h"
#include "ptz/ptz_adv_widget.h"
#include "ptz/ptz_cfg_widget.h"
#include "push_button.h"
#include "remote_cfg_commands.h"
#include "remote_config_setting.h"
#include "test_support.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTranslator>
#include <QtTest>

#include <memory>

using remotecfg_test::DialogFixture;
using remotecfg_test::RemoteCfgPageHost;
using Fault = ConfigStore::Fault;
using vantora::test::waitFor;

namespace {

TPtzConfigInfo withFunctions(int n, const QString &key = QStringLiteral("Orbit"))
{
    TPtzConfigInfo info;
    for (int k = 0; k < n; ++k)
        info.FunctionList.append({key, QString::number(k + 1), QStringLiteral("Call")});
    return info;
}

// the texts of the protocol page's eight controls
QStringList shown(const PTZ_CFG_Widget &p)
{
    return {p.protocolBox()->currentText(), p.addressEdit()->text(),    p.baudRateBox()->currentText(),
            p.dataBitsBox()->currentText(), p.stopBitsBox()->currentText(), p.verifyBox()->currentText(),
            p.flowControlBox()->currentText(), p.bootActionBox()->currentText()};
}

QWidget *cell(const QGridLayout *grid, int row, int column)
{
    QLayoutItem *item = grid->itemAtPosition(row, column);
    return item ? item->widget() : nullptr;
}

QString labelAt(const QGridLayout *grid, int row, int column)
{
    auto *label = qobject_cast<QLabel *>(cell(grid, row, column));
    return label ? label->text() : QString();
}

bool sameRecord(const TPtzConfigInfo &a, const TPtzConfigInfo &b)
{
    if (a.FunctionList.size() != b.FunctionList.size())
        return false;
    for (int i = 0; i < a.FunctionList.size(); ++i)
        if (a.FunctionList[i].FunctionName != b.FunctionList[i].FunctionName ||
            a.FunctionList[i].PresetNumber != b.FunctionList[i].PresetNumber ||
            a.FunctionList[i].Function != b.FunctionList[i].Function)
            return false;
    return a.Protocol == b.Protocol && a.ComPort == b.ComPort && a.BaudRate == b.BaudRate &&
           a.DataBits == b.DataBits && a.StopBits == b.StopBits && a.Verify == b.Verify &&
           a.FlowControl == b.FlowControl && a.BootAction == b.BootAction;
}

// translates every text, so an untranslated one shows
class EverythingTranslator : public QTranslator {
public:
    QString translate(const char *, const char *source, const char *, int) const override
    {
        return QStringLiteral("译:") + QString::fromUtf8(source);
    }
    bool isEmpty() const override { return false; }
};

} // namespace

class TestRemoteCfgPtzPages : public QObject {
    Q_OBJECT

    DialogFixture f;
    std::unique_ptr<RemoteCfgPageHost> host;
    DKV_DEV_INFO *m_camera = nullptr;
    // the record's holder: the host device's dialog, constructed only (it sends nothing)
    std::unique_ptr<RemoteConfigSetting> m_holder;
    QPointer<PTZ_CFG_Widget> m_basic;
    QPointer<PTZ_ADV_Widget> m_advanced;

    // One PTZ page in the host (`advanced` picks which) with its sister page beside it,
    // hidden. A good 201 answer of the host's device (status 0, which the host checks) that
    // the parse takes empties the record's list first, since the parse appends, is parsed
    // into the holder's record and refreshes both pages; an unreadable one changes nothing.
    RemoteCfg_Widget *openPtz(bool advanced)
    {
        RemoteCfg_Widget *page = host->open(
            m_camera,
            [this, advanced](DKV_DEV_INFO *d, QWidget *parent) -> RemoteCfg_Widget * {
                m_holder = std::make_unique<RemoteConfigSetting>(nullptr, d, -1);
                m_basic = new PTZ_CFG_Widget(d, parent);
                m_advanced = new PTZ_ADV_Widget(d, parent);
                (advanced ? static_cast<QWidget *>(m_basic) : m_advanced)->hide();
                return advanced ? static_cast<RemoteCfg_Widget *>(m_advanced) : m_basic;
            },
            {CMD_GET_PTZ_CONFIG},
            [this](int, const QByteArray &text) {
                const char *answer = text.isNull() ? nullptr : text.constData();
                if (!RemoteConfigSetting::isPtzConfigAnswer(answer))
                    return;
                m_holder->ptzConfig().FunctionList.clear();
                m_holder->parsePtzConfig(answer);
                m_basic->onRefreshUI(m_holder->ptzConfig());
                m_advanced->onRefreshUI(m_holder->ptzConfig());
            });
        if (!page || !host->waitForRefresh())
            return nullptr;
        return page;
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(f.start({remotecfg_test::camera("PTZ camera", "")}, &error), qPrintable(error));
        m_camera = f.loginDevice(0);
        QVERIFY(m_camera);
        host = std::make_unique<RemoteCfgPageHost>(f);
    }
    void cleanupTestCase()
    {
        host.reset();
        m_holder.reset();
        f.stop();
    }
    void cleanup() { host->close(); }
    void init()
    {
        f.simStore(0).restore();
        f.simStore(0).clearAnswerFaults();
        f.simStore(0).clearCommandLog();
    }

    // ---- protocol page

    void freshProtocolPage()
    {
        PTZ_CFG_Widget page(nullptr, nullptr);
        QCOMPARE(shown(page),
                 QStringList({"PELCO_P", "", "2400", "5", "1", "NONE", "NONE", "No Action"}));
        QCOMPARE(page.groupBox()->title(), QString("PTZ Basic"));
        QCOMPARE(page.saveButton()->size(), QSize(75, 23));
        QCOMPARE(page.setCapability(nullptr), 0);
    }

    void protocolRefresh_data()
    {
        QTest::addColumn<QStringList>("record");   // Protocol .. BootAction
        QTest::addColumn<QStringList>("expected");
        // the page starts on index 1 of each choice ("PELCO_D", "4800", "6", "1.5", "Odd", ...)
        QTest::newRow("answer words") << QStringList({"SANTA_P", "7", "19200", "8", "2", "ODD", "SOFTWARE", "1"})
                                      << QStringList({"SANTA_P", "7", "19200", "8", "2", "Odd", "Software Control",
                                                      "Call Preset 1"});
        QTest::newRow("even, none, 0") << QStringList({"PELCO_P", "1", "2400", "5", "1", "EVEN", "NONE", "0"})
                                       << QStringList({"PELCO_P", "1", "2400", "5", "1", "Even", "NONE", "No Action"});
        QTest::newRow("item texts and strays leave their rows")
            << QStringList({"pelco_p", "300", "1200", "9", "3", "Odd", "Software Control", "2"})
            << QStringList({"PELCO_D", "300", "4800", "6", "1.5", "Odd", "Hardware Control", "Call Preset 1"});
        QTest::newRow("empty texts") << QStringList({"", "", "", "", "", "", "", ""})
                                     << QStringList({"PELCO_D", "", "4800", "6", "1.5", "Odd", "Hardware Control",
                                                     "Call Preset 1"});
    }
    void protocolRefresh()
    {
        QFETCH(QStringList, record);
        QFETCH(QStringList, expected);
        PTZ_CFG_Widget page(nullptr, nullptr);
        for (QComboBox *b : {page.protocolBox(), page.baudRateBox(), page.dataBitsBox(), page.stopBitsBox(),
                             page.verifyBox(), page.flowControlBox(), page.bootActionBox()})
            b->setCurrentIndex(1);
        page.addressEdit()->setText("x");
        TPtzConfigInfo info;
        info.Protocol = record[0];
        info.ComPort = record[1];
        info.BaudRate = record[2];
        info.DataBits = record[3];
        info.StopBits = record[4];
        info.Verify = record[5];
        info.FlowControl = record[6];
        info.BootAction = record[7];
        page.onRefreshUI(info);
        QCOMPARE(shown(page), expected);
    }

    // ---- advanced page

    void advancedGroups_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("groups");
        QTest::newRow("empty") << 0 << 0;
        QTest::newRow("15") << 15 << 1;
        QTest::newRow("16") << 16 << 2;
        QTest::newRow("31") << 31 << 3;
    }
    void advancedGroups()
    {
        QFETCH(int, entries);
        QFETCH(int, groups);
        PTZ_ADV_Widget page(nullptr, nullptr);
        page.onRefreshUI(withFunctions(entries));
        const QGridLayout *grid = page.grid();
        QCOMPARE(grid->count(), groups * 4 + entries * 4);
        QCOMPARE(grid->columnCount() >= groups * 4, true);
        for (int g = 0; g < groups; ++g) {
            QCOMPARE(labelAt(grid, 0, 4 * g), QString("Command"));
            QCOMPARE(labelAt(grid, 0, 4 * g + 1), QString("Preset Number(1-255)"));
            QCOMPARE(labelAt(grid, 0, 4 * g + 2), QString("Set/Call Preset"));
            QCOMPARE(labelAt(grid, 0, 4 * g + 3), QString("  "));
        }
        for (int k = 0; k < entries; ++k) {
            const int g = k / 15, row = k % 15 + 1;
            QCOMPARE(labelAt(grid, row, 4 * g), QString("Orbit"));
            auto *preset = qobject_cast<QLineEdit *>(cell(grid, row, 4 * g + 1));
            QVERIFY(preset);
            QCOMPARE(preset->text(), QString::number(k + 1));
            auto *setCall = qobject_cast<QComboBox *>(cell(grid, row, 4 * g + 2));
            QVERIFY(setCall);
            QCOMPARE(setCall->currentText(), QString("Set Preset"));
            QCOMPARE(setCall->count(), 2);
        }
        if (entries == 31) {
            // the last group holds entry 31 alone, in row 1
            QVERIFY(cell(grid, 1, 8) && !cell(grid, 2, 8));
        }
        QCOMPARE(page.grid()->parentWidget(), page.groupBox());
    }

    void advancedKeys()
    {
        TPtzConfigInfo info;
        for (const char *key : {"CamReset", "camreset", "Unknown", "Menu", "BLCAuto", "WDROff"})
            info.FunctionList.append({key, "9", "Set"});
        PTZ_ADV_Widget page(nullptr, nullptr);
        page.onRefreshUI(info);
        const QGridLayout *grid = page.grid();
        QCOMPARE(labelAt(grid, 1, 0), QString("Camer Reset"));
        for (int row : {2, 3}) {
            // no function label, the rest of the row built
            QVERIFY(!cell(grid, row, 0));
            QVERIFY(qobject_cast<QLineEdit *>(cell(grid, row, 1)));
            QVERIFY(qobject_cast<QComboBox *>(cell(grid, row, 2)));
            QCOMPARE(labelAt(grid, row, 3), QString("  "));
        }
        QCOMPARE(labelAt(grid, 4, 0), QString("Menu"));
        QCOMPARE(labelAt(grid, 5, 0), QString("B/W color auto"));
        QCOMPARE(labelAt(grid, 6, 0), QString("WDR off"));
        QCOMPARE(PTZ_ADV_Widget::functionText("StepsZOn"), QString("Steps On"));
        QCOMPARE(PTZ_ADV_Widget::functionText("MinSenOff"), QString("Lumen Off"));
    }

    void advancedRebuild()
    {
        PTZ_ADV_Widget page(nullptr, nullptr);
        page.onRefreshUI(withFunctions(20, "ScanOn"));
        QList<QPointer<QWidget>> old;
        for (int i = 0; i < page.grid()->count(); ++i)
            old << page.grid()->itemAt(i)->widget();
        QCOMPARE(old.size(), 2 * 4 + 20 * 4);
        page.onRefreshUI(withFunctions(3, "PathOn"));
        for (const QPointer<QWidget> &w : old)
            QVERIFY(w.isNull());
        QCOMPARE(page.groupBox()->layout(), page.grid());
        QCOMPARE(page.grid()->count(), 4 + 3 * 4);
        QCOMPARE(labelAt(page.grid(), 3, 0), QString("Path On"));
        // only the new widgets are left on the group box
        QCOMPARE(page.groupBox()->findChildren<QLineEdit *>().size(), 3);
        QCOMPARE(page.findChildren<QComboBox *>().size(), 3);
        page.onRefreshUI(TPtzConfigInfo());
        QCOMPARE(page.grid()->count(), 0);
        QCOMPARE(page.findChildren<QLabel *>().size(), 0);
    }

    // ---- the dialog's record

    void parseChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("null");
        QTest::newRow("null") << QByteArray() << true;
        QTest::newRow("malformed") << QByteArray("<PTZConfig Protocol=\"PELCO_D\"") << false;
        QTest::newRow("other root") << QByteArray("<PTZConfigX Protocol=\"PELCO_D\"><AdvanceConfig>"
                                                  "<FunctionConfig FunctionName=\"Menu\"/></AdvanceConfig></PTZConfigX>")
                                    << false;
        QTest::newRow("document type") << QByteArray("<!DOCTYPE PTZConfig><PTZConfig Protocol=\"PELCO_D\"/>") << false;
        QByteArray deep = "<PTZConfig Protocol=\"PELCO_D\">";
        for (int i = 0; i < 40; ++i)
            deep += "<a>";
        for (int i = 0; i < 40; ++i)
            deep += "</a>";
        QTest::newRow("over-deep") << deep + "</PTZConfig>" << false;
    }
    void parseChangesNothing()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, null);
        RemoteConfigSetting holder(nullptr, m_camera, -1);
        QVERIFY(holder.ptzConfig().Protocol.isEmpty() && holder.ptzConfig().FunctionList.isEmpty());
        holder.parsePtzConfig("<PTZConfig Protocol=\"SANTA_P\" BaudRate=\"4800\"><AdvanceConfig>"
                              "<FunctionConfig FunctionName=\"Menu\" PresetNumber=\"95\" Function=\"Call\"/>"
                              "</AdvanceConfig></PTZConfig>");
        const TPtzConfigInfo before = holder.ptzConfig();
        QCOMPARE(before.FunctionList.size(), 1);
        holder.parsePtzConfig(null ? nullptr : text.constData());
        QVERIFY(sameRecord(holder.ptzConfig(), before));
    }

    void parseFills()
    {
        RemoteConfigSetting holder(nullptr, m_camera, -1);
        holder.ptzConfig().Verify = "EVEN";
        holder.ptzConfig().BootAction = "0";
        const QByteArray text = "<PTZConfig Protocol=\"MOLYN_P\" ComPort=\"12\" BaudRate=\"19200\" DataBits=\"7\" "
                                "StopBits=\"2\" FlowControl=\"\"><AdvanceConfig>"
                                "<FunctionConfig FunctionName=\"ScanOn\" PresetNumber=\"99\"/>"
                                "<Other FunctionName=\"Menu\"/>"
                                "<FunctionConfig Function=\"Set\"/></AdvanceConfig></PTZConfig>";
        holder.parsePtzConfig(text.constData());
        const TPtzConfigInfo &r = holder.ptzConfig();
        QCOMPARE(QStringList({r.Protocol, r.ComPort, r.BaudRate, r.DataBits, r.StopBits, r.Verify, r.FlowControl,
                              r.BootAction}),
                 QStringList({"MOLYN_P", "12", "19200", "7", "2", "EVEN", "", "0"}));   // absent ones kept
        QCOMPARE(r.FunctionList.size(), 2);
        QCOMPARE(r.FunctionList[0].FunctionName, QString("ScanOn"));
        QCOMPARE(r.FunctionList[0].PresetNumber, QString("99"));
        QVERIFY(r.FunctionList[0].Function.isEmpty());
        QCOMPARE(r.FunctionList[1].Function, QString("Set"));
        // the parse appends: a second parse doubles the list
        holder.parsePtzConfig(text.constData());
        QCOMPARE(r.FunctionList.size(), 4);

        // a first child other than AdvanceConfig adds no function
        RemoteConfigSetting other(nullptr, m_camera, -1);
        other.parsePtzConfig("<PTZConfig Protocol=\"PELCO_D\"><Other/><AdvanceConfig>"
                             "<FunctionConfig FunctionName=\"Menu\"/></AdvanceConfig></PTZConfig>");
        QCOMPARE(other.ptzConfig().Protocol, QString("PELCO_D"));
        QVERIFY(other.ptzConfig().FunctionList.isEmpty());

        // 300 entries keep 256
        QByteArray many = "<PTZConfig><AdvanceConfig>";
        for (int i = 0; i < 300; ++i)
            many += "<FunctionConfig FunctionName=\"Orbit\" PresetNumber=\"" + QByteArray::number(i) + "\"/>";
        many += "</AdvanceConfig></PTZConfig>";
        RemoteConfigSetting capped(nullptr, m_camera, -1);
        capped.parsePtzConfig(many.constData());
        QCOMPARE(capped.ptzConfig().FunctionList.size(), 256);
        QCOMPARE(capped.ptzConfig().FunctionList.last().PresetNumber, QString("255"));
    }

    // ---- against devsim

    void pagesFromDevsim()
    {
        QVERIFY(openPtz(false));
        QCOMPARE(f.commandCount(0, CMD_GET_PTZ_CONFIG), 1);
        QCOMPARE(shown(*m_basic),
                 QStringList({"PELCO_D", "1", "9600", "8", "1", "Even", "Hardware Control", "Call Preset 1"}));
        QCOMPARE(m_holder->ptzConfig().FunctionList.size(), 18);
        if (DialogFixture::onRealDisplay())
            host->grab("ptz_basic.png");

        QVERIFY(openPtz(true));
        const QGridLayout *grid = m_advanced->grid();
        QCOMPARE(labelAt(grid, 1, 0), QString("Scan Begin"));
        QCOMPARE(labelAt(grid, 14, 0), QString("Camer Reset"));
        QCOMPARE(labelAt(grid, 0, 4), QString("Command"));   // the second group
        QCOMPARE(labelAt(grid, 3, 4), QString("WDR on"));
        QCOMPARE(grid->count(), 8 + 18 * 4);
        if (DialogFixture::onRealDisplay())
            host->grab("ptz_advanced.png");

        // a second answer: the list matches the answer, not twice it
        const int refreshed = host->refreshCount();
        m_advanced->requestConfig(m_camera);
        QVERIFY(host->waitForRefresh(refreshed));
        QCOMPARE(m_holder->ptzConfig().FunctionList.size(), 18);
        QCOMPARE(m_advanced->grid()->count(), 8 + 18 * 4);

        // Save and Default send nothing and change nothing
        const int commands = f.simStore(0).commandLog().size();
        m_basic->addressEdit()->setText("44");
        auto *preset = qobject_cast<QLineEdit *>(cell(m_advanced->grid(), 1, 1));
        QVERIFY(preset);
        preset->setText("7");
        for (PushButton *b : {m_basic->saveButton(), m_basic->defaultButton(), m_advanced->saveButton(),
                              m_advanced->defaultButton()})
            b->click();
        QTest::qWait(300);
        QCOMPARE(f.simStore(0).commandLog().size(), commands);
        QCOMPARE(m_basic->addressEdit()->text(), QString("44"));
        QCOMPARE(m_basic->protocolBox()->currentText(), QString("PELCO_D"));
        QCOMPARE(preset->text(), QString("7"));
        QCOMPARE(m_advanced->grid()->count(), 8 + 18 * 4);
        QVERIFY(f.presenter().boxes.isEmpty());
    }

    void badAnswersChangeNothing_data()
    {
        QTest::addColumn<int>("fault");
        QTest::newRow("malformed") << int(Fault::Malformed);
        QTest::newRow("cut") << int(Fault::Cut);
        QTest::newRow("refused") << int(Fault::Status);
    }
    void badAnswersChangeNothing()
    {
        QFETCH(int, fault);
        QVERIFY(openPtz(true));
        const TPtzConfigInfo record = m_holder->ptzConfig();
        const QStringList basic = shown(*m_basic);
        const int cells = m_advanced->grid()->count();
        QCOMPARE(cells, 8 + 18 * 4);

        f.simStore(0).setAnswerFault(CMD_GET_PTZ_CONFIG, Fault(fault));
        const int answers = f.answers().size();
        m_advanced->requestConfig(m_camera);
        QVERIFY(f.waitForAnswer(CMD_GET_PTZ_CONFIG, 15000, answers));
        QTest::qWait(100);
        // a refusal shows the host's notice; nothing reaches the record or the pages
        QCOMPARE(host->unreadableCount(), Fault(fault) == Fault::Status ? 1 : 0);
        QVERIFY(sameRecord(m_holder->ptzConfig(), record));
        QCOMPARE(shown(*m_basic), basic);
        QCOMPARE(m_advanced->grid()->count(), cells);
    }

    void shellsOnShow()
    {
        QVERIFY(host->open<NW_FTP_Widget>(m_camera, {}, nullptr));
        if (DialogFixture::onRealDisplay())
            host->grab("shell_ftp.png");
        QVERIFY(host->open<NW_SMTP_Widget>(m_camera, {}, nullptr));
        if (DialogFixture::onRealDisplay())
            host->grab("shell_smtp.png");
        QCOMPARE(host->page()->findChildren<QLabel *>().value(0)->text(), QString("NW_SMTP_Widget"));
    }

    // ---- the shells

    void shells()
    {
        AL_StorageSpace_Widget storage(nullptr, nullptr);
        AL_VideoLost_Widget videoLost(nullptr, nullptr);
        for (RemoteCfg_Widget *page : QList<RemoteCfg_Widget *>{&storage, &videoLost}) {
            QVERIFY(!page->layout());
            QVERIFY(page->children().isEmpty() || page->findChildren<QWidget *>().isEmpty());
            const int commands = f.simStore(0).commandLog().size();
            page->requestConfig(m_camera);
            QCOMPARE(page->device, m_camera);
            QCOMPARE(page->setCapability(nullptr), 0);
            QTest::qWait(200);
            QCOMPARE(f.simStore(0).commandLog().size(), commands);
        }
        QCOMPARE(storage.metaObject()->className(), "AL_StorageSpace_Widget");

        QWidget parent;
        auto *collect = new MD_VideoCollectPtz_Widget(&parent);
        QCOMPARE(collect->parentWidget(), &parent);
        QVERIFY(!collect->layout() && collect->children().isEmpty());
        QCOMPARE(collect->windowFlags(), QWidget(&parent).windowFlags());

        // the two labelled shells keep their class names under any translation
        QTranslator chinese;
        QVERIFY(chinese.load(appRootDir + "/vantora_zh.qm"));
        QCoreApplication::installTranslator(&chinese);
        EverythingTranslator everything;
        QCoreApplication::installTranslator(&everything);
        NW_SMTP_Widget smtp(nullptr, nullptr);
        NW_FTP_Widget ftp(nullptr, nullptr);
        QCoreApplication::removeTranslator(&everything);
        QCoreApplication::removeTranslator(&chinese);
        const QList<QLabel *> smtpLabels = smtp.findChildren<QLabel *>();
        QCOMPARE(smtpLabels.size(), 1);
        QCOMPARE(smtpLabels[0]->text(), QString("NW_SMTP_Widget"));
        QCOMPARE(ftp.findChildren<QLabel *>().value(0)->text(), QString("NW_FTP_Widget"));
        QCOMPARE(smtp.layout()->contentsMargins(), QMargins(5, 5, 5, 5));
        QCOMPARE(smtp.layout()->spacing(), 5);
        QCOMPARE(smtp.setCapability(nullptr), 0);
    }
};

QTEST_MAIN(TestRemoteCfgPtzPages)
#include "tst_remotecfg_ptz_pages.moc"
