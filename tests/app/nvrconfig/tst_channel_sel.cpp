// The channel selection dialog with a small owner: what its boxes, All, OK, Cancel, the
// close button and Escape do to the owner's records, and what they ask the owner for.

#include "channel_sel_owner.h"
#include "dkv_dev_info.h"
#include "osd_overlay_info.h"
#include "qsys_cnf_channel_sel.h"
#include "t_channel_encode_cfg.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

class TestOwner : public QWidget, public ChannelSelOwner
{
public:
    explicit TestOwner(int channels)
    {
        for (int i = 0; i < channels; ++i) {
            osd.emplace_back(new OsdOverlayInfo);
            osd.back()->iChannel = i;
            osd.back()->iEnable = 1;   // a fetched setting that no mark may touch
            encode.emplace_back(new TChannelEncodeCfg);
            encode.back()->nChannel = i;
            encode.back()->nMainBitRate = 2048;
        }
    }
    void getOsdInfoMap(QMap<int, OsdOverlayInfo *> &map) override
    {
        map.clear();
        for (auto &r : osd)
            map.insert(r->iChannel, r.get());
    }
    int GetOneChannlOsdInfo(int channel) override
    {
        osdRequests << channel;
        return 0;
    }
    void getChannelMap(QMap<int, TChannelEncodeCfg *> &map) override
    {
        map.clear();
        for (auto &r : encode)
            map.insert(r->nChannel, r.get());
    }
    int GetMediaCodeEncode(int channel) override
    {
        encodeRequests << channel;
        return 0;
    }
    // the channels whose record carries the mode's mark
    QList<int> marked(int mode) const
    {
        QList<int> out;
        for (size_t i = 0; i < osd.size(); ++i) {
            const bool on = mode == 1 || mode == 5 ? osd[i]->copyNameFlag == 1
                            : mode == 2            ? osd[i]->copyAllFlag == 1
                            : mode == 3            ? encode[i]->nStreamCopy == 1
                                                   : encode[i]->nLockCopy == 1;
            if (on)
                out << int(i);
        }
        return out;
    }
    std::vector<std::unique_ptr<OsdOverlayInfo>> osd;
    std::vector<std::unique_ptr<TChannelEncodeCfg>> encode;
    QList<int> osdRequests, encodeRequests;
};

} // namespace

class TestChannelSel : public QObject
{
    Q_OBJECT
private slots:
    void form()
    {
        TestOwner owner(4);
        QSysCnfChannelSel dialog(&owner, &owner);
        QCOMPARE(dialog.size(), QSize(590, 317));
        QCOMPARE(dialog.titleLabel()->text(), QString("Channel Options"));
        dialog.setTitleText("Preview-Channel options");
        QCOMPARE(dialog.titleLabel()->text(), QString("Preview-Channel options"));
        QCOMPARE(dialog.channelBoxes().size(), 64);
        QCOMPARE(dialog.closeButton()->size(), QSize(21, 21));
        QVERIFY(!dialog.channelBox(64) && !dialog.channelLabel(64));
        // every box stands below the label with its number
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        DKV_DEV_INFO nvr;
        nvr.iChannelCount = 64;
        dialog.setDevice(&nvr, 0);
        QCoreApplication::processEvents();
        for (int i : {0, 15, 16, 33, 50, 63}) {
            QCOMPARE(dialog.channelLabel(i)->text(), QString::number(i + 1));
            QVERIFY(qAbs(dialog.channelLabel(i)->geometry().center().x() - dialog.channelBox(i)->geometry().center().x()) < 4);
            QVERIFY(dialog.channelLabel(i)->geometry().bottom() < dialog.channelBox(i)->geometry().top());
        }
    }

