// The QR code view: codes that zbarimg reads back, the text drawn for an empty text, a
// text too long for any code, and the expiry of a valid code.

#include "app_globals.h"
#include "qr_reader.h"
#include "qrcode_widget.h"
#include "test_support.h"

#include <QSignalSpy>

using vantora::test::framedCode;
using vantora::test::readQrCode;

namespace {

QImage render(QRCodeWidget &w, QColor background = Qt::white)
{
    QImage image(w.size(), QImage::Format_RGB32);
    image.fill(background);
    w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace

class TstQRCodeWidget : public QObject
{
    Q_OBJECT
    vantora::test::TempProgramDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.copySkin());
        appRootDir = m_dir.path();
    }

    void readsBack_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("side");
        QTest::newRow("ascii") << "vantora-login:0123456789abcdef" << 240;
        QTest::newRow("utf-8") << QString::fromUtf8("Überwachung – 监控 ✓") << 240;
        QTest::newRow("non-square") << "wide code" << 200;
    }
    void readsBack()
    {
        QFETCH(QString, text);
        QFETCH(int, side);
        QRCodeWidget w;
        w.resize(QTest::currentDataTag() == QByteArray("non-square") ? QSize(side * 2, side) : QSize(side, side));
        w.setQRCodeText(text);
        w.setStatus(QRCodeWidget::StateValid);
        QImage image = render(w);
        if (w.width() != w.height())
            // the modules stretch with the widget: squeezed back, the code reads again
            image = image.scaled(side, side, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        QCOMPARE(QString::fromUtf8(readQrCode(framedCode(image, 24, false))), text);
    }

    // An empty text draws the state's number, faded.
    void emptyTextDrawsTheState()
    {
        QRCodeWidget w;
        w.resize(240, 240);
        w.setStatus(QRCodeWidget::StateLoading);
        QCOMPARE(w.encodedText(), QString("1"));
        const QImage image = render(w);
        // faded: no module is darker than the veil lets through
        int darkest = 255;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                darkest = qMin(darkest, qGray(image.pixel(x, y)));
        QVERIFY2(darkest > 200, qPrintable(QString::number(darkest)));
        QCOMPARE(readQrCode(framedCode(image, 24, true)), QByteArray("1"));
    }

    // Beyond the largest version nothing but veil, picture and message is drawn.
    void textTooLongForAnyCode()
    {
        QRCodeWidget w;
        w.resize(240, 240);
        w.setQRCodeText(QString(8000, QLatin1Char('x')));
        w.setStatus(QRCodeWidget::StateLoadFailed);
        const QImage image = render(w, Qt::red);
        // the upper band holds neither picture nor text: only the veil over the background
        const QRgb veiled = image.pixel(0, 0);
        QVERIFY(qRed(veiled) == 255 && qGreen(veiled) > 200 && qGreen(veiled) < 255);
        for (int y = 0; y < 240 / 2 - 32 - 12; ++y)
            for (int x = 0; x < 240; ++x)
                QCOMPARE(image.pixel(x, y), veiled);
        // the failed picture and the message are there
        QVERIFY(image.pixel(120, 120 - 10 - 16) != veiled);
        bool text = false;
        for (int y = 122; y < 150 && !text; ++y)
            for (int x = 0; x < 240 && !text; ++x)
                text = qGray(image.pixel(x, y)) < 80;
        QVERIFY(text);
    }

    void validCodeExpires()
    {
        QRCodeWidget w;
        w.resize(320, 320);
        w.setValidTime(1000);
        w.setQRCodeText("vantora-login:token");
        QSignalSpy timeout(&w, &QRCodeWidget::signalQRCodeTimeout);
        QElapsedTimer clock;
        clock.start();
        w.setStatus(QRCodeWidget::StateValid);
        QVERIFY(vantora::test::waitFor([&] { return !timeout.isEmpty(); }, 3000));
        const qint64 elapsed = clock.elapsed();
        QVERIFY2(elapsed >= 945 && elapsed < 2500, qPrintable(QString::number(elapsed)));
        QCOMPARE(timeout.size(), 1);
        QCOMPARE(w.status(), int(QRCodeWidget::StateExpired));
        // the faded code now carries the message, never the scannable text
        QCOMPARE(QString::fromUtf8(readQrCode(framedCode(render(w), 32, true))),
                 QString("The QR code has expired"));
        // other states leave a running timer alone; a new valid code starts it again
        w.setStatus(QRCodeWidget::StateValid);
        w.setStatus(QRCodeWidget::StateScanned);
        QVERIFY(w.isExpiryRunning());
    }
};

VANTORA_TEST_MAIN(TstQRCodeWidget)
#include "tst_qrcode_widget.moc"
