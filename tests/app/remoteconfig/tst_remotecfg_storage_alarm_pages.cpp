// The alarm recording, alarm snapshot and network-loss storage pages: each page in the page
// host against devsim (fill, Save read back, the rest of the document untouched), failed
// and early saves, the checks in order as tables on pages without a device (the store then
// shows what a Save wrote), the schedule check as a table, the edits' input limits, the
// refresh readings, and two snapshot pages on the one store.

#include "remotecfg_page_host.h"

#include "dkv_dev_info.h"
#include "devkora.h"
#include "push_button.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_store.h"
#include "storage/st_alarm_capture_widget.h"
#include "storage/st_alarm_video_widget.h"
#include "storage/st_off_net_widget.h"
#include "test_support.h"

#include <QComboBox>
#include <QDomDocument>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTextStream>
#include <QtTest>

using remotecfg_test::DialogFixture;
using remotecfg_test::RemoteCfgPageHost;
using Fault = ConfigStore::Fault;
using Section = RecordCfgDocument::Section;
using vantora::test::waitFor;

namespace {

RemoteCfgStore *store()
{
    return RemoteCfgStore::instance();
}

enum Kind { IOVideo, MotionVideo, IOCapture, MotionCapture, OffNetCapture, OffNetVideo };

const char *elementName(Kind k)
{
    static const char *const names[] = {"InputAlarmRecord",    "MotionDetectRecord", "InputAlarmCapture",
                                        "MotionDetectCapture", "LinkdownCapture",    "LinkdownRecord"};
    return names[k];
}

RecordTriggerPage *makePage(Kind k, DKV_DEV_INFO *device, QWidget *parent)
{
    switch (k) {
    case IOVideo: return new ST_IOAlarmVideo_Widget(device, parent);
    case MotionVideo: return new ST_MotionAlarmVideo_Widget(device, parent);
    case IOCapture: return new ST_IOAlarmCapture_Widget(device, parent);
    case MotionCapture: return new ST_MotionAlarmCapture_Widget(device, parent);
    case OffNetCapture: return new ST_OffNetCapture_Widget(device, parent);
    case OffNetVideo: return new ST_OffNetVideo_Widget(device, parent);
    }
    return nullptr;
}

void refreshPage(RemoteCfg_Widget *page)
{
    if (auto *p = qobject_cast<ST_IOAlarmVideo_Widget *>(page))
        p->onRefreshUI();
    else if (auto *p = qobject_cast<ST_MotionAlarmVideo_Widget *>(page))
        p->onRefreshUI();
    else if (auto *p = qobject_cast<ST_IOAlarmCapture_Widget *>(page))
        p->onRefreshUI();
    else if (auto *p = qobject_cast<ST_MotionAlarmCapture_Widget *>(page))
        p->onRefreshUI();
    else if (auto *p = qobject_cast<ST_OffNetCapture_Widget *>(page))
        p->onRefreshUI();
    else if (auto *p = qobject_cast<ST_OffNetVideo_Widget *>(page))
        p->onRefreshUI();
}

// the store text of an attribute of the page's element
std::string stored(RecordTriggerPage *page, const char *attribute)
{
    const std::string *t = RecordCfgDocument::field(store()->RecordConfig, page->section(), attribute);
    return t ? *t : std::string("<none>");
}

// every element of a document as "Name:attr=value,..." (attributes sorted), by name
QMap<QString, QString> elementsOf(const QByteArray &doc)
{
    QMap<QString, QString> out;
    QDomDocument d;
    d.setContent(doc);
    for (QDomElement e = d.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        QStringList attrs;
        const QDomNamedNodeMap map = e.attributes();
        for (int i = 0; i < map.size(); ++i)
            attrs << map.item(i).nodeName() + "=" + map.item(i).nodeValue();
        attrs.sort();
        QString text = attrs.join(",");
        QString inner;
        QTextStream s(&inner);
        e.firstChildElement().save(s, -1);
        out.insert(e.tagName(), text + inner);
    }
    return out;
}

QString attributeOf(const QByteArray &doc, const char *element, const char *name)
{
    QDomDocument d;
    d.setContent(doc);
    return d.documentElement().firstChildElement(element).attribute(name);
}

// a store as a device would have answered, for pages without a device
void seedStore()
{
    store()->adoptDevice(nullptr);
    store()->reset();
    TRecordConfigSection &s = store()->RecordConfig;
    s.Common.LocalEnable = "1";
    for (TTriggerRecordValues *r : {&s.InputAlarmRecord, &s.MotionDetectRecord, &s.LinkdownRecord})
        *r = {"1", "AVI", "VIDEO", "3", "30", "1", "0", "0", "0"};
    for (TTriggerCaptureValues *c : {&s.InputAlarmCapture, &s.MotionDetectCapture, &s.LinkdownCapture})
        *c = {"2", "10", "1", "0", "0", "0"};
}

} // namespace

class TestStorageAlarmPages : public QObject {
    Q_OBJECT

    DialogFixture f;
    std::unique_ptr<RemoteCfgPageHost> host;
    DKV_DEV_INFO *m_camera = nullptr;

