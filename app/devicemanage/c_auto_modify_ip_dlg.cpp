#include "c_auto_modify_ip_dlg.h"

#include "dkv_dev_info.h"
#include "ip_change_rules.h"
#include "network_adapters.h"
#include "skin_utils.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <cstring>

namespace {
std::atomic_int s_pauseMs{2500};
}

void CAutoModifyIPDlg::setPauseMs(int ms) { s_pauseMs = ms; }

CAutoModifyIPDlg::CAutoModifyIPDlg(QWidget *parent) : DropShadowWidget(parent), m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("CAutoModifyIPDlg"));
    setWindowTitle(QStringLiteral("CAutoModifyIPDlg"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(590, 210);

    m_titleLb = new QLabel(this);
    m_titleLb->setObjectName(QStringLiteral("m_titleLb"));
    m_btnClose = new QPushButton(this);
    m_btnClose->setObjectName(QStringLiteral("m_btnClose"));
    m_btnClose->setFixedSize(20, 20);
    setButtonSkin(m_btnClose, SkinMainWindow, QStringLiteral("mw_close.png"), QStringLiteral("mw_closA.png"),
                  QStringLiteral("mw_closeA.png"));
    m_lblModifyInfo = new QLabel(this);
    m_lblModifyInfo->setObjectName(QStringLiteral("m_lblModifyInfo"));
    m_lblModifyInfo->setFixedSize(480, 32);
    m_lblFinshInfo = new QLabel(this);
    m_lblFinshInfo->setObjectName(QStringLiteral("m_lblFinshInfo"));
    m_lblFinshInfo->setFixedSize(480, 32);

    auto *title = new QHBoxLayout;
    title->addWidget(m_titleLb, 1);
    title->addWidget(m_btnClose);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(10, 3, 10, 10);
    v->addLayout(title);
    v->addStretch();
    v->addWidget(m_lblModifyInfo, 0, Qt::AlignHCenter);
    v->addWidget(m_lblFinshInfo, 0, Qt::AlignHCenter);
    v->addStretch();

    connect(m_btnClose, &QPushButton::clicked, this, &CAutoModifyIPDlg::onbtnCloseclicked);
    connect(m_timer, &QTimer::timeout, this, &CAutoModifyIPDlg::OnModifyIPTimer);
    m_timer->start(1000);
}

CAutoModifyIPDlg::~CAutoModifyIPDlg()
{
    stopWorker();
    delete m_thread;
}

bool CAutoModifyIPDlg::workerRunning() const { return m_thread && m_thread->isRunning(); }

void CAutoModifyIPDlg::stopWorker()
{
    m_stop = true;
    if (m_thread)
        m_thread->wait();
}

void CAutoModifyIPDlg::done(int r)
{
    // the caller uses its records as soon as exec() returns
    stopWorker();
    m_timer->stop();
    DropShadowWidget::done(r);
}

void CAutoModifyIPDlg::setMessage(const QString &text) { m_titleLb->setText(text); }

void CAutoModifyIPDlg::setDevices(const QList<TSearchEntryCopy> &devices, DKV_DEV_INFO *records, int count)
{
    if (m_thread)
        return;   // one run per dialog
    m_devices = devices;
    m_devices.detach();
    m_total = m_devices.size();
    m_records = records;
    m_recordCount = records ? count : 0;
    m_thread = QThread::create([this] { modifyThreadProc(); });
    m_thread->start();
}

void CAutoModifyIPDlg::modifyThreadProc()
{
    const int count = m_devices.size();
    if (count == 0) {
        m_runDone = true;
        return;
    }
    const int wanted = qMin(count, int(ipchange::kMaxDevices));
    QVector<TLocalIPInfo> found;
    QVector<TLocalIPInfo> adapters;
    getLocalIPInfoList(adapters);
    findFreeIPAddressesOn(adapters, wanted, found, nullptr,
                          [this](uint32_t a) { return m_stop ? 0 : pingHost(a); });
    int moved = 0;
    for (int i = 0; i < found.size() && i < count; ++i) {
        if (m_stop)
            break;
        const TSearchEntryCopy &c = m_devices[i];
        const QByteArray serial(c.entry.szSerial, int(qstrnlen(c.entry.szSerial, sizeof c.entry.szSerial)));
        int j = -1;
        for (int k = 0; k < m_recordCount; ++k)
            if (fieldBytes(m_records[k].szDevId) == serial) {
                j = k;
                break;
            }
        if (j < 0) {
            m_finished = i + 1;
            continue;
        }
        QString gateway = found[i].gateway;
        if (gateway.isEmpty())
            gateway = found[i].ip.left(found[i].ip.lastIndexOf(QLatin1Char('.')) + 1) + QStringLiteral("1");
        __NetSDK_IPC_ENTRYV2 item = c.entry;
        ipchange::setStaticAddress(item, found[i].ip, found[i].mask, gateway);
        if (DVK_Loc_ModifyNetParam(c.index, &item, item.trailing) == 0) {
            DKV_DEV_INFO &r = m_records[j];
            const QByteArray ip = found[i].ip.toUtf8();
            copyText(r.szDevKey, ip);
            copyText(r.szDevName, ip);
            ipchange::copyNetBlock(r, item);
            ++moved;
            // the device needs a moment at its new address; a close cuts the wait short
            for (int waited = 0; waited < s_pauseMs && !m_stop; waited += 50)
                QThread::msleep(50);
        } else {
            ++m_refused;   // the record keeps the address the device still has
        }
        m_finished = i + 1;
    }
    if (found.size() < count)
        m_shortfall = true;
    m_runDone = true;
}

void CAutoModifyIPDlg::onbtnCloseclicked()
{
    m_stop = true;
    close();
    reject();
}

void CAutoModifyIPDlg::OnModifyIPTimer()
{
    ++m_elapsed;
    m_lblModifyInfo->setText(tr("Modifying device's IP") + QStringLiteral("...%1").arg(m_elapsed));
    QString line = tr("Total") + QStringLiteral(":%1").arg(m_total) + tr("Finish")
        + QStringLiteral(":%1").arg(m_finished.load());
    if (m_refused.load() > 0)
        line += tr("Refused") + QStringLiteral(":%1").arg(m_refused.load());
    m_lblFinshInfo->setText(line);
    if (!m_runDone)
        return;
    m_timer->stop();
    if (m_shortfall) {
        // the run is over: say so and leave the dialog to the operator
        m_lblModifyInfo->setText(tr("Insufficient available IP addresses, some devices have not been modified!"));
        return;
    }
    accept();
}

void CAutoModifyIPDlg::paintEvent(QPaintEvent *event)
{
    DropShadowWidget::paintEvent(event);
    drawTitleStrip();
}
