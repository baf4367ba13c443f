// The self-building device tree model over records made by the registry of a real
// client: additions, sorting, status icons and colours, removal and release. Icons are
// told apart by their pictures from the built skin, so a wrong file or a wrong state
// both show. Run under the sanitizer build, a record freed twice or never fails.

#include "app_globals.h"
#include "dev_info_convert.h"
#include "dev_info_manager.h"
#include "device_tree_model.h"
#include "dkv_dev_info.h"
#include "socket_log_manager.h"
#include "stavel.h"
#include "test_support.h"
#include "vantora_client_function.h"

#include <QPointer>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTextCodec>
#include <QWidget>

#include <functional>
#include <memory>

namespace {

const QStringList kIconFiles = {
    "icnOnline.png", "icnOffline.png", "icnService.png", "icnGroup.png", "icnRecord.png",
    "icnPlay.png", "icnPlayRecord.png", "icnAlarm.png", "icnErrPwNvrDev.png",
    "icnErrPwCamera.png", "icnNvrDev.png", "icn4gDormancy.png", "icnGunBall.png",
    "icnGunBallErrPw.png", "icn4GGunBallDormancy.png", "icnGunOnline.png", "icnGunOffline.png",
    "icnGunPlay.png", "icnGunRecord.png", "icnGunPlayRecord.png", "icnGunErrPw.png",
    "icn4GGunDormancy.png", "icnBallOnline.png", "icnBallOffline.png", "icnBallPlay.png",
    "icnBallRecord.png", "icnBallPlayRecord.png", "icnBallErrPw.png", "icn4GBallDormancy.png",
};

QImage picture(const QIcon &icon)
{
    return icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
}

QList<QPair<QString, QImage>> g_pictures;   // file name -> its picture, from the skin

// The skin file whose picture the item shows; "?" for none.
QString iconOf(const QStandardItem *item)
{
    if (!item)
        return "(no item)";
    const QImage shown = picture(item->icon());
    for (const auto &p : qAsConst(g_pictures))
        if (p.second == shown)
            return p.first;
    return "?";
}

QString colourOf(const QStandardItem *item)
{
    const QVariant v = item->data(Qt::ForegroundRole);
    if (!v.isValid())
        return "default";
    const QBrush b = v.value<QBrush>();
    if (b.style() != Qt::SolidPattern)
        return "not solid";
    return b.color() == QColor(Qt::red) ? "red" : b.color() == QColor(Qt::black) ? "black" : b.color().name();
}

QString keyOf(const DKV_DEV_INFO *d) { return QString::fromUtf8(fieldBytes(d->szDevKey)); }

QStringList childTexts(const QStandardItem *item)
{
    QStringList out;
    for (int r = 0; r < item->rowCount(); ++r)
        out << item->child(r)->text();
    return out;
}

// A model with its signals written down, over records the client's registry makes;
// the records are freed with the fixture.
struct Fixture {
    DevInfoManager *reg = g_clientFunction->getDevInfoManager();
    DeviceTreeModel model;
    QStringList events;

    Fixture()
    {
        auto side = [](bool cloud) { return cloud ? "cloud" : "lan"; };
        QObject::connect(&model, &DeviceTreeModel::deviceAdded, [=](DKV_DEV_INFO *d, bool c) {
            events << QString("deviceAdded %1 %2").arg(keyOf(d), side(c));
        });
        QObject::connect(&model, &DeviceTreeModel::deviceRemoved, [=](DKV_DEV_INFO *d, bool c) {
            events << QString("deviceRemoved %1/%2 %3").arg(keyOf(d)).arg(d->iChannel).arg(side(c));
        });
        QObject::connect(&model, &DeviceTreeModel::deviceUpdated, [=](DKV_DEV_INFO *d, bool c) {
            events << QString("deviceUpdated %1/%2 %3").arg(keyOf(d)).arg(d->iChannel).arg(side(c));
        });
        QObject::connect(&model, &DeviceTreeModel::groupAdded, [=](QString g, int seq, bool c) {
            events << QString("groupAdded %1 %2 %3").arg(g).arg(seq).arg(side(c));
        });
        QObject::connect(&model, &DeviceTreeModel::groupRemoved, [=](QString g, bool c) {
            events << QString("groupRemoved %1 %2").arg(g, side(c));
        });
        QObject::connect(&model, &DeviceTreeModel::nvrChannelsAdded, [=](DKV_DEV_INFO *d) {
            events << QString("nvrChannelsAdded %1").arg(keyOf(d));
        });
    }

    ~Fixture()
    {
        for (bool cloud : {false, true}) {
            QMap<QString, DKV_DEV_INFO *> map;
            reg->getDevInfoMap(map, cloud);
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                reg->delDevInfo(it.key());
                delete it.value();
            }
        }
    }

    DKV_DEV_INFO *device(uint32_t kind, const char *key, const char *group, const char *name,
                         int channels = 0, uint64_t feature = 0)
    {
        DKV_DEV_INFO src;
        resetDevInfo(&src);
        src.eDevKind = kind;
        copyText(src.szDevKey, key);
        copyText(src.szGroupName, group);
        copyText(src.szDevName, name);
        src.iChannelCount = channels;
        src.feature = feature;
        DKV_DEV_INFO *out = nullptr;
        if (reg->addOrUpdateDevInfo(&src, &out) != 0)
            return nullptr;
        if (channels > 0)
            reg->loadNvrChannels(out);
        return out;
    }

