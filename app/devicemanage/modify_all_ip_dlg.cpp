#include "modify_all_ip_dlg.h"

#include "ip_change_rules.h"
#include "network_adapters.h"
#include "skin_utils.h"

#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimerEvent>
#include <QVBoxLayout>

void ModifyIPThread::run() { m_dlg->modifyAllIP(); }

ModifyAllIPDlg::ModifyAllIPDlg(QWidget *parent) : DropShadowWidget(parent)
{
    setObjectName(QStringLiteral("ModifyAllIPDlg"));
    setWindowTitle(QStringLiteral("ModifyAllIPDlg"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setOffset(0, 0);
    shadow->setColor(Qt::black);
    shadow->setBlurRadius(5);
    setGraphicsEffect(shadow);
    setFixedSize(491, 266);

    m_lblTextTitle = new QLabel(tr("Batch Modify IP"), this);
    m_lblTextTitle->setObjectName(QStringLiteral("m_lblTextTitle"));
    m_lblTextTitle->setAlignment(Qt::AlignCenter);
    m_lblTextTitle->setMinimumHeight(27);
    m_btnClose = new QPushButton(this);
    m_btnClose->setObjectName(QStringLiteral("m_btnClose"));
    m_btnClose->setFixedSize(21, 21);
    setButtonSkin(m_btnClose, SkinMainWindow, QStringLiteral("mw_close.png"), QStringLiteral("mw_closeA.png"),
                  QStringLiteral("mw_closeA.png"));
    auto *title = new QHBoxLayout;
    title->addWidget(m_lblTextTitle, 1);
    title->addWidget(m_btnClose);

    auto *grid = new QGridLayout;
    auto edit = [&](int row, const char *name, const QString &label, QLineEdit **out) {
        grid->addWidget(new QLabel(label, this), row, 0);
        *out = new QLineEdit(this);
        (*out)->setObjectName(QString::fromLatin1(name));
        grid->addWidget(*out, row, 1);
    };
    edit(0, "m_StartIPAddrlineEdit", tr("Start IP"), &m_StartIPAddrlineEdit);
    edit(1, "m_NetmasklineEdit", tr("Subnet Mask"), &m_NetmasklineEdit);
    edit(2, "m_GatewaylineEdit", tr("Gateway"), &m_GatewaylineEdit);

    m_lblTextInfo = new QLabel(this);
    m_lblTextInfo->setObjectName(QStringLiteral("m_lblTextInfo"));
    m_OKBtn = new QPushButton(tr("OK"), this);
    m_OKBtn->setObjectName(QStringLiteral("m_OKBtn"));
    m_CancelBtn = new QPushButton(tr("Cancel"), this);
    m_CancelBtn->setObjectName(QStringLiteral("m_CancelBtn"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_OKBtn);
    buttons->addWidget(m_CancelBtn);
    buttons->addStretch();

    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(10, 5, 10, 15);
    v->addLayout(title);
    v->addSpacing(10);
    v->addLayout(grid);
    v->addWidget(m_lblTextInfo);
    v->addLayout(buttons);

    setTabOrder(m_StartIPAddrlineEdit, m_NetmasklineEdit);
    setTabOrder(m_NetmasklineEdit, m_GatewaylineEdit);
    setTabOrder(m_GatewaylineEdit, m_OKBtn);
    setTabOrder(m_OKBtn, m_CancelBtn);
    setTabOrder(m_CancelBtn, m_btnClose);

    connect(m_btnClose, &QPushButton::clicked, this, &ModifyAllIPDlg::onbtnCloseclicked);
    connect(m_OKBtn, &QPushButton::clicked, this, &ModifyAllIPDlg::onbtnOkClicked);
    connect(m_CancelBtn, &QPushButton::clicked, this, &ModifyAllIPDlg::onbtnCancleClicked);
}

ModifyAllIPDlg::~ModifyAllIPDlg()
{
    stopWorker();
    delete m_thread;
}

void ModifyAllIPDlg::stopWorker()
{
    m_stop = true;
    if (m_thread)
        m_thread->wait();
}

void ModifyAllIPDlg::done(int r)
{
    // the worker writes the list and the counts: it ends before exec() hands them back
    stopWorker();
    if (m_timerId) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
    DropShadowWidget::done(r);
}

void ModifyAllIPDlg::setDevices(const QList<TSearchEntryCopy> &devices)
{
    m_devices = devices;
    const QVector<ipchange::AdapterSlot> table = ipchange::getAdapterAddressList();
    int pick = 0;
    for (int i = 0; i < table.size(); ++i)
        if (!table[i].gateway.isEmpty() && table[i].gateway != QLatin1String("0.0.0.0")) {
            pick = i;
            break;
        }
    const ipchange::AdapterSlot s = table.value(pick);
    const int dot = s.ip.lastIndexOf(QLatin1Char('.'));
    m_StartIPAddrlineEdit->setText(dot < 0 ? QString() : s.ip.left(dot + 1) + QStringLiteral("11"));
    m_NetmasklineEdit->setText(s.mask);
    m_GatewaylineEdit->setText(s.gateway);
}

bool ModifyAllIPDlg::checkIPv4(const QString &text)
{
    if (ipchange::isIPv4Text(text))
        return true;
    m_lblTextInfo->setText(tr("Input is not legal"));
    return false;
}

void ModifyAllIPDlg::onbtnCloseclicked()
{
    m_lblTextInfo->clear();
    reject();
    close();
}

void ModifyAllIPDlg::onbtnCancleClicked()
{
    m_lblTextInfo->clear();
    reject();
}

void ModifyAllIPDlg::onbtnOkClicked()
{
    const QString ip = m_StartIPAddrlineEdit->text(), mask = m_NetmasklineEdit->text(),
                  gw = m_GatewaylineEdit->text();
    QString error;
    if (ip.isEmpty())
        error = tr("The IP address can not be null");
    else if (mask.isEmpty())
        error = tr("The Subnet mask can not be null");
    else if (gw.isEmpty())
        error = tr("The Gateway can not be null");
    else if (ip == gw)
        error = tr("The IP address is the same as the gateway");
    else if (!ipchange::sameSubnet(ip, gw, mask))
        error = tr("IP and Subnet mask is inconsistent,now use old settings!");
    else if (!ipchange::hostPartValid(ip, mask))
        error = tr("IP address is invalid");
    if (!error.isEmpty()) {
        m_lblTextInfo->setText(error);
        return;
    }
    if (!checkIPv4(ip) || !checkIPv4(mask) || !checkIPv4(gw))
        return;
    if (m_thread && (m_thread->isRunning() || m_runDone))
        return;   // one run per dialog; a second OK changes nothing
    m_start = ip;
    m_mask = mask;
    m_gateway = gw;
    if (!m_thread)
        m_thread = new ModifyIPThread(this);
    m_devices.detach();   // the worker writes the elements while the tick reads the size
    m_stop = false;
    ++m_workersStarted;
    m_thread->start(QThread::InheritPriority);
    m_timerId = startTimer(1000);
}

void ModifyAllIPDlg::modifyAllIP()
{
    const int count = m_devices.size();
    const int wanted = qMin(count, int(ipchange::kMaxDevices));
    QVector<TLocalIPInfo> found;
    // once stopped every address counts as taken, so the search ends without pinging
    findFreeIPsFrom(m_start, m_mask, m_gateway, wanted, found,
                    [this](uint32_t a) { return m_stop ? 0 : pingHost(a); });
    int done = 0;
    for (int i = 0; i < found.size() && i < count; ++i) {
        if (m_stop)
            break;
        TSearchEntryCopy &c = m_devices[i];
        __NetSDK_IPC_ENTRYV2 item = c.entry;
        ipchange::setStaticAddress(item, found[i].ip, found[i].mask, found[i].gateway);
        if (DVK_Loc_ModifyNetParam(c.index, &item, item.trailing) == 0)
            c.entry = item;
        else
            ++m_refused;   // the device keeps its address; so does its entry
        m_finished = ++done;
    }
    if (!m_stop && done < count)
        emit signalModifyIPCompleted(done, count);
    m_runDone = true;
}

void ModifyAllIPDlg::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timerId) {
        DropShadowWidget::timerEvent(event);
        return;
    }
    ++m_elapsed;
    QString line = tr("Modifying device's IP") + QStringLiteral("...%1").arg(m_elapsed) + tr("Total")
        + QStringLiteral(":%1").arg(m_devices.size()) + tr("Finish") + QStringLiteral(":%1").arg(m_finished.load());
    if (m_refused.load() > 0)
        line += tr("Refused") + QStringLiteral(":%1").arg(m_refused.load());
    m_lblTextInfo->setText(line);
    if (m_runDone) {
        killTimer(m_timerId);
        m_timerId = 0;
        accept();
    }
}

void ModifyAllIPDlg::paintEvent(QPaintEvent *event)
{
    DropShadowWidget::paintEvent(event);
    QPainter p(this);
    if (!p.isActive())
        return;
    p.fillRect(rect().adjusted(5, 5, -5, -5), QColor(235, 235, 235));
    p.end();
    drawTitleStrip(QStringLiteral("drop_title.png"), 5);
}
