// The recorder's channel manager: the request texts byte for byte and the answer
// readers; windows against devsim recorders on 127.0.69.x (cameras it finds on its
// network, some moving when the recorder changes their address) and on 127.0.70.x
// (recorders that find nothing); the channel table, adding, deleting, editing and
// renaming channels against a recorder on 127.0.77.x. A small window stands in for the
// live view's answer forwarders. Under Xvfb the window is shot to the screenshot folder.

#include "app_globals.h"
#include "channel_login_dlgs.h"
#include "channel_modify_ip_dlg.h"
#include "edit_channel_name_dlg.h"
#include "dev_info_manager.h"
#include "dev_sim.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "local_config.h"
#include "main_channel_manage_widget.h"
#include "main_window.h"
#include "qsys_cnf_channel_sel.h"
#include "nvr_channel_commands.h"
#include "stavel.h"
#include "t_dev_response_info.h"
#include "test_support.h"
#include "vantora_client_function.h"
#include "vantora_event.h"
#include "virtual_device.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyleOption>
#include <QTableView>
#include <QTableWidget>
#include <QTextCodec>
#include <QtTest>

#include <cstring>
#include <memory>
#include <tuple>

using vantora::test::waitFor;
using namespace nvrchannel;

namespace {

// Routes the recorders' answers to the channel manager of their recorder, as the live
// view's forwarders do.
class Window : public MainWindow
{
public:
    QList<QPair<MainChannelManageWidget *, DKV_DEV_INFO *>> managers;
    QList<qint64> loggedIn;

protected:
    void customEvent(QEvent *e) override
    {
        auto *ev = static_cast<VantoraEvent *>(e);
        const int type = int(e->type());
        if (type != EVT_LAN_DEVICE_RESPONSE && type != EVT_DEVICE_STATUS)
            return;
        auto *info = reinterpret_cast<TDevResponseInfo *>(ev->payload);
        std::unique_ptr<TDevResponseInfo> owner(info);
        std::unique_ptr<char[]> text(info->data);
        if (type == EVT_DEVICE_STATUS) {
            if (info->code == DVK_EVENT_LOGGED_IN)
                loggedIn << info->loginHandle;
            return;
        }
        const int code = info->code & 0xFFFFFF;
        for (const auto &m : qAsConst(managers)) {
            if (m.second->lLoginHandle != info->loginHandle || !text)
                continue;
            if (code == CMD_NVR_START_SEARCH)
                m.first->onRemoteSearchResult(m.second, text.get());
            else if (code == CMD_NVR_MODIFY_CHANNEL_IP && std::strlen(text.get()) > 2)
                m.first->onChannelModifyIPResult(m.second, text.get());
            else if (code == CMD_NVR_BATCH_MODIFY_IP)
                m.first->onBatchModifyIPResult(m.second, text.get());
            else if (code == CMD_NVR_GET_CHANNEL_LIST)
                m.first->onChannelInfoResult(m.second, text.get());
            else if (code == 2550)
                m.first->onChannelNameResult(m.second, text.get());
        }
    }
};

DeviceConfig camera(const QString &name, const QString &address, const QString &onvif = QString())
{
    DeviceConfig d;
    d.name = name;
    d.address = address;
    d.password = "cam-pw";
    d.serial = ("SER" + address.section('.', 3)).toLatin1();
    d.onvif = onvif;
    return d;
}

DeviceConfig recorder(const QString &name, const QString &address, int channels)
{
    DeviceConfig d;
    d.name = name;
    d.address = address;
    d.recorder = true;
    d.channels = channels;
    d.password = "nvr-pw";
    d.serial = ("NVR" + address.section('.', 3)).toLatin1();
    return d;
}

DeviceConfig::SearchCamera listed(const QByteArray &protocol, const QByteArray &address, const QString &name,
                                  bool refuse = false)
{
    DeviceConfig::SearchCamera c;
    c.protocol = protocol;
    c.address = address;
    c.name = name;
    c.serial = "L" + address;
    c.password = "listed-pw";
    c.gateway = "127.0.69.1";
    c.refuse = refuse;
    return c;
}

QByteArray ipcInfo(const QByteArray &protocol, const QByteArray &address, const QByteArray &nameHex = "41")
{
    return "<IPCINFO Protocol=\"" + protocol + "\" IPAddress=\"" + address + "\" SN=\"S" + address +
           "\" OsdName=\"" + nameHex + "\" Username=\"admin\" Password=\"pw\" CtrlPort=\"8091\" Netmask=\"255.255.255.0\""
           " Gateway=\"127.0.70.1\" IpcVer=\"V1\" DevSubType=\"2\" Feature=\"0\" />";
}

QStringList column(QStandardItemModel *m, int c)
{
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->item(r, c)->text();
    return out;
}

void checkRows(QStandardItemModel *m, const QStringList &addresses)
{
    for (int r = 0; r < m->rowCount(); ++r)
        m->item(r, 0)->setCheckState(addresses.contains(m->item(r, 0)->text()) ? Qt::Checked : Qt::Unchecked);
}

QList<QByteArray> bodiesOf(VirtualDevice *d, int code)
{
    QList<QByteArray> out;
    for (const auto &c : d->store().commandLog())
        if (c.code == code)
            out << c.body;
    return out;
}

// Closes every information box that comes up while the test waits; keeps their texts.
struct BoxCloser {
    QStringList texts;
    QTimer timer;
    BoxCloser()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *box = qobject_cast<QMessageBox *>(w))
                    if (box->isVisible()) {
                        texts << box->text();
                        box->done(QMessageBox::Ok);
                    }
        });
        timer.start(20);
    }
};

} // namespace

class TestNvrChannelManage : public QObject
{
    Q_OBJECT

    vantora::test::TempProgramDir m_dir;
    DevSim m_sim;     // recorder 0 with cameras 1..4 and listed ones
    DevSim m_empty;   // recorders that find nothing
    DevSim m_chan;    // recorder 0 (six channels) with cameras 1..5
    QWidget m_receiver;
    std::unique_ptr<VantoraClientFunction> m_client;
    Window *m_window = nullptr;
    DKV_DEV_INFO *m_nvr = nullptr, *m_quiet = nullptr, *m_fed = nullptr, *m_six = nullptr;

