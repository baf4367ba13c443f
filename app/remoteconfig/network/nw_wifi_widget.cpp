#include "nw_wifi_widget.h"

#include "app_globals.h"
#include "local_config.h"
#include "push_button.h"
#include "remote_cfg_body_writer.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_sender.h"
#include "remote_cfg_store.h"
#include "remote_cfg_xml.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <string>

Q_LOGGING_CATEGORY(lcWifiPage, "vantora.remoteconfig.wifi")

namespace {

const char *const kWifiAddressPattern =
    "^([01]?\\d\\d?|2[0-4]\\d|25[0-5])\\.([01]?\\d\\d?|2[0-4]\\d|25[0-5])\\."
    "([01]?\\d\\d?|2[0-4]\\d|25[0-5])\\.([01]?\\d\\d?|2[0-4]\\d|25[0-5])$";
constexpr int kWifiControlWidth = 150;
constexpr int kWifiEditMaxLength = 31;
// A network name has up to 32 bytes and a WPA key up to 64 hex digits (a 128-bit WEP
// key 32): shorter limits would cut a device's own value on show and send it back cut.
constexpr int kWifiEssidMaxLength = 32;
constexpr int kWifiKeyMaxLength = 64;
// the row's entry in the store's access-point list, kept across sorts
constexpr int kApEntryRole = Qt::UserRole + 1;

const char *const kWifiRegions[] = {
    "AG", "AR", "AW", "AU", "AT", "BS", "BB", "BM", "BR", "BE", "BG", "CA", "KY", "CL", "CN", "CO", "CR", "CY", "CZ",
    "DK", "DO", "EC", "SV", "FI", "FR", "DE", "GR", "GU", "GT", "HT", "HN", "HK", "HU", "IS", "IN", "ID", "IE", "IL",
    "IT", "JP", "JO", "LV", "LI", "LT", "LU", "MY", "MT", "MA", "MX", "NL", "NZ", "NO", "PE", "PT", "PL", "RO", "RU",
    "SA", "CS", "SG", "SK", "SI", "ZA", "KR", "ES", "SE", "CH", "TW", "TR", "GB", "UA", "AE", "US", "VE"};
const char *const kWifiMacModes[] = {"802.11b/g", "802.11b",       "802.11a", "802.11a/b/g", "802.11g",
                                     "802.11a/b/g/n", "802.11n", "802.11g/n", "802.11a/n", "802.11b/g/n"};
constexpr int kRateAutoIndex = 16;

enum EncryptIndex { kUnencrypted = 0, kWpa = 1, kWep = 2 };

QString fromStore(const std::string &s)
{
    return QString::fromStdString(s);
}

// items whose sent value is the item's data, never its (translated) text
void addDataItems(QComboBox *box, std::initializer_list<const char *> values)
{
    for (const char *v : values)
        box->addItem(QWidget::tr(v), QString::fromLatin1(v));
}

QString itemValue(const QComboBox *box)
{
    return box->currentIndex() < 0 ? QString() : box->currentData().toString();
}

// selects the item carrying that value; none leaves the combo as it is
void selectValue(QComboBox *box, const QString &value)
{
    const int i = value.isEmpty() ? -1 : box->findData(value);
    if (i >= 0)
        box->setCurrentIndex(i);
}

// the edit's text as typed, or the device's own bytes while it still shows the stored value
void wifiEditAttr(RemoteCfgBodyWriter &w, const char *name, const QString &shown, const std::string &stored,
                  const char *closing = "")
{
    if (shown == fromStore(stored))
        w.storedAttr(name, stored, closing);
    else
        w.attr(name, shown, closing);
}

void storedOr(RemoteCfgBodyWriter &w, const char *name, const QString &value, const std::string &stored,
              const char *closing = "")
{
    if (value.isEmpty())
        w.storedAttr(name, stored, closing);
    else
        wifiEditAttr(w, name, value, stored, closing);
}

bool isAcceptable(const QLineEdit *edit)
{
    QString text = edit->text();
    int pos = 0;
    return edit->validator() && edit->validator()->validate(text, pos) == QValidator::Acceptable;
}

} // namespace

