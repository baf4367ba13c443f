#include "md_picture_media_pages.h"

#include "app_globals.h"
#include "push_button.h"
#include "remote_cfg_body_writer.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_sender.h"
#include "remote_cfg_xml.h"
#include "t_media_config_info.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

QString fromStore(const std::string &s) { return QString::fromUtf8(s.data(), int(s.size())); }

QGroupBox *titledGroup(QWidget *page, const QString &title)
{
    auto *g = new QGroupBox(title, page);
    g->setStyleSheet(QStringLiteral("QGroupBox::title{color:green;}"));
    return g;
}

// the base-10 value of a typed number, 0 when it is not one
int typedNumber(const QString &text)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    return ok ? v : 0;
}

} // namespace

// ================================================================ picture capture

MD_PicCapture_Widget::MD_PicCapture_Widget(DKV_DEV_INFO *dev, QWidget *parent) : RemoteCfg_Widget(dev, parent) {}

void MD_PicCapture_Widget::requestConfig(DKV_DEV_INFO *dev)
{
    RemoteCfg_Widget::requestConfig(dev);
    if (RemoteCfgSender::instance()->getConfig(device, CMD_MEDIA_CONFIG_BASE, nullptr, channel) >= 0)
        m_requested = true;
}

void MD_PicCapture_Widget::initUI()
{
    if (m_built)
        return;
    m_built = true;
    QGroupBox *group = titledGroup(this, tr("Picture Capture"));
    group->setFixedSize(550, 160);
    auto *grid = new QGridLayout(group);
    grid->setContentsMargins(10, 0, 60, 0);

    m_enable = new QComboBox(group);
    m_enable->addItems({tr("Disable"), tr("Enable")});
    m_source = new QComboBox(group);
    m_source->addItems({tr("Main Stream"), tr("Sub Stream")});
    const QRegularExpression digits(QStringLiteral("[1-9][0-9]+$"));
    m_quality = new QLineEdit(QStringLiteral("0"), group);
    m_quality->setMaxLength(3);
    m_speed = new QLineEdit(QStringLiteral("0"), group);
    m_speed->setMaxLength(2);
    for (QLineEdit *e : {m_quality, m_speed}) {
        e->setEchoMode(QLineEdit::Normal);
        e->setValidator(new QRegularExpressionValidator(digits, e));
    }
    for (QWidget *w : std::initializer_list<QWidget *>{m_enable, m_source, m_quality, m_speed})
        w->setFixedWidth(200);

    grid->addWidget(new QLabel(tr("Snap Capture"), group), 0, 0);
    grid->addWidget(m_enable, 0, 1);
    grid->addWidget(new QLabel(tr("Picture Source"), group), 1, 0);
    grid->addWidget(m_source, 1, 1);
    grid->addWidget(new QLabel(tr("Picture Quality(20-100)"), group), 2, 0);
    grid->addWidget(m_quality, 2, 1);
    grid->addWidget(new QLabel(tr("Capture Speed(1-2)"), group), 3, 0);
    grid->addWidget(m_speed, 3, 1);
    grid->addWidget(new QLabel(tr("P/S"), group), 3, 2);
    connect(m_enable, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MD_PicCapture_Widget::onClickedComboBoxEnableImgCapture);
    connect(m_source, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MD_PicCapture_Widget::onClickedComboBoxChangeImgSource);

    auto *buttonArea = new QWidget(this);
    buttonArea->setFixedSize(200, 50);
    m_save = new PushButton(buttonArea);
    m_save->setButtonText(tr("Save"));
    m_save->setImagePath(appRootDir + QStringLiteral("/Skin/Default/MainWinodw/") + QStringLiteral("mw_button"));
    m_save->setFixedSize(75, 23);
    auto *area = new QVBoxLayout(buttonArea);
    area->setContentsMargins(0, 0, 0, 0);
    area->addWidget(m_save, 0, Qt::AlignLeft);
    connect(m_save, &QPushButton::clicked, this, &MD_PicCapture_Widget::onSaveBtnClicked);

    auto *v = new QVBoxLayout(this);
    v->setMargin(5);
    v->addWidget(group);
    v->addWidget(buttonArea);
    v->addWidget(new QWidget(this));
    v->addSpacing(20);
}

void MD_PicCapture_Widget::onRefreshUI(const TMediaConfigInfo *media)
{
    if (!m_requested || !media)
        return;
    m_requested = false;
    initUI();
    const bool on = media->JpegEnable != 0;
    onClickedComboBoxEnableImgCapture(on ? 1 : 0);
    m_enable->setCurrentIndex(on ? 1 : 0);
    m_source->setCurrentIndex(media->JpegStream == 1 ? 0 : 1);
    m_quality->setText(QString::number(media->JpegQuality));
    m_speed->setText(QString::number(media->JpegFramerate));
}

