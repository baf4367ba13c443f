// The data-plan purchase dialog against devsim's fake cloud on a 1920-pixel screen, and
// the reminder laid over a pane.

#include "combo_remind_widget.h"
#include "login_cloud_fixture.h"
#include "module_signal_ctrl.h"
#include "purchase_guidance_dlg.h"
#include "qr_reader.h"
#include "qrcode_widget.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using vantora::test::framedCode;
using vantora::test::readQrCode;

namespace {

const QByteArray kPath = "/vantora-mall/iot/pc/commodity/purchase/qr_code";

QByteArray codeReply(const QString &content, int minutes)
{
    return QJsonDocument(QJsonObject{{"code", 200}, {"msg", "ok"},
                                     {"data", QJsonObject{{"content", content}, {"effectiveDuration", minutes}}}})
        .toJson(QJsonDocument::Compact);
}

int expiryInterval(QRCodeWidget *w)
{
    for (QTimer *t : w->findChildren<QTimer *>())
        if (t->isSingleShot() && t->isActive())
            return t->interval();
    return -1;
}

void keep(const QImage &image, const QString &name)
{
    const QString dir = qEnvironmentVariable("VANTORA_SCREENSHOT_DIR");
    if (!dir.isEmpty() && QDir().mkpath(dir))
        image.save(dir + "/" + name);
}

} // namespace

class TstPurchaseGuidance : public QObject
{
    Q_OBJECT
    vantora::test::LoginCloudFixture m_fx;
    QWidget m_host;   // the grid the dialog opens over