    RecordTriggerPage *openPage(Kind k)
    {
        auto *page = static_cast<RecordTriggerPage *>(host->open(
            m_camera, [k](DKV_DEV_INFO *d, QWidget *parent) -> RemoteCfg_Widget * { return makePage(k, d, parent); },
            {CMD_GET_RECORD_CONFIG}, [this](int, const QByteArray &) { refreshPage(host->page()); }));
        return page;
    }
    // opened, refreshed from 700 and with the 800 answer parsed
    RecordTriggerPage *openRead(Kind k)
    {
        const int since = f.answers().size();
        RecordTriggerPage *page = openPage(k);
        if (!page || !host->waitForRefresh() || !f.waitForAnswer(CMD_GET_ALARM_CONFIG, 15000, since))
            return nullptr;
        QCoreApplication::processEvents();
        f.presenter().boxes.clear();
        return page;
    }
    QByteArray lastBody(int code)
    {
        const auto log = f.simStore(0).commandLog();
        for (int i = log.size() - 1; i >= 0; --i)
            if (log[i].code == code)
                return log[i].body;
        return {};
    }
    bool waitForBox()
    {
        return waitFor([&] { return !f.presenter().boxes.isEmpty(); }, 12000);
    }
    void writeDevice(int code, const QByteArray &body)
    {
        f.simStore(0).handle(ConfigStore::Call::Set, code, -1, body, true);
        f.simStore(0).clearCommandLog();
    }
    // the alarms disarmed on the device, so the schedule check lets the seed pass
    void disarm()
    {
        writeDevice(822, "<MotionDetectAlarm Enable=\"0\" />");
        writeDevice(820, "<InputAlarm><AlarmChannel Enable=\"0\" /></InputAlarm>");
    }
    // a page without a device on the seeded store, refreshed
    std::unique_ptr<RecordTriggerPage> localPage(Kind k)
    {
        std::unique_ptr<RecordTriggerPage> page(makePage(k, nullptr, nullptr));
        refreshPage(page.get());
        return page;
    }
    // the box a Save of a page without a device showed: a check's message, or "" when it
    // got to the send (which fails for want of a device)
    QString saveMessage(RecordTriggerPage *page)
    {
        f.presenter().boxes.clear();
        page->saveButton()->click();
        if (f.presenter().boxes.size() != 1)
            return QString("<%1 boxes>").arg(f.presenter().boxes.size());
        const auto box = f.presenter().boxes[0];
        if (box.title == "Error" && box.text == "Configuration failed")
            return QString();
        return box.title.isEmpty() ? box.text : box.title + ": " + box.text;
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(f.start({remotecfg_test::camera("Alarm storage camera", "audio_support")}, &error), qPrintable(error));
        m_camera = f.loginDevice(0);
        QVERIFY(m_camera);
        host = std::make_unique<RemoteCfgPageHost>(f);
    }
    void cleanupTestCase()
    {
        host.reset();
        f.stop();
    }
    void init()
    {
        f.simStore(0).restore();
        f.simStore(0).clearAnswerFaults();
        f.simStore(0).clearCommandLog();
        f.presenter().boxes.clear();
    }
    void cleanup() { host->close(); }

    // ---- against devsim