NW_WiFi_Widget::NW_WiFi_Widget(DKV_DEV_INFO *dev, QWidget *parent, bool showSearch) : RemoteCfg_Widget(dev, parent)
{
    m_group = new QGroupBox(tr("WiFi Setup"), this);
    m_group->setStyleSheet(QStringLiteral("QGroupBox::title{color:green;}"));
    m_group->setContentsMargins(0, 0, 0, 0);
    auto *groupLayout = new QHBoxLayout(m_group);
    m_grid = new QGridLayout;
    m_grid->setContentsMargins(20, 0, 10, 0);
    groupLayout->addLayout(m_grid);

    auto *filler = new QLabel(m_group);
    int row = 0;
    auto addRow = [&](const QString &label, QWidget *control) {
        control->setFixedWidth(kWifiControlWidth);
        m_grid->addWidget(new QLabel(label, m_group), row, 0);
        m_grid->addWidget(control, row, 1);
        m_grid->addWidget(filler, row, 2);
        m_grid->addWidget(filler, row, 3);
        ++row;
    };
    auto combo = [&] { return new QComboBox(m_group); };
    auto edit = [&](QLineEdit::EchoMode echo, int maxLength) {
        auto *e = new QLineEdit(m_group);
        e->setEchoMode(echo);
        e->setMaxLength(maxLength);
        return e;
    };
    const QRegularExpression address(QString::fromLatin1(kWifiAddressPattern));
    auto addressEdit = [&] {
        QLineEdit *e = edit(QLineEdit::Normal, kWifiEditMaxLength);
        e->setValidator(new QRegularExpressionValidator(address, e));
        return e;
    };

    m_startWifi = combo();
    m_startWifi->addItems({QWidget::tr("Disable"), QWidget::tr("Enable")});
    addRow(tr("Start-up wifi"), m_startWifi);
    m_workMode = combo();
    m_workMode->addItem(QWidget::tr("Station"));
    addRow(tr("Working mode"), m_workMode);
    m_essid = edit(QLineEdit::Normal, kWifiEssidMaxLength);
    m_essid->setText(QStringLiteral("abc"));   // replaced by the refresh
    addRow(tr("ESSID"), m_essid);
    m_macMode = combo();
    for (const char *mode : kWifiMacModes)
        m_macMode->addItem(QWidget::tr(mode), QString::fromLatin1(mode));
    addRow(tr("Mac Mode"), m_macMode);
    m_region = combo();
    for (const char *code : kWifiRegions)
        m_region->addItem(QWidget::tr(code), QString::fromLatin1(code));
    addRow(tr("Channel region"), m_region);
    m_rate = combo();
    for (int i = 0; i < 16; ++i)
        m_rate->addItem(QWidget::tr("MCS%1").arg(i));
    m_rate->addItem(QWidget::tr("Auto"));
    addRow(tr("Communication rate"), m_rate);
    m_encrypt = combo();
    m_encrypt->addItems({QWidget::tr("Unencrypted"), QWidget::tr("WPA"), QWidget::tr("WEP")});
    addRow(tr("Encryption method"), m_encrypt);
    m_keyType = combo();
    m_keyType->setEnabled(false);
    addRow(tr("Key type"), m_keyType);
    m_authMode = combo();
    m_authMode->setEnabled(false);
    addRow(tr("Authentication mode"), m_authMode);
    m_key = edit(QLineEdit::Password, kWifiKeyMaxLength);
    m_key->setText(LocalConfig::instance() ? LocalConfig::instance()->getDefaultDevicePassword() : QString());
    m_key->setEnabled(false);
    addRow(tr("Secret key"), m_key);
    m_keyIndex = combo();
    addDataItems(m_keyIndex, {"1", "2", "3", "4"});
    m_keyIndex->setEnabled(false);
    addRow(tr("Key index"), m_keyIndex);
    m_dhcp = combo();
    m_dhcp->addItems({QWidget::tr("Disable"), QWidget::tr("Enable")});
    addRow(tr("DHCP Function"), m_dhcp);
    m_ip = addressEdit();
    addRow(tr("IP Address"), m_ip);
    m_mask = addressEdit();
    addRow(tr("Net Mask"), m_mask);
    m_gateway = addressEdit();
    addRow(tr("Gateway"), m_gateway);
    m_ping = combo();
    m_ping->addItems({QWidget::tr("Disable"), QWidget::tr("Enable")});
    addRow(tr("Start-up ping monitor dogs"), m_ping);
    m_pingAddress = addressEdit();
    m_pingAddress->setEnabled(false);
    addRow(tr("The IP address of Ping"), m_pingAddress);
    m_pingInterval = combo();
    addDataItems(m_pingInterval, {"3", "5", "10", "20", "30", "40", "50", "60"});
    m_pingInterval->setEnabled(false);
    addRow(tr("Ping time interval"), m_pingInterval);
    m_maxTimeout = combo();
    addDataItems(m_maxTimeout, {"10", "20", "30"});
    m_maxTimeout->setEnabled(false);
    addRow(tr("Maximum timeout times"), m_maxTimeout);

    buildSearchColumn(groupLayout, showSearch);
    groupLayout->addStretch(1);

    m_saveBtn = new PushButton(this);
    m_saveBtn->setButtonText(tr("Save"));
    m_saveBtn->setImagePath(appRootDir + QStringLiteral("/Skin/Default/MainWinodw/") + QStringLiteral("mw_button"));
    m_saveBtn->setFixedSize(75, 23);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(5, 5, 5, 5);
    page->addWidget(m_group);
    page->addWidget(m_saveBtn);
    page->addWidget(new QWidget(this));
    page->addSpacing(20);

    // after the items: construction runs no handler
    const auto changed = QOverload<int>::of(&QComboBox::currentIndexChanged);
    connect(m_startWifi, changed, this, &NW_WiFi_Widget::onClickedComboBoxStartWiFi);
    connect(m_workMode, changed, this, &NW_WiFi_Widget::onClickedComboBoxWorkMode);
    connect(m_macMode, changed, this, &NW_WiFi_Widget::onClickedComboBoxMacMode);
    connect(m_region, changed, this, &NW_WiFi_Widget::onClickedComboBoxChannelRegion);
    connect(m_rate, changed, this, &NW_WiFi_Widget::onClickedComboBoxTrafficRate);
    connect(m_authMode, changed, this, &NW_WiFi_Widget::onClickedComboBoxAuthMode);
    connect(m_keyIndex, changed, this, &NW_WiFi_Widget::onClickedComboBoxKeyIndex);
    connect(m_ping, changed, this, &NW_WiFi_Widget::onClickedComboBoxStartPingDog);
    connect(m_keyType, changed, this, &NW_WiFi_Widget::onClickedComboBoxKeyType);
    connect(m_encrypt, changed, this, &NW_WiFi_Widget::onClickedComboBoxEncryptMethod);
    connect(m_pingInterval, changed, this, &NW_WiFi_Widget::onClickedComboBoxPingInterval);
    connect(m_maxTimeout, changed, this, &NW_WiFi_Widget::onClickedComboBoxMaxTimeOutCount);
    connect(m_dhcp, changed, this, &NW_WiFi_Widget::onClickedComboBoxDHCPFunc);
    connect(m_saveBtn, &QPushButton::clicked, this, &NW_WiFi_Widget::onSaveBtnClicked);
}