    int requests() const
    {
        int n = 0;
        for (const UserCentre::Seen &s : m_fx.cloud.requests())
            n += s.path == kPath ? 1 : 0;
        return n;
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_fx.start(&error), qPrintable(error));
        QString msg;
        QCOMPARE(m_fx.client->cloudLogin(LOGIN_METHOD_PASSWORD, vantora::test::kCloudUser,
                                         vantora::test::kCloudPassword, &msg), 0);
        QCOMPARE(g_clientFunction, m_fx.client.get());
        m_host.resize(800, 600);
        m_host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_host));
    }
    void cleanupTestCase() { m_fx.stop(); }
    void init() { m_fx.cloud.clearCanned(); }

    void codeShownSizedAndExpiring()
    {
        QVERIFY(QGuiApplication::primaryScreen()->geometry().width() == 1920);
        m_fx.cloud.setCanned(kPath, {200, codeReply("https://shop.vantora.test/4g?sn=SIM4G0001", 1)});
        QSignalSpy purchased(ModuleSignalCtrl::instance(), &ModuleSignalCtrl::signalDevice4GPurchased);
        PurchaseGuidanceDlg dlg(&m_host);
        dlg.setDeviceInfo("Yard <b>cam</b>", "SIM4G0001", "880003");
        QCOMPARE(dlg.qrCodeWidget()->status(), int(QRCodeWidget::StateLoading));
        QCOMPARE(dlg.findChild<QLabel *>("devSNLb")->text(), QString("device SN:SIM4G0001"));
        QCOMPARE(dlg.findChild<QLabel *>("devNameLb")->text(), QString("device name:Yard <b>cam</b>"));
        QCOMPARE(dlg.findChild<QLabel *>("devNameLb")->textFormat(), Qt::PlainText);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QVERIFY(QTest::qWaitFor([&] { return dlg.qrCodeWidget()->status() == QRCodeWidget::StateValid; }, 8000));
        // 1920 / 7 wide, the code 1920 / 14 square, centred over the grid
        QCOMPARE(dlg.width(), 274);
        QCOMPARE(dlg.qrCodeWidget()->size(), QSize(137, 137));
        QCOMPARE(dlg.geometry().center(), m_host.geometry().center());
        QCOMPARE(dlg.qrCodeWidget()->validTime(), 60000);
        QCOMPARE(expiryInterval(dlg.qrCodeWidget()), 59950);
        QCOMPARE(dlg.okButton()->text(), QString("OK"));
        QTest::qWait(200);
        const QImage shot = dlg.grab().toImage();
        keep(shot, "purchase_guidance.png");
        const QImage code = dlg.qrCodeWidget()->grab().toImage();
        QCOMPARE(QString::fromUtf8(readQrCode(framedCode(code, 24, false))),
                 QString("https://shop.vantora.test/4g?sn=SIM4G0001"));

        // an answer while nothing is requested is dropped
        dlg.slotGetPurchaseGuidanceQRCodeResult(0, "", "https://elsewhere.test", 9);
        QCOMPARE(dlg.qrCodeWidget()->text(), QString("https://shop.vantora.test/4g?sn=SIM4G0001"));

        // expiry: "Retry", whose click asks again; the new code is valid five minutes
        dlg.qrCodeWidget()->slotQRCodeValidTimeout();
        QCOMPARE(dlg.qrCodeWidget()->status(), int(QRCodeWidget::StateExpired));
        QVERIFY(dlg.isRetry());
        QCOMPARE(dlg.okButton()->text(), QString("Retry"));
        keep(dlg.grab().toImage(), "purchase_guidance_expired.png");
        m_fx.cloud.setCanned(kPath, {200, codeReply("https://shop.vantora.test/4g?sn=again", 5)});
        const int before = requests();
        QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
        QVERIFY(purchased.isEmpty());   // a retry is no purchase
        QVERIFY(dlg.isVisible());
        QVERIFY(QTest::qWaitFor([&] { return dlg.qrCodeWidget()->status() == QRCodeWidget::StateValid; }, 8000));
        QCOMPARE(requests(), before + 1);
        QCOMPARE(expiryInterval(dlg.qrCodeWidget()), 299950);
        QCOMPARE(dlg.okButton()->text(), QString("OK"));

        // closed with a code shown: the plan may have changed
        QTest::mouseClick(dlg.closeButton(), Qt::LeftButton);
        QVERIFY(!dlg.isVisible());
        QCOMPARE(purchased.size(), 1);
        QCOMPARE(purchased[0][0].toString(), QString("SIM4G0001"));
        QCOMPARE(purchased[0][1].toString(), QString("880003"));
    }

    void refusals()
    {
        QSignalSpy purchased(ModuleSignalCtrl::instance(), &ModuleSignalCtrl::signalDevice4GPurchased);
        {
            m_fx.cloud.setCanned(kPath, {200, R"({"code":30600001,"msg":"Service busy"})"});
            PurchaseGuidanceDlg dlg(&m_host);
            dlg.setDeviceInfo("Yard", "SIM4G0001", "880003");
            dlg.show();
            QVERIFY(QTest::qWaitFor([&] { return dlg.qrCodeWidget()->status() == QRCodeWidget::StateLoadFailed; }, 8000));
            QCOMPARE(dlg.okButton()->text(), QString("Retry"));
            QCOMPARE(dlg.errorLabel()->text(), QString("Service busy"));
            keep(dlg.grab().toImage(), "purchase_guidance_failed.png");
            QTest::mouseClick(dlg.closeButton(), Qt::LeftButton);
            QVERIFY(purchased.isEmpty());   // nothing was shown, nothing bought
        }
        {
            m_fx.cloud.setCanned(kPath, {200, R"({"code":30600406,"msg":"The package has been purchased"})"});
            PurchaseGuidanceDlg dlg(&m_host);
            dlg.setDeviceInfo("Yard", "SIM4G0001", "880003");
            dlg.show();
            QVERIFY(QTest::qWaitFor([&] { return !purchased.isEmpty(); }, 8000));
            QCOMPARE(dlg.errorLabel()->text(), QString("The package has been purchased"));
            QCOMPARE(dlg.qrCodeWidget()->status(), int(QRCodeWidget::StateLoading));
            QVERIFY(!dlg.isRetry());
            keep(dlg.grab().toImage(), "purchase_guidance_purchased.png");
        }
        {
            // a code without its validity is valid for one minute; a validity out of
            // range counts as one minute too
            for (const QByteArray &reply : {QByteArray(R"({"code":200,"msg":"ok","data":{"content":"c1"}})"),
                                            codeReply("c2", 100000000)}) {
                m_fx.cloud.setCanned(kPath, {200, reply});
                PurchaseGuidanceDlg dlg(&m_host);
                dlg.setDeviceInfo("Yard", "SIM4G0001", "880003");
                QVERIFY(QTest::qWaitFor([&] { return dlg.qrCodeWidget()->status() == QRCodeWidget::StateValid; }, 8000));
                QCOMPARE(dlg.qrCodeWidget()->validTime(), 60000);
            }
        }
    }

    void reminderLayout()
    {
        QWidget pane;
        pane.resize(600, 400);
        auto *remind = new ComboRemindWidget(&pane);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        QSignalSpy buy(remind, &ComboRemindWidget::signalPurchaseBtnClicked);
        remind->setPurchaseVisible(true);
        remind->setRemindText("Plan used up");
        remind->show();
        QCOMPARE(remind->label()->textFormat(), Qt::PlainText);
        QCOMPARE(remind->buyButton()->text(), QString("activate now"));
        QVERIFY(remind->width() >= 160);   // never narrower than the button
        QCOMPARE(remind->geometry().center().x(), pane.rect().center().x());
        QTest::mouseClick(remind->buyButton(), Qt::LeftButton);
        QCOMPARE(buy.size(), 1);
        keep(pane.grab().toImage(), "combo_remind.png");

        // a patrol hides the button and keeps the text
        const int withButton = remind->height();
        remind->setShowAllowed(false);
        QVERIFY(!remind->isBuyRowShown());
        QCOMPARE(remind->remindText(), QString("Plan used up"));
        QVERIFY(remind->height() < withButton);
        remind->setShowAllowed(true);
        QVERIFY(remind->isBuyRowShown());

        // a pane narrower than the text: as wide as the pane, wrapped onto more lines
        pane.resize(150, 400);
        remind->setRemindText("The data plan of this camera has expired, buy a new one to watch");
        QCOMPARE(remind->width(), 150);
        QVERIFY(remind->height() > 2 * remind->label()->fontMetrics().height() + 30);
        keep(pane.grab().toImage(), "combo_remind_wrapped.png");
    }
};

VANTORA_TEST_MAIN(TstPurchaseGuidance)
#include "tst_purchase_guidance.moc"
