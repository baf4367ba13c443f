// The device management page as the main window shows it, on a real X server: the page
// switched to from the window's tab, the search switched on against devsim's devices,
// and the screen read back.

#include "app_globals.h"
#include "c_device_management.h"
#include "dev_sim.h"
#include "device_manage_widget.h"
#include "devkora.h"
#include "local_config.h"
#include "login_flags.h"
#include "main_window.h"
#include "stavel.h"
#include "test_support.h"
#include "vantora_client_function.h"

#include <QDir>
#include <QPushButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QTableView>
#include <QUdpSocket>
#include <QtTest>

#include <memory>

using vantora::test::waitFor;

namespace {

quint16 freeUdpPort()
{
    QUdpSocket s;
    s.bind(QHostAddress(QHostAddress::LocalHost), quint16(0));
    return s.localPort();
}

// Pixels of the rectangle darker than the colour's level (text on the light table).
int darkPixels(const QImage &image, const QRect &r, int level)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += qGray(image.pixel(x, y)) < level;
    return n;
}

} // namespace

class TstDeviceManageScreen : public QObject
{
    Q_OBJECT

    vantora::test::TempProgramDir m_dir;
    DevSim m_sim;

private slots:
    void pageFromTheWindowFindsTheDevices()
    {
        QVERIFY(m_dir.isValid() && m_dir.copySkin());
        appRootDir = m_dir.path();
        initLocalConfig(m_dir.path().toStdString());
        QCOMPARE(cms_db_init(m_dir.path().toUtf8().constData(), 0), 0);
        localUserName = "admin";
        LocalConfig::instance()->setIniValue("DEFAULT_CONFIG/LanAdapters", "127.0.0.1/255.255.255.0");
        DevSimConfig sim;
        sim.dataDir = DevSim::builtInDataDir();
        sim.searchPort = freeUdpPort();
        const char *addresses[] = {"127.0.0.81", "127.0.0.82", "127.0.0.83"};
        for (int i = 0; i < 3; ++i) {
            DeviceConfig d;
            d.name = QString("Screen device %1").arg(i + 1);
            d.address = addresses[i];
            d.serial = "SCRN000" + QByteArray::number(i + 1);
            d.password = "pw";
            d.recorder = i == 2;
            d.channels = d.recorder ? 4 : 0;
            d.model = d.recorder ? "NVR-S4" : "IPC-S2";
            sim.devices << d;
        }
        QString error;
        QVERIFY2(m_sim.start(sim, &error), qPrintable(error));
        VantoraClientFunction::setPingProgram("false");
        QWidget receiver;
        auto client = std::make_unique<VantoraClientFunction>(&receiver);
        DVK_SetOption("search/address", "127.0.0.1");
        DVK_SetOption("search/port", QByteArray::number(m_sim.searchPort()).constData());
        DVK_SetOption("search/duration_ms", "1000");

        {
            MainWindow w;
            w.createPages();
            w.setGeometry(0, 0, 1280, 1024);
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            QCOMPARE(w.switchPage(MainWindow::PAGE_DEVICE_MANAGE), 0);
            DeviceManageWidget *page = w.deviceManagementPage()->page();
            QVERIFY(page->isVisible());
            QTest::mouseClick(page->searchButton(), Qt::LeftButton);
            QVERIFY(waitFor([&] { return page->searchModel()->rowCount() == 3; }, 8000));
            QCOMPARE(page->searchButton()->text(), QString("Stop SearchDev"));
            QCoreApplication::processEvents();
            QTest::qWait(400);   // the X server takes the last paint
            const QImage shot = w.screen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
            const QString dir = qEnvironmentVariable("VANTORA_SCREENSHOT_DIR");
            if (!dir.isEmpty() && QDir().mkpath(dir))
                shot.save(dir + "/device_manage_page.png");
            // the three rows carry text; the empty part of the table below them does not
            QTableView *view = page->searchView();
            const QRect firstRows(view->viewport()->mapToGlobal(QPoint(0, 0)),
                                  QSize(view->viewport()->width(), view->rowViewportPosition(2) + view->rowHeight(2)));
            const QRect below(firstRows.bottomLeft() + QPoint(0, 10), QSize(firstRows.width(), 60));
            QVERIFY2(darkPixels(shot, firstRows, 100) > 500, qPrintable(dir));
            QCOMPARE(darkPixels(shot, below, 100), 0);
            page->onSearchDevBtnClicked();
        }
        client.reset();
        m_sim.stop();
        cms_db_close();
    }
};

VANTORA_TEST_MAIN(TstDeviceManageScreen)
#include "tst_device_manage_screen.moc"
