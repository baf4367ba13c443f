// The alarm input page in the dialog against devsim: devsim's values shown, spans added
// and deleted and the output changed, saved and read back; the slot check as a table;
// the 24-slot limit, long and odd lists from the device; the 826 body byte for byte;
// refused, unanswered and unreadable answers; a device value that needs escaping.

#include "remotecfg_dialog_fixture.h"

#include "alarm/al_io_input_widget.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "push_button.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_sections.h"
#include "remote_cfg_store.h"
#include "test_support.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QDomDocument>
#include <QHeaderView>
#include <QLineEdit>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTableView>

#include <functional>

using remotecfg_test::DialogFixture;
using vantora::test::waitFor;
using Fault = ConfigStore::Fault;

namespace {

const QByteArray kKeys = "gpio_input,gpio_output,MOTION_DETECT_22X18_BLOCK_ADD";

// devsim's input alarm channel
QDomElement simChannel(ConfigStore &store, QDomDocument *doc)
{
    doc->setContent(store.document(CMD_GET_ALARM_CONFIG, -1));
    return doc->documentElement().firstChildElement("InputAlarm").firstChildElement("AlarmChannel");
}

QStringList simSlots(ConfigStore &store)
{
    QDomDocument doc;
    const QDomElement ch = simChannel(store, &doc);
    QStringList spans;
    for (QDomElement d = ch.firstChildElement("EnableTimeList").firstChildElement("Workday"); !d.isNull();
         d = d.nextSiblingElement("Workday"))
        for (QDomElement s = d.firstChildElement("TimeSpan"); !s.isNull(); s = s.nextSiblingElement("TimeSpan"))
            spans << d.attribute("Day") + ";" + s.attribute("StartTime") + ";" + s.attribute("EndTime");
    return spans;
}

QStringList tableRows(QStandardItemModel *m)
{
    QStringList rows;
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < 4; ++c)
            cells << (m->item(r, c) ? m->item(r, c)->text() : QString());
        rows << cells.join('|');
    }
    return rows;
}

// an 800 answer whose input channel holds these spans, the rest as devsim's seed
QByteArray answerWithSlots(ConfigStore &store, const QStringList &spans)
{
    QDomDocument doc;
    QDomElement ch = simChannel(store, &doc);
    QDomElement list = ch.firstChildElement("EnableTimeList");
    while (!list.firstChild().isNull())
        list.removeChild(list.firstChild());
    for (const QString &s : spans) {
        const QStringList f = s.split(';');
        QDomElement day = doc.createElement("Workday");
        day.setAttribute("Day", f[0]);
        QDomElement span = doc.createElement("TimeSpan");
        span.setAttribute("StartTime", f.value(1));
        if (f.size() > 2)
            span.setAttribute("EndTime", f[2]);
        day.appendChild(span);
        list.appendChild(day);
    }
    return doc.toByteArray(-1);
}

// devsim's 800 document with its input channel changed by `edit`
QByteArray editedChannel(ConfigStore &store, const std::function<void(QDomElement &)> &edit)
{
    QDomDocument doc;
    QDomElement ch = simChannel(store, &doc);
    edit(ch);
    return doc.toByteArray(-1);
}

} // namespace

class TestRemoteCfgAlarmInput : public QObject {
    Q_OBJECT

    DialogFixture f;
    DKV_DEV_INFO *m_camera = nullptr;