    DKV_DEV_INFO *channel(const DKV_DEV_INFO *parent, int n)
    {
        DKV_DEV_INFO *c = nullptr;
        reg->getDevInfo(channelKey(keyOf(parent), n), &c);
        return c;
    }

    // A device in a new group of its side, with its channels.
    DKV_DEV_INFO *placed(uint32_t kind, const char *key, int channels = 0, uint64_t feature = 0)
    {
        DKV_DEV_INFO *d = device(kind, key, "Hall", key, channels, feature);
        const bool cloud = kind == DEV_KIND_CLOUD_IPC || kind == DEV_KIND_CLOUD_NVR;
        model.addGroup("Hall", 1, cloud);
        model.addDevice(d);
        model.addNvrChannels(d);
        events.clear();
        return d;
    }

    QStandardItem *item(const DKV_DEV_INFO *d, int channel = 0)
    {
        const bool cloud = d->eDevKind == DEV_KIND_CLOUD_IPC || d->eDevKind == DEV_KIND_CLOUD_NVR;
        return model.findDeviceItem(channel ? channelKey(keyOf(d), channel) : keyOf(d), cloud);
    }
};

QWidget *g_window = nullptr;   // a bound video window; only its presence counts

void watch(DKV_DEV_INFO *d, int slot, bool playing, bool manual, bool schedule)
{
    d->streamSlots[slot].lstStreamWnd = {g_window};
    d->streamSlots[slot].bPlaying = playing;
    d->streamSlots[slot].bManualRecording = manual;
    d->streamSlots[slot].bScheduleRecording = schedule;
}

void makeDormant(DKV_DEV_INFO *d)
{
    d->NetWorkMode = 2;
    d->devSubType = 3;
    d->comboType = 1;
}

} // namespace