NW_WiFi_Widget::~NW_WiFi_Widget() = default;

void NW_WiFi_Widget::buildSearchColumn(QLayout *into, bool showSearch)
{
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 30, 0);

    m_apModel = new QStandardItemModel(0, 4, this);
    const QString headers[] = {tr("SSID"), tr("Signal quality"), tr("Encryption type"), tr("Signal intensity")};
    for (int c = 0; c < 4; ++c) {
        auto *item = new QStandardItem(headers[c]);
        item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_apModel->setHorizontalHeaderItem(c, item);
    }
    m_apView = new QTableView(m_group);
    m_apView->setModel(m_apModel);
    m_apView->setFixedSize(340, 500);
    const int widths[] = {150, 60, 70, 60};
    for (int c = 0; c < 4; ++c)
        m_apView->setColumnWidth(c, widths[c]);
    m_apView->verticalHeader()->hide();
    m_apView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_apView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QHeaderView *header = m_apView->horizontalHeader();
    header->setSortIndicatorShown(true);
    header->setSortIndicator(0, Qt::AscendingOrder);
    header->setSectionsClickable(true);
    connect(header, &QHeaderView::sectionClicked, this, &NW_WiFi_Widget::onWifiSearchSort);
    connect(m_apView, &QTableView::clicked, this, &NW_WiFi_Widget::onTableViewClicked);

    m_searchHint = new QLabel(tr("Click the search available WiFi access point, double click the list for automatic filling"),
                              m_group);
    m_searchHint->setWordWrap(true);
    m_searchHint->setFixedWidth(340);
    m_searchBtn = new PushButton(m_group);
    m_searchBtn->setButtonText(tr("Search"));
    m_searchBtn->setImagePath(appRootDir + QStringLiteral("/Skin/Default/MainWinodw/") + QStringLiteral("mw_button"));
    m_searchBtn->setFixedSize(75, 23);
    connect(m_searchBtn, &QPushButton::clicked, this, &NW_WiFi_Widget::onSearchWifiBtnClicked);

    column->addWidget(m_apView);
    column->addStretch();
    column->addWidget(m_searchHint);
    column->addWidget(m_searchBtn);
    column->addWidget(new QLabel(m_group));
    column->addStretch();
    if (!showSearch) {
        m_apView->hide();
        m_searchHint->hide();
        m_searchBtn->hide();
    }
    into->addItem(column);
}

