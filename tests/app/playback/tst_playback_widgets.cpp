// The playback windows' building blocks: time line, cell grid, calendar, speed list and
// device tree.

#include "test_support.h"

#include "app_globals.h"
#include "dev_tree_node_data.h"
#include "device_tree.h"
#include "dkv_dev_info.h"
#include "global.h"
#include "multiple_list_widget.h"
#include "my_calendar.h"
#include "player_device.h"
#include "simple_dev_tree_model.h"
#include "socket_log_manager.h"
#include "time_line.h"
#include "video_widget.h"
#include "video_widget_d3d.h"
#include "video_wnd.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTextCharFormat>
#include <QtTest>

#include <cstring>
#include <memory>

Q_DECLARE_METATYPE(ArchiveRecordPtr)

namespace {

const QDate kDay(2026, 12, 15);

void saveShot(const QPixmap &pixmap, const char *name)
{
    QString dir = qEnvironmentVariable("VANTORA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    pixmap.save(dir + QLatin1Char('/') + QLatin1String(name) + QLatin1String(".png"));
}

int64_t at(int h, int m, int s = 0) { return QDateTime(kDay, QTime(h, m, s)).toMSecsSinceEpoch(); }

ArchiveRecordPtr seg(int64_t start, int64_t length, uint32_t color, bool ranged = true)
{
    auto r = std::make_shared<ArchiveRecord>();
    r->m_startTime = start;
    r->m_duration = length;
    r->m_color = color;
    if (ranged) {
        r->m_rangeStart = start;
        r->m_rangeLength = length;
    }
    return r;
}

// A time line of 992 pixels (a 960-pixel day between the 16-pixel margins) on kDay.
struct Line {
    TimeLine tl;
    Line()
    {
        tl.setDate(at(0, 0));
        tl.resize(992, 40);
        QResizeEvent e(QSize(992, 40), QSize());
        QCoreApplication::sendEvent(&tl, &e);
    }
    void wheel(int x, int delta)
    {
        QWheelEvent e(QPointF(x, 10), QPointF(x, 10), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&tl, &e);
    }
    void mouse(QEvent::Type type, int x, Qt::MouseButton b = Qt::LeftButton)
    {
        QMouseEvent e(type, QPointF(x, 10), type == QEvent::MouseMove ? Qt::NoButton : b,
                      type == QEvent::MouseMove ? Qt::MouseButtons(b) : Qt::MouseButtons(b), Qt::NoModifier);
        QCoreApplication::sendEvent(&tl, &e);
    }
    QImage grab()
    {
        tl.setCurrentTime(0);   // no marker in the picture
        return tl.grab().toImage();
    }
};

// Receives the cells' signals through the slots the playback windows declare.
class Owner : public QWidget
{
    Q_OBJECT
public:
    QStringList calls;
    QThread *capturedOn = nullptr;
    bool capturedDuringEmit = false;
    bool emitting = false;
public slots:
    void onRenderChecked() { calls << "checked"; }
    void onCaptured(char *, FrameBufferPtr, int viewIndex)
    {
        calls << QString("captured %1").arg(viewIndex);
        capturedDuringEmit = emitting;
    }
    void onRenderCustomContextMenuRequested(const QPoint &) { calls << "menu"; }
    void onRenderMousePress(QMouseEvent *) { calls << "press"; }
    void onRenderTimeout(int index) { calls << QString("timeout %1").arg(index); }
    void onRenderMouseDoubleClick() { calls << "double"; }
};

// A node record for a tree row; the tree model owns neither here (freed by the test).
struct Rows {
    std::vector<std::unique_ptr<DKV_DEV_INFO>> records;
    std::vector<DevTreeNodeData *> nodes;
    ~Rows()
    {
        for (DevTreeNodeData *n : nodes)
            delete n;
    }
    QStandardItem *item(int kind, const QString &text, DKV_DEV_INFO *device = nullptr)
    {
        auto *it = new QStandardItem(text);
        DevTreeNodeData *n = SimpleDevTreeModel::newNodeData(kind, 0, text, device);
        nodes.push_back(n);
        it->setData(qint64(reinterpret_cast<intptr_t>(n)), DEV_TREE_NODE_ROLE);
        return it;
    }
    DKV_DEV_INFO *record(const char *id, int kind, int64_t seq = 0, int top = 0)
    {
        records.emplace_back(new DKV_DEV_INFO());
        DKV_DEV_INFO *d = records.back().get();
        qstrncpy(d->szDevId, id, sizeof d->szDevId);
        qstrncpy(d->szDevKey, id, sizeof d->szDevKey);
        d->eDevKind = uint32_t(kind);
        d->seq = seq;
        d->isTop = uint8_t(top);
        return d;
    }
};

QStringList childTexts(const QAbstractItemModel *m, const QModelIndex &parent)
{
    QStringList out;
    for (int r = 0; r < m->rowCount(parent); ++r)
        out << m->index(r, 0, parent).data().toString();
    return out;
}

QModelIndex childNamed(const QAbstractItemModel *m, const QModelIndex &parent, const QString &text)
{
    for (int r = 0; r < m->rowCount(parent); ++r)
        if (m->index(r, 0, parent).data().toString() == text)
            return m->index(r, 0, parent);
    return QModelIndex();
}

} // namespace

class TestPlaybackWidgets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qRegisterMetaType<ArchiveRecordPtr>("ArchiveRecordPtr");
        qRegisterMetaType<int64_t>("int64_t");
    }
    void cleanupTestCase() { SocketLogManager::instance()->stop(); }

    // ---- time line

    void scaleAtZoomOne()
    {
        Line l;
        std::vector<TimeLine::Tick> ticks;
        std::vector<TimeLine::Label> labels;
        l.tl.scaleLayout(&ticks, &labels);
        QStringList texts;
        for (const auto &lab : labels)
            texts << lab.text;
        QCOMPARE(texts, (QStringList{"00:00", "04:00", "08:00", "12:00", "16:00", "20:00", "24:00"}));
        QCOMPARE(labels.front().x, 16);
        QCOMPARE(labels.back().x, 992 - 16);
        QCOMPARE(int(ticks.size()), 25);
        for (int n = 0; n < 25; ++n) {
            QCOMPARE(ticks[size_t(n)].x, 16 + n * 40);
            QCOMPARE(ticks[size_t(n)].length, n % 2 == 0 ? 12 : 9);
        }
    }

    // The end labels are drawn whole inside the bar, the others centred on their ticks.
    void endLabelsStayWhole()
    {
        Line l;
        const QImage img = l.tl.grab().toImage();
        QFont font = l.tl.font();
        font.setWeight(75);
        font.setPointSize(14);
        const int textWidth = QFontMetrics(font).horizontalAdvance("00:00");
        // columns with label ink (below the ticks' reach of 12 pixels)
        auto inked = [&](int x) {
            for (int y = 13; y < 27 && y < img.height(); ++y)
                if (qGray(img.pixel(x, y)) < 80)
                    return true;
            return false;
        };
        // the ink run starting at or after x, ended by a gap wider than the space between letters
        auto runFrom = [&](int x, int step) {
            while (x >= 0 && x < img.width() && !inked(x))
                x += step;
            const int first = x;
            int last = x, gap = 0;
            for (; x >= 0 && x < img.width() && gap < 10; x += step) {
                if (inked(x)) {
                    last = x;
                    gap = 0;
                } else {
                    ++gap;
                }
            }
            return qAbs(last - first) + 1;
        };
        QVERIFY2(runFrom(0, 1) >= textWidth - 4, qPrintable(QString::number(runFrom(0, 1))));
        QVERIFY2(runFrom(img.width() - 1, -1) >= textWidth - 4,
                 qPrintable(QString::number(runFrom(img.width() - 1, -1))));
    }

    void zoomTable_data()
    {
        QTest::addColumn<float>("zoom");
        QTest::addColumn<QList<int>>("row");   // ticks per hour, major, medium, label every, minutes per label
        QTest::newRow("1") << 1.0f << QList<int>{1, 2, 0, 4, 240};
        QTest::newRow("0.5%") << 2.2f << QList<int>{2, 4, 2, 4, 120};
        QTest::newRow("1.5%") << 4.6f << QList<int>{6, 6, 3, 6, 60};
        QTest::newRow("4%") << 10.6f << QList<int>{12, 6, 3, 6, 30};
        QTest::newRow("8%") << 20.2f << QList<int>{60, 10, 5, 10, 10};
        QTest::newRow("30%") << 72.8f << QList<int>{120, 10, 2, 10, 5};
        QTest::newRow("75%") << 180.3f << QList<int>{360, 6, 3, 6, 1};
        QTest::newRow("240") << 240.0f << QList<int>{360, 6, 3, 6, 1};
    }
    void zoomTable()
    {
        QFETCH(float, zoom);
        QFETCH(QList<int>, row);
        const TimeLine::ScaleRow r = TimeLine::scaleRow(zoom);
        QCOMPARE((QList<int>{r.ticksPerHour, r.major, r.medium, r.labelEvery, r.minutesPerLabel}), row);
    }

    // Labels and tick lengths once zoomed: the first labels of a zoomed-in scale.
    void zoomedScaleRows()
    {
        Line l;
        while (l.tl.zoom() < 20.2f)
            l.wheel(0, 120);   // at the left edge: the scale's start stays in view
        const TimeLine::ScaleRow row = TimeLine::scaleRow(l.tl.zoom());
        std::vector<TimeLine::Tick> ticks;
        std::vector<TimeLine::Label> labels;
        l.tl.scaleLayout(&ticks, &labels);
        QVERIFY(labels.size() >= 2);
        const int minutes0 = QTime::fromString(labels[0].text, "HH:mm").msecsSinceStartOfDay() / 60000;
        const int minutes1 = QTime::fromString(labels[1].text, "HH:mm").msecsSinceStartOfDay() / 60000;
        QCOMPARE(minutes1 - minutes0, row.minutesPerLabel);
        for (const auto &t : ticks)
            QVERIFY(t.length == 12 || t.length == 9 || t.length == 6);
    }

    void wheelZoomRules()
    {
        Line l;
        l.wheel(500, -120);   // out at 1: nothing
        QCOMPARE(l.tl.zoom(), 1.0f);
        QCOMPARE(l.tl.offset(), 0);
        QCOMPARE(l.tl.scaledWidth(), 992);
        l.wheel(500, 60);   // a small high-resolution step counts as out
        QCOMPARE(l.tl.zoom(), 1.0f);
        // the marker sits under the cursor so it never pushes the scale: the point stays
        l.tl.setCurrentTime(l.tl.xToTime(500));
        l.tl.grab();
        const int64_t under = l.tl.xToTime(500);
        l.wheel(500, 120);
        QVERIFY(l.tl.zoom() > 1.0f);
        QVERIFY(std::abs(l.tl.timeToX(under) - 500) <= 1);
        l.wheel(500, 60);   // below 120 zooms out again
        QCOMPARE(l.tl.zoom(), 1.0f);
        QCOMPARE(l.tl.offset(), 0);
        for (int i = 0; i < 400 && l.tl.zoom() < 240.0f; ++i)
            l.wheel(500, 120);
        QCOMPARE(l.tl.zoom(), 240.0f);
        const int width = l.tl.scaledWidth(), offset = l.tl.offset();
        l.wheel(500, 120);   // in at 240: nothing
        QCOMPARE(l.tl.scaledWidth(), width);
        QCOMPARE(l.tl.offset(), offset);
    }

    void clickAndDragSelection()
    {
        Line l;
        // the first segment ends exactly at the time of pixel 136 (about 03:00)
        const int64_t end = l.tl.xToTime(136);
        l.tl.setRecords({seg(at(2, 0), end - at(2, 0), 0x0000FF), seg(at(6, 0), 3600000, 0x00FF00)});
        QSignalSpy selected(&l.tl, &TimeLine::recordSelected);
        l.mouse(QEvent::MouseButtonPress, 136);
        l.mouse(QEvent::MouseButtonRelease, 136);
        QCOMPARE(selected.count(), 0);
        l.mouse(QEvent::MouseButtonPress, 100);   // 02:10 inside the first
        l.mouse(QEvent::MouseButtonRelease, 100);
        QCOMPARE(selected.count(), 1);
        QCOMPARE(selected.last().at(1).toInt(), 0);
        QCOMPARE(selected.last().at(2).value<int64_t>(), l.tl.xToTime(100));
        l.tl.onTimeout1();
        // drag the scale so the marker falls in the gap: the next segment at its start
        l.tl.setCurrentTime(at(4, 0));
        l.tl.grab();
        l.tl.onTimeout2();
        l.mouse(QEvent::MouseButtonPress, 500);
        l.mouse(QEvent::MouseMove, 495);
        l.mouse(QEvent::MouseButtonRelease, 495);
        QCOMPARE(selected.count(), 2);
        QCOMPARE(selected.last().at(1).toInt(), 1);
        QCOMPARE(selected.last().at(2).value<int64_t>(), at(6, 0));
        // after the last segment nothing
        l.tl.onTimeout1();
        l.tl.setCurrentTime(at(20, 0));
        l.tl.grab();
        l.tl.onTimeout2();
        l.mouse(QEvent::MouseButtonPress, 500);
        l.mouse(QEvent::MouseMove, 498);
        l.mouse(QEvent::MouseButtonRelease, 498);
        QCOMPARE(selected.count(), 2);
    }

    void followPlayTimeAndNeighbours()
    {
        Line l;
        QSignalSpy selected(&l.tl, &TimeLine::recordSelected);
        QSignalSpy over(&l.tl, &TimeLine::timestampOverAllRecord);
        l.tl.followPlayTime(at(1, 0));   // no segments: nothing
        QCOMPARE(selected.count() + over.count(), 0);
        const auto a = seg(at(2, 0), 3600000, 0x0000FF), b = seg(at(6, 0), 3600000, 0x00FF00);
        l.tl.setRecords({a, b});
        l.tl.followPlayTime(at(2, 30));   // inside: nothing
        QCOMPARE(selected.count(), 0);
        l.tl.followPlayTime(at(4, 0));
        QCOMPARE(selected.count(), 1);
        QCOMPARE(selected.last().at(0).value<ArchiveRecordPtr>(), b);
        QCOMPARE(selected.last().at(2).value<int64_t>(), at(6, 0));
        QCOMPARE(l.tl.currentTime(), at(6, 0));
        l.tl.followPlayTime(at(8, 0));
        QCOMPARE(over.count(), 1);
        QCOMPARE(selected.count(), 1);

        QVERIFY(!l.tl.prevRecord(0));
        QVERIFY(!l.tl.nextRecord(1));
        QVERIFY(!l.tl.prevRecord(2));   // out of range
        QCOMPARE(l.tl.nextRecord(0), b);
        QCOMPARE(l.tl.prevRecord(1), a);
        QCOMPARE(l.tl.firstRecord(), a);
        QCOMPARE(l.tl.latestRecordEnd(), at(7, 0));
        QSignalSpy missing(&l.tl, &TimeLine::recordNotFound);
        l.tl.selectRecordAt(at(3, 0));
        QCOMPARE(missing.count(), 1);
        l.tl.selectRecordAt(at(6, 10));
        QCOMPARE(selected.last().at(1).toInt(), 1);
        l.tl.clearRecords();
        QCOMPARE(l.tl.latestRecordEnd(), int64_t(0));
        QVERIFY(!l.tl.firstRecord());
    }

    // A play time fed every 40 ms: the marker moves once, then holds for 2 s.
    void markerMovesAtMostEveryTwoSeconds()
    {
        Line l;
        l.tl.setRecords({seg(at(0, 0), 86400000 - 1, 0x0000FF)});
        int moves = 0;
        int64_t shown = -1;
        QElapsedTimer clock;
        clock.start();
        int64_t t = at(10, 0);
        while (clock.elapsed() < 2500) {
            t += 40000;   // far enough to move the marker by pixels
            l.tl.setCurrentTime(t);
            l.tl.grab();   // one paint
            if (l.tl.currentTime() != shown) {
                shown = l.tl.currentTime();
                ++moves;
            }
            QTest::qWait(40);
        }
        QCOMPARE(moves, 2);   // the first time, and once the 2 s hold ended
    }

    // The painted segments: each in its colour, a range-less one in the default colour.
    void paintedSegments()
    {
        Line l;
        l.tl.setRecords({seg(at(1, 0), 2 * 3600000, 0x0000FF), seg(at(4, 0), 3600000, 0x00FF00),
                         seg(at(8, 0), 3600000, 0xFF0000), seg(at(12, 0), 3600000, 0xFF00FF, false)});
        const QImage img = l.grab();
        auto colorAt = [&](int h, int m) { return img.pixelColor(l.tl.timeToX(at(h, m)) + 1, 35).rgb() & 0xFFFFFF; };
        QCOMPARE(colorAt(2, 0), 0x0000FFu);
        QCOMPARE(colorAt(4, 30), 0x00FF00u);
        QCOMPARE(colorAt(6, 0), 0xF0F0F0u);   // gap
        QCOMPARE(colorAt(8, 30), 0xFF0000u);
        QCOMPARE(colorAt(12, 30), 0x0000FFu);   // no range: the default colour
        saveShot(l.tl.grab(), "playback_time_line");
    }

    // ---- cell grid

    void grid_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("opengl") << 0;
        QTest::newRow("direct3d") << 1;
    }
    void grid()
    {
        QFETCH(int, mode);
        renderMode = mode;
        Owner owner;
        auto *wnd = new VideoWnd(&owner, 1);
        owner.resize(640, 480);
        wnd->resize(640, 480);
        for (int i = 0; i < 4; ++i) {
            QWidget *cell = wnd->cellWidget(i);
            QVERIFY(cell);
            QCOMPARE(cell->parentWidget(), wnd);
            int row = -1, column = -1, rs, cs;
            auto *grid = static_cast<QGridLayout *>(wnd->layout());
            grid->getItemPosition(grid->indexOf(cell), &row, &column, &rs, &cs);
            QCOMPARE(row, i / 2);
            QCOMPARE(column, i % 2);
            QCOMPARE(grid->itemAt(i)->widget(), cell);
            const int index = mode ? wnd->cell(i).d3d->viewIndex() : wnd->cell(i).gl->viewIndex();
            QCOMPARE(index, i);
            QVERIFY(mode ? !wnd->cell(i).gl : !wnd->cell(i).d3d);
        }
        QCOMPARE(wnd->layout()->spacing(), 1);
        QCOMPARE(wnd->palette().color(QPalette::Window), QColor(75, 75, 75));
        if (mode)
            QCOMPARE(wnd->cell(0).d3d->sourceKind(), 1);
        QVERIFY(!wnd->cellWidget(4));
        QVERIFY(!wnd->cellWidget(-1));

        auto checked = [&](int i) { return mode ? wnd->cell(i).d3d->isChecked() : wnd->cell(i).gl->isChecked(); };
        wnd->setCellChecked(-1, true);
        wnd->setCellChecked(4, true);
        for (int i = 0; i < 4; ++i)
            QVERIFY(!checked(i));
        wnd->setCellChecked(3, true);
        QVERIFY(checked(3));

        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        auto shown = [&] {
            QList<bool> v;
            for (int i = 0; i < 4; ++i)
                v << wnd->cellWidget(i)->isVisible();
            return v;
        };
        wnd->setSingleCell(2);
        QCOMPARE(wnd->singleCell(), 2);
        QCOMPARE(shown(), (QList<bool>{false, false, true, false}));
        wnd->setSingleCell(7);
        QCOMPARE(shown(), (QList<bool>{false, false, false, false}));
        wnd->setSingleCell(-1);
        QCOMPARE(shown(), (QList<bool>{true, true, true, true}));

        // reset: stops only the playing cell; all lose device and selection
        auto set = [&](int i, bool stopped, bool paused) {
            if (mode) {
                wnd->cell(i).d3d->setStopped(stopped);
                wnd->cell(i).d3d->setPaused(paused);
                wnd->cell(i).d3d->setDevId("DEV" + std::to_string(i));
            } else {
                wnd->cell(i).gl->setStopped(stopped);
                wnd->cell(i).gl->setPaused(paused);
                wnd->cell(i).gl->setDevId("DEV" + std::to_string(i));
            }
        };
        set(0, false, false);   // playing
        set(1, true, false);    // stopped
        set(2, false, true);    // paused
        set(3, true, false);
        QCOMPARE(wnd->findIdleCell(), 1);
        wnd->resetCells();
        auto stopped = [&](int i) {
            return mode ? (!wnd->cell(i).d3d->isPlaying() && !wnd->cell(i).d3d->isPaused())
                        : (!wnd->cell(i).gl->isPlaying() && !wnd->cell(i).gl->isPaused());
        };
        QVERIFY(stopped(0));
        QVERIFY(mode ? wnd->cell(2).d3d->isPaused() : wnd->cell(2).gl->isPaused());   // a paused cell stays paused
        for (int i = 0; i < 4; ++i) {
            QVERIFY(!checked(i));
            QVERIFY((mode ? wnd->cell(i).d3d->getDevId() : wnd->cell(i).gl->getDevId()).isEmpty());
        }

        // Esc: one double click on the owner; other keys nothing
        owner.calls.clear();
        QTest::keyClick(wnd, Qt::Key_A);
        QTest::keyClick(wnd, Qt::Key_Escape);
        QCOMPARE(owner.calls, QStringList{"double"});

        // every cell signal reaches the owner's slot of that name, captured queued
        owner.calls.clear();
        QObject *c2 = wnd->cellWidget(2);
        QVERIFY(QMetaObject::invokeMethod(c2, "checked"));
        QVERIFY(QMetaObject::invokeMethod(c2, "renderTimeout", Q_ARG(int, 2)));
        QVERIFY(QMetaObject::invokeMethod(c2, "mouseDoubleClick"));
        QVERIFY(QMetaObject::invokeMethod(c2, "mousePress", Q_ARG(QMouseEvent *, nullptr)));
        emit static_cast<QWidget *>(c2)->customContextMenuRequested(QPoint(1, 1));
        owner.emitting = true;
        QVERIFY(QMetaObject::invokeMethod(c2, "captured", Q_ARG(char *, nullptr), Q_ARG(FrameBufferPtr, FrameBufferPtr()),
                                          Q_ARG(int, 2)));
        owner.emitting = false;
        QCOMPARE(owner.calls, (QStringList{"checked", "timeout 2", "double", "press", "menu"}));
        QTRY_COMPARE(owner.calls.size(), 6);
        QCOMPARE(owner.calls.last(), QString("captured 2"));
        QVERIFY(!owner.capturedDuringEmit);

        QSignalSpy full(wnd, &VideoWnd::fullScreen);
        wnd->setFullScreen(false);
        QCOMPARE(full.count(), 0);
        QSignalSpy purchase(wnd, &VideoWnd::purchaseRequested);
        if (mode)
            emit wnd->cell(1).d3d->signalPurchaseBtnClicked(1, "n", "s", "i");
        else
            emit wnd->cell(1).gl->signalPurchaseBtnClicked(1, "n", "s", "i");
        QCOMPARE(purchase.count(), 1);
        QCOMPARE(purchase.last().at(2).toString(), QString("i"));
        renderMode = 0;
    }

    // ---- calendar and speed list

    void calendarSelectionAfterLocaleChange()
    {
        // built under a Monday-first locale, then shown in one that starts on Sunday
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        MyCalendar cal;
        QLocale::setDefault(before);
        cal.setSelectedDate(QDate(2026, 12, 17));
        QSignalSpy changed(&cal, &QCalendarWidget::selectionChanged);
        cal.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        auto *view = cal.findChild<QTableView *>("qt_calendar_calendarview");
        QVERIFY(view);
        const QModelIndexList shown = view->selectionModel()->selectedIndexes();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().data().toInt(), 17);
        QCOMPARE(cal.selectedDate(), QDate(2026, 12, 17));
        QCOMPARE(changed.count(), 0);
    }

    void calendarWeekdayNamesFitNarrowCells()
    {
        MyCalendar cal;
        cal.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        for (int cell : {30, 60}) {
            cal.setCellSize(cell, cell);
            QFont f = cal.font();
            if (cal.headerTextFormat().hasProperty(QTextFormat::FontPointSize))
                f.setPointSizeF(cal.headerTextFormat().fontPointSize());
            int widest = 0;
            for (int day = Qt::Monday; day <= Qt::Sunday; ++day)
                widest = qMax(widest, QFontMetrics(f).horizontalAdvance(cal.locale().dayName(day, QLocale::ShortFormat)));
            QVERIFY2(widest <= cell - 6, qPrintable(QString("%1 in %2").arg(widest).arg(cell)));
            // wide cells keep the widget's own size
            if (cell == 60)
                QVERIFY(!cal.headerTextFormat().hasProperty(QTextFormat::FontPointSize));
        }
    }

    void calendarDots()
    {
        MyCalendar cal;
        cal.resize(420, 320);
        cal.setSelectedDate(QDate(2024, 3, 15));
        std::string flags(31, '0');
        flags[1] = '1';
        cal.setRecordDays("202403", flags);
        cal.show();
        QVERIFY(QTest::qWaitForWindowExposed(&cal));
        auto *view = cal.findChild<QTableView *>("qt_calendar_calendarview");
        QVERIFY(view);
        auto redAtDay = [&](const QDate &date) {
            // find the cell showing that date: search the model for its day number in the month shown
            const QImage img = view->viewport()->grab().toImage();
            for (int r = 0; r < view->model()->rowCount(); ++r)
                for (int c = 0; c < view->model()->columnCount(); ++c) {
                    const QModelIndex idx = view->model()->index(r, c);
                    if (idx.data().toInt() != date.day())
                        continue;
                    const QRect rect = view->visualRect(idx);
                    const QColor px = img.pixelColor(rect.x() + rect.width() - 5, rect.y() + 5);
                    if (px.red() > 200 && px.green() < 60 && px.blue() < 60)
                        return true;
                }
            return false;
        };
        QVERIFY(redAtDay(QDate(2024, 3, 2)));
        QVERIFY(!redAtDay(QDate(2024, 3, 3)));
        saveShot(cal.grab(), "playback_calendar");
        cal.setCurrentPage(2024, 4);
        QVERIFY(!redAtDay(QDate(2024, 4, 2)));
        cal.setCurrentPage(2024, 3);
        cal.setRecordDays("202403", "0000000000");
        flags = std::string(10, '0');
        cal.setRecordDays("202403", std::string(10, '1'));
        QVERIFY(redAtDay(QDate(2024, 3, 10)));
        QVERIFY(!redAtDay(QDate(2024, 3, 11)));

        cal.setCellSize(60, 60);
        QCOMPARE(view->verticalHeader()->defaultSectionSize(), 60);
        QCOMPARE(view->horizontalHeader()->defaultSectionSize(), 60);
        QCOMPARE(view->horizontalHeader()->minimumSectionSize(), 60);
    }

    void speedRows_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("1") << 1 << QStringList{"1X", "2X", "4X", "8X", "16X", "32X"};
        QTest::newRow("2") << 2 << QStringList{"1/8X", "1/4X", "1/2X", "1X", "2X", "4X", "8X", "16X"};
        QTest::newRow("3") << 3 << QStringList{"1/8X", "1/4X", "1/2X", "1X", "2X", "4X", "8X", "16X", "32X"};
    }
    void speedRows()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, labels);
        MultipleListWidget list;
        QCOMPARE(list.objectName(), QString("listWt_multiple"));
        list.setSpeedMode(mode, 80);
        QStringList got;
        for (int i = 0; i < list.count(); ++i)
            got << list.item(i)->text();
        QCOMPARE(got, labels);
        QCOMPARE(list.item(labels.indexOf("1X"))->data(Qt::UserRole).toInt(), 0);
        QCOMPARE(list.fixedListHeight(), list.sizeHintForRow(0) * labels.size() + 2 * list.frameWidth());
        QCOMPARE(list.width(), 80);
        list.setSpeedMode(mode, 200);   // the same mode: nothing, not even the width
        QCOMPARE(list.width(), 80);
        QCOMPARE(list.count(), labels.size());
    }

    void pageRowsAndRelease()
    {
        MultipleListWidget list;
        list.setItemCount(3, 60);
        QCOMPARE(list.count(), 3);
        QCOMPARE(list.item(2)->text(), QString("3"));
        QCOMPARE(list.item(2)->data(Qt::UserRole).toInt(), 3);
        QCOMPARE(list.fixedListHeight(), 3 * list.sizeHintForRow(0) + list.frameWidth());
        list.setItemCount(20, 60);
        QCOMPARE(list.count(), 20);
        QCOMPARE(list.fixedListHeight(), 8 * list.sizeHintForRow(0) + list.frameWidth());
        list.setItemCount(3, 60);
        list.setCurrentRow(2);
        list.setItemCount(3, 70);   // the same count: no refill, row 0 current a little later
        QCOMPARE(list.currentRow(), 2);
        QCOMPARE(list.width(), 70);
        QTRY_COMPARE(list.currentRow(), 0);

        list.setSpeedMode(3, 80);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QSignalSpy clicked(&list, &MultipleListWidget::signalMultipleItemClicked);
        QListWidgetItem *half = list.item(2);
        QCOMPARE(half->text(), QString("1/2X"));
        QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(half).center());
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(clicked.last().at(0).toString(), QString("1/2X"));
        QCOMPARE(clicked.last().at(1).toInt(), -2);
        list.setFixedHeight(list.fixedListHeight() + 100);
        QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, QPoint(10, list.viewport()->height() - 5));
        QCOMPARE(clicked.count(), 1);
        saveShot(list.grab(), "playback_speed_list");
    }

    // ---- device tree

    void deviceTree()
    {
        SimpleDevTreeModel model;
        Rows rows;
        // the node records are the test's: the model must not free them on the way out
        struct Forget {
            SimpleDevTreeModel &m;
            ~Forget()
            {
                m.m_lanGroupIndex.clear();
                m.m_cloudGroupIndex.clear();
                m.m_localRoot = m.m_cloudRoot = nullptr;
                m.itemModel()->clear();
            }
        } forget{model};
        QStandardItemModel *m = model.itemModel();
        QStandardItem *local = rows.item(DEV_TREE_NODE_LOCAL_ROOT, "Local Device");
        QStandardItem *cloud = rows.item(DEV_TREE_NODE_CLOUD_ROOT, "Cloud Device");
        m->appendRow(local);
        m->appendRow(cloud);
        model.m_localRoot = local;
        model.m_cloudRoot = cloud;
        auto *login = new QStandardItem("log in");
        login->setData("LoginButton", Qt::UserRole);
        cloud->appendRow(login);
        QStandardItem *group = rows.item(DEV_TREE_NODE_LAN_GROUP, "Office");
        local->appendRow(group);
        model.m_lanGroupIndex.insert("Office", group);
        group->appendRow(rows.item(DEV_TREE_NODE_LAN_DEVICE, "camB", rows.record("B1", 0)));
        group->appendRow(rows.item(DEV_TREE_NODE_LAN_DEVICE, "camA", rows.record("A1", 0)));
        QStandardItem *nvr = rows.item(DEV_TREE_NODE_LAN_DEVICE, "nvrC", rows.record("N1", 1));
        group->appendRow(nvr);
        for (int ch : {2, 1, 3}) {
            DKV_DEV_INFO *c = rows.record("N1", 1);
            c->iChannel = uint32_t(ch);
            c->iChannelCount = 3;
            nvr->appendRow(rows.item(DEV_TREE_NODE_LAN_DEVICE, QString("CH_0%1").arg(ch), c));
        }
        QStandardItem *cgroup = rows.item(DEV_TREE_NODE_CLOUD_GROUP, "Home");
        cloud->appendRow(cgroup);
        model.m_cloudGroupIndex.insert("Home", cgroup);
        // pinned, then ascending seq, then descending text; one row without a record
        cgroup->appendRow(rows.item(DEV_TREE_NODE_CLOUD_DEVICE, "c-seq2", rows.record("C2", 2, 2)));
        cgroup->appendRow(rows.item(DEV_TREE_NODE_CLOUD_DEVICE, "c-pinned", rows.record("C9", 2, 9, 1)));
        cgroup->appendRow(rows.item(DEV_TREE_NODE_CLOUD_DEVICE, "c-seq1-a", rows.record("C1", 2, 1)));
        cgroup->appendRow(rows.item(DEV_TREE_NODE_CLOUD_DEVICE, "c-seq1-b", rows.record("C3", 2, 1)));

        DeviceTree both(nullptr, 1, &model);
        DeviceTree lanOnly(nullptr, 0, &model);
        const QAbstractItemModel *p = both.model();
        // proxy indexes go stale with every filter or sort: look rows up by path each time
        auto at = [&](const QStringList &path) {
            QModelIndex i;
            for (const QString &t : path)
                i = childNamed(p, i, t);
            return i;
        };
        QCOMPARE(childTexts(p, QModelIndex()), (QStringList{"Local Device", "Cloud Device"}));
        QCOMPARE(childTexts(lanOnly.model(), QModelIndex()), (QStringList{"Local Device"}));
        QCOMPARE(childTexts(p, at({"Cloud Device"})), QStringList{"Home"});   // no prompt row
        QTRY_VERIFY(both.isExpanded(at({"Local Device"})));

        // filter: case-sensitive; groups and devices with channels stay
        both.setFilterText("cam");
        QCOMPARE(childTexts(p, at({"Local Device", "Office"})), (QStringList{"camB", "camA", "nvrC"}));
        both.setFilterText("CAM");
        QCOMPARE(childTexts(p, at({"Local Device", "Office"})), QStringList{"nvrC"});
        both.setFilterText("CH_01");
        QCOMPARE(childTexts(p, at({"Local Device", "Office", "nvrC"})), QStringList{"CH_01"});
        both.setFilterText(QString());

        // descending: devices descending, channels ascending
        auto officeNow = [&] { return at({"Local Device", "Office"}); };
        QModelIndex office = officeNow();
        both.setCurrentIndex(office);
        both.onGroupDesOrder();
        office = officeNow();
        QCOMPARE(childTexts(p, office), (QStringList{"nvrC", "camB", "camA"}));
        QCOMPARE(childTexts(p, childNamed(p, office, "nvrC")), (QStringList{"CH_01", "CH_02", "CH_03"}));
        both.setCurrentIndex(office);
        both.onGroupAscOrder();
        office = officeNow();
        QCOMPARE(childTexts(p, office), (QStringList{"camA", "camB", "nvrC"}));

        // the cloud sort
        both.sortGroups(true);
        QCOMPARE(childTexts(p, at({"Cloud Device", "Home"})), (QStringList{"c-pinned", "c-seq1-b", "c-seq1-a", "c-seq2"}));
        lanOnly.sortGroups(true);   // a tree without the cloud root sorts nothing there
        // a group mixing rows with and without records sorts without fault
        cgroup->appendRow(new QStandardItem("no-record-z"));
        cgroup->appendRow(new QStandardItem("no-record-a"));
        both.sortGroupChildren(cgroup);
        QCOMPARE(cgroup->rowCount(), 6);

        // proxy off and on: everything expanded again
        both.collapseAll();
        emit model.signalDisableProxyModel(true);
        QCOMPARE(p->rowCount(), 0);
        emit model.signalDisableProxyModel(false);
        QTRY_VERIFY(both.isExpanded(at({"Cloud Device"})));
        QVERIFY(both.isExpanded(at({"Local Device"})));
        QVERIFY(both.isExpanded(at({"Local Device", "Office"})));
        QVERIFY(both.isExpanded(at({"Cloud Device", "Home"})));

        // right-click: empty space keeps the selection; a device row raises its trace
        auto player = PlayerDevice::create();
        player->m_dev_id = "A1";
        Global::instance()->addRecordWndDevice(player, true);
        both.resize(300, 600);
        both.show();
        QVERIFY(QTest::qWaitForWindowExposed(&both));
        const QModelIndex camA = at({"Local Device", "Office", "camA"});
        both.setCurrentIndex(camA);
        QTest::mouseClick(both.viewport(), Qt::RightButton, {}, QPoint(10, both.viewport()->height() - 3));
        QCOMPARE(both.currentIndex(), camA);
        QCOMPARE(player->m_trace_clicks.load(), 0);
        QTest::mouseClick(both.viewport(), Qt::RightButton, {}, both.visualRect(camA).center());
        QCOMPARE(player->m_trace_clicks.load(), 1);
        QCOMPARE(both.nodeDataAt(camA).toLongLong() != 0, true);
        QCOMPARE(both.sourceItem(camA)->text(), QString("camA"));
        Global::instance()->removeRecordWndDevice(player);
        saveShot(both.grab(), "playback_device_tree");
    }
};

VANTORA_TEST_MAIN(TestPlaybackWidgets)
#include "tst_playback_widgets.moc"
