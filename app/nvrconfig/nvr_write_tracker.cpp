#include "nvr_write_tracker.h"

#include "c_nvr_config.h"
#include "qnvr_web_message_box.h"
#include "remote_cfg_widget.h"

#include <QTimer>

#include <algorithm>

NvrWriteTracker::NvrWriteTracker(CNVRConfig *window)
    : QObject(window), m_window(window), m_deadline(new QTimer(this))
{
    m_clock.start();
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, &NvrWriteTracker::onDeadline);
}

int NvrWriteTracker::track(int code, int sendResult, const QString &successText, const QString &failureText,
                           std::function<void(bool ok)> settled)
{
    if (sendResult < 0) {
        // not handed over: no answer will come
        show(failureText);
        if (settled)
            settled(false);
        return sendResult;
    }
    const int wait = answerTimeoutMs();
    m_pending.append({code, m_clock.elapsed() + wait, successText, failureText, std::move(settled)});
    armTimer();
    return sendResult;
}

int NvrWriteTracker::track(int code, int sendResult, std::function<void(bool)> settled)
{
    return track(code, sendResult, QString(), QString(), std::move(settled));
}

int NvrWriteTracker::answerTimeoutMs() const
{
    return m_timeoutMs > 0 ? m_timeoutMs : RemoteCfg_Widget::writeAnswerTimeoutMs(m_window->device());
}

bool NvrWriteTracker::deliver(int code, int status)
{
    for (int i = 0; i < m_pending.size(); ++i) {
        if (m_pending[i].code == code) {
            settle(i, status == 0);
            return true;
        }
    }
    return false;
}

void NvrWriteTracker::dropAll()
{
    m_pending.clear();
    armTimer();
}

void NvrWriteTracker::settle(int index, bool ok)
{
    const Pending done = m_pending.takeAt(index);
    armTimer();
    show(ok ? done.success : done.failure);
    if (done.settled)
        done.settled(ok);
}

void NvrWriteTracker::show(const QString &text)
{
    if (text.isEmpty())
        return;
    QNvrWebMessageBox *box = m_window->hintBox();
    box->setTitle(tr("Hint"));
    box->setText(text);
    box->show();
    box->raise();   // above the window also when the window was raised after the box's last showing
}

void NvrWriteTracker::onDeadline()
{
    const qint64 now = m_clock.elapsed();
    for (int i = 0; i < m_pending.size();) {
        if (m_pending[i].deadlineMs <= now)
            settle(i, false);
        else
            ++i;
    }
    armTimer();
}

void NvrWriteTracker::armTimer()
{
    if (m_pending.isEmpty()) {
        m_deadline->stop();
        return;
    }
    qint64 first = m_pending.first().deadlineMs;
    for (const Pending &p : m_pending)
        first = std::min(first, p.deadlineMs);
    m_deadline->start(int(std::max<qint64>(0, first - m_clock.elapsed())));
}