QList<QWidget *> NW_WiFi_Widget::wifiControls() const
{
    return {m_workMode, m_essid,    m_macMode,     m_region,  m_rate,    m_encrypt,
            m_keyType,  m_authMode, m_key,         m_keyIndex, m_dhcp,   m_ip,
            m_mask,     m_gateway,  m_ping,        m_pingAddress, m_pingInterval, m_maxTimeout};
}

void NW_WiFi_Widget::setWifiControlsEnabled(bool enabled)
{
    for (QWidget *w : wifiControls())
        w->setEnabled(enabled);
}

void NW_WiFi_Widget::requestConfig(DKV_DEV_INFO *dev)
{
    RemoteCfg_Widget::requestConfig(dev);
    m_configRead = false;
    RemoteCfgStore::instance()->wifiApList().clear();
    RemoteCfgSender::instance()->getConfig(device, CMD_GET_WIFI_CONFIG, nullptr, channel);
}

void NW_WiFi_Widget::onRefreshUI(int command)
{
    if (command == CMD_SEARCH_WIFI_AP) {
        refillApTable();
        return;
    }
    if (command == CMD_GET_WIFI_CONFIG)
        m_configRead = true;
    onReloadUI();
}

// ---- the rules

void NW_WiFi_Widget::onClickedComboBoxStartWiFi(int index)
{
    if (index == 0) {
        setWifiControlsEnabled(false);
        return;
    }
    setWifiControlsEnabled(true);
    onClickedComboBoxEncryptMethod(m_encrypt->currentIndex());
    onClickedComboBoxDHCPFunc(m_dhcp->currentIndex());
    onClickedComboBoxStartPingDog(m_ping->currentIndex());
}

void NW_WiFi_Widget::onClickedComboBoxEncryptMethod(int index)
{
    m_authMode->clear();
    m_keyType->clear();
    if (index == kWpa) {
        m_authMode->setEnabled(true);
        addDataItems(m_authMode, {"WPA2PSK", "WPAPSK"});
        m_keyType->setEnabled(true);
        addDataItems(m_keyType, {"TKIP", "AES"});
        m_key->setEnabled(true);
        m_keyIndex->setEnabled(false);
    } else if (index == kWep) {
        m_keyType->setEnabled(true);
        addDataItems(m_keyType, {"WEP"});
        m_authMode->setEnabled(true);
        addDataItems(m_authMode, {"OPEN", "SHARED"});
        m_key->setEnabled(true);
        m_keyIndex->setEnabled(true);
        applyStoredKeyIndex();
    } else {
        m_authMode->setEnabled(false);
        m_keyType->setEnabled(false);
        m_key->setEnabled(false);
        m_keyIndex->setEnabled(false);
    }
}

void NW_WiFi_Widget::applyStoredKeyIndex()
{
    const int n = RemoteCfgXml::atoiSaturating(RemoteCfgStore::instance()->WIFIConfig.WirelessEncrypt.WEPEncrypt.KeyIndex);
    // an index beyond the four items leaves the combo as it is, rather than without a selection
    if (n > 0 && n <= m_keyIndex->count())
        m_keyIndex->setCurrentIndex(n - 1);
}

void NW_WiFi_Widget::onClickedComboBoxDHCPFunc(int index)
{
    for (QLineEdit *e : {m_ip, m_mask, m_gateway})
        e->setEnabled(index == 0);
}