void MD_PicCapture_Widget::onClickedComboBoxEnableImgCapture(int index)
{
    for (QWidget *w : std::initializer_list<QWidget *>{m_source, m_quality, m_speed})
        w->setEnabled(index != 0);
}

void MD_PicCapture_Widget::onClickedComboBoxChangeImgSource(int) {}

void MD_PicCapture_Widget::onSaveBtnClicked()
{
    if (!m_built)
        return;
    const QString quality = m_quality->text();
    const int q = typedNumber(quality);
    if (quality.isEmpty() || q > 100 || q < 20) {
        showMessage(tr("Error"), tr("The value of the image quality must be between the integers of the [20-100]"));
        return;
    }
    const QString speed = m_speed->text();
    const int s = typedNumber(speed);
    if (speed.isEmpty() || s > 2 || s < 1) {
        showMessage(tr("Error"), tr("The value of the snap speed must be between the integers of [1-2]"));
        return;
    }
    RemoteCfgBodyWriter w;
    w.line("<JpegConfig");
    w.attr("Enable", m_enable->currentIndex() == 1 ? QStringLiteral("1") : QStringLiteral("0"));
    w.attr("Stream", m_source->currentIndex() != 0 ? QStringLiteral("2") : QStringLiteral("1"));
    w.attr("Quality", quality);
    w.attr("Framerate", speed);
    w.line("/>");
    sendWrite(CMD_SET_JPEG_CONFIG, w.body());
}

// ================================================================ media info

MD_MediaStatus_Widget::MD_MediaStatus_Widget(DKV_DEV_INFO *dev, QWidget *parent) : RemoteCfg_Widget(dev, parent)
{
    m_rateControlNames.insert(QStringLiteral("CBR"), tr("CBR"));
    m_rateControlNames.insert(QStringLiteral("VBR"), tr("VBR"));
    m_rateControlNames.insert(QStringLiteral("CVBR"), tr("CVBR"));
}

void MD_MediaStatus_Widget::requestConfig(DKV_DEV_INFO *dev)
{
    RemoteCfg_Widget::requestConfig(dev);
    if (RemoteCfgSender::instance()->getConfig(device, CMD_MEDIA_CONFIG_BASE, nullptr, channel) >= 0)
        m_requested = true;
}

void MD_MediaStatus_Widget::initUI()
{
    if (m_built)
        return;
    m_built = true;
    QGroupBox *group = titledGroup(this, tr("Media Info"));
    auto *grid = new QGridLayout(group);
    grid->setContentsMargins(10, 0, 60, 0);
    grid->addWidget(new QLabel(tr("Main Stream"), group), 0, 1);
    grid->addWidget(new QLabel(tr("Sub Stream"), group), 0, 2);
    const QString rows[kRows][3] = {
        {tr("Resolution"), tr("720P"), tr("640X360")},
        {tr("Encode Format"), tr("H264"), tr("H264")},
        {tr("Bitrate Control"), tr("CBR"), tr("CBR")},
        {tr("I Fram Interval"), tr("0"), tr("0")},
        {tr("Bitrate"), tr("0"), tr("0")},
        {tr("Frame Rate"), tr("0"), tr("0")},
    };
    for (int r = 0; r < kRows; ++r) {
        grid->addWidget(new QLabel(rows[r][0], group), r + 1, 0);
        for (int s = 0; s < 2; ++s) {
            m_value[r][s] = new QLabel(rows[r][1 + s], group);
            grid->addWidget(m_value[r][s], r + 1, 1 + s);
        }
    }
    auto *v = new QVBoxLayout(this);
    v->setMargin(5);
    v->addWidget(group);
    v->addWidget(new QWidget(this));
    v->addStretch();
}

void MD_MediaStatus_Widget::onRefreshUI(const TMediaConfigInfo *media)
{
    if (!m_requested || !media)
        return;
    m_requested = false;
    initUI();
    const TStreamEncodeInfo *streams[2] = {&media->MainStream, &media->SubStream};
    const std::string *plus[2] = {&media->H265plus, &media->H265subplus};
    for (int s = 0; s < 2; ++s) {
        const TStreamEncodeInfo &e = *streams[s];
        m_value[Resolution][s]->setText(fromStore(e.Resolution));
        m_value[IFrameInterval][s]->setText(fromStore(e.Initquant));
        m_value[Bitrate][s]->setText(fromStore(e.BitRate));
        m_value[FrameRate][s]->setText(fromStore(e.FrameRate));
        const QString format = fromStore(e.EncodeFormat);
        m_value[EncodeFormat][s]->setText(format == QLatin1String("H265") && RemoteCfgXml::atoiSaturating(*plus[s]) != 0
                                              ? QStringLiteral("H265+")
                                              : format);
        m_value[BitrateControl][s]->setText(m_rateControlNames.value(fromStore(e.BitRateControl)));
    }
}
