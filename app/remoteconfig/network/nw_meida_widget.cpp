#include "nw_meida_widget.h"

#include "app_globals.h"
#include "push_button.h"
#include "remote_cfg_body_writer.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_sender.h"
#include "remote_cfg_store.h"
#include "remote_cfg_xml.h"
#include "t_dev_capability_info.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <string>

namespace {

constexpr int kMediaEditWidth = 200;

// the edit's text as typed, or the device's own bytes when it still shows the stored value
void mediaEditAttr(RemoteCfgBodyWriter &w, const char *name, const QLineEdit *edit, const std::string &stored)
{
    if (edit->text() == QString::fromStdString(stored))
        w.storedAttr(name, stored);
    else
        w.attr(name, edit->text());
}

} // namespace

NW_Meida_Widget::NW_Meida_Widget(DKV_DEV_INFO *dev, QWidget *parent) : RemoteCfgNetworkPage(dev, parent)
{
}

void NW_Meida_Widget::requestConfig(DKV_DEV_INFO *dev)
{
    RemoteCfg_Widget::requestConfig(dev);
    RemoteCfgSender::instance()->getConfig(device, CMD_GET_MEDIA_STREAM_CONFIG, nullptr, channel);
}

bool NW_Meida_Widget::hasRtpPacketSize() const
{
    return capability() && capability()->RTP_PACKET_SIZE_ADD;
}

void NW_Meida_Widget::initUI()
{
    auto *group = new QGroupBox(tr("MediaStream Setup"), this);
    group->setStyleSheet(QStringLiteral("QGroupBox::title{color:green;}"));
    m_grid = new QGridLayout(group);
    m_grid->setContentsMargins(10, 0, 60, 0);

    const QRegularExpression number(QStringLiteral("[1-9][0-9]+$"));
    auto portEdit = [&] {
        auto *e = new QLineEdit(group);
        e->setEchoMode(QLineEdit::Normal);
        e->setMaxLength(31);
        e->setFixedWidth(kMediaEditWidth);
        e->setValidator(new QRegularExpressionValidator(number, e));
        return e;
    };
    int row = 0;
    auto addRow = [&](const QString &label, QWidget *control) {
        m_grid->addWidget(new QLabel(label, group), row, 0);
        m_grid->addWidget(control, row, 1);
        m_grid->addWidget(new QLabel(group), row, 2);
        ++row;
    };

    m_auth = new QComboBox(group);
    m_auth->addItems({QWidget::tr("Disable"), QWidget::tr("Enable")});
    m_auth->setFixedWidth(kMediaEditWidth);
    connect(m_auth, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &NW_Meida_Widget::onClickedComboBoxChangeAuth);
    addRow(tr("Authentication"), m_auth);
    m_videoPort = portEdit();
    addRow(tr("Media Access Port(554,1000-65535)"), m_videoPort);
    m_protocol = new QComboBox(group);
    m_protocol->addItem(QWidget::tr("TCP"));
    m_protocol->setFixedWidth(kMediaEditWidth);
    addRow(tr("Media Access Protocol"), m_protocol);
    m_ptzPort = portEdit();
    addRow(tr("PTZ Control Port(801,1000-65535)"), m_ptzPort);
    m_webPort = portEdit();
    addRow(tr("Web Access Port(80,1000-65535)"), m_webPort);
    if (hasRtpPacketSize()) {
        m_rtpPacketSize = portEdit();
        addRow(tr("RTP pack size"), m_rtpPacketSize);
    }

    const QString skin = appRootDir + QStringLiteral("/Skin/Default/MainWinodw/") + QStringLiteral("mw_button");
    m_defaultBtn = new PushButton(this);
    m_defaultBtn->setButtonText(tr("Default"));
    m_defaultBtn->setImagePath(skin);
    m_defaultBtn->setFixedSize(75, 23);
    connect(m_defaultBtn, &QPushButton::clicked, this, &NW_Meida_Widget::onDefaultParameterBtnClicked);
    m_saveBtn = new PushButton(this);
    m_saveBtn->setButtonText(tr("Save"));
    m_saveBtn->setImagePath(skin);
    m_saveBtn->setFixedSize(75, 23);
    connect(m_saveBtn, &QPushButton::clicked, this, &NW_Meida_Widget::onSaveBtnClicked);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_defaultBtn);
    buttons->addWidget(m_saveBtn);
    buttons->addStretch();

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(5, 5, 5, 5);
    page->addWidget(group);
    page->addLayout(buttons);
    page->addStretch();
    adjustButtonSize(m_defaultBtn);
    adjustButtonSize(m_saveBtn);
}