void NW_WiFi_Widget::onClickedComboBoxStartPingDog(int index)
{
    m_pingAddress->setEnabled(index != 0);
    m_pingInterval->setEnabled(index != 0);
    m_maxTimeout->setEnabled(index != 0);
}

void NW_WiFi_Widget::onClickedComboBoxWorkMode(int) {}
void NW_WiFi_Widget::onClickedComboBoxMacMode(int) {}
void NW_WiFi_Widget::onClickedComboBoxChannelRegion(int) {}
void NW_WiFi_Widget::onClickedComboBoxTrafficRate(int) {}
void NW_WiFi_Widget::onClickedComboBoxAuthMode(int) {}
void NW_WiFi_Widget::onClickedComboBoxKeyIndex(int) {}
void NW_WiFi_Widget::onClickedComboBoxKeyType(int) {}
void NW_WiFi_Widget::onClickedComboBoxPingInterval(int) {}
void NW_WiFi_Widget::onClickedComboBoxMaxTimeOutCount(int) {}

// ---- refresh

void NW_WiFi_Widget::onReloadUI()
{
    qCDebug(lcWifiPage) << "onReloadUI()";
    const RemoteCfgStore *store = RemoteCfgStore::instance();
    const TWifiConfigSection &wifi = store->WIFIConfig;
    const TWirelessEncryptValues &enc = wifi.WirelessEncrypt;
    const TPingWatchConfigSection &ping = store->PingWatchConfig;

    m_startWifi->setCurrentIndex(1);
    m_workMode->setCurrentIndex(0);
    m_essid->setText(fromStore(wifi.ESSID));

    const int macMode = RemoteCfgXml::atoiSaturating(wifi.MacMode);
    if (macMode >= 0 && macMode < m_macMode->count())
        m_macMode->setCurrentIndex(macMode);
    selectValue(m_region, fromStore(wifi.Region));
    if (wifi.BitRate == "33") {
        m_rate->setCurrentIndex(kRateAutoIndex);
    } else {
        const int rate = RemoteCfgXml::atoiSaturating(wifi.BitRate);
        if (rate >= 0 && rate <= kRateAutoIndex)
            m_rate->setCurrentIndex(rate);
    }

    // the stored method names WPA or WEP; the key settings come from that method's own set
    const QString type = fromStore(enc.EncryptType).toLower();
    int method = kWpa;
    if (enc.Enable == "0")
        method = kUnencrypted;
    else if (type == QLatin1String("wep"))
        method = kWep;
    if (m_encrypt->currentIndex() == method)
        onClickedComboBoxEncryptMethod(method);   // refill what a pick may have left
    else
        m_encrypt->setCurrentIndex(method);
    const bool encrypted = method != kUnencrypted;
    const bool wepSet = method == kWep || (method == kUnencrypted && type != QLatin1String("wpa"));
    m_keyType->setEnabled(encrypted);
    m_authMode->setEnabled(encrypted);
    m_key->setEnabled(encrypted);
    if (method == kWep) {
        selectValue(m_keyType, fromStore(enc.WEPEncrypt.EncryptType).toUpper());
        selectValue(m_authMode, fromStore(enc.WEPEncrypt.AuthMode));
    } else if (method == kWpa) {
        selectValue(m_keyType, fromStore(enc.WPAEncrypt.EncryptType).toUpper());
        selectValue(m_authMode, fromStore(enc.WPAEncrypt.AuthMode));
    }
    m_key->setText(fromStore(wepSet ? enc.WEPEncrypt.KeyValue : enc.WPAEncrypt.KeyValue));
    m_keyIndex->setEnabled(method == kWep);
    applyStoredKeyIndex();

    const int dhcp = wifi.DHCP == "0" ? 0 : 1;
    m_dhcp->setCurrentIndex(dhcp);
    onClickedComboBoxDHCPFunc(dhcp);   // also when the index did not change
    m_ip->setText(fromStore(wifi.IPAddress));
    m_mask->setText(fromStore(wifi.Netmask));
    m_gateway->setText(fromStore(wifi.Gateway));

    const int pingOn = ping.Enable == "0" ? 0 : 1;
    m_ping->setCurrentIndex(pingOn);
    onClickedComboBoxStartPingDog(pingOn);
    m_pingAddress->setText(fromStore(ping.PingAddress));
    qCDebug(lcWifiPage).noquote() << QStringLiteral("ping的IP地址:") + m_pingAddress->text();
    selectValue(m_pingInterval, fromStore(ping.Interval));
    qCDebug(lcWifiPage).noquote() << QStringLiteral("ping时间间隔:") + fromStore(ping.Interval);
    selectValue(m_maxTimeout, fromStore(ping.MaxFail));
    qCDebug(lcWifiPage).noquote() << QStringLiteral("最大超时次数:") + fromStore(ping.MaxFail);

    if (wifi.Enable == "0") {
        m_startWifi->setCurrentIndex(0);
        setWifiControlsEnabled(false);
    }
}