    AL_IOInput_Widget *openPage()
    {
        RemoteConfigSetting *d = f.openDialog(m_camera);
        if (!f.waitForPage(PAGE_NETWORK_STATUS)) {
            qWarning("the dialog's first page did not come");
            return nullptr;
        }
        auto *page = qobject_cast<AL_IOInput_Widget *>(d->registeredPage(PAGE_IO_INPUT_ALARM));
        if (!page || !f.pickPage("IO Input Alarm", "Smart Analyze") || !f.waitForPage(page)) {
            qWarning("the alarm input page did not come");
            return nullptr;
        }
        f.presenter().boxes.clear();
        return page;
    }
    // back to the first page, then the alarm input page again (its values read anew)
    bool reselect(AL_IOInput_Widget *page)
    {
        return f.pickPage("Network Status") && f.waitForPage(PAGE_NETWORK_STATUS)
               && f.pickPage("IO Input Alarm", "Smart Analyze") && f.waitForPage(page);
    }
    QString lastBox() { return f.presenter().boxes.isEmpty() ? QString() : f.presenter().boxes.last().text; }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(f.start({remotecfg_test::camera("Alarm camera", kKeys)}, &error), qPrintable(error));
        m_camera = f.loginDevice(0);
        QVERIFY(m_camera);
    }
    void cleanupTestCase() { f.stop(); }
    void init()
    {
        f.simStore(0).clearAnswerFaults();
        f.simStore(0).restore();
        f.simStore(0).clearCommandLog();
    }

    void devsimValuesSavedAndReadBack()
    {
        AL_IOInput_Widget *page = openPage();
        QVERIFY(page);
        AL_IOInput_Widget::Controls c = page->controls();
        // devsim's seed: enabled, normally closed, output on, high, 10 s, four spans
        QCOMPARE(c.inputEnable->currentIndex(), 1);
        QCOMPARE(c.triggerType->currentIndex(), 0);
        QCOMPARE(c.outputEnable->currentIndex(), 1);
        QCOMPARE(c.outputType->currentIndex(), 0);
        QCOMPARE(c.duration->text(), QString("10"));
        QVERIFY(c.duration->isEnabled() && c.day->isEnabled());
        QCOMPARE(tableRows(c.model), (QStringList{"0|Monday|08:00:00|12:00:00", "1|Monday|13:00:00|18:00:00",
                                                  "2|Wednesday|09:00:00|17:00:00", "3|Saturday|00:00:00|23:59:59"}));

        // add Tuesday 10:00:00-11:00:00, delete Wednesday's slot, output low for 20 s, normally open
        c.day->setCurrentIndex(2);
        c.start->setTime(QTime(10, 0, 0));
        c.end->setTime(QTime(11, 0, 0));
        c.add->click();
        QVERIFY2(f.presenter().boxes.isEmpty(), qPrintable(lastBox()));
        c.table->selectRow(2);
        c.del->click();
        c.outputType->setCurrentIndex(1);
        c.triggerType->setCurrentIndex(1);
        c.duration->setText("20");
        c.save->click();
        QVERIFY(waitFor([&] { return !f.presenter().boxes.isEmpty(); }, 15000));
        QCOMPARE(f.presenter().boxes.last().title, QString("Successe"));
        QCOMPARE(lastBox(), QString("Configuration successe"));

        // devsim holds exactly the new list and values
        QCOMPARE(simSlots(f.simStore(0)), (QStringList{"1;08:00:00;12:00:00", "1;13:00:00;18:00:00",
                                                       "2;10:00:00;11:00:00", "6;00:00:00;23:59:59"}));
        QDomDocument doc;
        const QDomElement ch = simChannel(f.simStore(0), &doc);
        QCOMPARE(ch.attribute("TriggerType"), QString("LOW-HIGH"));
        const QDomElement out = ch.firstChildElement("AlarmAction").firstChildElement("AlarmOutputAction");
        QCOMPARE(out.attribute("TriggerType"), QString("LOW"));
        QCOMPARE(out.attribute("Duration"), QString("20"));
        QCOMPARE(out.attribute("Enable"), QString("1"));

        // selecting the page again shows them
        QVERIFY(reselect(page));
        c = page->controls();
        QCOMPARE(tableRows(c.model), (QStringList{"0|Monday|08:00:00|12:00:00", "1|Monday|13:00:00|18:00:00",
                                                  "2|Tuesday|10:00:00|11:00:00", "3|Saturday|00:00:00|23:59:59"}));
        QCOMPARE(c.outputType->currentIndex(), 1);
        QCOMPARE(c.triggerType->currentIndex(), 1);
        QCOMPARE(c.duration->text(), QString("20"));
    }

    void slotCheck_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("accepted");
        const QStringList none, monday = {"1;08:00:00;12:00:00"};
        QTest::newRow("default editors") << none << "0" << "00:00:00" << "00:00:00" << false;
        QTest::newRow("past midnight") << none << "1" << "22:00:00" << "02:00:00" << false;
        QTest::newRow("touching end") << monday << "1" << "12:00:00" << "13:00:00" << false;
        QTest::newRow("touching start") << monday << "1" << "06:00:00" << "08:00:00" << false;
        QTest::newRow("another day") << monday << "2" << "08:00:00" << "12:00:00" << true;
        QTest::newRow("everyday against a day") << monday << "7" << "11:00:00" << "11:30:00" << false;
        QTest::newRow("a day against everyday") << QStringList{"7;08:00:00;09:00:00"} << "0" << "08:30:00"
                                                << "10:00:00" << false;
        QTest::newRow("enclosing") << monday << "1" << "07:00:00" << "13:00:00" << false;
        QTest::newRow("enclosing on everyday") << monday << "7" << "07:00:00" << "13:00:00" << false;
        QTest::newRow("to the second, before") << QStringList{"1;08:00:30;09:00:00"} << "1" << "08:00:00"
                                               << "08:00:20" << true;
        QTest::newRow("to the second, after") << QStringList{"1;08:00:00;09:00:00"} << "1" << "09:00:01"
                                              << "10:00:00" << true;
        QTest::newRow("stored entry of two fields") << QStringList{"1;08:00:00"} << "1" << "08:00:00"
                                                    << "12:00:00" << true;
        QTest::newRow("stored day 8 meets nothing") << QStringList{"8;08:00:00;12:00:00"} << "1" << "08:00:00"
                                                    << "12:00:00" << true;
        QTest::newRow("between two") << QStringList{"1;08:00:00;09:00:00", "1;11:00:00;12:00:00"} << "1"
                                      << "09:30:00" << "10:30:00" << true;
    }
    void slotCheck()
    {
        QFETCH(QStringList, stored);
        QFETCH(QString, day);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QTEST(AL_IOInput_Widget::checkTimeSpan(day, start, end, stored), "accepted");
    }

    void limitsAndDeviceLists()
    {
        AL_IOInput_Widget *page = openPage();
        QVERIFY(page);
        // a refused slot: the message, nothing added
        AL_IOInput_Widget::Controls c = page->controls();
        c.start->setTime(QTime(0, 0, 0));
        c.end->setTime(QTime(0, 0, 0));
        c.add->click();
        QCOMPARE(f.presenter().boxes.size(), 1);
        QCOMPARE(f.presenter().boxes[0].title, QString("Error"));
        QCOMPARE(lastBox(), QString("Add failure, please confirm whether the time conflicts!"));
        QCOMPARE(c.model->rowCount(), 4);
        // no selection
        c.table->clearSelection();
        c.del->click();
        QCOMPARE(lastBox(), QString("Please select a period of time"));

        // 30 spans from the device, all shown; an entry without its end, day 8 and day "x"
        QStringList thirty;
        for (int i = 0; i < 30; ++i)
            thirty << QString("%1;%2:00:00;%2:30:00").arg(i % 7).arg(i % 24, 2, 10, QChar('0'));
        f.simStore(0).setAnswerFault(CMD_GET_ALARM_CONFIG, Fault::Body, false, 0, answerWithSlots(f.simStore(0), thirty));
        QVERIFY(reselect(page));
        c = page->controls();
        QCOMPARE(c.model->rowCount(), 30);
        QCOMPARE(tableRows(c.model).at(29), QString("29|Monday|05:00:00|05:30:00"));
        // a full list refuses before any check, the default editors included
        f.presenter().boxes.clear();
        c.add->click();
        QCOMPARE(f.presenter().boxes.size(), 1);
        QCOMPARE(lastBox(), QString("Time entry must not exceed 24"));
        QCOMPARE(RemoteCfgStore::instance()->AlarmConfig.InputAlarmTimeSpans.size(), 30);

        f.simStore(0).setAnswerFault(CMD_GET_ALARM_CONFIG, Fault::Body, false, 0,
                                     answerWithSlots(f.simStore(0), {"1;08:00:00", "8;01:00:00;02:00:00",
                                                                     "x;03:00:00;04:00:00", "7;05:00:00;06:00:00"}));
        QVERIFY(reselect(page));
        c = page->controls();
        // the store's reader keeps the missing end as an empty field: the row shows it empty
        QCOMPARE(tableRows(c.model), (QStringList{"0|Monday|08:00:00|", "1||01:00:00|02:00:00",
                                                  "2||03:00:00|04:00:00", "3|Everyday|05:00:00|06:00:00"}));
        // several rows deleted at once; the others keep their numbers until the next refill
        c.table->setSelectionMode(QAbstractItemView::MultiSelection);
        c.table->selectRow(0);
        c.table->selectRow(2);
        c.del->click();
        QCOMPARE(tableRows(c.model), (QStringList{"1||01:00:00|02:00:00", "3|Everyday|05:00:00|06:00:00"}));
        QCOMPARE(RemoteCfgStore::instance()->AlarmConfig.InputAlarmTimeSpans,
                 (QStringList{"8;01:00:00;02:00:00", "7;05:00:00;06:00:00"}));
        // day 8 is not sent
        f.simStore(0).clearCommandLog();
        c.save->click();
        QVERIFY(f.waitForCommand(0, CMD_SET_INPUT_ALARM));
        QCOMPARE(simSlots(f.simStore(0)), QStringList{"7;05:00:00;06:00:00"});
    }

    void enableLists()
    {
        AL_IOInput_Widget *page = openPage();
        QVERIFY(page);
        AL_IOInput_Widget::Controls c = page->controls();
        // Disable switches the output off too; Enable again leaves the output's fields off
        c.inputEnable->setCurrentIndex(0);
        QCOMPARE(c.outputEnable->currentIndex(), 0);
        QVERIFY(!c.day->isEnabled() && !c.outputEnable->isEnabled() && !c.duration->isEnabled());
        c.inputEnable->setCurrentIndex(1);
        QVERIFY(c.day->isEnabled() && c.outputEnable->isEnabled() && c.table->horizontalHeader()->isEnabled());
        QVERIFY(!c.duration->isEnabled() && !c.outputType->isEnabled());
        c.outputEnable->setCurrentIndex(1);
        QVERIFY(c.duration->isEnabled() && c.outputType->isEnabled());

        // an input enable that is neither "0" nor "1", output off: Disable shown, input controls on
        f.simStore(0).setAnswerFault(CMD_GET_ALARM_CONFIG, Fault::Body, false, 0,
                                     editedChannel(f.simStore(0), [](QDomElement &ch) {
                                         ch.setAttribute("Enable", "");
                                         ch.firstChildElement("AlarmAction")
                                             .firstChildElement("AlarmOutputAction")
                                             .setAttribute("Enable", "0");
                                     }));
        QVERIFY(reselect(page));
        c = page->controls();
        QCOMPARE(c.inputEnable->currentIndex(), 0);
        QVERIFY(c.day->isEnabled() && c.outputEnable->isEnabled());
        QCOMPARE(c.outputEnable->currentIndex(), 0);
        QVERIFY(!c.duration->isEnabled() && !c.outputPort->isEnabled() && !c.outputType->isEnabled());
        c.save->click();
        QVERIFY(f.waitForCommand(0, CMD_SET_INPUT_ALARM));
        QDomDocument doc;
        QCOMPARE(simChannel(f.simStore(0), &doc).attribute("Enable"), QString("0"));
        // the duration takes whole seconds 0 to 60 only
        QVERIFY(c.duration->validator());
        QString typed = "61";
        int pos = 0;
        QVERIFY(c.duration->validator()->validate(typed, pos) != QValidator::Acceptable);
        typed = "5x";
        QCOMPARE(c.duration->validator()->validate(typed, pos), QValidator::Invalid);
    }

    void body_data()
    {
        QTest::addColumn<QStringList>("spans");
        QTest::addColumn<QByteArray>("interval");
        QTest::addColumn<QByteArray>("channelType");
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QByteArray>("intervalLine");
        QTest::newRow("grouped by day, in day order")
            << QStringList{"1;08:00:00;09:00:00", "7;10:00:00;11:00:00", "1;12:00:00;13:00:00", "0;01:00:00;02:00:00"}
            << QByteArray("5") << QByteArray("alarmin1")
            << QByteArray("<Workday\nDay=\"0\" >\n<TimeSpan\nStartTime=\"01:00:00\"\nEndTime=\"02:00:00\" />\n</Workday>\n"
                          "<Workday\nDay=\"1\" >\n<TimeSpan\nStartTime=\"08:00:00\"\nEndTime=\"09:00:00\" />\n"
                          "<TimeSpan\nStartTime=\"12:00:00\"\nEndTime=\"13:00:00\" />\n</Workday>\n"
                          "<Workday\nDay=\"7\" >\n<TimeSpan\nStartTime=\"10:00:00\"\nEndTime=\"11:00:00\" />\n</Workday>\n")
            << QByteArray("Interval=\"5\" >");
        QTest::newRow("empty list, empty interval")
            << QStringList{} << QByteArray() << QByteArray("alarmin1") << QByteArray() << QByteArray("Interval=\"0\" >");
        QTest::newRow("day 8 and short entries not sent")
            << QStringList{"8;01:00:00;02:00:00", "2;03:00:00", "2;04:00:00;05:00:00"} << QByteArray("0")
            << QByteArray("alarmin1")
            << QByteArray("<Workday\nDay=\"2\" >\n<TimeSpan\nStartTime=\"04:00:00\"\nEndTime=\"05:00:00\" />\n</Workday>\n")
            << QByteArray("Interval=\"0\" >");
        QTest::newRow("device value escaped") << QStringList{} << QByteArray("5") << QByteArray("in\"<1")
                                              << QByteArray() << QByteArray("Interval=\"5\" >");
    }
    void body()
    {
        QFETCH(QStringList, spans);
        QFETCH(QByteArray, interval);
        QFETCH(QByteArray, channelType);
        QFETCH(QByteArray, list);
        QFETCH(QByteArray, intervalLine);
        TInputAlarmGroup g;
        g.TriggerType = "HIGH-LOW";
        g.PortIndex = "1";
        g.Enable = "1";
        g.ChannelType = channelType.toStdString();
        g.AlarmOutputAction = {"1", "1", "alarmoutput1", "HIGH", "10"};
        g.PTZAction.Enable = "0";
        g.PTZAction.ActionType = "preset";
        g.PresetPosition.Interval = interval.toStdString();
        g.PresetPosition.Duration = "30";
        g.PresetPosition.PositionIndex = "2";
        const QByteArray escaped = QByteArray(channelType).replace("\"", "&quot;").replace("<", "&lt;");
        const QByteArray expected =
            "<InputAlarm>\n<AlarmChannel\nTriggerType=\"HIGH-LOW\"\nPortIndex=\"1\"\nEnable=\"1\"\nChannelType=\"" + escaped
            + "\" >\n<EnableTimeList>\n" + list + "</EnableTimeList>\n<AlarmAction>\n<AlarmOutputAction\nEnable=\"1\"\n"
              "PortIndex=\"1\"\nChannelType=\"alarmoutput1\"\nTriggerType=\"HIGH\"\nDuration=\"10\" />\n<PTZAction\n"
              "Enable=\"0\"\nActionType=\"preset\" >\n<PresetPosition\n" + intervalLine + "\n<PTZPosition\n"
              "PositionIndex=\"2\" />\n</PresetPosition>\n</PTZAction>\n</AlarmAction>\n</AlarmChannel>\n</InputAlarm>";
        QCOMPARE(AL_IOInput_Widget::inputAlarmBody(g, spans), expected);
        // the store keeps its empty interval
        QCOMPARE(QByteArray::fromStdString(g.PresetPosition.Interval), interval);
    }

    void escapedDeviceValueReachesDevsim()
    {
        f.simStore(0).setAnswerFault(
            CMD_GET_ALARM_CONFIG, Fault::Body, false, 0,
            editedChannel(f.simStore(0), [](QDomElement &ch) { ch.setAttribute("ChannelType", "in\"<1"); }));
        AL_IOInput_Widget *page = openPage();
        QVERIFY(page);
        QCOMPARE(RemoteCfgStore::instance()->AlarmConfig.InputAlarm.ChannelType, std::string("in\"<1"));
        page->controls().save->click();
        QVERIFY(waitFor([&] { return !f.presenter().boxes.isEmpty(); }, 15000));
        QCOMPARE(lastBox(), QString("Configuration successe"));
        QDomDocument doc;
        QCOMPARE(simChannel(f.simStore(0), &doc).attribute("ChannelType"), QString("in\"<1"));
    }

    void refusedAndUnansweredWrites_data()
    {
        QTest::addColumn<int>("fault");
        QTest::newRow("refused") << int(Fault::Status);
        QTest::newRow("no answer") << int(Fault::Silent);
    }
    void refusedAndUnansweredWrites()
    {
        QFETCH(int, fault);
        AL_IOInput_Widget *page = openPage();
        QVERIFY(page);
        AL_IOInput_Widget::Controls c = page->controls();
        c.duration->setText("33");
        const QStringList before = simSlots(f.simStore(0));
        if (Fault(fault) == Fault::Silent)
            DVK_SetOption("link/command_timeout_ms", "1000");
        f.simStore(0).setAnswerFault(CMD_SET_INPUT_ALARM, Fault(fault), false, -1);
        c.save->click();
        const bool shown = waitFor([&] { return !f.presenter().boxes.isEmpty(); }, 15000);
        DVK_SetOption("link/command_timeout_ms", "10000");
        QVERIFY(shown);
        QCOMPARE(f.presenter().boxes.size(), 1);
        QCOMPARE(f.presenter().boxes[0].title, QString("Error"));
        QCOMPARE(lastBox(), QString("Configuration failure"));
        QCOMPARE(c.duration->text(), QString("33"));   // the controls keep the operator's values
        QCOMPARE(c.model->rowCount(), 4);
        // devsim took nothing it refused; the silent one it took but did not answer
        if (Fault(fault) == Fault::Status)
            QCOMPARE(simSlots(f.simStore(0)), before);
    }

    void unreadableAnswersChangeNothing_data()
    {
        QTest::addColumn<int>("fault");
        QTest::newRow("malformed") << int(Fault::Malformed);
        QTest::newRow("cut") << int(Fault::Cut);
    }
    void unreadableAnswersChangeNothing()
    {
        QFETCH(int, fault);
        AL_IOInput_Widget *page = openPage();
        QVERIFY(page);
        const QStringList rows = tableRows(page->controls().model);
        const QStringList stored = RemoteCfgStore::instance()->AlarmConfig.InputAlarmTimeSpans;
        f.simStore(0).setAnswerFault(CMD_GET_ALARM_CONFIG, Fault(fault));
        const int since = f.answers().size();
        page->requestConfig(m_camera);
        QVERIFY(f.waitForAnswer(CMD_GET_ALARM_CONFIG, 15000, since));
        QVERIFY(waitFor([&] { return !f.presenter().boxes.isEmpty(); }, 5000));
        QCOMPARE(f.presenter().boxes[0].title, QString("Error"));
        QCOMPARE(lastBox(), QString("The device's answer could not be read"));
        QCOMPARE(tableRows(page->controls().model), rows);
        QCOMPARE(RemoteCfgStore::instance()->AlarmConfig.InputAlarmTimeSpans, stored);
        QCOMPARE(f.dialog()->pageStack()->currentWidget(), page);
    }

    void pageAsDrawn()
    {
        AL_IOInput_Widget *page = openPage();
        QVERIFY(page);
        const QImage shot = f.grab("alarm_input_page.png");
        QVERIFY(!shot.isNull());
        QVERIFY(page->controls().table->isVisible());
    }
};

VANTORA_TEST_MAIN(TestRemoteCfgAlarmInput)
#include "tst_remotecfg_alarm_input.moc"
