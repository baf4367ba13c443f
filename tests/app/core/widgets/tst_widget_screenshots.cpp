// Runs on a real X server (xvfb-run): the shared windows are shown, the screen is
// grabbed, and the pictures must hold what the skin and the widgets draw.
#include "test_support.h"

#include "app_globals.h"
#include "drop_shadow_widget.h"
#include "push_button.h"
#include "qctm_ip_address_edit.h"
#include "qnvr_web_message_box.h"

#include <QDir>
#include <QScreen>
#include <QVBoxLayout>

namespace {

class TitledDialog : public DropShadowWidget
{
public:
    using DropShadowWidget::DropShadowWidget;

protected:
    void paintEvent(QPaintEvent *e) override
    {
        DropShadowWidget::paintEvent(e);
        drawTitleStrip();
    }
};

QImage grabOnScreen(QWidget *w)
{
    QCoreApplication::processEvents();
    QTest::qWait(300);
    const QRect g = w->frameGeometry();
    return w->screen()->grabWindow(0, g.x(), g.y(), g.width(), g.height()).toImage();
}

void save(const QImage &img, const QString &name)
{
    const QString dir = qEnvironmentVariable("VANTORA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    img.save(dir + "/" + name);
}

int countPixels(const QImage &img, const std::function<bool(QColor)> &pred)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += pred(img.pixelColor(x, y)) ? 1 : 0;
    return n;
}

} // namespace

class TestWidgetScreenshots : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        appRootDir = vantora::test::builtSkinDir();
        QVERIFY2(QGuiApplication::platformName() == "xcb", qPrintable(QGuiApplication::platformName()));
    }

    void titledDialogWithSkinButton()
    {
        TitledDialog dlg;
        dlg.resize(320, 140);
        auto *layout = new QVBoxLayout(&dlg);
        layout->setContentsMargins(20, 50, 20, 20);
        auto *button = new PushButton(&dlg);
        button->setFixedSize(75, 23);
        button->setImagePath(appRootDir + "/Skin/Default/MainWinodw/mw_button");
        button->setButtonText("Save");
        layout->addWidget(button, 0, Qt::AlignCenter);
        auto *ip = new QCtmIPAddressEdit(&dlg);
        layout->addWidget(ip);
        ip->setText("192.168.1.64");
        dlg.move(40, 40);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        const QImage shot = grabOnScreen(&dlg);
        save(shot, "titled_dialog.png");
        QCOMPARE(shot.size(), QSize(320, 140));

        // the title strip: the skin's blue across the top 27 rows
        const QColor title = shot.pixelColor(160, 13);
        QVERIFY2(title.blue() > 150 && title.red() < 100, qPrintable(title.name()));
        // below it the light grey dialog background
        QCOMPARE(shot.pixelColor(5, 60), QColor(235, 235, 235));
        // the skin button's light face and its text
        const QRect b = button->geometry();
        const QImage face = shot.copy(b);
        QVERIFY(countPixels(face, [](QColor c) { return c.lightness() > 200; }) > 500);
        QVERIFY(countPixels(face, [](QColor c) { return c.lightness() < 100; }) > 10);
        // the address editor drew its digits
        const QImage ipShot = shot.copy(ip->geometry());
        save(ipShot, "ip_address_edit.png");
        QVERIFY(countPixels(ipShot, [](QColor c) { return c.lightness() < 100; }) > 30);
    }

    void messageBox()
    {
        QNvrWebMessageBox box;
        box.setTitle("Hint");
        box.setText("The device is offline");
        box.setCancelVisible(true);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        const QImage shot = grabOnScreen(&box);
        save(shot, "message_box.png");
        QVERIFY(!shot.isNull());
        QVERIFY(countPixels(shot, [](QColor c) { return c.lightness() < 100; }) > 50);
        const QRect avail = box.screen()->availableGeometry();
        QVERIFY(qAbs(box.geometry().center().x() - avail.center().x()) <= box.width() / 2);
    }
};

VANTORA_TEST_MAIN(TestWidgetScreenshots)
#include "tst_widget_screenshots.moc"