// ---- save

bool NW_WiFi_Widget::isValidWepKey(const QString &key)
{
    const int bytes = key.toUtf8().size();
    if (bytes == 5 || bytes == 13 || bytes == 16)
        return true;
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]*$"));
    const int n = key.size();
    return (n == 10 || n == 26 || n == 32) && hex.match(key).hasMatch();
}

QString NW_WiFi_Widget::checkFailure() const
{
    if (m_startWifi->currentIndex() == 0)
        return QString();
    // "Unencrypted" sends both stored key sets: no key is read, none checked
    if (m_encrypt->currentIndex() == kWpa && m_key->text().isEmpty())
        return tr("The password can not be empty");
    if (m_encrypt->currentIndex() == kWep && !isValidWepKey(m_key->text()))
        return tr("The WEP password can only be 5, 13, 16 ASCII characters, or 10, 26, 32 sixteen characters.");
    // fixed addresses go out as edited, so each must be a whole address
    if (m_dhcp->currentIndex() == 0)
        for (const QLineEdit *e : {m_ip, m_mask, m_gateway})
            if (!isAcceptable(e))
                return tr("Input data is not legal!");
    return QString();
}

QByteArray NW_WiFi_Widget::wifiBody() const
{
    const RemoteCfgStore *store = RemoteCfgStore::instance();
    const TWifiConfigSection &wifi = store->WIFIConfig;
    const TWirelessEncryptValues &enc = wifi.WirelessEncrypt;
    const TWepEncryptValues &wep = enc.WEPEncrypt;
    const TWpaEncryptValues &wpa = enc.WPAEncrypt;
    const TPingWatchConfigSection &ping = store->PingWatchConfig;
    const bool on = m_startWifi->currentIndex() != 0;
    const int method = m_encrypt->currentIndex();
    const bool fixed = m_dhcp->currentIndex() == 0;

    RemoteCfgBodyWriter w(RemoteCfgBodyWriter::Break::LF);
    w.line("<WIFIConfig");
    w.attr("Enable", on ? 1 : 0);
    w.attr("Version", QStringLiteral("2.0"));
    if (on)
        w.attr("DHCP", fixed ? 0 : 1);
    else
        w.storedAttr("DHCP", wifi.DHCP);
    if (on && fixed) {
        wifiEditAttr(w, "IPAddress", m_ip->text(), wifi.IPAddress);
        wifiEditAttr(w, "Netmask", m_mask->text(), wifi.Netmask);
        wifiEditAttr(w, "Gateway", m_gateway->text(), wifi.Gateway);
    } else {
        w.storedAttr("IPAddress", wifi.IPAddress);
        w.storedAttr("Netmask", wifi.Netmask);
        w.storedAttr("Gateway", wifi.Gateway);
    }
    w.attr("OperationMode", QStringLiteral("managed"));
    w.storedAttr("MacAddress", wifi.MacAddress);
    if (on)
        storedOr(w, "Region", itemValue(m_region), wifi.Region);
    else
        w.storedAttr("Region", wifi.Region);
    w.storedAttr("ChannelNumber", wifi.ChannelNumber);
    if (on) {
        // a picked access point's name goes back as the bytes the device's scan gave
        if (!m_pickedSsid.empty() && m_essid->text() != fromStore(wifi.ESSID) &&
            m_essid->text() == fromStore(m_pickedSsid))
            w.storedAttr("ESSID", m_pickedSsid);
        else
            wifiEditAttr(w, "ESSID", m_essid->text(), wifi.ESSID);
        const int rate = m_rate->currentIndex();
        w.attr("BitRate", rate == kRateAutoIndex ? 33 : rate);
        w.attr("MacMode", m_macMode->currentIndex(), ">");
    } else {
        w.storedAttr("ESSID", wifi.ESSID);
        w.storedAttr("BitRate", wifi.BitRate);
        w.storedAttr("MacMode", wifi.MacMode, ">");
    }

    const bool sendWpa = on && method == kWpa;
    const bool sendWep = on && method == kWep;
    w.line("<WirelessEncrypt");
    if (on)
        w.attr("Enable", method == kUnencrypted ? 0 : 1);
    else
        w.storedAttr("Enable", enc.Enable);
    if (sendWpa)
        w.attr("EncryptType", QStringLiteral("wpa"), ">");
    else if (sendWep)
        w.attr("EncryptType", QStringLiteral("wep"), ">");
    else
        w.storedAttr("EncryptType", enc.EncryptType, ">");

    w.line("<WEPEncrypt");
    if (sendWep) {
        storedOr(w, "AuthMode", itemValue(m_authMode), wep.AuthMode);
        storedOr(w, "EncryptType", itemValue(m_keyType), wep.EncryptType);
        w.attr("KeyMode", QStringLiteral("HEX"));
        wifiEditAttr(w, "KeyValue", m_key->text(), wep.KeyValue);
        storedOr(w, "KeyIndex", itemValue(m_keyIndex), wep.KeyIndex, " />");
    } else {
        w.storedAttr("AuthMode", wep.AuthMode);
        w.storedAttr("EncryptType", wep.EncryptType);
        w.storedAttr("KeyMode", wep.KeyMode);
        w.storedAttr("KeyValue", wep.KeyValue);
        w.storedAttr("KeyIndex", wep.KeyIndex, " />");
    }
    w.line("<WPAEncrypt");
    if (sendWpa) {
        storedOr(w, "EncryptType", itemValue(m_keyType), wpa.EncryptType);
        storedOr(w, "AuthMode", itemValue(m_authMode), wpa.AuthMode);
        wifiEditAttr(w, "KeyValue", m_key->text(), wpa.KeyValue, " />");
    } else {
        w.storedAttr("EncryptType", wpa.EncryptType);
        w.storedAttr("AuthMode", wpa.AuthMode);
        w.storedAttr("KeyValue", wpa.KeyValue, " />");
    }
    w.line("</WirelessEncrypt>");

    w.line("<PingWatchConfig");
    if (on) {
        w.attr("Enable", m_ping->currentIndex() == 1 ? 1 : 0);
        storedOr(w, "PingAddress", m_pingAddress->text(), ping.PingAddress);
        storedOr(w, "Interval", itemValue(m_pingInterval), ping.Interval);
        storedOr(w, "MaxFail", itemValue(m_maxTimeout), ping.MaxFail, " />");
    } else {
        w.storedAttr("Enable", ping.Enable);
        w.storedAttr("PingAddress", ping.PingAddress);
        w.storedAttr("Interval", ping.Interval);
        w.storedAttr("MaxFail", ping.MaxFail, " />");
    }
    w.line("</WIFIConfig>");
    return w.body();
}

