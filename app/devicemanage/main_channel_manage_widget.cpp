#include "main_channel_manage_widget.h"

#include "dkv_dev_info.h"
#include "remote_cfg_sender.h"

#include <QDomDocument>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kNvrStartSearch = 3801;
constexpr int kSearchMs = 10000;

QTableWidget *makeTable(const QStringList &headers, QWidget *parent)
{
    auto *t = new QTableWidget(0, headers.size(), parent);
    t->setHorizontalHeaderLabels(headers);
    t->horizontalHeader()->setStretchLastSection(true);
    t->verticalHeader()->hide();
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return t;
}

} // namespace

MainChannelManageWidget::MainChannelManageWidget(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("MainChannelManageWidget"));
    setWindowTitle(tr("Channel management"));
    m_title = new QLabel(this);
    m_channels = makeTable({tr("Channel"), tr("IP address"), tr("Protocol"), tr("Status")}, this);
    m_channels->setObjectName(QStringLiteral("m_tableChannel"));
    m_found = makeTable({tr("IP address"), tr("Port"), tr("Protocol"), tr("Model")}, this);
    m_found->setObjectName(QStringLiteral("m_tableSearch"));
    m_btnNetwork = new QPushButton(tr("NVR network"), this);
    m_btnClose = new QPushButton(tr("Close"), this);
    m_btnClose->setObjectName(QStringLiteral("m_btnClose"));
    m_searchTimer = new QTimer(this);
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(kSearchMs);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_btnNetwork);
    buttons->addStretch();
    buttons->addWidget(m_btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_title);
    layout->addWidget(new QLabel(tr("Added channels"), this));
    layout->addWidget(m_channels, 3);
    layout->addWidget(new QLabel(tr("Devices found by the NVR"), this));
    layout->addWidget(m_found, 2);
    layout->addLayout(buttons);

    connect(m_btnClose, &QPushButton::clicked, this, [this] {
        emit sigClosed();
        reject();
    });
    connect(m_btnNetwork, &QPushButton::clicked, this, [this] {
        if (m_device)
            emit sigShowNvrConfig(m_device);
    });
}

MainChannelManageWidget::~MainChannelManageWidget() = default;

void MainChannelManageWidget::setDevice(DKV_DEV_INFO *device)
{
    m_device = device;
    m_title->setText(device ? QString::fromUtf8(fieldBytes(device->szDevName)) : QString());
}

void MainChannelManageWidget::startDeviceSearch(int clear)
{
    if (clear == 1)
        m_found->setRowCount(0);
    if (!m_device)
        return;
    ++m_searchRequests;
    RemoteCfgSender::instance()->sendCommand(m_device, kNvrStartSearch, 0, "", -1);
    m_searchTimer->start();
}

bool MainChannelManageWidget::isSearching() const { return m_searchTimer->isActive(); }

void MainChannelManageWidget::initChannelTable()
{
    m_channels->setRowCount(0);
}

void MainChannelManageWidget::record(const QString &entry, qint64 handle, DKV_DEV_INFO *device, const QString &text)
{
    m_received.append({entry, handle, device, text});
}

void MainChannelManageWidget::fillTable(QTableWidget *table, const QString &xml, const QString &tag,
                                        const QStringList &attributes)
{
    // the answers carry their elements side by side: wrap them into one document
    QDomDocument doc;
    if (!doc.setContent(QStringLiteral("<list>%1</list>").arg(xml)))
        return;
    const QDomNodeList nodes = doc.elementsByTagName(tag);
    table->setRowCount(0);
    for (int i = 0; i < nodes.size(); ++i) {
        const QDomElement e = nodes.at(i).toElement();
        const int row = table->rowCount();
        table->insertRow(row);
        for (int c = 0; c < attributes.size(); ++c)
            table->setItem(row, c, new QTableWidgetItem(e.attribute(attributes.at(c))));
    }
}

void MainChannelManageWidget::onRemoteSearchResult(qint64 handle, const char *xml)
{
    const QString text = QString::fromUtf8(xml ? xml : "");
    record(QStringLiteral("onRemoteSearchResult"), handle, nullptr, text);
    m_searchTimer->stop();
    fillTable(m_found, text, QStringLiteral("IPC"),
              {QStringLiteral("IpAddr"), QStringLiteral("Port"), QStringLiteral("Protocol"), QStringLiteral("Model")});
}

void MainChannelManageWidget::onRemoteModifyIPResult(qint64 handle, const char *xml)
{
    record(QStringLiteral("onRemoteModifyIPResult"), handle, nullptr, QString::fromUtf8(xml ? xml : ""));
}

void MainChannelManageWidget::onChannelInfoResult(DKV_DEV_INFO *device, const QString &xml)
{
    record(QStringLiteral("onChannelInfoResult"), 0, device, xml);
    if (device == m_device)
        fillTable(m_channels, xml, QStringLiteral("ChannelInfo"),
                  {QStringLiteral("ChannelId"), QStringLiteral("IpAddr"), QStringLiteral("Protocol"),
                   QStringLiteral("Status")});
}

int MainChannelManageWidget::onChannelModifyIPResult(DKV_DEV_INFO *device, const char *xml)
{
    if (!device || !xml)
        return -1;
    record(QStringLiteral("onChannelModifyIPResult"), 0, device, QString::fromUtf8(xml));
    return 0;
}

int MainChannelManageWidget::onChannelNameResult(DKV_DEV_INFO *device, const char *xml)
{
    if (!device || !xml)
        return -1;
    record(QStringLiteral("onChannelNameResult"), 0, device, QString::fromUtf8(xml));
    return -1;
}
