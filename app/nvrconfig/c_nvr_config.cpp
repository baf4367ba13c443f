#include "c_nvr_config.h"

#include "dkv_dev_info.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

struct Item {
    int number;
    int group;
    const char *text;
};

// Items of the menu in their order; a group's number is that of the item before its first.
const Item kItems[] = {
    {1, 0, QT_TRANSLATE_NOOP("CNVRConfig", "General")},
    {2, 0, QT_TRANSLATE_NOOP("CNVRConfig", "User")},
    {3, 0, QT_TRANSLATE_NOOP("CNVRConfig", "Time")},
    {5, 4, QT_TRANSLATE_NOOP("CNVRConfig", "Stream Config")},
    {6, 4, QT_TRANSLATE_NOOP("CNVRConfig", "Preview Config")},
    {8, 7, QT_TRANSLATE_NOOP("CNVRConfig", "Network Config")},
    {9, 7, QT_TRANSLATE_NOOP("CNVRConfig", "GB28181")},
    {11, 10, QT_TRANSLATE_NOOP("CNVRConfig", "Record Config")},
    {13, 12, QT_TRANSLATE_NOOP("CNVRConfig", "Information")},
    {14, 12, QT_TRANSLATE_NOOP("CNVRConfig", "Maintain")},
    {16, 15, QT_TRANSLATE_NOOP("CNVRConfig", "Disk Browse")},
};

// Tabs across the top (group 10 has none: it is reached only by selectGroup).
const std::pair<int, const char *> kTabs[] = {
    {0, QT_TRANSLATE_NOOP("CNVRConfig", "General")},   {4, QT_TRANSLATE_NOOP("CNVRConfig", "Channel")},
    {7, QT_TRANSLATE_NOOP("CNVRConfig", "Network")},   {12, QT_TRANSLATE_NOOP("CNVRConfig", "System")},
    {15, QT_TRANSLATE_NOOP("CNVRConfig", "Peripherals")},
};

QString devIdOf(const QString &xml)
{
    if (!xml.startsWith(QLatin1String("<DevId>")))
        return QString();
    const int end = xml.indexOf(QLatin1String("</DevId>"));
    return end < 0 ? QString() : xml.mid(7, end - 7);
}

} // namespace

CNVRConfig::CNVRConfig(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CNVRConfig"));
    setWindowTitle(tr("NVR configuration"));
    m_title = new QLabel(this);
    m_tabs = new QButtonGroup(this);
    auto *tabRow = new QHBoxLayout;
    for (const auto &[group, text] : kTabs) {
        auto *b = new QPushButton(tr(text), this);
        b->setCheckable(true);
        b->setObjectName(QStringLiteral("groupTab%1").arg(group));
        m_tabs->addButton(b, group);
        tabRow->addWidget(b);
    }
    tabRow->addStretch();
    m_btnClose = new QPushButton(tr("Close"), this);
    m_btnClose->setObjectName(QStringLiteral("m_btnClose"));
    tabRow->addWidget(m_btnClose);

    m_items = new QListWidget(this);
    m_items->setFixedWidth(180);
    m_pages = new QStackedWidget(this);
    m_pageLabel = new QLabel(this);
    m_pageLabel->setAlignment(Qt::AlignCenter);
    m_pages->addWidget(m_pageLabel);
    auto *body = new QHBoxLayout;
    body->addWidget(m_items);
    body->addWidget(m_pages, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_title);
    layout->addLayout(tabRow);
    layout->addLayout(body, 1);

    connect(m_tabs, QOverload<int>::of(&QButtonGroup::buttonClicked), this, &CNVRConfig::selectGroup);
    connect(m_items, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            showItem(m_items->item(row)->data(Qt::UserRole).toInt());
    });
    connect(m_btnClose, &QPushButton::clicked, this, [this] {
        emit sigClosed();
        reject();
    });
}

CNVRConfig::~CNVRConfig() = default;

int CNVRConfig::firstItemOfGroup(int group)
{
    for (const Item &i : kItems)
        if (i.group == group)
            return i.number;
    return group;
}

bool CNVRConfig::isNvrPageCode(int code)
{
    static const QSet<int> codes = {501, 2005, 2015, 2500, 2505, 2510, 2515, 2550, 2560, 2561, 3000, 3020, 3030, 3500, 3502};
    return codes.contains(code);
}

void CNVRConfig::refreshMenu()
{
    m_title->setText(m_device ? QString::fromUtf8(fieldBytes(m_device->szDevName)) : QString());
    if (m_currentGroup < 0)
        selectGroup(0);
    else
        showGroupItems(m_currentGroup);   // the GB28181 item follows the device
}

void CNVRConfig::setDevice(DKV_DEV_INFO *device, int channel)
{
    m_device = device;
    m_channel = channel;
    if (!device)
        return;
    refreshMenu();
}

void CNVRConfig::selectGroup(int group)
{
    if (group == m_currentGroup)
        return;
    m_currentGroup = group;
    ++m_groupSelections;
    if (QAbstractButton *b = m_tabs->button(group))
        b->setChecked(true);
    showGroupItems(group);
}

void CNVRConfig::showGroupItems(int group)
{
    const bool gb = m_device && m_device->bGb28181Nvr;
    const QSignalBlocker block(m_items);
    m_items->clear();
    for (const Item &i : kItems) {
        if (i.group != group || (i.number == 9 && !gb))
            continue;
        auto *row = new QListWidgetItem(tr(i.text), m_items);
        row->setData(Qt::UserRole, i.number);
    }
    m_items->setCurrentRow(0);
    showItem(firstItemOfGroup(group));
}

void CNVRConfig::showItem(int item)
{
    m_currentItem = item;
    for (const Item &i : kItems)
        if (i.number == item)
            m_pageLabel->setText(tr(i.text));
}

void CNVRConfig::onCloudResponse(const QString &xml, int code)
{
    if (!isNvrPageCode(code))
        return;
    const QString id = devIdOf(xml);
    if (id.isEmpty() || !m_device)
        return;
    if (id != QString::fromUtf8(fieldBytes(m_device->szDevKey)) && id != QString::fromUtf8(fieldBytes(m_device->szDevId)))
        return;
    const QByteArray body = xml.mid(xml.indexOf(QLatin1String("</DevId>")) + 8).toUtf8();
    m_received.append({m_device, body, code, true});
}

void CNVRConfig::onDeviceResponse(DKV_DEV_INFO *device, const char *xml, int answerWord)
{
    if (!device || device != m_device)
        return;
    m_received.append({device, QByteArray(xml ? xml : ""), answerWord, false});
}