QByteArray NW_WiFi_Widget::maskedForLog(const QByteArray &body)
{
    QString text = QString::fromUtf8(body);
    static const QRegularExpression key(QStringLiteral("KeyValue=\"[^\"]*\""));
    text.replace(key, QStringLiteral("KeyValue=\"***\""));
    return text.toUtf8();
}

void NW_WiFi_Widget::onSaveBtnClicked()
{
    // before this device answered, the controls hold placeholders (and the default key)
    if (device && !m_configRead) {
        showMessage(tr("Error"), tr("The device configuration has not been read yet"));
        return;
    }
    if (m_startWifi->currentIndex() != 0 && m_encrypt->currentIndex() == kWep)
        qCDebug(lcWifiPage) << "WEP key length:" << m_key->text().toUtf8().size();
    const QString failure = checkFailure();
    if (!failure.isEmpty()) {
        showMessage(tr("Error"), failure);
        return;
    }
    const QByteArray body = wifiBody();
    qCDebug(lcWifiPage).noquote() << "326 body:" << QString::fromUtf8(maskedForLog(body));
    sendWrite(CMD_SET_WIFI_CONFIG, body);   // settled by the device's answer
}

QString NW_WiFi_Widget::writeSuccessTitle() const
{
    return tr("Success");
}

