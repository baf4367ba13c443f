#include "md_audio_pages.h"

#include "app_globals.h"
#include "push_button.h"
#include "remote_cfg_body_writer.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_sender.h"
#include "remote_cfg_store.h"
#include "remote_cfg_xml.h"
#include "t_dev_capability_info.h"
#include "t_media_config_info.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

namespace {

// store texts are UTF-8 of the answer read as Latin-1: as characters they are the device's bytes
QString fromStore(const std::string &s) { return QString::fromUtf8(s.data(), int(s.size())); }
std::string toStore(const QString &s) { return s.toUtf8().toStdString(); }

PushButton *saveButtonFor(QWidget *page)
{
    auto *b = new PushButton(page);
    b->setButtonText(RemoteCfg_Widget::tr("Save"));
    b->setImagePath(appRootDir + QStringLiteral("/Skin/Default/MainWinodw/") + QStringLiteral("mw_button"));
    b->resize(75, 23);
    b->setFixedSize(75, 23);
    return b;
}

// group box, then a row with Save and a stretch, an empty widget and a stretch
void pageLayout(QWidget *page, QGroupBox *group, PushButton *save)
{
    auto *v = new QVBoxLayout(page);
    v->setMargin(5);
    v->addWidget(group);
    auto *row = new QHBoxLayout;
    row->addWidget(save);
    row->addStretch();
    v->addLayout(row);
    v->addWidget(new QWidget(page));
    v->addStretch();
}

QGroupBox *titledGroup(QWidget *page, const QString &title)
{
    auto *g = new QGroupBox(title, page);
    g->setStyleSheet(QStringLiteral("QGroupBox::title{color:green;}"));
    return g;
}

void addUnique(QComboBox *box, const QString &text)
{
    if (box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
        box->addItem(text);
}

void selectText(QComboBox *box, const QString &text)
{
    const int i = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (i >= 0)
        box->setCurrentIndex(i);
}

} // namespace

// ================================================================ audio encode

MD_AudioCode_Widget::MD_AudioCode_Widget(DKV_DEV_INFO *dev, QWidget *parent) : RemoteCfg_Widget(dev, parent) {}

MD_AudioCode_Widget::~MD_AudioCode_Widget() = default;

const TAudioCapEntry *MD_AudioCode_Widget::capEntry(int slot) const
{
    return slot >= 0 && slot < kSlots ? m_caps[slot].get() : nullptr;
}

void MD_AudioCode_Widget::requestConfig(DKV_DEV_INFO *dev)
{
    RemoteCfg_Widget::requestConfig(dev);
    RemoteCfgSender::instance()->sendCommand(device, CMD_GET_VIDEO_CAPABILITY, 0, "", channel);
    if (RemoteCfgSender::instance()->getConfig(device, CMD_MEDIA_CONFIG_BASE, nullptr, channel) >= 0)
        m_waiting = true;
}

void MD_AudioCode_Widget::initUI()
{
    if (m_built)
        return;
    m_built = true;
    QGroupBox *group = titledGroup(this, tr("Audio Encode"));
    auto *grid = new QGridLayout(group);
    grid->setContentsMargins(10, 0, 60, 0);
    auto box = [this](const QStringList &items) {
        auto *b = new QComboBox(this);
        b->addItems(items);
        b->setFixedWidth(120);
        return b;
    };
    m_enable = box({tr("Disable"), tr("Enable")});
    m_type = box({QStringLiteral("G.711")});
    m_rate = box({QStringLiteral("0")});
    m_bitRate = box({QStringLiteral("0")});
    const QString labels[] = {tr("Enable Encode"), tr("Encode Type"), tr("Sample Rate"), tr("Bitrate")};
    QComboBox *boxes[] = {m_enable, m_type, m_rate, m_bitRate};
    for (int r = 0; r < 4; ++r) {
        grid->addWidget(new QLabel(labels[r], group), r, 0);
        grid->addWidget(boxes[r], r, 1);
        grid->addWidget(new QLabel(group), r, 2);
        grid->addWidget(new QLabel(group), r, 3);
    }
    connect(m_enable, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MD_AudioCode_Widget::onClickedComboBoxChangeStartCode);
    connect(m_type, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MD_AudioCode_Widget::onClickedComboBoxChangeCodeMethod);
    connect(m_rate, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MD_AudioCode_Widget::onClickedComboBoxChangeCollectRate);
    connect(m_bitRate, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MD_AudioCode_Widget::onClickedComboBoxChangeRate);
    m_save = saveButtonFor(this);
    connect(m_save, &QPushButton::clicked, this, &MD_AudioCode_Widget::onSaveBtnClicked);
    pageLayout(this, group, m_save);
}

void MD_AudioCode_Widget::parseCapList()
{
    const QStringList pieces = m_capList.split(QLatin1Char(';'), Qt::KeepEmptyParts);
    for (const QString &piece : pieces) {
        if (piece.size() <= 1)
            continue;
        const QStringList f = piece.split(QLatin1Char(','), Qt::KeepEmptyParts);
        if (f.size() < 5 || f.at(0).isEmpty())
            continue;
        auto entry = std::make_unique<TAudioCapEntry>();
        // one character per device byte, so the cut never splits a character
        entry->name = f.at(0).left(TAudioCapEntry::kMaxNameBytes);
        for (int i = 1; i <= 5; ++i)
            entry->fields[i - 1] = i < f.size() ? RemoteCfgXml::atoiSaturating(f.at(i)) : 0;
        auto freeSlot = std::find_if(m_caps.begin(), m_caps.end(), [](const auto &s) { return !s; });
        if (freeSlot == m_caps.end())
            return;   // the table is full: the rest are dropped
        *freeSlot = std::move(entry);
    }
}

void MD_AudioCode_Widget::onRefreshUI(const TMediaConfigInfo *media)
{
    if (!m_waiting || !media)
        return;
    m_waiting = false;
    initUI();
    for (auto &slot : m_caps)
        slot.reset();

    const QString enable = fromStore(media->AudioEnable);
    const QString rate = fromStore(media->AudioSampleRate);
    const QString type = fromStore(media->AudioEncodeType);
    const QString bitRate = fromStore(media->AudioBitRate);
    m_capList = fromStore(RemoteCfgStore::instance()->VideoCapability.AudioCapList);

    QSignalBlocker b1(m_type), b2(m_rate), b3(m_bitRate);
    m_type->clear();
    m_rate->clear();
    m_bitRate->clear();
    if (m_capList.size() <= 10) {
        m_type->addItem(type);
        m_rate->addItem(rate);
        m_bitRate->addItem(bitRate);
    } else {
        parseCapList();
        for (const auto &slot : m_caps) {
            if (!slot)
                continue;
            addUnique(m_type, slot->name);
            addUnique(m_rate, QString::number(qint64(slot->fields[2]) * 1000));
            addUnique(m_bitRate, QString::number(qint64(slot->fields[3]) * 1000));
        }
    }
    const int enableIndex = enable == QLatin1String("0") ? 0 : 1;
    m_enable->setCurrentIndex(enableIndex);
    onClickedComboBoxChangeStartCode(enableIndex);
    selectText(m_type, type);
    selectText(m_rate, rate);
    selectText(m_bitRate, bitRate);
}

void MD_AudioCode_Widget::onClickedComboBoxChangeStartCode(int index)
{
    for (QComboBox *b : {m_type, m_rate, m_bitRate})
        b->setEnabled(index != 0);
}

void MD_AudioCode_Widget::onClickedComboBoxChangeCodeMethod(int) {}
void MD_AudioCode_Widget::onClickedComboBoxChangeCollectRate(int) {}
void MD_AudioCode_Widget::onClickedComboBoxChangeRate(int) {}

QByteArray MD_AudioCode_Widget::buildBody() const
{
    // the shown texts are the device's (or the list's) bytes: they go back as they came
    RemoteCfgBodyWriter w;
    w.line("<Audio>").line("<Encode");
    w.attr("Enable", m_enable->currentIndex() == 0 ? QStringLiteral("0") : QStringLiteral("1"));
    w.storedAttr("SampleRate", toStore(m_rate->currentText()));
    w.storedAttr("EncodeType", toStore(m_type->currentText()));
    w.storedAttr("BitRate", toStore(m_bitRate->currentText()), "/>");
    w.line("</Audio>");
    return w.body();
}

void MD_AudioCode_Widget::onSaveBtnClicked()
{
    if (!m_built)
        return;
    sendWrite(CMD_SET_AUDIO_ENCODE, buildBody());
}

void MD_AudioCode_Widget::resizeEvent(QResizeEvent *event)
{
    RemoteCfg_Widget::resizeEvent(event);
    if (m_save)
        adjustButtonSize(m_save);
}

// ================================================================ audio capture

MD_AudioCollect_Widget::MD_AudioCollect_Widget(DKV_DEV_INFO *dev, QWidget *parent) : RemoteCfg_Widget(dev, parent) {}

MD_AudioCollect_Widget::~MD_AudioCollect_Widget() = default;

void MD_AudioCollect_Widget::requestConfig(DKV_DEV_INFO *dev)
{
    RemoteCfg_Widget::requestConfig(dev);
    if (RemoteCfgSender::instance()->getConfig(device, CMD_MEDIA_CONFIG_BASE, nullptr, channel) >= 0)
        m_waiting = true;
}

int MD_AudioCollect_Widget::setCapability(const TDevCapabilityInfo *capability)
{
    if (!capability)
        return -1;
    if (!m_capability)
        m_capability = std::make_unique<TDevCapabilityInfo>();
    *m_capability = *capability;
    return 0;
}

bool MD_AudioCollect_Widget::hasPlay() const
{
    return m_capability && m_capability->AudioCfg_V1;
}

bool MD_AudioCollect_Widget::validVolume(const QString &text)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    return ok && text.trimmed() == text && !text.startsWith(QLatin1Char('+')) && v >= 1 && v <= 100;
}