    DKV_DEV_INFO *loginRecorder(DevSim &sim, int index)
    {
        const int64_t h = DVK_Loc_Login(sim.address(index).toUtf8().constData(), sim.port(index), "admin", "nvr-pw",
                                        nullptr, "", -1);
        if (h <= 0 || !waitFor([&] { return m_window->loggedIn.contains(h); }))
            return nullptr;
        auto *d = new DKV_DEV_INFO;
        resetDevInfo(d);
        d->eDevKind = DEV_KIND_LAN_NVR;
        copyText(d->szDevKey, sim.address(index).toUtf8());
        copyText(d->szDevId, sim.address(index).toUtf8());
        d->lLoginHandle = h;
        d->iChannelCount = 4;
        d->iOnlineState = 1;
        // the recorder's own mask and gateway, as a LAN search entry leaves them
        std::memcpy(d->netBlock + 100, "255.255.255.0", 14);
        const QByteArray gw = sim.address(index).section('.', 0, 2).toLatin1() + ".1";
        std::memcpy(d->netBlock + 164, gw.constData(), size_t(gw.size()));
        m_client->getDevInfoManager()->addDevInfo(QString::fromUtf8(d->szDevKey), d);
        return d;
    }
    bool canLogin(const QString &address, quint16 port)
    {
        const int64_t h = DVK_Loc_Login(address.toUtf8().constData(), port, "admin", "cam-pw", nullptr, "", -1);
        if (h <= 0)
            return false;
        DVK_Loc_Logout(h);
        return true;
    }

private slots:
    void initTestCase()
    {
        appRootDir = m_dir.path();
        initLocalConfig(m_dir.path().toStdString());
        QCOMPARE(cms_db_init(m_dir.path().toUtf8().constData(), 0), 0);
        DevSimConfig c;
        c.dataDir = DevSim::builtInDataDir();
        DeviceConfig nvr = recorder("Lab recorder", "127.0.69.1", 4);
        // listed: a camera on channel 1's address, a refusing one, a pair answering ONVIF
        // first, and addresses whose text order differs from their number order
        nvr.searchCameras << listed("ZEL", "127.0.0.11", "On channel") << listed("ZEL", "127.0.69.31", "Porch", true)
                          << listed("ONVIF", "127.0.69.40", "Gate") << listed("ZEL", "127.0.69.40", "Gate")
                          << listed("ZEL", "127.0.69.9", "Nine") << listed("ZRTC", "127.0.69.50", "Far");
        c.devices << nvr << camera("Hall", "127.0.69.11") << camera("Yard", "127.0.69.13", "both")
                  << camera("Shed", "127.0.69.14") << camera("Door", "127.0.69.15", "only");
        QString error;
        QVERIFY2(m_sim.start(c, &error), qPrintable(error));
        DevSimConfig e;
        e.dataDir = DevSim::builtInDataDir();
        e.devices << recorder("Quiet recorder", "127.0.70.1", 4) << recorder("Fed recorder", "127.0.70.2", 4);
        QVERIFY2(m_empty.start(e, &error), qPrintable(error));
        // six channels: 1 a camera that logs in, 3 nothing there, 5 a remote networking
        // camera; 2, 4 and 6 free. Found: a two-lens camera (.12), .13, .14, .16 and one of
        // another subnet that sorts first (127.0.76.15).
        DevSimConfig ch;
        ch.dataDir = DevSim::builtInDataDir();
        DeviceConfig six = recorder("Six recorder", "127.0.77.1", 6);
        six.channelCamerasGiven = true;
        for (auto [n, address, protocol] : {std::make_tuple(1, "127.0.77.11", "ZEL"),
                                            std::make_tuple(3, "127.0.77.99", "ZEL"),
                                            std::make_tuple(5, "127.0.77.50", "ZRTC")}) {
            DeviceConfig::ChannelCamera cam;
            cam.channel = n;
            cam.address = address;
            cam.protocol = protocol;
            cam.password = "cam-pw";
            six.channelCameras << cam;
        }
        DeviceConfig twoLens = camera("Dual", "127.0.77.12");
        twoLens.twoLens = true;
        ch.devices << six << camera("Ch one", "127.0.77.11") << twoLens << camera("Thirteen", "127.0.77.13")
                   << camera("Fourteen", "127.0.77.14") << camera("Sixteen", "127.0.77.16")
                   << camera("Elsewhere", "127.0.76.15");
        QVERIFY2(m_chan.start(ch, &error), qPrintable(error));

        m_client = std::make_unique<VantoraClientFunction>(&m_receiver);
        m_window = new Window;
        m_nvr = loginRecorder(m_sim, 0);
        m_quiet = loginRecorder(m_empty, 0);
        m_fed = loginRecorder(m_empty, 1);
        m_six = loginRecorder(m_chan, 0);
        QVERIFY(m_nvr && m_quiet && m_fed && m_six);
        m_six->iChannelCount = 6;
    }
    void cleanupTestCase()
    {
        for (DKV_DEV_INFO *d : {m_nvr, m_quiet, m_fed, m_six})
            if (d)
                DVK_Loc_Logout(d->lLoginHandle);
        delete m_window;
        m_client.reset();
        m_sim.stop();
        m_empty.stop();
        m_chan.stop();
        cms_db_close();
    }

    // The demo recorder's RTSP camera on channel 3, as an operator meets it: the row says
    // the channel is connected (it plays), Edit opens its login with the camera's own RTSP
    // port and paths, and OK with a new password sends the channel and closes the dialog.
    void rtspChannelShowsConnectedAndEdits()
    {
        DevSimConfig c;
        c.dataDir = DevSim::builtInDataDir();
        DeviceConfig nvr = recorder("RTSP recorder", "127.0.78.1", 4);
        nvr.channelCamerasGiven = true;
        DeviceConfig::ChannelCamera cam;
        cam.channel = 3;
        cam.address = "127.0.78.14";
        cam.protocol = "RTSP";
        cam.password = "gate-pw";
        cam.port = 8554;
        nvr.channelCameras << cam;
        c.devices << nvr;
        DevSim sim;
        QString error;
        QVERIFY2(sim.start(c, &error), qPrintable(error));
        DKV_DEV_INFO *rec = loginRecorder(sim, 0);
        QVERIFY(rec);
        rec->bRtspAdd = 1;
        {
            MainChannelManageWidget w(m_window);
            m_window->managers = {{&w, rec}};
            w.setDevice(rec);
            w.show();
            w.initChannelTable();
            QTableWidget *t = w.channelTable();
            auto cell = [&](int row, int column) { return t->item(row, column) ? t->item(row, column)->text() : QString("-"); };
            QVERIFY(waitFor([&] { return cell(2, 1) == "127.0.78.14"; }, 8000));
            QCOMPARE(cell(2, 2), QString("RTSP"));
            QCOMPARE(cell(2, 4), QString("connection succeed"));

            t->selectRow(2);
            w.onEditDevBtnClicked();
            ChannelEditDevDlg *edit = w.editChannelDialog();
            QVERIFY(edit->isVisible());
            QCOMPARE(edit->titleLabel()->text(), QString("127.0.78.14-Login Set"));
            QCOMPARE(edit->protocolBox()->currentText(), QString("RTSP"));
            QCOMPARE(edit->portEdit()->text(), QString("8554"));
            QCOMPARE(edit->mainPathEdit()->text(), QString("main"));
            QCOMPARE(edit->subPortEdit()->text(), QString("8554"));
            QCOMPARE(edit->subPathEdit()->text(), QString("sub"));
            QCOMPARE(edit->passwordEdit()->text(), QString("gate-pw"));
            edit->passwordEdit()->setText("gate-pw2");
            edit->onbtnOkClicked();
            QVERIFY(!edit->isVisible());
            QVERIFY(waitFor([&] { return !bodiesOf(sim.device(0), CMD_NVR_ADD_CHANNEL).isEmpty(); }));
            const QByteArray sent = bodiesOf(sim.device(0), CMD_NVR_ADD_CHANNEL).last();
            QVERIFY2(sent.contains("Password=\"gate-pw2\"") && sent.contains("RtspMainResPort=\"8554\""), sent.constData());
            // the refreshed list still shows the channel connected, with the new login
            QVERIFY(waitFor([&] { return sim.device(0)->nvrChannelList().contains("Password=\"gate-pw2\""); }));
            QTest::qWait(3500);
            QCOMPARE(cell(2, 4), QString("connection succeed"));
            m_window->managers.clear();
        }
        DVK_Loc_Logout(rec->lLoginHandle);
        m_client->getDevInfoManager()->delDevInfo(QString::fromUtf8(rec->szDevKey));
        delete rec;
        sim.stop();
    }

