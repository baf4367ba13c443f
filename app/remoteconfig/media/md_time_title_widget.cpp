#include "md_time_title_widget.h"

#include "app_globals.h"
#include "dev_name_management.h"
#include "device_kind.h"
#include "dkv_dev_info.h"
#include "push_button.h"
#include "remote_cfg_body_writer.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_sender.h"
#include "text_encoding.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTextCodec>
#include <QVBoxLayout>

#include <cstring>
#include <vector>

namespace {

constexpr int kPositions = 5;
constexpr int kPosX[kPositions] = {0, 1, 0, 1, 2};
constexpr int kPosY[kPositions] = {0, 0, 1, 1, 2};
constexpr int kDisabledIndex = 4;
constexpr int kLineUnits = 30;

MD_TimeTitle_Widget::TitleHandOver &handOver()
{
    static MD_TimeTitle_Widget::TitleHandOver h;
    return h;
}

// the position index of a stored pair, -1 when the table has none
int positionIndex(int x, int y)
{
    for (int i = 0; i < kPositions; ++i)
        if (kPosX[i] == x && kPosY[i] == y)
            return i;
    return -1;
}

bool isHexDigit(QChar c)
{
    const ushort u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

bool onTopRow(int index) { return index == 0 || index == 1; }
bool onBottomRow(int index) { return index == 2 || index == 3; }

} // namespace

MD_TimeTitle_Widget::MD_TimeTitle_Widget(DKV_DEV_INFO *dev, QWidget *parent) : RemoteCfg_Widget(dev, parent)
{
}

void MD_TimeTitle_Widget::setTitleHandOver(TitleHandOver h)
{
    handOver() = std::move(h);
}

int MD_TimeTitle_Widget::namingKey(const DKV_DEV_INFO *d)
{
    if (!d)
        return -1;
    if (isCloudDevice(d)) {
        // the naming service matches a cloud answer's DevId read as a number
        char id[sizeof d->szDevId + 1] = {};
        std::memcpy(id, d->szDevId, sizeof d->szDevId);
        return int(QByteArray(id).toLongLong());
    }
    return int(d->lLoginHandle);
}

void MD_TimeTitle_Widget::requestConfig(DKV_DEV_INFO *dev)
{
    RemoteCfg_Widget::requestConfig(dev);
    if (RemoteCfgSender::instance()->getConfig(device, CMD_MEDIA_CONFIG_BASE, nullptr, channel) >= 0)
        m_requested = true;
}

void MD_TimeTitle_Widget::onRefreshUI(const TMediaConfigInfo *media)
{
    if (media)
        onRefreshUI(*media);
}

void MD_TimeTitle_Widget::onRefreshUI(const TMediaConfigInfo &m)
{
    if (!m_requested)
        return;
    m_requested = false;
    if (!m_built) {
        initUI();
        m_built = true;
    }
    m_osd->setCurrentIndex(m.OverlayEnable != 0 ? 1 : 0);
    setOverlayControlsEnabled(m.OverlayEnable != 0);   // also when the index did not change
    // a value beyond the list would leave no item selected, and Save would send -1
    if (m.OverlayTransparency >= 0 && m.OverlayTransparency < m_overlap->count())
        m_overlap->setCurrentIndex(m.OverlayTransparency);
    const int timePos = positionIndex(m.TimePosX, m.TimePosY);
    if (timePos >= 0)
        m_timePos->setCurrentIndex(timePos);
    const int format = m_timeFormat->findText(QString::fromStdString(m.TimeFormat), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (format >= 0)
        m_timeFormat->setCurrentIndex(format);
    m_showWeek->setChecked(m.WeekDisplayEn != 0);
    const int titlePos = positionIndex(m.TitlePosX, m.TitlePosY);
    if (titlePos >= 0)
        m_titlePos->setCurrentIndex(titlePos);
    m_title->setText(titleFromHex(QString::fromStdString(m.Title)));
}

void MD_TimeTitle_Widget::initUI()
{
    m_group = new QGroupBox(tr("Time and Title"), this);
    m_group->setStyleSheet(QStringLiteral("QGroupBox::title{color:green;}"));
    auto *grid = new QGridLayout(m_group);
    grid->setContentsMargins(10, 0, 60, 0);

    const QStringList positions = {tr("Left Top corner"), tr("Right Top corner"), tr("Left Bottom corner"),
                                   tr("Right Buttom corner"), tr("Disable")};
    m_osd = new QComboBox(m_group);
    m_osd->addItems({tr("Disable"), tr("Enable")});
    m_overlap = new QComboBox(m_group);
    m_overlap->addItems({tr("Disable"), tr("Resolution"), tr("Bitrate"), tr("Resolution and Bitrate")});
    m_timePos = new QComboBox(m_group);
    m_timePos->addItems(positions);
    m_timeFormat = new QComboBox(m_group);
    // the device's own format texts, sent back as shown
    m_timeFormat->addItems({QStringLiteral("yyyy-mm-dd hh:mm:ss"), QStringLiteral("yyyy/mm/dd hh:mm:ss"),
                            QStringLiteral("yy-mm-dd hh:mm:ss"), QStringLiteral("yy/mm/dd hh:mm:ss"),
                            QStringLiteral("hh:mm:ss dd/mm/yyyy"), QStringLiteral("hh:mm:ss dd-mm-yyyy"),
                            QStringLiteral("hh:mm:ss mm/dd/yyyy"), QStringLiteral("hh:mm:ss mm-dd-yyyy")});
    m_showWeek = new QCheckBox(tr("Show Week"), m_group);
    m_showWeek->setChecked(true);
    m_titlePos = new QComboBox(m_group);
    m_titlePos->addItems(positions);
    m_title = new QLineEdit(m_group);
    m_title->setEchoMode(QLineEdit::Normal);
    m_title->setMaxLength(200);
    m_title->setPlaceholderText(tr("The length of a line is limited to 30 characters (15 Chinese characters)"));

    grid->addWidget(new QLabel(tr("OSD"), m_group), 0, 0);
    grid->addWidget(m_osd, 0, 1);
    grid->addWidget(new QLabel(tr("Overlap Information"), m_group), 1, 0);
    grid->addWidget(m_overlap, 1, 1);
    grid->addWidget(new QLabel(tr("Time Pos"), m_group), 2, 0);
    grid->addWidget(m_timePos, 2, 1);
    grid->addWidget(new QLabel(tr("Time Format"), m_group), 3, 0);
    grid->addWidget(m_timeFormat, 3, 1);
    grid->addWidget(m_showWeek, 3, 2);
    grid->addWidget(new QLabel(tr("Title Pos"), m_group), 4, 0);
    grid->addWidget(m_titlePos, 4, 1);
    grid->addWidget(new QLabel(tr("Title Message(^split multi-line)"), m_group), 5, 0);
    grid->addWidget(m_title, 5, 1, 1, 2);

    connect(m_osd, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MD_TimeTitle_Widget::onClickedComboBoxChangeOSD);
    connect(m_overlap, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MD_TimeTitle_Widget::onClickedComboBoxChangeAddOtherInfo);
    connect(m_timePos, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MD_TimeTitle_Widget::onClickedComboBoxChangeTimePosition);
    connect(m_timeFormat, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MD_TimeTitle_Widget::onClickedComboBoxChangeTimeFormat);
    connect(m_titlePos, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MD_TimeTitle_Widget::onClickedComboBoxChangeTitlePosition);

    const QString image = appRootDir + QStringLiteral("/Skin/Default/MainWinodw/") + QStringLiteral("mw_button");
    m_defaultBtn = new PushButton(this);
    m_defaultBtn->setButtonText(tr("Default"));
    m_saveBtn = new PushButton(this);
    m_saveBtn->setButtonText(tr("Save"));
    for (PushButton *b : {m_defaultBtn, m_saveBtn}) {
        b->setImagePath(image);
        b->setFixedSize(75, 23);
    }
    connect(m_defaultBtn, &QPushButton::clicked, this, &MD_TimeTitle_Widget::onDefaultParameterBtnClicked);
    connect(m_saveBtn, &QPushButton::clicked, this, &MD_TimeTitle_Widget::onSaveBtnClicked);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_defaultBtn);
    buttons->addWidget(m_saveBtn);
    buttons->addStretch();

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(5, 5, 5, 5);
    page->addWidget(m_group);
    page->addLayout(buttons);
    page->addWidget(new QWidget(this));
    page->addStretch();
    adjustButtonSize(m_defaultBtn);
    adjustButtonSize(m_saveBtn);
}

void MD_TimeTitle_Widget::setOverlayControlsEnabled(bool on)
{
    // "Show Week" stays as it is
    for (QWidget *w : {static_cast<QWidget *>(m_overlap), static_cast<QWidget *>(m_timePos),
                       static_cast<QWidget *>(m_timeFormat), static_cast<QWidget *>(m_titlePos),
                       static_cast<QWidget *>(m_title)})
        w->setEnabled(on);
}

void MD_TimeTitle_Widget::onClickedComboBoxChangeOSD(int index)
{
    setOverlayControlsEnabled(index != 0);
}

void MD_TimeTitle_Widget::onClickedComboBoxChangeAddOtherInfo(int) {}
void MD_TimeTitle_Widget::onClickedComboBoxChangeTimePosition(int) {}
void MD_TimeTitle_Widget::onClickedComboBoxChangeTimeFormat(int) {}
void MD_TimeTitle_Widget::onClickedComboBoxChangeTitlePosition(int) {}

void MD_TimeTitle_Widget::onDefaultParameterBtnClicked()
{
    if (!m_built)
        return;
    m_osd->setCurrentIndex(1);
    m_overlap->setCurrentIndex(0);
    m_timePos->setCurrentIndex(0);
    m_timeFormat->setCurrentIndex(0);
    m_showWeek->setChecked(true);
    m_titlePos->setCurrentIndex(3);
    m_title->setText(QStringLiteral("VUDIZIZ"));
}

QByteArray MD_TimeTitle_Widget::overlayBody() const
{
    if (!m_built)
        return {};
    const int t = m_timePos->currentIndex(), n = m_titlePos->currentIndex();
    const bool tIn = t >= 0 && t < kDisabledIndex, nIn = n >= 0 && n < kDisabledIndex;
    RemoteCfgBodyWriter w;
    w.line("<Overlay")
        .attr("Enable", m_osd->currentIndex())
        .attr("Transparency", m_overlap->currentIndex())
        .line(">")
        .line("<TimeOverlay")
        .attr("PosX", tIn ? kPosX[t] : 2)
        .attr("PosY", tIn ? kPosY[t] : 2)
        .attr("Format", m_timeFormat->currentText())
        .attr("WeekDisplayEn", m_showWeek->isChecked() ? 1 : 0, " />")
        .line("<TitleOverlay")
        .attr("PosX", nIn ? kPosX[n] : 2)
        .attr("PosY", nIn ? kPosY[n] : 2)
        .hexAttr("Title", titleToHex(m_title->text()), " />")
        .line("</Overlay>");
    return w.body();
}

void MD_TimeTitle_Widget::onSaveBtnClicked()
{
    if (!m_built)
        return;
    const int t = m_timePos->currentIndex(), n = m_titlePos->currentIndex();
    if ((onTopRow(t) && onTopRow(n)) || (onBottomRow(t) && onBottomRow(n))) {
        showMessage(tr("Error"), tr("The time and the title is a must"));
        return;
    }
    const QString title = m_title->text();
    if (!checkTitleLines(title)) {
        showMessage(tr("Error"), tr("The length of a line is limited to 30 characters (15 Chinese characters)"));
        return;
    }
    if (pendingWriteCount() == 0)
        m_pendingTitles.clear();   // writes the closed dialog dropped
    m_pendingTitles << title;
    sendWrite(CMD_SET_OSD_OVERLAY, overlayBody());   // a refused send settles at once
}

void MD_TimeTitle_Widget::writeFinished(int code, bool ok)
{
    if (code != CMD_SET_OSD_OVERLAY || m_pendingTitles.isEmpty())
        return;
    const QString title = m_pendingTitles.takeFirst();
    // only a title the device took renames the channel
    if (!ok)
        return;
    const int key = namingKey(device);
    if (handOver())
        handOver()(key, title, channel);
    else
        DevNameManagement::instance()->setChannelOsdTitle(key, title, channel);
}

void MD_TimeTitle_Widget::resizeEvent(QResizeEvent *event)
{
    RemoteCfg_Widget::resizeEvent(event);
    if (m_built) {
        adjustButtonSize(m_defaultBtn);
        adjustButtonSize(m_saveBtn);
    }
}

QString MD_TimeTitle_Widget::titleFromHex(const QString &hex)
{
    int whole = 0;   // digits of the whole hex pairs at the start
    while (whole + 1 < hex.size() && isHexDigit(hex.at(whole)) && isHexDigit(hex.at(whole + 1)))
        whole += 2;
    if (whole == 0)
        return QString();
    const QByteArray digits = hex.left(whole).toLatin1();
    std::vector<char> bytes(size_t(whole / 2) + 1);
    if (hexStringToBytes(digits.constData(), bytes.data()) != 0)
        return QString();
    const QByteArray gbk(bytes.data(), int(std::strlen(bytes.data())));   // up to the first zero byte
    QTextCodec *codec = QTextCodec::codecForName("GBK");
    return codec ? codec->toUnicode(gbk) : QString::fromLatin1(gbk);
}

QByteArray MD_TimeTitle_Widget::titleToHex(const QString &title)
{
    return toGbkHex(title).toLatin1();
}

bool MD_TimeTitle_Widget::checkTitleLines(const QString &title)
{
    for (const QString &line : title.split(QLatin1Char('^'))) {
        int units = 0;
        for (const QChar c : line)
            units += (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) ? 2 : 1;
        if (units > kLineUnits)
            return false;
    }
    return true;
}