void MD_AudioCollect_Widget::initUI()
{
    if (m_built)
        return;
    m_built = true;
    QGroupBox *group = titledGroup(this, tr("Audio Capture"));
    auto *grid = new QGridLayout(group);
    grid->setContentsMargins(10, 0, 60, 0);
    const QString labels[] = {tr("Capture Volume(1-100)"), tr("Play Volume(1-100)")};
    const QRegularExpression volume(QStringLiteral("^(100|[1-9][0-9]?)$"));
    for (int r = 0; r < 2; ++r) {
        m_label[r] = new QLabel(labels[r], group);
        m_slider[r] = new QSlider(Qt::Horizontal, group);
        m_slider[r]->setRange(1, 100);
        m_field[r] = new QLineEdit(QStringLiteral("0"), group);
        m_field[r]->setMaxLength(3);
        m_field[r]->setFixedWidth(50);
        m_field[r]->setEchoMode(QLineEdit::Normal);
        m_field[r]->setValidator(new QRegularExpressionValidator(volume, m_field[r]));
        m_percent[r] = new QLabel(QStringLiteral("%"), group);
        grid->addWidget(m_label[r], r, 0);
        grid->addWidget(m_slider[r], r, 1);
        grid->addWidget(m_field[r], r, 2);
        grid->addWidget(m_percent[r], r, 3);
        grid->addWidget(new QLabel(group), r, 4);
        QSlider *s = m_slider[r];
        QLineEdit *e = m_field[r];
        connect(s, &QSlider::valueChanged, e, [e](int v) {
            QSignalBlocker block(e);
            e->setText(QString::number(v));
        });
        connect(e, &QLineEdit::textChanged, s, [s](const QString &text) {
            QSignalBlocker block(s);
            s->setValue(text.toInt());   // not a number: 0, which the range holds at 1
        });
    }
    if (!hasPlay())
        for (QWidget *w : std::initializer_list<QWidget *>{m_label[1], m_slider[1], m_field[1], m_percent[1]})
            w->hide();
    m_save = saveButtonFor(this);
    connect(m_save, &QPushButton::clicked, this, &MD_AudioCollect_Widget::onSaveAudioCollectBtnClicked);
    pageLayout(this, group, m_save);
}