    void savedAndReadBack_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("shown");   // enable index, pre edit, time edit as the seed fills them
        QTest::addColumn<bool>("editPre");    // which edit the operator changes
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shot");
        QTest::newRow("I/O recording") << int(IOVideo) << "1,10,60" << true << "05" << "io_alarm_record_page.png";
        QTest::newRow("motion recording") << int(MotionVideo) << "1,5,30" << false << "120"
                                          << "motion_alarm_record_page.png";
        QTest::newRow("I/O snapshot") << int(IOCapture) << "1,2,5" << false << "10" << "io_alarm_snap_page.png";
        QTest::newRow("motion snapshot") << int(MotionCapture) << "1,1,3" << true << "4"
                                         << "motion_alarm_snap_page.png";
        QTest::newRow("network-loss snapshot") << int(OffNetCapture) << "1,0,4" << false << "60"
                                               << "broken_network_snap_page.png";
        QTest::newRow("network-loss recording") << int(OffNetVideo) << "1,0,120" << true << "3"
                                                << "broken_network_record_page.png";
    }
    void savedAndReadBack()
    {
        QFETCH(int, kind);
        QFETCH(QString, shown);
        QFETCH(bool, editPre);
        QFETCH(QString, typed);
        QFETCH(QString, shot);
        disarm();
        const QByteArray before = f.simStore(0).document(CMD_GET_RECORD_CONFIG);
        RecordTriggerPage *page = openRead(Kind(kind));
        QVERIFY(page);
        QCOMPARE(QString("%1,%2,%3").arg(page->enableBox()->currentIndex()).arg(page->preTimeEdit()->text(),
                                                                               page->timeEdit()->text()),
                 shown);
        QLineEdit *edit = editPre ? page->preTimeEdit() : page->timeEdit();
        edit->clear();
        QTest::keyClicks(edit, typed);   // as typed, through the edit's input limits
        QCOMPARE(edit->text(), typed);
        host->grab(shot);
        QTest::mouseClick(page->saveButton(), Qt::LeftButton);
        QVERIFY(waitForBox());
        QCOMPARE(f.presenter().boxes.size(), 1);
        QCOMPARE(f.presenter().boxes[0].title, QString());
        QCOMPARE(f.presenter().boxes[0].text, QString("Configuration successful"));
        QCOMPARE(f.commandCount(0, CMD_SET_RECORD_CONFIG), 1);

        const char *element = elementName(Kind(kind));
        const char *attribute = editPre ? (page->section() == Section::LinkdownCapture ||
                                                   page->section() == Section::InputAlarmCapture ||
                                                   page->section() == Section::MotionDetectCapture
                                               ? "PreTakeTime"
                                               : "PreRecordTime")
                                        : (QByteArray(element).endsWith("Capture") ? "TotalTakeTime" : "RecordTime");
        const QByteArray after = f.simStore(0).document(CMD_GET_RECORD_CONFIG);
        QCOMPARE(attributeOf(after, element, attribute), typed);
        QCOMPARE(attributeOf(after, element, "RemoteStore"), attributeOf(before, element, "RemoteStore"));
        // every other element as the device had it
        QMap<QString, QString> was = elementsOf(before), now = elementsOf(after);
        QVERIFY(was.remove(element) && now.remove(element));
        QCOMPARE(now, was);

        // a fresh read shows it
        page = openRead(Kind(kind));
        QVERIFY(page);
        QCOMPARE((editPre ? page->preTimeEdit() : page->timeEdit())->text(), typed);
    }

    void failedSaveKeepsTheValues_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("fault");
        QTest::newRow("refused, I/O snapshot") << int(IOCapture) << int(Fault::Status);
        QTest::newRow("unanswered, network-loss recording") << int(OffNetVideo) << int(Fault::Silent);
    }
    void failedSaveKeepsTheValues()
    {
        QFETCH(int, kind);
        QFETCH(int, fault);
        RecordTriggerPage *page = openRead(Kind(kind));
        QVERIFY(page);
        f.simStore(0).setAnswerFault(CMD_SET_RECORD_CONFIG, Fault(fault), false, -1);
        const bool silent = fault == int(Fault::Silent);
        if (silent)
            DVK_SetOption("link/command_timeout_ms", "500");
        page->preTimeEdit()->setText("4");
        page->saveButton()->click();
        const bool boxed = waitForBox();
        if (silent)
            DVK_SetOption("link/command_timeout_ms", "10000");
        QVERIFY(boxed);
        QCOMPARE(f.presenter().boxes.size(), 1);
        QCOMPARE(f.presenter().boxes[0].title, QString("Error"));
        QCOMPARE(f.presenter().boxes[0].text, QString("Configuration failed"));
        QCOMPARE(f.commandCount(0, CMD_SET_RECORD_CONFIG), 1);
        QCOMPARE(stored(page, kind == IOCapture ? "PreTakeTime" : "PreRecordTime"), std::string("4"));
        QCOMPARE(page->pendingWriteCount(), 0);
    }

    void cutOrMissingAnswerRefusesTheSave()
    {
        // a cut 700: the notice, the page as it was, and a Save refused
        f.simStore(0).setAnswerFault(CMD_GET_RECORD_CONFIG, Fault::Cut, false);
        RecordTriggerPage *page = openPage(MotionVideo);
        QVERIFY(page);
        QVERIFY(waitFor([&] { return host->unreadableCount() == 1; }));
        QCOMPARE(f.presenter().boxes.size(), 1);
        QCOMPARE(f.presenter().boxes[0].text, QString("The device's answer could not be read"));
        QCOMPARE(page->preTimeEdit()->text(), QString());
        QCOMPARE(page->enableBox()->currentIndex(), 0);
        page->preTimeEdit()->setText("3");
        page->timeEdit()->setText("30");
        f.presenter().boxes.clear();
        page->saveButton()->click();
        QCOMPARE(f.presenter().boxes.size(), 1);
        QCOMPARE(f.presenter().boxes[0].title, QString("Error"));
        QCOMPARE(f.presenter().boxes[0].text, QString("The device configuration has not been read yet"));

        // no answer yet on another page: refused too, the edits as they were
        f.simStore(0).setAnswerFault(CMD_GET_RECORD_CONFIG, Fault::Silent, true);
        page = openPage(OffNetVideo);
        QVERIFY(page);
        QVERIFY(f.waitForCommand(0, CMD_GET_ALARM_CONFIG, 1));
        f.presenter().boxes.clear();
        page->saveButton()->click();
        QCOMPARE(f.presenter().boxes.size(), 1);
        QCOMPARE(f.presenter().boxes[0].text, QString("The device configuration has not been read yet"));
        QCOMPARE(page->preTimeEdit()->text(), QString());
        QTest::qWait(300);
        QCOMPARE(f.commandCount(0, CMD_SET_RECORD_CONFIG), 0);
    }

    void seedArmingListsRefuseBothPages()
    {
        for (Kind k : {IOVideo, MotionVideo}) {
            RecordTriggerPage *page = openRead(k);
            QVERIFY(page);
            QCOMPARE(store()->AlarmConfig.InputAlarm.Enable, std::string("1"));   // of its AlarmChannel
            page->preTimeEdit()->setText("3");
            page->saveButton()->click();
            QCOMPARE(f.presenter().boxes.size(), 1);
            QCOMPARE(f.presenter().boxes[0].text, k == IOVideo ? ST_IOAlarmVideo_Widget::conflictText()
                                                               : ST_MotionAlarmVideo_Widget::conflictText());
            f.presenter().boxes.clear();
        }
        QTest::qWait(300);
        QCOMPARE(f.commandCount(0, CMD_SET_RECORD_CONFIG), 0);
    }

    void twoSnapshotPagesShareTheStore()
    {
        const QByteArray before = f.simStore(0).document(CMD_GET_RECORD_CONFIG);
        RecordTriggerPage *io = openRead(IOCapture);
        QVERIFY(io);
        io->timeEdit()->setText("40");
        io->ftpBox()->setCurrentIndex(0);
        io->saveButton()->click();
        QVERIFY(f.waitForCommand(0, CMD_SET_RECORD_CONFIG));
        QVERIFY(waitForBox());
        const QByteArray first = lastBody(CMD_SET_RECORD_CONFIG);
        // a second page on the same store, no new answer in between
        ST_MotionAlarmCapture_Widget motion(m_camera, nullptr);
        motion.onRefreshUI();
        motion.preTimeEdit()->setText("5");
        motion.onStoreSetBtnClicked();
        QVERIFY(f.waitForCommand(0, CMD_SET_RECORD_CONFIG, 1));
        const QByteArray second = lastBody(CMD_SET_RECORD_CONFIG);
        motion.dropPendingWrites();
        QCOMPARE(attributeOf(second, "InputAlarmCapture", "TotalTakeTime"), QString("40"));
        QCOMPARE(attributeOf(second, "InputAlarmCapture", "FtpUpload"), QString("0"));
        QCOMPARE(attributeOf(second, "MotionDetectCapture", "PreTakeTime"), QString("5"));
        // each Save changed only its own element
        QMap<QString, QString> a = elementsOf(first), b = elementsOf(second), seed = elementsOf(before);
        QVERIFY(a.take("InputAlarmCapture") == b.take("InputAlarmCapture"));
        QVERIFY(a.take("MotionDetectCapture") != b.take("MotionDetectCapture"));
        QCOMPARE(a, b);
        QCOMPARE(seed.take("MotionDetectCapture"), elementsOf(first).value("MotionDetectCapture"));
        QCOMPARE(seed.value("LinkdownRecord"), a.value("LinkdownRecord"));
    }

    // ---- the checks, on pages without a device

    void alarmRecordingTimes_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("pre");
        QTest::addColumn<QString>("time");
        QTest::addColumn<int>("refused");   // 0 none, 2 the pre-record check, 3 the record-time check
        const QString preMsg = QString::fromUtf8("添加失败,原因预录时长的值必须1-5!");
        for (int k : {int(IOVideo), int(MotionVideo)}) {
            const char *p = k == IOVideo ? "I/O" : "motion";
            for (const char *bad : {"0", "6", "abc", ""})
                QTest::addRow("%s pre \"%s\"", p, bad) << k << bad << "30" << 2;
            for (const char *good : {"1", "5"})
                QTest::addRow("%s pre %s", p, good) << k << good << "30" << 0;
            for (const char *bad : {"9", "601"})
                QTest::addRow("%s time %s", p, bad) << k << "3" << bad << 3;
            for (const char *good : {"10", "600"})
                QTest::addRow("%s time %s", p, good) << k << "3" << good << 0;
            QTest::addRow("%s both wrong", p) << k << "0" << "9" << 2;
        }
        QTest::newRow("I/O pre 05") << int(IOVideo) << "05" << "30" << 0;
    }
    void alarmRecordingTimes()
    {
        QFETCH(int, kind);
        QFETCH(QString, pre);
        QFETCH(QString, time);
        QFETCH(int, refused);
        seedStore();
        auto page = localPage(Kind(kind));
        page->preTimeEdit()->setText(pre);
        page->timeEdit()->setText(time);
        const QString expected = refused == 2   ? QString::fromUtf8("添加失败,原因预录时长的值必须1-5!")
                                 : refused == 3 ? QString::fromUtf8("添加失败,原因录像时长的值必须10-600!")
                                                : QString();
        QCOMPARE(saveMessage(page.get()), expected);
        QCOMPARE(stored(page.get(), "PreRecordTime"), refused ? std::string("3") : pre.toStdString());
        QCOMPARE(stored(page.get(), "RecordTime"), refused ? std::string("30") : time.toStdString());
    }

    void scheduleCheck_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("enableIndex");
        QTest::addColumn<QString>("ownEnable");    // the page's alarm
        QTest::addColumn<QString>("ownPeriods");
        QTest::addColumn<QString>("otherEnable");  // the other page's alarm
        QTest::addColumn<QString>("otherPeriods");
        QTest::addColumn<QString>("schedule");
        QTest::addColumn<bool>("refused");
        const QString arm = "1;08:00:00;09:00:00";
        for (int k : {int(IOVideo), int(MotionVideo)}) {
            const char *p = k == IOVideo ? "I/O" : "motion";
            QTest::addRow("%s overlap", p) << k << 1 << "1" << arm << "0" << "" << "1;08:30:00;10:00:00" << true;
            QTest::addRow("%s other day", p) << k << 1 << "1" << arm << "0" << "" << "2;08:30:00;10:00:00" << false;
            QTest::addRow("%s every day scheduled", p)
                << k << 1 << "1" << arm << "0" << "" << "7;08:30:00;10:00:00" << true;
            QTest::addRow("%s arming encloses", p)
                << k << 1 << "1" << "1;07:00:00;11:00:00" << "0" << "" << "1;08:00:00;09:00:00" << true;
            QTest::addRow("%s ends touch", p)
                << k << 1 << "1" << "1;09:00:00;10:00:00" << "0" << "" << "1;08:00:00;09:00:00" << true;
            QTest::addRow("%s arming every day", p)
                << k << 1 << "1" << "7;08:00:00;09:00:00" << "0" << "" << "3;08:30:00;10:00:00" << true;
            QTest::addRow("%s second period collides", p)
                << k << 1 << "1" << "2;01:00:00;02:00:00|bad|1;08:00:00;09:00:00" << "0" << ""
                << "1;08:30:00;10:00:00" << true;
            QTest::addRow("%s empty period", p) << k << 1 << "1" << "1;10:00:00;10:00:00" << "0" << "" << "" << true;
            for (const char *off : {"0", "", "01"})
                QTest::addRow("%s alarm \"%s\"", p, off)
                    << k << 1 << off << arm << "0" << "" << "1;08:30:00;10:00:00" << false;
            QTest::addRow("%s page on Disable", p) << k << 0 << "1" << arm << "0" << "" << "1;08:30:00;10:00:00" << false;
            // each page reads its own alarm only
            QTest::addRow("%s other alarm armed", p)
                << k << 1 << "0" << arm << "1" << arm << "1;08:30:00;10:00:00" << false;
        }
    }
    void scheduleCheck()
    {
        QFETCH(int, kind);
        QFETCH(int, enableIndex);
        QFETCH(QString, ownEnable);
        QFETCH(QString, ownPeriods);
        QFETCH(QString, otherEnable);
        QFETCH(QString, otherPeriods);
        QFETCH(QString, schedule);
        QFETCH(bool, refused);
        seedStore();
        TAlarmConfigSection &alarm = store()->AlarmConfig;
        const bool io = kind == IOVideo;
        (io ? alarm.InputAlarm.Enable : alarm.MotionDetectAlarm.Enable) = ownEnable.toStdString();
        (io ? alarm.InputAlarmTimeSpans : alarm.MotionDetectTimeSpans) = ownPeriods.split('|', Qt::SkipEmptyParts);
        (io ? alarm.MotionDetectAlarm.Enable : alarm.InputAlarm.Enable) = otherEnable.toStdString();
        (io ? alarm.MotionDetectTimeSpans : alarm.InputAlarmTimeSpans) = otherPeriods.split('|', Qt::SkipEmptyParts);
        store()->RecordConfig.TimeSpanList = schedule.split('|', Qt::SkipEmptyParts);
        auto page = localPage(Kind(kind));
        page->enableBox()->setCurrentIndex(enableIndex);
        page->preTimeEdit()->setText("0");   // the schedule check comes first
        const QString conflict =
            io ? ST_IOAlarmVideo_Widget::conflictText() : ST_MotionAlarmVideo_Widget::conflictText();
        const QString shown = saveMessage(page.get());
        if (refused)
            QCOMPARE(shown, conflict);
        else
            QCOMPARE(shown, QString::fromUtf8("添加失败,原因预录时长的值必须1-5!"));
    }

    void snapshotTimes_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("pre");
        QTest::addColumn<QString>("total");
        QTest::addColumn<int>("refused");   // 0 none, 1 pre-capture, 2 capture
        for (int k : {int(IOCapture), int(MotionCapture)}) {
            const char *p = k == IOCapture ? "I/O" : "motion";
            for (const char *bad : {"0", "6", "abc", ""})
                QTest::addRow("%s pre \"%s\"", p, bad) << k << bad << "10" << 1;
            for (const char *bad : {"0", "61"})
                QTest::addRow("%s capture %s", p, bad) << k << "1" << bad << 2;
            QTest::addRow("%s 5 and 60", p) << k << "5" << "60" << 0;
            QTest::addRow("%s 1 and 1", p) << k << "1" << "1" << 0;
            QTest::addRow("%s both wrong", p) << k << "9" << "99" << 1;
        }
        QTest::newRow("I/O pre 05") << int(IOCapture) << "05" << "10" << 0;
    }
    void snapshotTimes()
    {
        QFETCH(int, kind);
        QFETCH(QString, pre);
        QFETCH(QString, total);
        QFETCH(int, refused);
        seedStore();
        auto page = localPage(Kind(kind));
        page->preTimeEdit()->setText(pre);
        page->timeEdit()->setText(total);
        const QString expected = refused == 1   ? QString::fromUtf8("添加失败,原因预拍时长的值必须1-5!")
                                 : refused == 2 ? QString::fromUtf8("添加失败,原因拍照时长的值必须1-60!")
                                                : QString();
        QCOMPARE(saveMessage(page.get()), expected);
        QCOMPARE(stored(page.get(), "PreTakeTime"), refused ? std::string("2") : pre.toStdString());
        QCOMPARE(stored(page.get(), "TotalTakeTime"), refused ? std::string("10") : total.toStdString());
    }

    void networkLossRecording_data()
    {
        QTest::addColumn<int>("enableIndex");
        QTest::addColumn<QString>("pre");
        QTest::addColumn<QString>("time");
        QTest::addColumn<int>("refused");   // 0 none, 1 pre-capture, 2 record time
        QTest::addColumn<QString>("sent");  // pre and time as stored after the Save
        for (const char *bad : {"0", "6", "abc"})
            QTest::addRow("enabled, pre \"%s\"", bad) << 1 << bad << "30" << 1 << "3,30";
        QTest::newRow("enabled, time 601") << 1 << "3" << "601" << 2 << "3,30";
        for (const char *good : {"0", "5", "600", "abc"})
            QTest::addRow("enabled, time \"%s\"", good) << 1 << "2" << good << 0 << QString("2,") + good;
        QTest::newRow("disabled, corrected") << 0 << "9" << "900" << 0 << "1,10";
        QTest::newRow("disabled, kept") << 0 << "4" << "0" << 0 << "4,0";
    }
    void networkLossRecording()
    {
        QFETCH(int, enableIndex);
        QFETCH(QString, pre);
        QFETCH(QString, time);
        QFETCH(int, refused);
        QFETCH(QString, sent);
        seedStore();
        // stored times the device sent, past the edits' limits
        store()->RecordConfig.LinkdownRecord.PreRecordTime = pre.toStdString();
        store()->RecordConfig.LinkdownRecord.RecordTime = time.toStdString();
        auto page = localPage(OffNetVideo);
        QCOMPARE(page->preTimeEdit()->text(), pre);
        QCOMPARE(page->timeEdit()->text(), time);
        page->enableBox()->setCurrentIndex(enableIndex);
        const QString expected = refused == 1   ? QString::fromUtf8("添加失败,原因预录时长的值必须1-5!")
                                 : refused == 2 ? QString::fromUtf8("添加失败,原因录像时长的值必须10-600!")
                                                : QString();
        if (refused) {
            store()->RecordConfig.LinkdownRecord.PreRecordTime = "3";
            store()->RecordConfig.LinkdownRecord.RecordTime = "30";
        }
        QCOMPARE(saveMessage(page.get()), expected);
        QCOMPARE(QString::fromStdString(stored(page.get(), "PreRecordTime") + "," + stored(page.get(), "RecordTime")),
                 sent);
        if (!refused)
            QCOMPARE(page->preTimeEdit()->text() + "," + page->timeEdit()->text(), sent);
    }

    void networkLossSnapshotSendsWhatItShows()
    {
        seedStore();
        store()->RecordConfig.LinkdownCapture.PreTakeTime = "0";
        store()->RecordConfig.LinkdownCapture.TotalTakeTime = "75";
        auto page = localPage(OffNetCapture);
        page->enableBox()->setCurrentIndex(0);
        QCOMPARE(page->preTimeEdit()->isEnabled(), false);
        QCOMPARE(saveMessage(page.get()), QString());
        QCOMPARE(stored(page.get(), "PreTakeTime"), std::string("0"));
        QCOMPARE(stored(page.get(), "TotalTakeTime"), std::string("75"));
        QCOMPARE(stored(page.get(), "LocalStore"), std::string("0"));
        page->preTimeEdit()->clear();
        page->timeEdit()->clear();
        QCOMPARE(saveMessage(page.get()), QString());
        QCOMPARE(stored(page.get(), "TotalTakeTime"), std::string());
    }

    // ---- the forms

    void pageForms_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QSize>("group");
        QTest::addColumn<QString>("firstStream");   // "" where the page has no stream row
        QTest::addColumn<QString>("saveSlot");
        QTest::addColumn<QString>("lastLabel");
        QTest::newRow("I/O recording") << int(IOVideo) << "IO Alarm Record" << QSize(550, 285) << "Main Stream"
                                       << "onSaveBtnClicked()" << "Send To Email";
        QTest::newRow("motion recording") << int(MotionVideo) << "Motion Alarm Record" << QSize(550, 285)
                                          << "Main Strem" << "onSaveBtnClicked()" << "Send To Email";
        QTest::newRow("I/O snapshot") << int(IOCapture) << "IO Alarm Snap" << QSize(550, 205) << ""
                                      << "onSaveBtnClicked()" << "Send To Email";
        QTest::newRow("motion snapshot") << int(MotionCapture) << "Motion Alarm Snap" << QSize(550, 205) << ""
                                         << "onStoreSetBtnClicked()" << "Send To Email";
        QTest::newRow("network-loss snapshot") << int(OffNetCapture) << "Broken Network Snap" << QSize(550, 135)
                                               << "" << "onSaveBtnClicked()" << "Capture Time(0-60)";
        QTest::newRow("network-loss recording") << int(OffNetVideo) << "Broken Network Record" << QSize(550, 230)
                                                << "Main Stream" << "onSaveBtnClicked()" << "Record Time(10-600)";
    }
    void pageForms()
    {
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(QSize, group);
        QFETCH(QString, firstStream);
        QFETCH(QString, saveSlot);
        QFETCH(QString, lastLabel);
        std::unique_ptr<RecordTriggerPage> page(makePage(Kind(kind), nullptr, nullptr));
        QCOMPARE(page->groupBox()->title(), title);
        QCOMPARE(page->groupBox()->minimumSize(), group);
        QCOMPARE(page->groupBox()->maximumSize(), group);
        QCOMPARE(page->streamBox() ? page->streamBox()->itemText(0) : QString(), firstStream);
        QVERIFY(page->metaObject()->indexOfSlot(qPrintable(saveSlot)) >= 0);
        QCOMPARE(page->saveButton()->size(), QSize(75, 23));
        // a fresh page: "Disable" with its inputs enabled, rows in order, no current text
        QCOMPARE(page->enableBox()->currentIndex(), 0);
        QVERIFY(page->timeEdit()->isEnabled());
        QCOMPARE(page->preTimeEdit()->maxLength(), 31);
        QStringList labels;
        for (QLabel *l : page->groupBox()->findChildren<QLabel *>())
            if (!l->text().isEmpty() && !l->text().startsWith("Second"))
                labels << l->text();
        QCOMPARE(labels.first(), title);
        QCOMPARE(labels.last(), lastLabel);
    }

    // ---- what can be typed

    void inputLimits_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("pre");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("taken");
        QTest::newRow("motion recording 120") << int(MotionVideo) << false << "120" << "120";
        QTest::newRow("motion recording 700") << int(MotionVideo) << false << "700" << "70";
        QTest::newRow("motion recording 600") << int(MotionVideo) << false << "600" << "600";
        QTest::newRow("motion pre 0") << int(MotionVideo) << true << "0" << "";
        QTest::newRow("motion pre 35") << int(MotionVideo) << true << "35" << "3";
        QTest::newRow("motion snapshot 99") << int(MotionCapture) << false << "99" << "9";
        QTest::newRow("motion snapshot 60") << int(MotionCapture) << false << "60" << "60";
        QTest::newRow("I/O recording abc") << int(IOVideo) << false << "abc" << "abc";
        QTest::newRow("network-loss snapshot abc") << int(OffNetCapture) << false << "abc" << "";
        QTest::newRow("network-loss snapshot 75") << int(OffNetCapture) << false << "75" << "7";
        QTest::newRow("network-loss snapshot 0") << int(OffNetCapture) << false << "0" << "0";
        QTest::newRow("network-loss recording 0") << int(OffNetVideo) << false << "0" << "0";
        QTest::newRow("network-loss recording 601") << int(OffNetVideo) << false << "601" << "60";
        QTest::newRow("network-loss pre 6") << int(OffNetVideo) << true << "6" << "";
    }
    void inputLimits()
    {
        QFETCH(int, kind);
        QFETCH(bool, pre);
        QFETCH(QString, keys);
        QFETCH(QString, taken);
        std::unique_ptr<RecordTriggerPage> page(makePage(Kind(kind), nullptr, nullptr));
        QLineEdit *edit = pre ? page->preTimeEdit() : page->timeEdit();
        QTest::keyClicks(edit, keys);
        QCOMPARE(edit->text(), taken);
    }

    // ---- the refresh readings

    void refreshReadings_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("attribute");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("index");   // of that attribute's combo after the refresh
        QTest::addColumn<QString>("saved");
        for (int k : {int(IOVideo), int(MotionVideo), int(OffNetVideo)}) {
            const char *p = k == IOVideo ? "I/O" : k == MotionVideo ? "motion" : "network-loss";
            for (const char *s : {"1", "3", ""})
                QTest::addRow("%s stream \"%s\"", p, s) << k << "Stream" << s << 0 << "1";
            QTest::addRow("%s stream 2", p) << k << "Stream" << "2" << 1 << "2";
            for (const char *m : {"VIDEO", "av", "video+audio"})
                QTest::addRow("%s media %s", p, m) << k << "MediaType" << m << 0 << "VIDEO";
            QTest::addRow("%s media AV", p) << k << "MediaType" << "AV" << 1 << "AV";
            QTest::addRow("%s format MP4", p) << k << "FileFormat" << "MP4" << -1 << "MP4";
            QTest::addRow("%s format mp4", p) << k << "FileFormat" << "mp4" << 0 << "AVI";
        }
        for (int k : {int(IOVideo), int(MotionCapture)}) {
            const char *p = k == IOVideo ? "I/O recording" : "motion snapshot";
            for (const char *u : {"2", ""}) {
                QTest::addRow("%s FTP \"%s\"", p, u) << k << "FtpUpload" << u << 1 << "1";
                QTest::addRow("%s e-mail \"%s\"", p, u) << k << "EmailUpload" << u << 1 << "1";
            }
            QTest::addRow("%s FTP 0", p) << k << "FtpUpload" << "0" << 0 << "0";
        }
    }
    void refreshReadings()
    {
        QFETCH(int, kind);
        QFETCH(QString, attribute);
        QFETCH(QString, value);
        QFETCH(int, index);
        QFETCH(QString, saved);
        seedStore();
        std::unique_ptr<RecordTriggerPage> probe(makePage(Kind(kind), nullptr, nullptr));
        const QByteArray name = attribute.toLatin1();
        *RecordCfgDocument::field(store()->RecordConfig, probe->section(), name.constData()) = value.toStdString();
        auto page = localPage(Kind(kind));
        QComboBox *box = attribute == "Stream"       ? page->streamBox()
                         : attribute == "MediaType"  ? page->mediaTypeBox()
                         : attribute == "FileFormat" ? page->formatBox()
                         : attribute == "FtpUpload"  ? page->ftpBox()
                                                     : page->emailBox();
        QCOMPARE(box->currentIndex(), index);
        QCOMPARE(saveMessage(page.get()), QString());
        QCOMPARE(QString::fromStdString(stored(page.get(), name.constData())), saved);
    }

    void enableChoice_data()
    {
        QTest::addColumn<int>("kind");
        for (int k = IOVideo; k <= OffNetVideo; ++k)
            QTest::addRow("%s", elementName(Kind(k))) << k;
    }
    void enableChoice()
    {
        QFETCH(int, kind);
        seedStore();
        std::unique_ptr<RecordTriggerPage> probe(makePage(Kind(kind), nullptr, nullptr));
        TRecordConfigSection &s = store()->RecordConfig;
        *RecordCfgDocument::field(s, probe->section(), "LocalStore") = "0";
        *RecordCfgDocument::field(s, probe->section(), "RemoteStore") = "1";
        auto page = localPage(Kind(kind));
        // shown "Enable"; an unchanged Save keeps the device's "0" and its RemoteStore
        QCOMPARE(page->enableBox()->currentIndex(), 1);
        QVERIFY(page->timeEdit()->isEnabled());
        QCOMPARE(saveMessage(page.get()), QString());
        QCOMPARE(stored(page.get(), "LocalStore"), std::string("0"));
        QCOMPARE(stored(page.get(), "RemoteStore"), std::string("1"));
        // the operator's choice goes out
        page->enableBox()->setCurrentIndex(0);
        QVERIFY(!page->timeEdit()->isEnabled());
        QCOMPARE(saveMessage(page.get()), QString());
        QCOMPARE(stored(page.get(), "LocalStore"), std::string("0"));
        page->enableBox()->setCurrentIndex(1);
        QCOMPARE(saveMessage(page.get()), QString());
        QCOMPARE(stored(page.get(), "LocalStore"), std::string("1"));

        // both "0": "Disable" and the switched controls off, yet Save checks and sends
        *RecordCfgDocument::field(s, probe->section(), "RemoteStore") = "0";
        *RecordCfgDocument::field(s, probe->section(), "LocalStore") = "0";
        refreshPage(page.get());
        QCOMPARE(page->enableBox()->currentIndex(), 0);
        QVERIFY(!page->preTimeEdit()->isEnabled());
        QVERIFY(page->enableBox()->isEnabled());
        if (page->ftpBox())
            QVERIFY(!page->ftpBox()->isEnabled());
        if (page->streamBox())
            QVERIFY(!page->streamBox()->isEnabled());

        // local storage off on the device: everything but Save locked, Save still runs
        s.Common.LocalEnable = "0";
        *RecordCfgDocument::field(s, probe->section(), "LocalStore") = "1";
        refreshPage(page.get());
        QCOMPARE(page->enableBox()->currentIndex(), 1);
        for (QWidget *w : page->findChildren<QWidget *>())
            if (qobject_cast<QComboBox *>(w) || qobject_cast<QLineEdit *>(w))
                QVERIFY2(!w->isEnabled(), qPrintable(w->metaObject()->className()));
        QVERIFY(page->saveButton()->isEnabled());
        const QString refreshed = page->preTimeEdit()->text();
        page->preTimeEdit()->setText("4");
        QCOMPARE(saveMessage(page.get()), QString());
        const char *pre = probe->section() == Section::InputAlarmRecord ||
                                  probe->section() == Section::MotionDetectRecord ||
                                  probe->section() == Section::LinkdownRecord
                              ? "PreRecordTime"
                              : "PreTakeTime";
        QCOMPARE(stored(page.get(), pre), std::string("4"));
        // typed back to what the refresh showed, after that Save: sent as shown
        page->preTimeEdit()->setText(refreshed);
        QCOMPARE(saveMessage(page.get()), QString());
        QCOMPARE(stored(page.get(), pre), refreshed.toStdString());
    }
};

QTEST_MAIN(TestStorageAlarmPages)
#include "tst_remotecfg_storage_alarm_pages.moc"
