#include "qrcode_widget.h"

#include "skin_utils.h"

#include <QImage>
#include <QPainter>
#include <QTimer>

#include <qrencode.h>

#include <memory>

namespace {

QPixmap statePicture(const QString &name)
{
    const QPixmap source(skinFilePath(SkinLogin, name));
    if (source.isNull())
        return source;
    return source.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

struct QRcodeFree {
    void operator()(QRcode *code) const { QRcode_free(code); }
};

} // namespace

QRCodeWidget::QRCodeWidget(QWidget *parent) : QWidget(parent)
{
    m_expiry = new QTimer(this);
    m_expiry->setSingleShot(true);
    // a coarse timer may fire 5% early: seconds too soon on a two-minute code
    m_expiry->setTimerType(Qt::PreciseTimer);
    connect(m_expiry, &QTimer::timeout, this, &QRCodeWidget::slotQRCodeValidTimeout);
    m_okPixmap = statePicture(QStringLiteral("scan_code_ok.png"));
    m_failedPixmap = statePicture(QStringLiteral("scan_code_failed.png"));
}

void QRCodeWidget::setQRCodeText(const QString &text)
{
    m_text = text;
    update();
}

void QRCodeWidget::setValidTime(int milliseconds)
{
    m_validTime = milliseconds;
}

void QRCodeWidget::setStatus(int state)
{
    m_status = state;
    if (state == StateValid && m_expiry)
        // a little early, so the code is gone before the server forgets it
        m_expiry->start(qMax(0, m_validTime - 50));
    update();
}

bool QRCodeWidget::isExpiryRunning() const
{
    return m_expiry && m_expiry->isActive();
}

QString QRCodeWidget::encodedText() const
{
    return m_text.isEmpty() ? QString::number(m_status) : m_text;
}

void QRCodeWidget::slotQRCodeValidTimeout()
{
    // the faded code then carries the message, never the scannable text
    m_text = tr("The QR code has expired");
    m_status = StateExpired;
    update();
    emit signalQRCodeTimeout();
}

void QRCodeWidget::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    const int w = width();
    const int h = height();
    QPainter painter(this);

    const QByteArray bytes = encodedText().toUtf8();
    std::unique_ptr<QRcode, QRcodeFree> code(
        QRcode_encodeString(bytes.constData(), 2, QR_ECLEVEL_Q, QR_MODE_8, 1));
    if (code) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawRect(0, 0, w, h);
        const int n = qMax(1, code->width);
        const double mw = double(w) / n;
        const double mh = double(h) / n;
        painter.setBrush(m_status == StateValid ? QColor(Qt::black) : QColor(Qt::gray));
        for (int row = 0; row < code->width; ++row) {
            const unsigned char *line = code->data + row * code->width;
            for (int column = 0; column < code->width; ++column)
                if (line[column] & 1)
                    painter.drawRect(QRectF(mw * column, mh * row, mw, mh));
        }
    }
    code.reset();

    if (m_status != StateValid) {
        QImage veil(w, h, QImage::Format_ARGB32_Premultiplied);
        veil.fill(Qt::transparent);
        {
            QPainter p(&veil);
            p.setOpacity(0.9);
            p.fillRect(veil.rect(), Qt::white);
        }
        painter.drawImage(0, 0, veil);
    }

    painter.setRenderHint(QPainter::Antialiasing);
    const QPixmap *picture = nullptr;
    QString message;
    switch (m_status) {
    case StateScanned:
    case StateScannedToo:
        picture = &m_okPixmap;
        message = tr("Scan code successfully, please confirm login in the app");
        break;
    case StateLogining:
        picture = &m_okPixmap;
        message = tr("Logining...");
        break;
    case StateLoadFailed:
        picture = &m_failedPixmap;
        message = tr("QR code loading failed");
        break;
    case StateExpired:
        picture = &m_failedPixmap;
        message = tr("The QR code has expired");
        break;
    case StateCancelled:
        picture = &m_failedPixmap;
        message = tr("User cancels login");
        break;
    case StateLoginFailed:
        picture = &m_failedPixmap;
        message = tr("Login failed");
        break;
    default:
        break;
    }
    if (picture && !picture->isNull())
        painter.drawPixmap((w - picture->width()) / 2, h / 2 - picture->height() - 10, *picture);
    if (!message.isEmpty()) {
        QFont font = painter.font();
        font.setPointSize(10);
        font.setWeight(75);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QRect(0, h / 2, w, h / 2), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                         message);
    }
}