    // Steps: "N" clicks channel N's box, "all" the all box, then "ok", "cancel", "close", "esc".
    void cases_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("current");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("shown");
        QTest::addColumn<QList<int>>("marks");
        QTest::addColumn<QList<int>>("requests");   // of the mode's kind
        QTest::addColumn<bool>("allChecked");
        QList<int> first64;
        for (int i = 0; i < 64; ++i)
            first64 << i;
        QTest::addRow("no channels") << 0 << 1 << 0 << QStringList{"all", "ok"} << 0 << QList<int>{} << QList<int>{255} << true;
        QTest::addRow("beyond 64 never marked")
            << 70 << 2 << 0 << QStringList{"all", "ok"} << 64 << first64 << QList<int>{255} << true;
        QTest::addRow("current starts checked") << 4 << 1 << 2 << QStringList{"ok"} << 4 << QList<int>{2} << QList<int>{} << false;
        QTest::addRow("second OK adds marks")
            << 4 << 1 << 0 << QStringList{"ok", "1", "2", "ok"} << 4 << QList<int>{0, 1} << QList<int>{} << false;
        QTest::addRow("cancel clears the marks")
            << 4 << 2 << 0 << QStringList{"3", "ok", "cancel"} << 4 << QList<int>{} << QList<int>{} << false;
        QTest::addRow("cancel in mode 4 too")
            << 4 << 4 << 0 << QStringList{"ok", "cancel"} << 4 << QList<int>{} << QList<int>{} << false;
        QTest::addRow("cancel in mode 5 keeps them")
            << 4 << 5 << 1 << QStringList{"ok", "cancel"} << 4 << QList<int>{1} << QList<int>{} << false;
        QTest::addRow("close keeps them") << 4 << 1 << 0 << QStringList{"2", "ok", "2", "close"} << 4 << QList<int>{0, 1}
                                          << QList<int>{} << false;
        QTest::addRow("escape keeps them") << 4 << 2 << 0 << QStringList{"ok", "3", "esc"} << 4 << QList<int>{0}
                                           << QList<int>{} << false;
        QTest::addRow("mode 3 asks on checking only")
            << 4 << 3 << 0 << QStringList{"2", "2", "4"} << 4 << QList<int>{} << QList<int>{1, 3} << false;
        QTest::addRow("mode 4 all") << 3 << 4 << 0 << QStringList{"all", "ok"} << 3 << QList<int>{0, 1, 2}
                                    << QList<int>{255} << true;
        QTest::addRow("all follows the boxes") << 3 << 1 << 0 << QStringList{"2", "3"} << 3 << QList<int>{}
                                               << QList<int>{} << true;
        QTest::addRow("one box unchecked") << 3 << 1 << 0 << QStringList{"2", "3", "1"} << 3 << QList<int>{}
                                           << QList<int>{} << false;
        QTest::addRow("all off clears, asks nothing")
            << 3 << 2 << 0 << QStringList{"all", "all", "ok"} << 3 << QList<int>{} << QList<int>{255} << false;
        QTest::addRow("no mode touches nothing") << 3 << 0 << 0 << QStringList{"all", "ok"} << 3 << QList<int>{}
                                                 << QList<int>{} << true;
    }
    void cases()
    {
        QFETCH(int, channels);
        QFETCH(int, mode);
        QFETCH(int, current);
        QFETCH(QStringList, steps);
        QFETCH(int, shown);
        QFETCH(QList<int>, marks);
        QFETCH(QList<int>, requests);
        QFETCH(bool, allChecked);
        TestOwner owner(channels);
        auto *dialog = new QSysCnfChannelSel(&owner, &owner);
        DKV_DEV_INFO nvr;
        nvr.iChannelCount = channels;
        dialog->setDevice(&nvr, current);
        dialog->setCopyMode(mode);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        int visible = 0;
        for (QCheckBox *b : dialog->channelBoxes())
            visible += b->isVisible() ? 1 : 0;
        QCOMPARE(visible, shown);
        for (const QString &step : steps) {
            if (!dialog->isVisible())
                dialog->show();
            if (step == "all")
                dialog->allBox()->click();
            else if (step == "ok")
                dialog->okButton()->click();
            else if (step == "cancel")
                dialog->cancelButton()->click();
            else if (step == "close")
                dialog->closeButton()->click();
            else if (step == "esc")
                QTest::keyClick(dialog, Qt::Key_Escape);
            else
                dialog->channelBox(step.toInt() - 1)->click();
        }
        QVERIFY(steps.last() == "ok" || steps.last() == "cancel" || steps.last() == "close" || steps.last() == "esc"
                    ? !dialog->isVisible()
                    : dialog->isVisible());
        QCOMPARE(owner.marked(mode == 0 ? 1 : mode), marks);
        if (mode == 0)
            QCOMPARE(owner.marked(2), QList<int>{});
        QCOMPARE(mode == 3 || mode == 4 ? owner.encodeRequests : owner.osdRequests, requests);
        QVERIFY(mode == 3 || mode == 4 ? owner.osdRequests.isEmpty() : owner.encodeRequests.isEmpty());
        QCOMPARE(dialog->allBox()->isChecked(), allChecked);
        // the fetched settings stay whatever was clicked
        for (auto &r : owner.osd)
            QCOMPARE(r->iEnable, 1);
        for (auto &r : owner.encode)
            QCOMPARE(r->nMainBitRate, 2048);
        delete dialog;
    }

    void reopeningResetsTheBoxes()
    {
        TestOwner owner(4);
        QSysCnfChannelSel dialog(&owner, &owner);
        DKV_DEV_INFO nvr;
        nvr.iChannelCount = 4;
        dialog.setDevice(&nvr, 0);
        dialog.setCopyMode(1);
        dialog.allBox()->click();
        dialog.setDevice(&nvr, 3);
        QVERIFY(!dialog.allBox()->isChecked());
        for (int i = 0; i < 4; ++i)
            QCOMPARE(dialog.channelBox(i)->isChecked(), i == 3);
        // a null device changes nothing
        dialog.setDevice(nullptr, 0);
        QVERIFY(dialog.channelBox(3)->isChecked());
        QCOMPARE(dialog.channelCount(), 4);
    }
};

QTEST_MAIN(TestChannelSel)
#include "tst_channel_sel.moc"