    void requestTexts()
    {
        QCOMPARE(searchRequest(true), QByteArray("<REQUEST_PARAM\r\nSearchDuration=\"10\"\r\nChannelType=\"1\"\r\n/>"));
        QCOMPARE(searchRequest(false), QByteArray("<REQUEST_PARAM\r\nSearchDuration=\"10\"\r\nChannelType=\"0\"\r\n/>"));
        QCOMPARE(divideRequest(), QByteArray("<REQUEST_PARAM\r\nDivideResponse=\"2\"\r\n/>"));

        TIPCChannelInfo ch[3];
        std::memset(ch, 0, sizeof ch);
        ch[0].channelId = 2;
        ch[0].protocol = NVR_PROTO_ZEL;
        ch[0].ctrlPort = 8091;
        ch[0].feature = 1;
        copyField(ch[0].address, "192.168.1.9");
        copyField(ch[0].userName, "admin");
        copyField(ch[0].password, "a\"<&b");
        ch[1].channelId = 3;
        ch[1].protocol = NVR_PROTO_RTSP;
        ch[1].ctrlPort = 554;
        copyField(ch[1].rtspDomain, "cam.example");
        ch[1].rtspMainPort = 554;
        copyField(ch[1].rtspMainPath, "/main?a=1&b=2");
        ch[1].rtspSubPort = 555;
        copyField(ch[1].rtspSubPath, "/sub");
        ch[2].channelId = 0;
        ch[2].protocol = NVR_PROTO_ONVIF;
        ch[2].feature = (int64_t(1) << 32) | 1;
        QCOMPARE(addChannelsRequest(ch, 1),
                 QByteArray("<ChannelInfo\nChannelId=\"2\"\nProtocol=\"ZEL\"\nDevMode=\"1\"\nIPAddress=\"192.168.1.9\"\n"
                            "CtrlPort=\"8091\"\nUsername=\"admin\"\nPassword=\"a&quot;&lt;&amp;b\"\nDevSubType=\"0\"\n"
                            "Feature=\"1\"\n/>\n"));
        QCOMPARE(addChannelsRequest(ch + 1, 1),
                 QByteArray("<ChannelInfo\nChannelId=\"3\"\nProtocol=\"RTSP\"\nRtspDomain=\"cam.example\"\n"
                            "RtspMainResPort=\"554\"\nRtspMainResPath=\"/main?a=1&amp;b=2\"\nRtspSubResPort=\"555\"\n"
                            "RtspSubResPath=\"/sub\"\nDevMode=\"0\"\nIPAddress=\"\"\nCtrlPort=\"554\"\nUsername=\"\"\n"
                            "Password=\"\"\nDevSubType=\"0\"\nFeature=\"0\"\n/>\n"));
        const QByteArray bits = addChannelsRequest(ch + 2, 1);
        QVERIFY(bits.contains("DevMode=\"1\"") && bits.contains("Feature=\"1\""));
        QCOMPARE(addChannelsRequest(ch, 3).count("<ChannelInfo"), 3);

        TIPCSearchInfo e;
        std::memset(&e, 0, sizeof e);
        e.protocol = NVR_PROTO_ONVIF;
        e.onvifPort = 80;
        e.zelPort = 8091;
        copyField(e.address, "192.168.1.20");
        copyField(e.serial, "SN\"1");
        copyField(e.macAddress, "aa:bb");
        copyField(e.dns1, "8.8.8.8");
        QCOMPARE(modifyIPRequest(e, "192.168.1.30", "admin", "p<w", "255.255.255.0", "192.168.1.1"),
                 QByteArray("<REQUEST_PARAM \nProtocol=\"ONVIF\"\nIPAddressOld=\"192.168.1.20\"\n"
                            "IPAddressNew=\"192.168.1.30\"\nUsername=\"admin\"\nPassword=\"p&lt;w\"\nSN=\"SN&quot;1\"\n"
                            "MacAddress=\"aa:bb\"\nNetmask=\"255.255.255.0\"\nGateway=\"192.168.1.1\"\nDNS1=\"8.8.8.8\"\n"
                            "DNS2=\"\"\nCtrlPort=\"80\"\n/>"));
        e.protocol = NVR_PROTO_ZRTC;
        QVERIFY(modifyIPRequest(e, "192.168.1.30", "a", "b", "m", "g").isEmpty());

        // 3810 only for ZEL and ONVIF records, in order
        QVector<TIPCModifyIPInfo> batch;
        for (int protocol : {NVR_PROTO_ZEL, NVR_PROTO_RTSP, NVR_PROTO_ONVIF, NVR_PROTO_ZRTC}) {
            TIPCModifyIPInfo r{};
            r.protocol = protocol;
            r.zelPort = 8091;
            r.onvifPort = 80;
            copyField(r.address, QByteArray("10.0.0.") + QByteArray::number(protocol + 1));
            copyField(r.newAddress, QByteArray("10.0.0.") + QByteArray::number(protocol + 11));
            copyField(r.password, "secret");
            batch << r;
        }
        const QByteArray body = batchModifyIPRequest(batch);
        QCOMPARE(body.count("<ChannelInfo\n"), 2);
        QVERIFY(body.startsWith("<ChannelInfo\nProtocol=\"ZEL\"\nIPAddressOld=\"10.0.0.1\"\nIPAddressNew=\"10.0.0.11\"\n"
                                "Username=\"\"\nPassword=\"secret\"\n"));
        QVERIFY(body.contains("Protocol=\"ONVIF\"\nIPAddressOld=\"10.0.0.2\"\nIPAddressNew=\"10.0.0.12\"\n"));
        QVERIFY(body.contains("CtrlPort=\"80\"\n/>\n") && body.endsWith("/>\n"));
        QVERIFY(!blankPasswords(body).contains("secret") && blankPasswords(body).contains("Password=\"\""));

        QCOMPARE(deleteChannelsRequest({0, 2}), QByteArray("<ChannelInfo\nChannelId=\"0\"\n/>\n<ChannelInfo\nChannelId=\"2\"\n/>\n"));
    }