void MD_AudioCollect_Widget::onRefreshUI(const TMediaConfigInfo *media)
{
    if (!m_waiting || !media)
        return;
    m_waiting = false;
    initUI();
    m_field[0]->setText(fromStore(media->CaptureVolume));
    m_field[1]->setText(fromStore(media->PlayVolume));
}

void MD_AudioCollect_Widget::onSaveAudioCollectBtnClicked()
{
    if (!m_built)
        return;
    const QString capture = m_field[0]->text();
    if (!validVolume(capture)) {
        showMessage(tr("Error"), tr("The volume value must be between 1-100 integers"));
        return;
    }
    RemoteCfgBodyWriter w;
    w.line("").line("<Capture").attr("Volume", capture, "/>");
    if (hasPlay()) {
        const QString play = m_field[1]->text();
        if (!validVolume(play)) {
            showMessage(tr("Error"), tr("The volume value must be between 1-100 integers"));
            return;
        }
        w.line("<Play").attr("Volume", play, "/>");
    }
    sendWrite(CMD_SET_AUDIO_VOLUME, w.body());
}

void MD_AudioCollect_Widget::resizeEvent(QResizeEvent *event)
{
    RemoteCfg_Widget::resizeEvent(event);
    if (m_save)
        adjustButtonSize(m_save);
}