void NW_Meida_Widget::fillFromStore()
{
    const TStreamAccessSection &s = RemoteCfgStore::instance()->StreamAccess;
    const bool authOff = s.Auth == "0";
    m_auth->setCurrentIndex(authOff ? 0 : 1);
    setPortsEnabled(!authOff);   // also when the index did not change
    m_videoPort->setText(QString::fromStdString(s.VideoPort));
    // only "1" is the one protocol offered; anything else shows no selection
    m_protocol->setCurrentIndex(s.RTPOverRTSP == "1" ? 0 : -1);
    m_ptzPort->setText(QString::fromStdString(s.PTZPort));
    m_webPort->setText(QString::fromStdString(s.WEBPort));
    if (m_rtpPacketSize)
        m_rtpPacketSize->setText(QString::fromStdString(s.RTPPacketSize));
}

void NW_Meida_Widget::setPortsEnabled(bool on)
{
    for (QWidget *w : std::initializer_list<QWidget *>{m_videoPort, m_protocol, m_ptzPort, m_webPort})
        if (w)
            w->setEnabled(on);
}

void NW_Meida_Widget::onClickedComboBoxChangeAuth(int index)
{
    setPortsEnabled(index != 0);
}

void NW_Meida_Widget::onDefaultParameterBtnClicked()
{
    if (!isBuilt())
        return;
    m_auth->setCurrentIndex(1);
    setPortsEnabled(true);
    m_videoPort->setText(QStringLiteral("554"));
    m_protocol->setCurrentIndex(0);
    m_ptzPort->setText(QStringLiteral("8091"));
    m_webPort->setText(QStringLiteral("80"));
    if (m_rtpPacketSize)
        m_rtpPacketSize->setText(QStringLiteral("8192"));
    saveConfig();
}

void NW_Meida_Widget::onSaveBtnClicked()
{
    saveConfig();
}

QByteArray NW_Meida_Widget::mediaBody() const
{
    if (!isBuilt())
        return {};
    const TStreamAccessSection &s = RemoteCfgStore::instance()->StreamAccess;
    RemoteCfgBodyWriter w(RemoteCfgBodyWriter::Break::LF);
    w.line("<MediaStreamConfig>");
    w.line("<StreamAccess");
    w.attr("Auth", m_auth->currentIndex() == 1 ? 1 : 0);
    // ports go out as typed, even empty: the labels' ranges are advice
    mediaEditAttr(w, "VideoPort", m_videoPort, s.VideoPort);
    w.attr("RTPOverRTSP", m_protocol->currentIndex() == 0 ? 1 : 0);
    mediaEditAttr(w, "PTZPort", m_ptzPort, s.PTZPort);
    mediaEditAttr(w, "WEBPort", m_webPort, s.WEBPort);
    if (m_rtpPacketSize)
        mediaEditAttr(w, "RTPPacketSize", m_rtpPacketSize, s.RTPPacketSize);
    w.line("/></MediaStreamConfig>");
    return w.body();
}

void NW_Meida_Widget::saveConfig()
{
    if (!isBuilt())
        return;
    if (m_rtpPacketSize) {
        const int size = RemoteCfgXml::atoiSaturating(m_rtpPacketSize->text());
        if (size > kMaxRtpPacketSize)
            m_rtpPacketSize->setText(QString::number(kMaxRtpPacketSize));
        else if (size < kMinRtpPacketSize)
            m_rtpPacketSize->setText(QString::number(kMinRtpPacketSize));
    }
    sendWrite(CMD_SET_MEDIA_STREAM_CONFIG, mediaBody());   // settled by the device's answer
}

void NW_Meida_Widget::resizeEvent(QResizeEvent *event)
{
    RemoteCfgNetworkPage::resizeEvent(event);
    if (m_defaultBtn)
        adjustButtonSize(m_defaultBtn);
    if (m_saveBtn)
        adjustButtonSize(m_saveBtn);
}