class TestDeviceTreeModel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_dir.copySkin());
        appRootDir = m_dir.path();
        QCOMPARE(cms_db_init(m_dir.path().toUtf8().constData(), 0), 0);
        for (const QString &file : kIconFiles)
            g_pictures.append({file, picture(QIcon(m_dir.filePath("Skin/Default/MainWinodw/" + file)))});
        g_window = &m_window;
        m_client = std::make_unique<VantoraClientFunction>(nullptr);
        QCOMPARE(g_clientFunction, m_client.get());
    }

    void cleanupTestCase()
    {
        m_client.reset();
        g_clientFunction = nullptr;
        g_window = nullptr;
        DevInfoManager::clearStoredDevInfoCache();
        cms_db_close();
        SocketLogManager::instance()->stop();
    }

    // every status icon is drawn, and no two look alike
    void skinHoldsEveryIconOnce()
    {
        QCOMPARE(g_pictures.size(), 29);
        QCOMPARE(kIconFiles.size(), 29);
        for (int i = 0; i < g_pictures.size(); ++i) {
            QVERIFY2(!g_pictures[i].second.isNull() && g_pictures[i].second.size() == QSize(16, 16),
                     qPrintable(g_pictures[i].first));
            for (int j = 0; j < i; ++j)
                QVERIFY2(g_pictures[i].second != g_pictures[j].second,
                         qPrintable(g_pictures[i].first + " looks like " + g_pictures[j].first));
        }
    }

    void constructionMakesTheTwoRoots()
    {
        Fixture f;
        QStandardItemModel *m = f.model.itemModel();
        QCOMPARE(m->sortRole(), 258);
        QCOMPARE(m->rowCount(), 2);
        QCOMPARE(m->item(0), f.model.localRoot());
        QCOMPARE(m->item(0)->text(), QString("Local Device"));
        QCOMPARE(m->item(1)->text(), QString("Cloud Device"));
        QCOMPARE(iconOf(m->item(0)), QString("icnService.png"));
        QCOMPARE(iconOf(m->item(1)), QString("icnService.png"));
        QCOMPARE(DeviceTreeModel::itemData(m->item(0))->kind, int(DeviceTreeItemData::LocalRoot));
        QCOMPARE(DeviceTreeModel::itemData(m->item(1))->kind, int(DeviceTreeItemData::CloudRoot));
        QCOMPARE(DeviceTreeModel::itemData(m->item(1))->order, 65535);
        QVERIFY(!m->item(0)->isEditable());
        QCOMPARE(f.model.getItemDevice(m->item(0)), static_cast<DKV_DEV_INFO *>(nullptr));
    }

    void additions()
    {
        struct Case {
            const char *name;
            std::function<QString(Fixture &)> run;
            QString expected;
        };
        const std::vector<Case> cases = {
            {"the same device twice: one item, one signal",
             [](Fixture &f) {
                 DKV_DEV_INFO *cam = f.device(DEV_KIND_LAN_IPC, "10.0.0.5", "Hall", "Door");
                 f.model.addGroup("Hall", 4, false);
                 const int a = f.model.addDevice(cam), b = f.model.addDevice(cam);
                 QStandardItem *g = f.model.findGroupItem("Hall", false);
                 QStandardItem *it = f.item(cam);
                 return QString("%1 %2 rows %3 %4 %5 tip %6 role258 %7 kind %8 colour %9")
                     .arg(a).arg(b).arg(g->rowCount()).arg(it->text(), iconOf(it), it->toolTip())
                     .arg(it->data(258).toUInt(), 0, 16).arg(DeviceTreeModel::itemData(it)->kind)
                     .arg(colourOf(it)) + " | " + f.events.join(", ");
             },
             "0 0 rows 1 Door icnOffline.png tip Door role258 a000005 kind 5 colour default | "
             "groupAdded Hall 4 lan, deviceAdded 10.0.0.5 lan"},
            {"a device whose group has no item",
             [](Fixture &f) {
                 DKV_DEV_INFO *cam = f.device(DEV_KIND_LAN_IPC, "10.0.0.6", "Nowhere", "Door");
                 f.model.addGroup("Hall", 1, false);
                 const int rc = f.model.addDevice(cam);
                 return QString("%1 found %2 | ").arg(rc).arg(f.item(cam) != nullptr) + f.events.join(", ");
             },
             "-2 found 0 | groupAdded Hall 1 lan"},
            {"an existing group with a new sequence number",
             [](Fixture &f) {
                 const int a = f.model.addGroup("Hall", 1, true), b = f.model.addGroup("Hall", 7, true);
                 QStandardItem *g = f.model.findGroupItem("Hall", true);
                 return QString("%1 %2 seq %3 order %4 kind %5 under cloud %6 lan %7 | ")
                            .arg(a).arg(b).arg(g->data(259).toInt())
                            .arg(DeviceTreeModel::itemData(g)->order).arg(g->data(260).toInt())
                            .arg(g->parent() == f.model.cloudRoot())
                            .arg(f.model.findGroupItem("Hall", false) != nullptr)
                     + f.events.join(", ");
             },
             "0 -2 seq 7 order 7 kind 2 under cloud 1 lan 0 | groupAdded Hall 1 cloud"},
            {"recorder of four channels, two already there",
             [](Fixture &f) {
                 DKV_DEV_INFO *nvr = f.device(DEV_KIND_LAN_NVR, "10.0.0.9", "Hall", "NVR", 4);
                 f.model.addGroup("Hall", 1, false);
                 f.model.addDevice(nvr);
                 nvr->iChannelCount = 2;
                 f.model.addNvrChannels(nvr);
                 nvr->iChannelCount = 4;
                 f.events.clear();
                 f.model.addNvrChannels(nvr);
                 QStandardItem *it = f.item(nvr);
                 QStringList ids;
                 for (int n = 1; n <= 4; ++n)
                     ids << QString("%1:%2").arg(f.item(nvr, n) == it->child(n - 1)).arg(iconOf(f.item(nvr, n)));
                 return childTexts(it).join(",") + " " + ids.join(",") + " role258 "
                     + QString::number(it->child(0)->data(258).isValid()) + " | " + f.events.join(", ");
             },
             "CH_01,CH_02,CH_03,CH_04 1:icnOffline.png,1:icnOffline.png,1:icnOffline.png,"
             "1:icnOffline.png role258 0 | nvrChannelsAdded 10.0.0.9"},
            {"a recorder without channels",
             [](Fixture &f) {
                 DKV_DEV_INFO *nvr = f.device(DEV_KIND_LAN_NVR, "10.0.0.9", "Hall", "NVR");
                 f.model.addGroup("Hall", 1, false);
                 f.model.addDevice(nvr);
                 f.events.clear();
                 f.model.addNvrChannels(nvr);
                 return QString("rows %1 | ").arg(f.item(nvr)->rowCount()) + f.events.join(", ");
             },
             "rows 0 | "},
            {"two-lens camera: lens icons; a channel the registry lacks is skipped",
             [](Fixture &f) {
                 DKV_DEV_INFO *cam = f.device(DEV_KIND_CLOUD_IPC, "7001", "Yard", "Twin", 3, DEV_FEATURE_TWO_LENSES);
                 DKV_DEV_INFO *lost = f.channel(cam, 2);
                 f.reg->delDevInfo(channelKey("7001", 2));
                 delete lost;
                 f.model.addGroup("Yard", 1, true);
                 f.model.addDevice(cam);
                 f.model.addNvrChannels(cam);
                 QStandardItem *it = f.item(cam);
                 return iconOf(it) + " " + iconOf(f.item(cam, 1)) + " " + iconOf(f.item(cam, 3))
                     + QString(" rows %1 ch2 %2 children %3 | ").arg(it->rowCount())
                           .arg(f.item(cam, 2) != nullptr).arg(f.model.getChildCount(cam))
                     + f.events.join(", ");
             },
             "icnGunBall.png icnGunOffline.png icnBallOffline.png rows 2 ch2 0 children 2 | "
             "groupAdded Yard 1 cloud, deviceAdded 7001 cloud, nvrChannelsAdded 7001"},
            {"parents and plain kinds: first icons and address roles",
             [](Fixture &f) {
                 f.model.addGroup("Hall", 1, false);
                 DKV_DEV_INFO *nvr = f.device(DEV_KIND_LAN_NVR, "10.0.0.10", "Hall", "NVR");
                 DKV_DEV_INFO *named = f.device(DEV_KIND_DVS, "server", "Hall", "DVS");
                 f.model.addDevice(nvr);
                 f.model.addDevice(named);
                 return iconOf(f.item(nvr)) + " " + iconOf(f.item(named)) + " "
                     + QString::number(f.item(named)->data(258).toUInt());
             },
             "icnNvrDev.png icnOffline.png 4294967295"},
            {"null and empty arguments",
             [](Fixture &f) {
                 QStringList rc;
                 rc << QString::number(f.model.addGroup("", 1, false))
                    << QString::number(f.model.addDevice(nullptr))
                    << QString::number(f.model.updateDevice(nullptr))
                    << QString::number(f.model.updateDeviceStatus(nullptr))
                    << QString::number(f.model.updateChannelStatus(nullptr))
                    << QString::number(f.model.removeDevice(nullptr))
                    << QString::number(f.model.removeGroup("", false))
                    << QString::number(f.model.removeGroup("Absent", false))
                    << QString::number(f.model.getChildCount(nullptr));
                 f.model.addNvrChannels(nullptr);
                 f.model.appendToRoot(false, nullptr);
                 f.model.sortDevicesOfGroup(nullptr);
                 f.model.releaseItemData(nullptr);
                 f.model.removeItemsFromIndex(nullptr, false);
                 DKV_DEV_INFO *absent = f.device(DEV_KIND_LAN_IPC, "10.0.0.77", "Hall", "X");
                 rc << QString::number(f.model.updateDevice(absent))
                    << QString::number(f.model.updateDeviceStatus(absent))
                    << QString::number(f.model.removeDevice(absent));
                 return rc.join(" ") + " | " + f.events.join(", ");
             },
             "-1 -1 -1 -1 -1 -1 -1 -2 0 -2 -2 -3 | "},
        };
        for (const Case &c : cases) {
            Fixture f;
            const QString got = c.run(f);
            QVERIFY2(got == c.expected, qPrintable(QString("%1:\n   got %2\n  want %3").arg(c.name, got, c.expected)));
        }
    }

    void texts()
    {
        Fixture f;
        DKV_DEV_INFO *cam = f.placed(DEV_KIND_LAN_IPC, "10.0.0.5");
        DKV_DEV_INFO *nvr = f.placed(DEV_KIND_LAN_NVR, "10.0.0.9", 2);
        copyText(cam->szDevName, QString::fromUtf8("大门").toUtf8());
        QCOMPARE(f.model.updateDevice(cam), 0);
        QCOMPARE(f.item(cam)->text(), QString::fromUtf8("大门"));
        // channel names are in the devices' code page
        DKV_DEV_INFO *ch2 = f.channel(nvr, 2);
        copyText(ch2->szDevName, QTextCodec::codecForName("GBK")->fromUnicode(QString::fromUtf8("后门")));
        QCOMPARE(f.model.updateDevice(ch2), 0);
        QCOMPARE(f.item(nvr, 2)->text(), QString::fromUtf8("后门"));
        QCOMPARE(f.item(nvr, 2)->toolTip(), QString::fromUtf8("后门"));
        QCOMPARE(f.item(nvr)->text(), QString("10.0.0.9"));   // the recorder's own item is not touched
        QCOMPARE(f.events, QStringList({"deviceUpdated 10.0.0.5/0 lan", "deviceUpdated 10.0.0.9/2 lan"}));
    }

    void sorting()
    {
        Fixture f;
        f.model.addGroup("Hall", 1, false);
        QStandardItem *hall = f.model.findGroupItem("Hall", false);
        auto add = [&](const char *key, const char *name, int64_t seq, bool top = false, int channels = 0) {
            DKV_DEV_INFO *d = f.device(channels ? DEV_KIND_LAN_NVR : DEV_KIND_LAN_IPC, key, "Hall", name, channels);
            d->seq = seq;
            d->isTop = top;
            f.model.addDevice(d);
            f.model.addNvrChannels(d);
            return d;
        };
        add("10.0.0.1", "A", 5);
        add("10.0.0.2", "B", 5);
        DKV_DEV_INFO *c = add("10.0.0.3", "C", 5);
        f.model.sortDevicesOfGroup(hall);
        QCOMPARE(childTexts(hall), QStringList({"C", "B", "A"}));
        DKV_DEV_INFO *pinned = add("10.0.0.4", "P", 9, true);
        f.model.sortDevicesOfGroup(hall);
        QCOMPARE(childTexts(hall), QStringList({"P", "C", "B", "A"}));
        pinned->isTop = 0;
        // distinct seq: smaller first
        f.model.addGroup("Yard", 2, false);
        QStandardItem *yard = f.model.findGroupItem("Yard", false);
        for (auto [key, name, seq] : {std::make_tuple("10.0.1.1", "S3", 3), std::make_tuple("10.0.1.2", "S1", 1),
                                      std::make_tuple("10.0.1.3", "S2", 2)}) {
            DKV_DEV_INFO *d = f.device(DEV_KIND_LAN_IPC, key, "Yard", name);
            d->seq = seq;
            f.model.addDevice(d);
        }
        f.model.sortGroupDevices(false);   // both groups
        QCOMPARE(childTexts(yard), QStringList({"S1", "S2", "S3"}));
        QCOMPARE(childTexts(hall), QStringList({"C", "B", "A", "P"}));
        QCOMPARE(f.model.findDeviceItem("10.0.0.3", false), hall->child(0));   // items kept, not copied
        QCOMPARE(f.model.getItemDevice(hall->child(0)), c);

        // channels by address, ascending; sortAscending goes by address number, not text
        DKV_DEV_INFO *nvr = add("10.0.0.10", "N", 0, false, 3);
        QStandardItem *nvrItem = f.item(nvr);
        const uint addresses[] = {30, 10, 20};
        for (int n = 1; n <= 3; ++n)
            f.item(nvr, n)->setData(addresses[n - 1], 258);
        f.model.sortDevicesOfGroup(hall);
        QCOMPARE(childTexts(nvrItem), QStringList({"CH_02", "CH_03", "CH_01"}));
        f.model.sortAscending(hall);
        QCOMPARE(childTexts(hall), QStringList({"A", "B", "C", "P", "N"}));   // .1 .2 .3 .4 .10
        f.model.sortDescending(hall);
        QCOMPARE(childTexts(hall), QStringList({"N", "P", "C", "B", "A"}));
        QCOMPARE(childTexts(nvrItem), QStringList({"CH_02", "CH_03", "CH_01"}));   // still ascending

        // an item whose record was released sorts by its text among the others, safely
        f.model.releaseItemData(f.item(c));
        f.model.sortDevicesOfGroup(hall);
        QCOMPARE(hall->rowCount(), 5);
    }

    void statusIcons_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("colour");
        const QString states[] = {"offline", "online", "playing", "recording", "playing and recording",
                                  "flags without window", "wrong password", "4G dormant", "state 3"};
        const struct {
            const char *family;
            QStringList icons;   // by state above
            QStringList colours;
        } rows[] = {
            {"plain",
             {"icnOffline.png", "icnOnline.png", "icnPlay.png", "icnRecord.png", "icnPlayRecord.png",
              "icnOnline.png", "icnErrPwCamera.png", "icn4gDormancy.png", "icnOffline.png"},
             {"black", "black", "black", "red", "red", "black", "black", "black", "default"}},
            {"first lens",
             {"icnGunOffline.png", "icnGunOnline.png", "icnGunPlay.png", "icnGunRecord.png",
              "icnGunPlayRecord.png", "icnGunOnline.png", "icnGunErrPw.png", "icn4GGunDormancy.png",
              "icnGunOffline.png"},
             {"black", "black", "black", "red", "red", "black", "black", "black", "default"}},
            {"other lens",
             {"icnBallOffline.png", "icnBallOnline.png", "icnBallPlay.png", "icnBallRecord.png",
              "icnBallPlayRecord.png", "icnBallOnline.png", "icnBallErrPw.png", "icn4GBallDormancy.png",
              "icnBallOffline.png"},
             {"black", "black", "black", "red", "red", "black", "black", "black", "default"}},
            {"recorder",
             {"icnNvrDev.png", "icnNvrDev.png", "icnNvrDev.png", "icnNvrDev.png", "icnNvrDev.png",
              "icnNvrDev.png", "icnErrPwNvrDev.png", "icn4GGunBallDormancy.png", "icnNvrDev.png"},
             {"default", "black", "black", "black", "black", "black", "black", "default", "default"}},
            {"two-lens camera",
             {"icnGunBall.png", "icnGunBall.png", "icnGunBall.png", "icnGunBall.png", "icnGunBall.png",
              "icnGunBall.png", "icnGunBallErrPw.png", "icn4GGunBallDormancy.png", "icnGunBall.png"},
             {"default", "black", "black", "black", "black", "black", "black", "default", "default"}},
        };
        for (const auto &r : rows)
            for (int s = 0; s < 9; ++s)
                QTest::addRow("%s, %s", r.family, qPrintable(states[s]))
                    << QString(r.family) << states[s] << r.icons[s] << r.colours[s];
    }

    void statusIcons()
    {
        QFETCH(QString, family);
        QFETCH(QString, state);
        Fixture f;
        // the data plan counts only on the cloud side; the rest runs on the LAN side
        const bool cloud = state == "4G dormant";
        const bool nvr = family == "recorder";
        const bool plain = family == "plain";
        const uint32_t kind = nvr ? (cloud ? DEV_KIND_CLOUD_NVR : DEV_KIND_LAN_NVR)
                                  : (cloud ? DEV_KIND_CLOUD_IPC : DEV_KIND_LAN_IPC);
        DKV_DEV_INFO *parent = f.placed(kind, cloud ? "7001" : "10.0.0.20", plain ? 0 : 2,
                                        plain || nvr ? 0 : DEV_FEATURE_TWO_LENSES);
        QVERIFY(parent);
        DKV_DEV_INFO *d = parent;
        QStandardItem *item = f.item(parent);
        if (family == "first lens" || family == "other lens") {
            const int n = family == "first lens" ? 1 : 2;
            d = f.channel(parent, n);
            item = f.item(parent, n);
        }
        QVERIFY(d && item);

        if (state == "offline") {
            d->iOnlineState = 0;
        } else if (state == "wrong password") {
            d->iOnlineState = 2;
        } else if (state == "state 3") {
            d->iOnlineState = 3;
        } else {
            d->iOnlineState = 1;
            if (state == "playing")
                watch(d, 0, true, false, false);
            else if (state == "recording")
                watch(d, 1, false, true, false);
            else if (state == "playing and recording")
                watch(d, 1, true, false, true);
            else if (state == "flags without window") {
                d->streamSlots[0].bPlaying = 1;
                d->streamSlots[1].bManualRecording = 1;
            } else if (state == "4G dormant") {
                makeDormant(d);
                watch(d, 0, true, true, false);   // dormancy wins over activity
            }
        }
        QCOMPARE(f.model.updateDeviceStatus(d), 0);
        QTEST(iconOf(item), "icon");
        QTEST(colourOf(item), "colour");
        QCOMPARE(f.events.size(), 1);
        QVERIFY(f.events.first().startsWith("deviceUpdated"));
        for (TStreamSlot &slot : d->streamSlots)
            slot.lstStreamWnd.clear();
    }

    // an awake low-power camera counts as online; kinds without status icons are refused
    void statusOnlineRuleAndRefusedKinds()
    {
        Fixture f;
        DKV_DEV_INFO *dvs = f.placed(DEV_KIND_DVS, "10.0.0.50");
        DKV_DEV_INFO *battery = f.placed(DEV_KIND_CLOUD_IPC, "7100", 0, DEV_FEATURE_BATTERY);
        battery->iOnlineState = 0;
        battery->onlineStatus4g = 1;
        QCOMPARE(f.model.updateDeviceStatus(battery), 0);
        QCOMPARE(iconOf(f.item(battery)), QString("icnOnline.png"));
        battery->NetWorkMode = 1;   // on mains: no longer low-power, so offline
        QCOMPARE(f.model.updateDeviceStatus(battery), 0);
        QCOMPARE(iconOf(f.item(battery)), QString("icnOffline.png"));

        dvs->iOnlineState = 1;
        QCOMPARE(f.model.updateDeviceStatus(dvs), -2);
        QCOMPARE(iconOf(f.item(dvs)), QString("icnOffline.png"));
        QCOMPARE(f.events, QStringList({"deviceUpdated 7100/0 cloud", "deviceUpdated 7100/0 cloud"}));
    }

    void offlineParentClearsItsChannels_data()
    {
        QTest::addColumn<uint>("kind");
        QTest::addColumn<int>("channels");
        QTest::addColumn<QString>("parentIcon");
        QTest::addColumn<QStringList>("channelIcons");
        QStringList plain;
        for (int n = 0; n < 8; ++n)
            plain << "icnOffline.png";
        QTest::newRow("recorder of eight") << uint(DEV_KIND_LAN_NVR) << 8 << "icnNvrDev.png" << plain;
        QTest::newRow("cloud two-lens camera") << uint(DEV_KIND_CLOUD_IPC) << 2 << "icnGunBall.png"
                                               << QStringList({"icnGunOffline.png", "icnBallOffline.png"});
    }

    void offlineParentClearsItsChannels()
    {
        QFETCH(uint, kind);
        QFETCH(int, channels);
        QFETCH(QStringList, channelIcons);
        Fixture f;
        const bool twoLens = kind == DEV_KIND_CLOUD_IPC;
        DKV_DEV_INFO *p = f.placed(kind, twoLens ? "7200" : "10.0.0.30", channels,
                                   twoLens ? DEV_FEATURE_TWO_LENSES : 0);
        // channels shown online first
        p->iOnlineState = 1;
        for (int n = 1; n <= channels; ++n)
            f.channel(p, n)->iOnlineState = 1;
        QCOMPARE(f.model.updateChannelStatus(p), 0);
        for (int n = 1; n <= channels; ++n)
            QVERIFY(iconOf(f.item(p, n)).contains("Online"));

        p->iOnlineState = 0;
        QCOMPARE(f.model.updateDeviceStatus(p), 0);
        QCOMPARE(QString::fromStdString(p->strChannelStates), QString(channels, '0'));
        QTEST(iconOf(f.item(p)), "parentIcon");
        for (int n = 1; n <= channels; ++n) {
            QCOMPARE(iconOf(f.item(p, n)), channelIcons[n - 1]);
            QCOMPARE(colourOf(f.item(p, n)), QString("black"));
            QCOMPARE(f.channel(p, n)->iOnlineState, 0u);
        }
        QCOMPARE(f.events, QStringList({QString("deviceUpdated %1/0 %2").arg(keyOf(p), twoLens ? "cloud" : "lan")}));
    }

    void channelStatus()
    {
        Fixture f;
        DKV_DEV_INFO *nvr = f.placed(DEV_KIND_LAN_NVR, "10.0.0.40", 5);
        nvr->iOnlineState = 1;
        f.channel(nvr, 1)->iOnlineState = 0;
        f.channel(nvr, 2)->iOnlineState = 1;
        watch(f.channel(nvr, 2), 0, true, false, false);
        f.channel(nvr, 3)->iOnlineState = 0;
        f.channel(nvr, 3)->onlineStatus4g = 1;   // counts as online
        f.channel(nvr, 4)->iOnlineState = 1;
        watch(f.channel(nvr, 4), 1, true, true, false);
        DKV_DEV_INFO *gone = f.channel(nvr, 5);   // item stays, record leaves the registry
        f.reg->delDevInfo(channelKey("10.0.0.40", 5));
        delete gone;
        QCOMPARE(f.model.updateChannelStatus(nvr), 0);
        QStringList got;
        for (int n = 1; n <= 5; ++n)
            got << iconOf(f.item(nvr, n)) + "/" + colourOf(f.item(nvr, n));
        QCOMPARE(got, QStringList({"icnOffline.png/black", "icnPlay.png/black", "icnOnline.png/black",
                                   "icnPlayRecord.png/red", "icnOffline.png/default"}));

        // the recorder's wrong password shows on every channel found, whatever their state
        nvr->iOnlineState = 2;
        QCOMPARE(f.model.updateChannelStatus(nvr), 0);
        for (int n = 1; n <= 4; ++n)
            QCOMPARE(iconOf(f.item(nvr, n)), QString("icnErrPwCamera.png"));
        QCOMPARE(iconOf(f.item(nvr)), QString("icnNvrDev.png"));

        QCOMPARE(f.model.updateChannelStatus(f.channel(nvr, 1)), -2);
        DKV_DEV_INFO *cam = f.placed(DEV_KIND_LAN_IPC, "10.0.0.41");
        QCOMPARE(f.model.updateChannelStatus(cam), -1);
        QVERIFY(f.events.isEmpty());   // no signal from channel updates
        for (int n = 1; n <= 4; ++n)
            for (TStreamSlot &slot : f.channel(nvr, n)->streamSlots)
                slot.lstStreamWnd.clear();

        // the data plan of the device counts for its lenses
        DKV_DEV_INFO *twin = f.placed(DEV_KIND_CLOUD_IPC, "7300", 2, DEV_FEATURE_TWO_LENSES);
        twin->iOnlineState = 1;
        makeDormant(twin);
        f.channel(twin, 1)->iOnlineState = 1;
        f.channel(twin, 2)->iOnlineState = 0;
        QCOMPARE(f.model.updateChannelStatus(twin), 0);
        QCOMPARE(iconOf(f.item(twin, 1)), QString("icn4GGunDormancy.png"));
        QCOMPARE(iconOf(f.item(twin, 2)), QString("icnBallOffline.png"));
    }

    void is4GDormant_data()
    {
        QTest::addColumn<uint>("kind");
        QTest::addColumn<int>("netMode");
        QTest::addColumn<int>("online4g");
        QTest::addColumn<int>("subType");
        QTest::addColumn<int>("remind");
        QTest::addColumn<int>("combo");
        QTest::addColumn<bool>("dormant");
        QTest::newRow("4G network, plan ended") << uint(DEV_KIND_CLOUD_IPC) << 2 << 0 << 3 << 0 << 1 << true;
        QTest::newRow("4G online, remind 5, sub-type 6") << uint(DEV_KIND_CLOUD_NVR) << 0 << 1 << 6 << 5 << 0 << true;
        QTest::newRow("LAN record") << uint(DEV_KIND_LAN_IPC) << 2 << 1 << 3 << 1 << 1 << false;
        QTest::newRow("wired network") << uint(DEV_KIND_CLOUD_IPC) << 1 << 0 << 3 << 1 << 1 << false;
        QTest::newRow("sub-type 4") << uint(DEV_KIND_CLOUD_IPC) << 2 << 1 << 4 << 1 << 1 << false;
        QTest::newRow("plan open (remind 3)") << uint(DEV_KIND_CLOUD_IPC) << 2 << 1 << 3 << 3 << 0 << false;
    }

    void is4GDormant()
    {
        QFETCH(uint, kind);
        Fixture f;
        DKV_DEV_INFO d;
        resetDevInfo(&d);
        d.eDevKind = kind;
        QFETCH(int, netMode);
        QFETCH(int, online4g);
        QFETCH(int, subType);
        QFETCH(int, remind);
        QFETCH(int, combo);
        d.NetWorkMode = netMode;
        d.onlineStatus4g = online4g;
        d.devSubType = subType;
        d.remind = remind;
        d.comboType = combo;
        QTEST(f.model.is4GDormant(&d), "dormant");
    }

    void removeGroupDropsEverythingUnderIt()
    {
        Fixture f;
        DKV_DEV_INFO *cam = f.placed(DEV_KIND_LAN_IPC, "10.0.0.5");
        DKV_DEV_INFO *nvr = f.placed(DEV_KIND_LAN_NVR, "10.0.0.9", 4);
        f.model.addGroup("Yard", 2, false);
        DKV_DEV_INFO *other = f.device(DEV_KIND_LAN_IPC, "10.0.0.6", "Yard", "Other");
        f.model.addDevice(other);
        f.events.clear();
        QCOMPARE(f.model.removeGroup("Hall", false), 0);
        for (const QString &key : {QString("10.0.0.5"), QString("10.0.0.9"), channelKey("10.0.0.9", 1),
                                   channelKey("10.0.0.9", 4)})
            QVERIFY2(!f.model.findDeviceItem(key, false), qPrintable(key));
        QVERIFY(!f.model.findGroupItem("Hall", false));
        QCOMPARE(f.model.getGroupNames(false), QList<QString>{"Yard"});
        QCOMPARE(f.model.localRoot()->rowCount(), 1);
        QVERIFY(f.item(other));
        QCOMPARE(f.model.addDevice(cam), -2);   // its group went too
        QCOMPARE(f.model.removeGroup("Hall", false), -2);
        QCOMPARE(f.events, QStringList({"groupRemoved Hall lan"}));
        Q_UNUSED(nvr);

        // every cloud group, one signal each; the LAN side stays
        f.model.addGroup("C1", 1, true);
        f.model.addGroup("C2", 2, true);
        DKV_DEV_INFO *cloudCam = f.device(DEV_KIND_CLOUD_IPC, "7400", "C2", "Cloud");
        f.model.addDevice(cloudCam);
        f.events.clear();
        f.model.removeAllCloudGroups();
        QCOMPARE(f.events, QStringList({"groupRemoved C1 cloud", "groupRemoved C2 cloud"}));
        QVERIFY(!f.item(cloudCam));
        QCOMPARE(f.model.cloudRoot()->rowCount(), 0);
        QCOMPARE(f.model.getGroupNames(false), QList<QString>{"Yard"});
    }

    void removeDeviceKeepsTheIndexTrue()
    {
        Fixture f;
        DKV_DEV_INFO *nvr = f.placed(DEV_KIND_LAN_NVR, "10.0.0.9", 4);
        // a LAN channel record carries the recorder's key: only the channel goes
        DKV_DEV_INFO *ch2 = f.channel(nvr, 2);
        QCOMPARE(keyOf(ch2), QString("10.0.0.9"));
        QCOMPARE(f.model.removeDevice(ch2), 0);
        QVERIFY(f.item(nvr));
        QCOMPARE(childTexts(f.item(nvr)), QStringList({"CH_01", "CH_03", "CH_04"}));
        QVERIFY(!f.item(nvr, 2));
        QCOMPARE(f.model.removeDevice(ch2), -3);
        QCOMPARE(f.events, QStringList({"deviceRemoved 10.0.0.9/2 lan"}));

        // the recorder reports fewer channels than it has items: none stays indexed
        nvr->iChannelCount = 1;
        QCOMPARE(f.model.removeDevice(nvr), 0);
        for (int n = 1; n <= 4; ++n)
            QVERIFY(!f.item(nvr, n));
        QVERIFY(!f.item(nvr));
        QCOMPARE(f.model.findGroupItem("Hall", false)->rowCount(), 0);

        // a cloud channel is keyed by its own id
        DKV_DEV_INFO *cloudNvr = f.placed(DEV_KIND_CLOUD_NVR, "7500", 2);
        QCOMPARE(f.model.removeDevice(f.channel(cloudNvr, 1)), 0);
        QCOMPARE(childTexts(f.item(cloudNvr)), QStringList({"CH_02"}));
        QCOMPARE(f.model.removeDevice(cloudNvr), 0);
        QVERIFY(!f.item(cloudNvr, 2));
    }

    void releaseAndClear()
    {
        Fixture f;
        DKV_DEV_INFO *nvr = f.placed(DEV_KIND_LAN_NVR, "10.0.0.9", 2);
        QStandardItem *item = f.item(nvr);
        QCOMPARE(f.model.getItemDevice(item), nvr);
        f.model.releaseItemData(item);
        QCOMPARE(item->data(257).toULongLong(), 0ull);
        QCOMPARE(item->child(0)->data(257).toULongLong(), 0ull);
        QCOMPARE(f.model.getItemDevice(item), static_cast<DKV_DEV_INFO *>(nullptr));
        f.model.releaseItemData(item);   // nothing left to free
        QCOMPARE(item->data(257).toULongLong(), 0ull);
        QCOMPARE(f.item(nvr), item);     // release is not removal

        // clear empties everything, quietly; addGroup makes the roots again
        f.events.clear();
        f.model.clear();
        QCOMPARE(f.model.itemModel()->rowCount(), 0);
        QVERIFY(!f.model.localRoot() && !f.model.cloudRoot());
        QVERIFY(!f.item(nvr) && !f.model.findGroupItem("Hall", false));
        QCOMPARE(f.model.itemModel()->sortRole(), 258);
        auto *loose = new QStandardItem("loose");
        f.model.appendToRoot(false, loose);   // no root: not taken
        QVERIFY(!loose->model());
        delete loose;
        QVERIFY(f.events.isEmpty());
        QCOMPARE(f.model.addGroup("Hall", 3, false), 0);
        QCOMPARE(f.model.itemModel()->rowCount(), 2);
        QCOMPARE(f.model.itemModel()->item(0)->text(), QString("Local Device"));
        QCOMPARE(f.model.findGroupItem("Hall", false)->parent(), f.model.localRoot());
        QCOMPARE(f.model.addDevice(nvr), 0);
        QCOMPARE(f.events, QStringList({"groupAdded Hall 3 lan", "deviceAdded 10.0.0.9 lan"}));
        auto *extra = new QStandardItem("extra");
        f.model.appendToRoot(true, extra);
        QCOMPARE(f.model.cloudRoot()->child(0), extra);
    }

    // every record is freed once: released subtrees, removed devices and what is left
    void destroyingAPopulatedModelReleasesEveryRecordOnce()
    {
        QPointer<QStandardItemModel> items;
        {
            Fixture f;
            items = f.model.itemModel();
            DKV_DEV_INFO *nvr = f.placed(DEV_KIND_LAN_NVR, "10.0.0.9", 4);
            f.placed(DEV_KIND_LAN_IPC, "10.0.0.5");
            f.placed(DEV_KIND_CLOUD_NVR, "7600", 3);
            f.placed(DEV_KIND_CLOUD_IPC, "7601", 2, DEV_FEATURE_TWO_LENSES);
            f.model.releaseItemData(f.item(nvr, 3));
            f.model.removeDevice(f.channel(nvr, 4));
            f.model.appendToRoot(false, new QStandardItem("loose"));
        }
        QVERIFY(items.isNull());
    }

private:
    vantora::test::TempProgramDir m_dir;
    QWidget m_window;
    std::unique_ptr<VantoraClientFunction> m_client;
};

VANTORA_TEST_MAIN(TestDeviceTreeModel)
#include "tst_device_tree_model.moc"