QString NW_WiFi_Widget::writeSuccessText() const
{
    return tr("Configuration success");
}

// ---- the access-point search

void NW_WiFi_Widget::onSearchWifiBtnClicked()
{
    qCDebug(lcWifiPage) << "onSearchWifiBtnClicked()";
    RemoteCfgSender::instance()->sendCommand(device, CMD_SEARCH_WIFI_AP, 0, "", channel);
    onRefreshUI(CMD_SEARCH_WIFI_AP);   // the store's list as it is now; the answer comes later
}

void NW_WiFi_Widget::refillApTable()
{
    m_apModel->removeRows(0, m_apModel->rowCount());
    const auto &list = RemoteCfgStore::instance()->wifiApList();
    for (size_t i = 0; i < list.size(); ++i) {
        const WifiApEntry &ap = *list[i];
        auto *ssid = new QStandardItem(fromStore(ap.Ssid));
        ssid->setData(int(i), kApEntryRole);
        // numbers as numbers, so the columns sort by value
        auto *quality = new QStandardItem;
        quality->setData(ap.Quality, Qt::DisplayRole);
        auto *type = new QStandardItem(fromStore(ap.EncryptType));
        auto *signal = new QStandardItem;
        signal->setData(ap.SignalLevel, Qt::DisplayRole);
        m_apModel->appendRow({ssid, quality, type, signal});
        qCDebug(lcWifiPage).noquote() << QStringLiteral("m_ssid=") + ssid->text();
    }
}

void NW_WiFi_Widget::onWifiSearchSort(int column)
{
    QHeaderView *header = m_apView->horizontalHeader();
    if (column < 0 || column > 3) {
        header->setSortIndicatorShown(false);
        return;
    }
    header->setSortIndicatorShown(true);
    const Qt::SortOrder order = m_sortState[column] == 1 ? Qt::AscendingOrder : Qt::DescendingOrder;
    m_sortState[column] = m_sortState[column] == 1 ? 2 : 1;
    m_apModel->sort(column, order);
    header->setSortIndicator(column, order);
}

void NW_WiFi_Widget::onTableViewClicked(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    const QStandardItem *first = m_apModel->item(index.row(), 0);
    const auto &list = RemoteCfgStore::instance()->wifiApList();
    bool ok = false;
    const int entry = first ? first->data(kApEntryRole).toInt(&ok) : -1;
    // a row of an earlier list whose entry is gone does nothing
    if (!ok || entry < 0 || size_t(entry) >= list.size())
        return;
    const WifiApEntry &ap = *list[size_t(entry)];
    const QString type = fromStore(ap.EncryptType).toUpper();
    qCDebug(lcWifiPage).noquote() << QStringLiteral("点击=") + fromStore(ap.Ssid) + QLatin1Char(',') +
                                         fromStore(ap.EncryptType);

    m_keyType->clear();
    if (type == QLatin1String("AES") || type == QLatin1String("TKIP")) {
        addDataItems(m_keyType, {"TKIP", "AES"});
        m_keyIndex->setEnabled(false);
    } else if (type == QLatin1String("NONE")) {
        m_encrypt->setCurrentIndex(kUnencrypted);
        m_keyIndex->setEnabled(false);
    } else if (type == QLatin1String("WEP")) {
        addDataItems(m_keyType, {"WEP"});
        m_keyIndex->setEnabled(true);
        applyStoredKeyIndex();
    }

    m_essid->setText(fromStore(ap.Ssid));
    m_pickedSsid = ap.Ssid;
    selectValue(m_macMode, fromStore(ap.WirelessMode));
    selectValue(m_keyType, type);

    if (type == QLatin1String("NONE")) {
        m_encrypt->setCurrentIndex(kUnencrypted);
        m_keyType->setEnabled(false);
        m_authMode->setEnabled(false);
        m_key->setEnabled(false);
    } else {
        m_keyType->setEnabled(true);
        m_authMode->setEnabled(true);
        m_key->setEnabled(true);
        const QString keyType = itemValue(m_keyType);
        const bool wpa = keyType == QLatin1String("AES") || keyType == QLatin1String("TKIP");
        m_encrypt->setCurrentIndex(wpa ? kWpa : kWep);
    }
    selectValue(m_authMode, fromStore(ap.AuthMode));

    if (m_startWifi->currentIndex() == 0)
        setWifiControlsEnabled(false);
}
