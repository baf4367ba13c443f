#include "remote_cfg_widget.h"

#include "device_kind.h"
#include "devkora.h"
#include "remote_cfg_message_presenter.h"
#include "remote_cfg_sender.h"
#include "skin_utils.h"

#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdlib>

namespace {

int sdkOption(const char *key, int fallback)
{
    char value[32] = {};
    if (DVK_GetOption(key, value, int(sizeof value)) < 0)
        return fallback;
    char *end = nullptr;
    const long v = std::strtol(value, &end, 10);
    return (end != value && v > 0 && v < 3600 * 1000) ? int(v) : fallback;
}

} // namespace

RemoteCfg_Widget::RemoteCfg_Widget(DKV_DEV_INFO *dev, QWidget *parent)
    : QWidget(parent), device(dev)
{
    m_clock.start();
}

RemoteCfg_Widget::~RemoteCfg_Widget() = default;

void RemoteCfg_Widget::setChannel(int ch)
{
    channel = ch;
}

void RemoteCfg_Widget::requestConfig(DKV_DEV_INFO *dev)
{
    device = dev;
}

int RemoteCfg_Widget::setCapability(const TDevCapabilityInfo *)
{
    return 0;
}

QSize RemoteCfg_Widget::buttonSizeForScreenWidth(int screenWidth)
{
    return screenWidth >= 2560 ? QSize(120, 30) : QSize(75, 23);
}

void RemoteCfg_Widget::adjustButtonSize(QPushButton *button)
{
    if (!button)
        return;
    button->setFixedSize(buttonSizeForScreenWidth(screenWidthAtCursor()));
}

int RemoteCfg_Widget::writeAnswerTimeoutMs(const DKV_DEV_INFO *dev)
{
    const int sdk = isCloudDevice(dev) ? sdkOption("http/timeout_ms", 15000)
                                       : sdkOption("link/command_timeout_ms", 10000);
    return sdk + kAnswerMarginMs;
}

int RemoteCfg_Widget::sendWrite(int code, const QByteArray &body, WriteReport report)
{
    return track(code, RemoteCfgSender::instance()->setConfig(device, code, body.constData(), channel), report);
}

int RemoteCfg_Widget::sendDataWrite(int code, const QByteArray &body, WriteReport report)
{
    return track(code, RemoteCfgSender::instance()->sendDataCommand(device, code, 0, body.constData(), channel),
                 report);
}

int RemoteCfg_Widget::sendLanWrite(int code, const QByteArray &body, WriteReport report)
{
    return track(code, RemoteCfgSender::instance()->sendLanCommand(device, code, 0, body.constData()), report);
}

int RemoteCfg_Widget::sendCommandWrite(int code, int subCode, const QByteArray &body, WriteReport report)
{
    return track(code, RemoteCfgSender::instance()->sendCommand(device, code, subCode, body.constData(), channel),
                 report);
}

int RemoteCfg_Widget::track(int code, int result, WriteReport report)
{
    if (result < 0) {
        // not handed over: no answer will ever come
        if (report == WriteReport::Box)
            showFailure();
        writeFinished(code, false);
        return result;
    }
    m_pending.append({code, m_clock.elapsed() + writeAnswerTimeoutMs(device), report});
    armTimer();
    return result;
}

bool RemoteCfg_Widget::deliverAnswer(int code, int status)
{
    for (int i = 0; i < m_pending.size(); ++i) {
        if (m_pending[i].code == code) {
            settle(i, status == 0);
            return true;
        }
    }
    return false;
}

void RemoteCfg_Widget::dropPendingWrites()
{
    m_pending.clear();
    armTimer();
}

void RemoteCfg_Widget::settle(int index, bool ok)
{
    const Pending done = m_pending.takeAt(index);
    const int code = done.code;
    armTimer();
    if (done.report == WriteReport::Quiet) {
        // the page reports it together with the rest of its Save
    } else if (ok) {
        const QString text = writeSuccessText();
        if (!text.isEmpty())
            showMessage(writeSuccessTitle(), text);
    } else {
        showFailure();
    }
    writeFinished(code, ok);
}

void RemoteCfg_Widget::onDeadline()
{
    const qint64 now = m_clock.elapsed();
    for (int i = 0; i < m_pending.size();) {
        if (m_pending[i].deadlineMs <= now)
            settle(i, false);   // settle() re-arms for the rest
        else
            ++i;
    }
    armTimer();
}

void RemoteCfg_Widget::armTimer()
{
    if (m_pending.isEmpty()) {
        if (m_deadline)
            m_deadline->stop();
        return;
    }
    if (!m_deadline) {
        m_deadline = new QTimer(this);
        m_deadline->setSingleShot(true);
        m_deadline->setTimerType(Qt::PreciseTimer);
        connect(m_deadline, &QTimer::timeout, this, [this] { onDeadline(); });
    }
    qint64 first = m_pending.first().deadlineMs;
    for (const Pending &p : m_pending)
        first = std::min(first, p.deadlineMs);
    m_deadline->start(int(std::max<qint64>(0, first - m_clock.elapsed())));
}

void RemoteCfg_Widget::showMessage(const QString &boxTitle, const QString &text)
{
    RemoteCfgMessagePresenter::current()->information(this, boxTitle, text);
}

void RemoteCfg_Widget::showFailure()
{
    showMessage(writeFailureTitle(), writeFailureText());
}

QString RemoteCfg_Widget::writeFailureTitle() const
{
    return tr("Error");
}

QString RemoteCfg_Widget::writeFailureText() const
{
    return tr("Configuration failure");
}

QString RemoteCfg_Widget::writeSuccessTitle() const
{
    return tr("Successe");
}

QString RemoteCfg_Widget::writeSuccessText() const
{
    return tr("Configuration successe");
}

void RemoteCfg_Widget::writeFinished(int, bool)
{
}
