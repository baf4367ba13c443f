// The login dialog on a real X server (xvfb-run): its pages are grabbed from the screen
// and must show what the skin and the form draw: logo, type buttons, the account page,
// and on the QR page a code that zbarimg reads from the screenshot; the type buttons drawn
// alike on the first start of a program folder and on the starts after it.

#include "load_language_translators.h"
#include "local_config.h"
#include "login_cloud_fixture.h"
#include "login_widget.h"
#include "qr_reader.h"
#include "qrcode_widget.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>

using vantora::test::waitFor;

namespace {

QImage grabScreen(QWidget *w)
{
    QCoreApplication::processEvents();
    QTest::qWait(300);   // let the X server take the last paint
    return w->screen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

void keep(const QImage &image, const QString &name)
{
    const QString dir = qEnvironmentVariable("VANTORA_SCREENSHOT_DIR");
    if (!dir.isEmpty() && QDir().mkpath(dir))
        image.save(dir + "/" + name);
}

// How many pixels of the rectangle are within 12 of the colour.
int countNear(const QImage &image, const QRect &r, QColor c)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qAbs(qRed(p) - c.red()) <= 12 && qAbs(qGreen(p) - c.green()) <= 12 && qAbs(qBlue(p) - c.blue()) <= 12)
                ++n;
        }
    return n;
}

QRect onScreen(QWidget *w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

} // namespace

class TstLoginWidgetScreen : public QObject
{
    Q_OBJECT
    vantora::test::LoginCloudFixture m_fx;

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_fx.start(&error), qPrintable(error));
    }
    void cleanupTestCase() { m_fx.stop(); }

    void pagesOnScreen()
    {
        m_fx.freshConfig(false);   // a first run: local login with "admin"
        LoginWidget w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        const QImage local = grabScreen(&w);
        keep(local, "login_local.png");
        // the logo: its green camera and dark lettering
        const QRect logo = onScreen(w.findChild<QLabel *>("m_lblTextTitle"));
        QVERIFY(countNear(local, logo, QColor(29, 168, 56)) > 200);
        QVERIFY(countNear(local, logo, QColor(31, 38, 48)) > 200);
        // the chosen type is green, the other one grey
        auto *localBtn = w.findChild<QPushButton *>("m_LoginTypeLocalBtn");
        auto *cloudBtn = w.findChild<QPushButton *>("m_LoginTypeCloudBtn");
        QVERIFY(countNear(local, onScreen(localBtn), QColor(29, 168, 56)) > localBtn->width() * localBtn->height() / 3);
        QVERIFY(countNear(local, onScreen(cloudBtn), QColor(236, 236, 236)) > cloudBtn->width() * cloudBtn->height() / 3);
        // the account page: the skinned Login button and the name of the first run
        auto *login = w.findChild<QPushButton *>("m_LoginBtn");
        QVERIFY(countNear(local, onScreen(login), QColor(33, 176, 62)) > login->width() * login->height() / 4);
        QCOMPARE(w.findChild<QComboBox *>("m_UserNameCmbBox")->currentText(), QString("admin"));

        QTest::mouseClick(cloudBtn, Qt::LeftButton);
        const QImage cloud = grabScreen(&w);
        keep(cloud, "login_cloud.png");
        QVERIFY(countNear(cloud, onScreen(cloudBtn), QColor(29, 168, 56)) > cloudBtn->width() * cloudBtn->height() / 3);
        QCOMPARE(w.findChild<QLabel *>("m_lblUserName")->text(), QString("Cloud UserName"));

        QTest::mouseClick(w.findChild<QLabel *>("scanCodeModeLb"), Qt::LeftButton);
        QCOMPARE(w.findChild<QStackedWidget *>("stackedWidget")->currentIndex(), 0);
        QVERIFY(waitFor([&] { return w.qrCodeWidget()->status() == QRCodeWidget::StateValid; }, 10000));
        const QImage qr = grabScreen(&w);
        keep(qr, "login_qrcode.png");
        const QString token = m_fx.cloud.lastQrToken();
        QVERIFY(!token.isEmpty());
        const QRect code = onScreen(w.qrCodeWidget());
        QCOMPARE(QString::fromUtf8(vantora::test::readQrCode(vantora::test::framedCode(qr.copy(code), 24, false))),
                 "vantora-login:" + token + token);
    }

    // The login type buttons are drawn in the same font on a first start of a program
    // folder and on the starts after it: 12 pt bold in Chinese, the dialog's own size in
    // bold in the other languages (whose texts are longer).
    void typeButtonsAtEveryStart_data()
    {
        QTest::addColumn<int>("language");
        QTest::newRow("Chinese") << 0;
        QTest::newRow("English") << 1;
        QTest::newRow("Turkish") << 2;
        QTest::newRow("Russian") << 3;
    }
    void typeButtonsAtEveryStart()
    {
        QFETCH(int, language);
        const QString dir = m_fx.freshConfig(false);
        LocalConfig::instance()->setIniValue("UI_CONFIG/LanguageType", language);
        QImage first;
        for (int start = 1; start <= 3; ++start) {
            if (start > 1) {
                LocalConfig::instance()->reset();
                initLocalConfig(dir.toStdString());
            }
            QCOMPARE(isLocalConfigStored(), start > 1);
            loadLanguageTranslators(0);   // as at start-up
            LoginWidget w;
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            auto *localBtn = w.findChild<QPushButton *>("m_LoginTypeLocalBtn");
            auto *cloudBtn = w.findChild<QPushButton *>("m_LoginTypeCloudBtn");
            const QFont font = localBtn->font();
            QCOMPARE(cloudBtn->font(), font);
            QVERIFY(font.bold());
            QVERIFY2(language == 0 ? font.pointSize() == 12 : font.pointSize() == w.font().pointSize()
                                                                  && font.pointSize() < 12,
                     qPrintable(QString("start %1: %2 pt").arg(start).arg(font.pointSize())));
            // both buttons as drawn
            QImage drawn(localBtn->width() + cloudBtn->width(), localBtn->height(), QImage::Format_RGB32);
            QPainter p(&drawn);
            p.drawPixmap(0, 0, localBtn->grab());
            p.drawPixmap(localBtn->width(), 0, cloudBtn->grab());
            p.end();
            keep(grabScreen(&w).copy(w.frameGeometry()),
                 QString("login_types_%1_start%2.png").arg(QTest::currentDataTag()).arg(start));
            if (start == 1)
                first = drawn;
            else
                QVERIFY2(drawn == first, qPrintable(QString("start %1 draws the buttons otherwise").arg(start)));
        }
    }
};

VANTORA_TEST_MAIN(TstLoginWidgetScreen)
#include "tst_login_widget_screen.moc"