    void answerReaders()
    {
        // a raw "&" in a path parses; other elements are skipped
        const QVector<ChannelListEntry> list = readChannelList(
            "<ChannelInfo ChannelId=\"1\" IpAddr=\"\" Protocol=\"RTSP\" RtspDomain=\"cam\" "
            "RtspMainResPath=\"/a?x=1&y=2\" ChannnelName=\"4142\" Status=\"2\" /><Other/>"
            "<ChannelInfo ChannelId=\"3\" IpAddr=\"10.0.0.3\" Protocol=\"ZEL\" Status=\"99\" />");
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0].rtspMainPath, QString("/a?x=1&y=2"));
        QCOMPARE(list[0].nameBytes, QByteArray("AB"));
        QCOMPARE(list[1].channelId, 3);
        QVERIFY(readChannelList("<ChannelInfo ChannelId=\"1\"").isEmpty());

        const char *texts[] = {"not connected", "connecting", "connection succeed",
                               "Connection failed: username or password is error", "Connection failure: network limit",
                               "Connection failed: communication error", "Connection failed: other errors",
                               "Has been disconnected", "Get configuration failed", "Disconnected from the network",
                               "IP conflict", "lack of resources", "Bit stream exception", "main stream disconnect",
                               "sub stream disconnect"};
        for (int s = 0; s <= 14; ++s)
            QCOMPARE(QString(channelStatusText(s)), QString(texts[s]));
        QCOMPARE(QString(channelStatusText(15)), QString("unknown"));
        QCOMPARE(QString(channelStatusText(-1)), QString("unknown"));

        TIPCSearchInfo e;
        QVERIFY(!readSearchAnswer("<IPCINFO IPAddress=\"1.2.3.4\" />", &e));
        QVERIFY(!readSearchAnswer("<OTHER Protocol=\"ZEL\" />", &e));
        QVERIFY(!readSearchAnswer("not xml", &e));
        QVERIFY(readSearchAnswer("<IPCINFO Protocol=\"ONVIF\" IPAddress=\"1.2.3.4.5.6.7.8.9\" CtrlPort=\"80\" "
                                 "OsdName=\"414\" Feature=\"4294967297\" />", &e));
        QCOMPARE(e.protocol, NVR_PROTO_ONVIF);
        QCOMPARE(e.onvifPort, 80);
        QCOMPARE(e.zelPort, 0);
        QCOMPARE(QByteArray(e.address), QByteArray("1.2.3.4.5.6.7.8"));   // cut to its field
        QCOMPARE(QByteArray(e.osdName), QByteArray());                     // odd hex
        QCOMPARE(e.feature, qint64(4294967297LL));

        IpChangeAnswer a;
        QVERIFY(!readIpChangeAnswer("<OTHER IsChangIP=\"1\" />", &a));
        QVERIFY(readIpChangeAnswer("<REQUEST_PARAM IsChangIP=\"1\" IPAddressOld=\"a\" IPAddressNew=\"b\" />", &a));
        QVERIFY(a.changed && a.oldAddress == "a" && a.newAddress == "b");
        QCOMPARE(readBatchIpChangeAnswer("<REQUEST_PARAM IsChangIP=\"0\"/><REQUEST_PARAM IsChangIP=\"1\"/>").size(), 2);
    }

    // Three windows search at once: the lab recorder's network, a recorder that finds
    // nothing (closed mid-search) and one whose answers the test feeds.
    void searchesAndIpChanges()
    {
        MainChannelManageWidget lab(m_window), quiet(m_window), fed(m_window);
        m_window->managers = {{&lab, m_nvr}, {&quiet, m_quiet}, {&fed, m_fed}};
        BoxCloser boxes;
        lab.setDevice(m_nvr);
        quiet.setDevice(m_quiet);
        fed.setDevice(m_fed);
        lab.resize(1100, 760);
        lab.show();
        QElapsedTimer started;
        started.start();
        for (MainChannelManageWidget *w : {&lab, &quiet, &fed}) {
            w->startDeviceSearch(1);
            w->initChannelTable();
            for (QWidget *c : w->searchControls())
                QVERIFY(!c->isEnabled());
        }
        quiet.onbtnCloseclicked();   // the search still ends
        // the channel list polling fills the lab recorder's table (channel 1: 127.0.0.11)
        QVERIFY(waitFor([&] { return lab.channelTable()->item(0, 1) != nullptr; }, 8000));
        QCOMPARE(lab.channelTable()->item(0, 1)->text(), QString("127.0.0.11"));
        QCOMPARE(lab.channelTable()->item(0, 4)->text(), QString("Connection failed: communication error"));
        // fed answers: ZEL, ZRTC, ZEL in address order, and eight for the .250 batch
        for (const QByteArray &a : {QByteArray("127.0.70.21"), QByteArray("127.0.70.23")})
            QCOMPARE(fed.onRemoteSearchResult(m_fed, ipcInfo("ZEL", a).constData()), 0);
        QCOMPARE(fed.onRemoteSearchResult(m_fed, ipcInfo("ZRTC", "127.0.70.22").constData()), 0);
        for (int i = 30; i < 38; ++i)
            fed.onRemoteSearchResult(m_fed, ipcInfo("ZEL", "127.0.70." + QByteArray::number(i)).constData());
        // another recorder's answer and malformed ones change nothing
        QCOMPARE(fed.onRemoteSearchResult(m_nvr, ipcInfo("ZEL", "127.0.70.99").constData()), -2);
        QCOMPARE(fed.onRemoteSearchResult(m_fed, "<IPCINFO IPAddress=\"127.0.70.98\"/>"), 0);
        QCOMPARE(fed.onRemoteSearchResult(m_fed, "<<<"), 0);
        QCOMPARE(fed.cameraList().size(), 11);

        QVERIFY(waitFor([&] { return !lab.isSearching() && !quiet.isSearching() && !fed.isSearching(); }, 25000));
        QVERIFY2(started.elapsed() >= 13000, qPrintable(QString::number(started.elapsed())));
        for (MainChannelManageWidget *w : {&lab, &quiet, &fed})
            for (QWidget *c : w->searchControls())
                QVERIFY(c->isEnabled());
        for (DevSim *sim : {&m_sim, &m_empty})
            QVERIFY(!bodiesOf(sim->device(0), CMD_NVR_STOP_SEARCH).isEmpty());
        QCOMPARE(bodiesOf(m_sim.device(0), CMD_NVR_START_SEARCH).value(0), searchRequest(false));
        QCOMPARE(quiet.searchModel()->rowCount(), 0);

        // the lab table: ascending by number, merged ONVIF/ZEL pairs, channel 1's camera
        // kept in the list but not shown
        QStandardItemModel *m = lab.searchModel();
        QCOMPARE(column(m, 0), QStringList({"127.0.69.9", "127.0.69.11", "127.0.69.13", "127.0.69.14", "127.0.69.15",
                                             "127.0.69.31", "127.0.69.40"}));
        QCOMPARE(column(m, 1), QStringList({"ZEL", "ZEL", "ZEL", "ZEL", "ONVIF", "ZEL", "ZEL"}));
        QCOMPARE(m->item(6, 2)->text(), QString("Gate"));
        QCOMPARE(m->item(1, 2)->text(), QString("Hall"));
        bool onChannel = false;
        for (const TIPCSearchInfo *e : lab.cameraList())
            onChannel |= QByteArray(e->address) == "127.0.0.11";
        QVERIFY(onChannel);
        lab.onSearchDevTableViewSort(0);
        QCOMPARE(m->item(0, 0)->text(), QString("127.0.69.40"));
        lab.onSearchDevTableViewSort(0);
        QCOMPARE(m->item(0, 0)->text(), QString("127.0.69.9"));
        if (!qEnvironmentVariableIsEmpty("VANTORA_SCREENSHOT_DIR")) {
            QTest::qWait(200);
            lab.grab().save(qEnvironmentVariable("VANTORA_SCREENSHOT_DIR") + "/nvr_channel_manage.png");
        }

        // one camera's dialog: checks in order, then a real move of devsim's camera
        lab.searchTable()->selectRow(3);   // 127.0.69.14
        lab.onModifyIPBtnClicked();
        ChannelModifyIPDlg *dlg = lab.modifyIPDialog();
        QVERIFY(dlg->isVisible());
        QCOMPARE(dlg->titleLabel()->text(), QString("Modify IP-127.0.69.14"));
        QVERIFY(!dlg->userEdit()->isEnabled() && !dlg->passwordEdit()->isEnabled());
        QCOMPARE(dlg->userEdit()->text(), QString("admin"));
        struct Case { QString ip, mask, gw, user, password, message; };
        const QList<Case> cases{
            {"", "255.255.255.0", "127.0.69.1", "admin", "x", "The IP address can not be empty"},
            {"127.0.69.114", "", "127.0.69.1", "admin", "x", "The Subnet mask can not be empty"},
            {"127.0.69.114", "255.255.255.0", "", "admin", "x", "The Gateway can not be empty"},
            {"127.0.69.1", "255.255.255.0", "127.0.69.1", "admin", "x", "The IP address is the same as the gateway"},
            {"127.0.69.114", "255.255.255.0", "127.0.69.1", "", "x", "The username cannot be empty"},
            {"127.0.69.114", "255.255.255.0", "127.0.69.1", "admin", "", "The password cannot be empty"},
            {"127.0.69.14", "255.255.255.0", "127.0.69.1", "admin", "x", "Modify the IP failure, please re-enter IP!"},
            {"127.0.70.114", "255.255.255.0", "127.0.69.1", "admin", "x",
             "IP and Subnet mask is inconsistent,now use old settings!"},
            {"127.0.69.255", "255.255.255.0", "127.0.69.1", "admin", "x", "IP address is invalid"},
            {"127.0.69.13", "255.255.255.0", "127.0.69.1", "admin", "x", "The IP address is occupied"},
            {"127.0.69.0013", "255.255.255.0", "127.0.69.1", "admin", "x", "Input is not legal"},
        };
        const int sentBefore = bodiesOf(m_sim.device(0), CMD_NVR_MODIFY_CHANNEL_IP).size();
        for (const Case &c : cases) {
            dlg->addressEdit()->setText(c.ip);
            dlg->maskEdit()->setText(c.mask);
            dlg->gatewayEdit()->setText(c.gw);
            dlg->userEdit()->setText(c.user);
            dlg->passwordEdit()->setText(c.password);
            dlg->onbtnOkClicked();
            QVERIFY2(dlg->tipLabel()->text() == c.message, qPrintable(c.ip + ": " + dlg->tipLabel()->text()));
        }
        QCOMPARE(bodiesOf(m_sim.device(0), CMD_NVR_MODIFY_CHANNEL_IP).size(), sentBefore);
        dlg->addressEdit()->setText("127.0.69.114");
        dlg->userEdit()->setText("admin");
        dlg->onbtnOkClicked();
        QVERIFY(!dlg->isVisible());
        QVERIFY(waitFor([&] { return column(m, 0).contains("127.0.69.114"); }, 5000));
        QVERIFY(canLogin("127.0.69.114", m_sim.port(3)));
        QVERIFY(!canLogin("127.0.69.14", m_sim.port(3)));

        // a refusing camera (IsChangIP 0) stays where it is
        lab.searchTable()->selectRow(column(m, 0).indexOf("127.0.69.31"));
        lab.onModifyIPBtnClicked();
        dlg->addressEdit()->setText("127.0.69.131");
        dlg->passwordEdit()->setText("x");
        const int answersBefore = bodiesOf(m_sim.device(0), CMD_NVR_MODIFY_CHANNEL_IP).size();
        dlg->onbtnOkClicked();
        QVERIFY(waitFor([&] { return bodiesOf(m_sim.device(0), CMD_NVR_MODIFY_CHANNEL_IP).size() > answersBefore; }));
        QTest::qWait(500);
        QVERIFY(column(m, 0).contains("127.0.69.31") && !column(m, 0).contains("127.0.69.131"));

        // an ONVIF camera: editable login, the recorder's mask and gateway
        lab.searchTable()->selectRow(column(m, 0).indexOf("127.0.69.15"));
        lab.onModifyIPBtnClicked();
        QVERIFY(dlg->userEdit()->isEnabled() && dlg->passwordEdit()->isEnabled());
        QCOMPARE(dlg->gatewayEdit()->text(), QString("127.0.69.1"));
        QCOMPARE(dlg->maskEdit()->text(), QString("255.255.255.0"));
        dlg->onbtnCancleClicked();

        // the batch: no checked row, then ZEL .11 and .13 with the ONVIF-only camera between
        checkRows(m, {});
        lab.onModifyAllIPBtnClicked();
        QVERIFY(waitFor([&] { return boxes.texts.contains("Please check the devices that require operation"); }));
        checkRows(m, {"127.0.69.11", "127.0.69.13", "127.0.69.15"});
        lab.onModifyAllIPBtnClicked();
        ChannelModifyAllIPDlg *all = lab.modifyAllIPDialog();
        QVERIFY(all->isVisible());
        QCOMPARE(all->startEdit()->text(), QString("127.0.69.11"));
        QCOMPARE(all->gatewayEdit()->text(), QString("127.0.69.1"));
        all->onbtnOkClicked();
        QCOMPARE(all->tipLabel()->text(), QString("The IP address is occupied"));
        all->startEdit()->setText("127.0.69.101");
        all->onbtnOkClicked();
        QVERIFY(!all->isVisible());
        // numbered in row order: .11 → .101, .13 → .102, the ONVIF camera .15 → .103
        QVERIFY(waitFor([&] {
            const QStringList rows = column(m, 0);
            return rows.contains("127.0.69.101") && rows.contains("127.0.69.102") && rows.contains("127.0.69.103");
        }, 5000));
        QVERIFY(canLogin("127.0.69.101", m_sim.port(1)));
        QVERIFY(canLogin("127.0.69.102", m_sim.port(2)));
        QVERIFY(canLogin("127.0.69.103", m_sim.port(4)));
        QVERIFY(waitFor([&] { return !bodiesOf(m_sim.device(0), CMD_NVR_BATCH_MODIFY_IP).isEmpty(); }));
        const QByteArray sent = bodiesOf(m_sim.device(0), CMD_NVR_BATCH_MODIFY_IP).value(0);
        QCOMPARE(sent.count("<ChannelInfo"), 3);
        QVERIFY(sent.contains("Protocol=\"ONVIF\"\nIPAddressOld=\"127.0.69.15\"\nIPAddressNew=\"127.0.69.103\""));

        // the fed table: ZEL, ZRTC, ZEL → one 3810 with .41 and .43; the ZRTC row uses up .42
        QStandardItemModel *f = fed.searchModel();
        QCOMPARE(f->rowCount(), 11);
        checkRows(f, {"127.0.70.22"});
        fed.onModifyAllIPBtnClicked();
        QVERIFY(waitFor([&] {
            return boxes.texts.contains("Remote networking channel access devices do not support Modify IP");
        }));
        checkRows(f, {"127.0.70.21", "127.0.70.22", "127.0.70.23"});
        QCOMPARE(fed.batchModifyIP("127.0.70.41", "255.255.255.0", "127.0.70.1"), 0);
        QVERIFY(waitFor([&] { return bodiesOf(m_empty.device(1), CMD_NVR_BATCH_MODIFY_IP).size() > 0; }));
        QByteArray fedBody = bodiesOf(m_empty.device(1), CMD_NVR_BATCH_MODIFY_IP).value(0);
        QCOMPARE(fedBody.count("<ChannelInfo"), 2);
        QVERIFY(fedBody.contains("IPAddressNew=\"127.0.70.41\"") && fedBody.contains("IPAddressNew=\"127.0.70.43\""));
        QVERIFY(!fedBody.contains("127.0.70.22"));
        // a taken address is skipped: .30 is a row of the table
        checkRows(f, {"127.0.70.21", "127.0.70.23"});
        QCOMPARE(fed.batchModifyIP("127.0.70.29", "255.255.255.0", "127.0.70.1"), 0);
        QVERIFY(waitFor([&] { return bodiesOf(m_empty.device(1), CMD_NVR_BATCH_MODIFY_IP).size() > 1; }));
        fedBody = bodiesOf(m_empty.device(1), CMD_NVR_BATCH_MODIFY_IP).value(1);
        QVERIFY(fedBody.contains("IPAddressNew=\"127.0.70.29\"") && fedBody.contains("IPAddressNew=\"127.0.70.38\""));
        // eight cameras from .250: five fit, the rest are reported
        QStringList eight;
        for (int i = 30; i < 38; ++i)
            eight << QString("127.0.70.%1").arg(i);
        checkRows(f, eight);
        int fitting = -1;
        QCOMPARE(fed.batchModifyIP("127.0.70.250", "255.255.255.0", "127.0.70.1", &fitting), -2);
        QCOMPARE(fitting, 5);
        QVERIFY(waitFor([&] { return bodiesOf(m_empty.device(1), CMD_NVR_BATCH_MODIFY_IP).size() > 2; }));
        fedBody = bodiesOf(m_empty.device(1), CMD_NVR_BATCH_MODIFY_IP).value(2);
        QCOMPARE(fedBody.count("<ChannelInfo"), 5);
        QVERIFY(fedBody.contains("IPAddressNew=\"127.0.70.254\"") && !fedBody.contains("127.0.70.255"));
        QVERIFY(waitFor([&] { return boxes.texts.last().startsWith("Only 5 of the 8"); }));

        // isAddressTaken normalises and bounds the last number
        QString out;
        QCOMPARE(fed.isAddressTaken("127.0.70.007", &out), 0);
        QCOMPARE(out, QString("127.0.70.7"));
        QCOMPARE(fed.isAddressTaken("127.0.70.021", &out), -1);
        QCOMPARE(fed.isAddressTaken("127.0.70.256", &out), -2);
        m_window->managers.clear();
    }

    // The channel half against the six-channel recorder.
    void channelTable()
    {
        MainChannelManageWidget w(m_window);
        m_window->managers = {{&w, m_six}};
        BoxCloser boxes;
        VirtualDevice *nvr = m_chan.device(0);
        w.setDevice(m_six);
        w.resize(1100, 760);
        w.show();
        w.startDeviceSearch(1);
        w.initChannelTable();
        QTableWidget *t = w.channelTable();
        QCOMPARE(t->rowCount(), 6);
        QVERIFY(waitFor([&] { return t->item(4, 4) != nullptr; }, 8000));
        auto cell = [&](int row, int column) { return t->item(row, column) ? t->item(row, column)->text() : QString("-"); };
        QCOMPARE(cell(0, 1), QString("127.0.77.11"));
        QCOMPARE(cell(0, 4), QString("connection succeed"));
        QCOMPARE(cell(2, 1), QString("127.0.77.99"));
        QCOMPARE(cell(2, 4), QString("Connection failed: communication error"));
        QCOMPARE(cell(1, 1), QString(""));
        QCOMPARE(cell(1, 4), QString("not connected"));
        QCOMPARE(t->item(4, 2)->toolTip(), QString("Remote networking channel"));
        QVERIFY(t->cellWidget(0, 5) && !t->cellWidget(1, 5));
        // an unchanged refresh keeps the mark and the button
        t->item(0, 0)->setCheckState(Qt::Checked);
        QWidget *button = t->cellWidget(0, 5);
        QTest::qWait(3500);
        QCOMPARE(t->item(0, 0)->checkState(), Qt::Checked);
        QCOMPARE(t->cellWidget(0, 5), button);
        // answers of another recorder change nothing
        QCOMPARE(w.onChannelInfoResult(m_nvr, "<ChannelInfo ChannelId=\"2\" IpAddr=\"10.9.9.9\" Protocol=\"ZEL\" />"), -1);
        QCOMPARE(cell(1, 1), QString(""));

        QVERIFY(waitFor([&] { return !w.isSearching(); }, 25000));
        QStandardItemModel *m = w.searchModel();
        QCOMPARE(column(m, 0), QStringList({"127.0.76.15", "127.0.77.12", "127.0.77.13", "127.0.77.14", "127.0.77.16"}));

        // Add All with three free channels: the recorder's own subnet first (the camera of
        // another subnet sorts first but waits); the two-lens camera counts two channels
        // and takes one row of the request, with DevMode 1
        w.onAddAllDevBtnClicked();
        QVERIFY(waitFor([&] { return !bodiesOf(nvr, CMD_NVR_ADD_CHANNEL).isEmpty(); }));
        QByteArray added = bodiesOf(nvr, CMD_NVR_ADD_CHANNEL).value(0);
        QCOMPARE(added.count("<ChannelInfo"), 2);
        QVERIFY(added.contains("ChannelId=\"1\"\nProtocol=\"ZEL\"\nDevMode=\"1\"\nIPAddress=\"127.0.77.12\""));
        QVERIFY(added.contains("ChannelId=\"3\"\nProtocol=\"ZEL\"\nDevMode=\"0\"\nIPAddress=\"127.0.77.13\""));
        QVERIFY(!added.contains("127.0.76.15") && !added.contains("127.0.77.14"));
        // the two-lens camera's second channel is the last free one
        QVERIFY(waitFor([&] { return cell(5, 1) == "127.0.77.12"; }, 8000));
        // now full: adding more sends nothing
        w.onAddAllDevBtnClicked();
        QCOMPARE(bodiesOf(nvr, CMD_NVR_ADD_CHANNEL).size(), 1);
        // the next list shows them; the search table drops them
        QVERIFY(waitFor([&] { return cell(3, 1) == "127.0.77.13"; }, 8000));
        QCOMPARE(cell(3, 4), QString("Connection failed: username or password is error"));   // found with no password
        QVERIFY(!column(m, 0).contains("127.0.77.13"));

        // deleting by the row's button frees the channel; the camera is listed again and
        // stays after the next refresh
        QPushButton *del = qobject_cast<QPushButton *>(t->cellWidget(3, 5));
        QVERIFY(del);
        del->click();
        QVERIFY(waitFor([&] { return !bodiesOf(nvr, CMD_NVR_DELETE_CHANNEL).isEmpty(); }));
        QCOMPARE(bodiesOf(nvr, CMD_NVR_DELETE_CHANNEL).value(0), QByteArray("<ChannelInfo\nChannelId=\"3\"\n/>\n"));
        QVERIFY(column(m, 0).contains("127.0.77.13"));
        QVERIFY(waitFor([&] { return cell(3, 1).isEmpty(); }, 8000));
        QTest::qWait(3500);
        QVERIFY(column(m, 0).contains("127.0.77.13"));
        // by check marks: channel 3's row (the nothing-there camera)
        for (int r = 0; r < t->rowCount(); ++r)
            if (t->item(r, 0))
                t->item(r, 0)->setCheckState(r == 2 ? Qt::Checked : Qt::Unchecked);
        w.onDelDevBtnClicked();
        QVERIFY(waitFor([&] { return bodiesOf(nvr, CMD_NVR_DELETE_CHANNEL).size() > 1; }));
        QCOMPARE(bodiesOf(nvr, CMD_NVR_DELETE_CHANNEL).value(1), QByteArray("<ChannelInfo\nChannelId=\"2\"\n/>\n"));
        QVERIFY(waitFor([&] { return cell(2, 1).isEmpty(); }, 8000));

        // the add dialog on free row 3: defaults, checks, a camera with its login
        t->selectRow(3);
        w.onEditDevBtnClicked();
        AddChannelDevDlg *add = w.addChannelDialog();
        QVERIFY(add->isVisible());
        QCOMPARE(add->channel(), 3);
        QCOMPARE(add->protocolBox()->currentText(), QString("ZEL"));
        QCOMPARE(add->protocolBox()->count(), 2);   // no RTSP without the recorder's flag
        QCOMPARE(add->portEdit()->text(), QString("8091"));
        QCOMPARE(add->userEdit()->text(), QString("admin"));
        QCOMPARE(add->passwordEdit()->text(), LocalConfig::instance()->getDefaultDevicePassword());
        QCOMPARE(add->addressEdit()->placeholderText(), QString("set IP address"));
        QVERIFY(!add->rtspRowsShown());
        add->addressEdit()->setText("127.0.77.11");
        add->passwordEdit()->setText("cam-pw");
        add->onbtnOkClicked();
        QCOMPARE(add->tipLabel()->text(), QString("The device has already existed"));
        add->portEdit()->setText("99999");
        add->addressEdit()->setText("127.0.77.16");
        add->onbtnOkClicked();
        QCOMPARE(add->tipLabel()->text(), QString("The port must be a number from 1 to 65535"));
        add->portEdit()->setText("8091");
        add->addressEdit()->setText("cam.local");
        add->onbtnOkClicked();
        QCOMPARE(add->tipLabel()->text(), QString("IP address is not legal"));
        add->addressEdit()->setText("127.0.77.16");
        add->onbtnOkClicked();
        QVERIFY(!add->isVisible());
        QCOMPARE(add->addressEdit()->text(), QString());   // reset after a send
        QVERIFY(waitFor([&] { return cell(3, 4) == "connection succeed"; }, 8000));
        QCOMPARE(cell(3, 1), QString("127.0.77.16"));

        // RTSP on a recorder with the flag: defaults, a host name as domain, the sub rule
        m_six->bRtspAdd = 1;
        add->setChannel(2, true);
        add->protocolBox()->setCurrentIndex(add->protocolBox()->findData(NVR_PROTO_RTSP));
        QVERIFY(add->rtspRowsShown());
        QCOMPARE(add->portLabel()->text(), QString("main stream port"));
        QCOMPARE(add->addressLabel()->text(), QString("device Address"));
        QCOMPARE(add->portEdit()->text() + add->subPortEdit()->text() + add->mainPathEdit()->text() +
                     add->subPathEdit()->text(), QString("554554mpeg4mpeg4cif"));
        add->addressEdit()->setText("cam.example");
        add->userEdit()->setText("admin");
        add->passwordEdit()->setText("rtsp-pw");
        add->subPathEdit()->clear();
        add->onbtnOkClicked();
        QCOMPARE(add->tipLabel()->text(), QString("The sub stream config of rtsp should be all empty or all not empty"));
        add->subPortEdit()->clear();
        add->onbtnOkClicked();
        QVERIFY(!add->isVisible());
        QVERIFY(waitFor([&] { return cell(2, 1) == "cam.example"; }, 8000));
        QCOMPARE(cell(2, 2), QString("RTSP"));
        QVERIFY(bodiesOf(nvr, CMD_NVR_ADD_CHANNEL).last().contains("RtspDomain=\"cam.example\"\nRtspMainResPort=\"554\""));

        // Edit acts on the row the operator ticked: a click on its check box
        // (which selects nothing by itself) while another row is selected, or, with nothing
        // selected, the first ticked row (as the header box ticks them)
        ChannelEditDevDlg *edit = w.editChannelDialog();
        t->selectRow(3);
        QStyleOptionViewItem box;
        box.initFrom(t->viewport());
        box.rect = t->visualItemRect(t->item(0, 0));
        box.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
        box.text = t->item(0, 0)->text();
        const QRect tick = t->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &box, t);
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, tick.center());
        QCOMPARE(t->item(0, 0)->checkState(), Qt::Checked);
        w.onEditDevBtnClicked();
        QVERIFY(edit->isVisible());
        QCOMPARE(edit->titleLabel()->text(), QString("127.0.77.11-Login Set"));
        edit->onbtnCancleClicked();
        t->item(0, 0)->setCheckState(Qt::Unchecked);
        t->clearSelection();
        t->item(2, 0)->setCheckState(Qt::Checked);
        t->item(3, 0)->setCheckState(Qt::Checked);
        w.onEditDevBtnClicked();
        QVERIFY(edit->isVisible());
        QCOMPARE(edit->titleLabel()->text(), QString("cam.example-Login Set"));
        edit->onbtnCancleClicked();
        t->item(2, 0)->setCheckState(Qt::Unchecked);
        t->item(3, 0)->setCheckState(Qt::Unchecked);

        // edit: the unchanged check, then a new password reaches the recorder's channel
        t->selectRow(0);
        w.onEditDevBtnClicked();
        QVERIFY(edit->isVisible());
        QCOMPARE(edit->titleLabel()->text(), QString("127.0.77.11-Login Set"));
        const int sends = bodiesOf(nvr, CMD_NVR_ADD_CHANNEL).size();
        edit->onbtnOkClicked();
        QVERIFY(edit->isVisible());
        QCOMPARE(bodiesOf(nvr, CMD_NVR_ADD_CHANNEL).size(), sends);
        // a send that cannot go out keeps the dialog and its input
        const auto login = m_six->lLoginHandle;
        m_six->lLoginHandle = 0;
        edit->passwordEdit()->setText("wrong-pw");
        edit->onbtnOkClicked();
        m_six->lLoginHandle = login;
        QVERIFY(edit->isVisible());
        QCOMPARE(edit->tipLabel()->text(), QString("The channel could not be sent to the recorder, please try again"));
        QCOMPARE(edit->passwordEdit()->text(), QString("wrong-pw"));
        edit->onbtnOkClicked();
        QVERIFY(!edit->isVisible());
        QVERIFY(waitFor([&] { return bodiesOf(nvr, CMD_NVR_ADD_CHANNEL).last().contains("Password=\"wrong-pw\""); }));
        QVERIFY(waitFor([&] { return cell(0, 4) == "Connection failed: username or password is error"; }, 8000));
        // the remote networking channel opens nothing
        t->selectRow(4);
        w.onEditDevBtnClicked();
        QVERIFY(waitFor([&] { return boxes.texts.contains("Remote networking channel access devices do not support channel edit"); }));
        QVERIFY(!edit->isVisible());

        // rename channel 4 (row 3): its title is read (2550) and written (2555)
        t->selectRow(3);
        w.onEditChannelBtnClicked();
        EditChannelNameDlg *names = w.channelNameDialog();
        QVERIFY(names->isVisible());
        QVERIFY(waitFor([&] { return names->isFilled(3); }, 5000));
        QCOMPARE(names->nameEdit()->text(), QString("CH4"));
        QTextCodec *gbk = QTextCodec::codecForName("GBK");
        names->nameEdit()->setText(QString(128, QChar(0x4E2D)));
        names->onbtnOkClicked();
        QVERIFY(names->tipLabel()->text().startsWith("Maximum support input Two hundred and fifty-five bytes"));
        const QString title = QString(127, QChar(0x4E2D));
        names->nameEdit()->setText(title);
        names->onbtnOkClicked();
        QVERIFY(!names->isVisible());
        QVERIFY(waitFor([&] { return !bodiesOf(nvr, 2555).isEmpty(); }));
        const QByteArray written = bodiesOf(nvr, 2555).value(0);
        QVERIFY2(written.startsWith("ChannelCount=1\r\n<Overlay\r\nChannelId=\"3\"\r\n"), written.left(60).constData());
        QVERIFY(written.contains("OsdTitle=\"" + gbk->fromUnicode(title).toHex().toUpper() + "\"") ||
                written.contains("OsdTitle=\"" + gbk->fromUnicode(title).toHex() + "\""));
        // the simulator logs the write before it merges it into the channel's document
        QVERIFY(waitFor([&] {
            return nvr->store().document(2550, 3).toUpper().contains(gbk->fromUnicode(title).toHex().toUpper());
        }));

        // channel records decide what can be renamed: 2 ONVIF, 3 offline, 6 ZEL online
        DevInfoManager *registry = m_client->getDevInfoManager();
        auto channelRecord = [&](int n, int protocol, uint32_t online) {
            auto *d = new DKV_DEV_INFO;
            resetDevInfo(d);
            d->eDevKind = DEV_KIND_LAN_NVR;
            copyText(d->szDevKey, QByteArray("127.0.77.1-CH-") + QByteArray::number(n));
            copyText(d->szDevId, "127.0.77.1");
            d->iChannel = uint32_t(n);
            d->iChannelProtocol = protocol;
            d->iOnlineState = online;
            registry->addDevInfo(QString("127.0.77.1-CH-%1").arg(n), d);
        };
        channelRecord(2, NVR_PROTO_ONVIF, 1);
        channelRecord(3, NVR_PROTO_ZEL, 0);
        channelRecord(6, NVR_PROTO_ZEL, 1);
        t->selectRow(3);
        w.onEditChannelBtnClicked();
        QVERIFY(waitFor([&] { return names->isFilled(3); }, 5000));
        names->channelBox()->setCurrentIndex(1);
        QCOMPARE(names->tipLabel()->text(), QString("Onvif protocol access devices do not support channel setting functions"));
        QVERIFY(!names->okButton()->isEnabled() && !names->copyButton()->isEnabled() && !names->nameEdit()->isEnabled());
        names->channelBox()->setCurrentIndex(2);
        QCOMPARE(names->tipLabel()->text(), QString("The device is not online"));
        names->channelBox()->setCurrentIndex(3);
        QVERIFY(names->okButton()->isEnabled() && names->tipLabel()->text().isEmpty());
        QVERIFY(waitFor([&] { return names->isFilled(3); }, 5000));
        // Copy to every channel: channel 4 itself and 1, 5, 6 (no record, or an online ZEL
        // one) are written; 2 (ONVIF) and 3 (offline) keep their overlays
        names->onbtnChannelNameCopyClicked();
        QSysCnfChannelSel *chooser = names->channelSelector();
        QVERIFY(chooser->isVisible());
        QVERIFY(!chooser->channelBoxes().at(1)->isEnabled());   // the ONVIF channel
        QVERIFY(waitFor([&] { return names->isFilled(5); }, 5000));
        for (QCheckBox *b : chooser->channelBoxes())
            b->setChecked(true);
        chooser->onbtnOkClicked();
        const QByteArray before1 = nvr->store().document(2550, 1), before2 = nvr->store().document(2550, 2);
        names->nameEdit()->setText("Copied");
        names->onbtnOkClicked();
        QVERIFY(waitFor([&] { return bodiesOf(nvr, 2555).size() > 1; }));
        const QByteArray copied = bodiesOf(nvr, 2555).value(1);
        QVERIFY2(copied.startsWith("ChannelCount=4\r\n"), copied.left(40).constData());
        for (const char *id : {"0", "3", "4", "5"})
            QVERIFY(copied.contains(QByteArray("ChannelId=\"") + id + "\""));
        QVERIFY(!copied.contains("ChannelId=\"1\"") && !copied.contains("ChannelId=\"2\""));
        // the simulator logs the write before it merges it
        QVERIFY(waitFor([&] { return nvr->store().document(2550, 0).toUpper().contains("436F70696564"); }));   // "Copied"
        QCOMPARE(nvr->store().document(2550, 1), before1);
        QCOMPARE(nvr->store().document(2550, 2), before2);
        for (int n : {2, 3, 6})
            registry->delDevInfo(QString("127.0.77.1-CH-%1").arg(n));
        m_window->managers.clear();
    }
};

QTEST_MAIN(TestNvrChannelManage)
#include "tst_nvr_channel_manage.moc"
