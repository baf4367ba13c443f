#include "qsys_cnf_channel_sel.h"

#include "channel_sel_owner.h"
#include "dev_info_convert.h"
#include "dev_info_manager.h"
#include "dkv_dev_info.h"
#include "osd_overlay_info.h"
#include "skin_utils.h"
#include "t_channel_encode_cfg.h"
#include "vantora_client_function.h"

#include <QCheckBox>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

namespace {

using SelBoxSlot = void (QSysCnfChannelSel::*)();
const SelBoxSlot kSelBoxSlots[QSysCnfChannelSel::kMaxShown] = {
    &QSysCnfChannelSel::onChannlChkBox1Clicked,
    &QSysCnfChannelSel::onChannlChkBox2Clicked,
    &QSysCnfChannelSel::onChannlChkBox3Clicked,
    &QSysCnfChannelSel::onChannlChkBox4Clicked,
    &QSysCnfChannelSel::onChannlChkBox5Clicked,
    &QSysCnfChannelSel::onChannlChkBox6Clicked,
    &QSysCnfChannelSel::onChannlChkBox7Clicked,
    &QSysCnfChannelSel::onChannlChkBox8Clicked,
    &QSysCnfChannelSel::onChannlChkBox9Clicked,
    &QSysCnfChannelSel::onChannlChkBox10Clicked,
    &QSysCnfChannelSel::onChannlChkBox11Clicked,
    &QSysCnfChannelSel::onChannlChkBox12Clicked,
    &QSysCnfChannelSel::onChannlChkBox13Clicked,
    &QSysCnfChannelSel::onChannlChkBox14Clicked,
    &QSysCnfChannelSel::onChannlChkBox15Clicked,
    &QSysCnfChannelSel::onChannlChkBox16Clicked,
    &QSysCnfChannelSel::onChannlChkBox17Clicked,
    &QSysCnfChannelSel::onChannlChkBox18Clicked,
    &QSysCnfChannelSel::onChannlChkBox19Clicked,
    &QSysCnfChannelSel::onChannlChkBox20Clicked,
    &QSysCnfChannelSel::onChannlChkBox21Clicked,
    &QSysCnfChannelSel::onChannlChkBox22Clicked,
    &QSysCnfChannelSel::onChannlChkBox23Clicked,
    &QSysCnfChannelSel::onChannlChkBox24Clicked,
    &QSysCnfChannelSel::onChannlChkBox25Clicked,
    &QSysCnfChannelSel::onChannlChkBox26Clicked,
    &QSysCnfChannelSel::onChannlChkBox27Clicked,
    &QSysCnfChannelSel::onChannlChkBox28Clicked,
    &QSysCnfChannelSel::onChannlChkBox29Clicked,
    &QSysCnfChannelSel::onChannlChkBox30Clicked,
    &QSysCnfChannelSel::onChannlChkBox31Clicked,
    &QSysCnfChannelSel::onChannlChkBox32Clicked,
    &QSysCnfChannelSel::onChannlChkBox33Clicked,
    &QSysCnfChannelSel::onChannlChkBox34Clicked,
    &QSysCnfChannelSel::onChannlChkBox35Clicked,
    &QSysCnfChannelSel::onChannlChkBox36Clicked,
    &QSysCnfChannelSel::onChannlChkBox37Clicked,
    &QSysCnfChannelSel::onChannlChkBox38Clicked,
    &QSysCnfChannelSel::onChannlChkBox39Clicked,
    &QSysCnfChannelSel::onChannlChkBox40Clicked,
    &QSysCnfChannelSel::onChannlChkBox41Clicked,
    &QSysCnfChannelSel::onChannlChkBox42Clicked,
    &QSysCnfChannelSel::onChannlChkBox43Clicked,
    &QSysCnfChannelSel::onChannlChkBox44Clicked,
    &QSysCnfChannelSel::onChannlChkBox45Clicked,
    &QSysCnfChannelSel::onChannlChkBox46Clicked,
    &QSysCnfChannelSel::onChannlChkBox47Clicked,
    &QSysCnfChannelSel::onChannlChkBox48Clicked,
    &QSysCnfChannelSel::onChannlChkBox49Clicked,
    &QSysCnfChannelSel::onChannlChkBox50Clicked,
    &QSysCnfChannelSel::onChannlChkBox51Clicked,
    &QSysCnfChannelSel::onChannlChkBox52Clicked,
    &QSysCnfChannelSel::onChannlChkBox53Clicked,
    &QSysCnfChannelSel::onChannlChkBox54Clicked,
    &QSysCnfChannelSel::onChannlChkBox55Clicked,
    &QSysCnfChannelSel::onChannlChkBox56Clicked,
    &QSysCnfChannelSel::onChannlChkBox57Clicked,
    &QSysCnfChannelSel::onChannlChkBox58Clicked,
    &QSysCnfChannelSel::onChannlChkBox59Clicked,
    &QSysCnfChannelSel::onChannlChkBox60Clicked,
    &QSysCnfChannelSel::onChannlChkBox61Clicked,
    &QSysCnfChannelSel::onChannlChkBox62Clicked,
    &QSysCnfChannelSel::onChannlChkBox63Clicked,
    &QSysCnfChannelSel::onChannlChkBox64Clicked
};

constexpr int kSelAllChannels = 255;
constexpr int kSelOkPauseMs = 150;   // the owners' next requests follow the dialog this far apart

} // namespace

QSysCnfChannelSel::QSysCnfChannelSel(QWidget *parent, ChannelSelOwner *owner)
    : DropShadowWidget(parent), m_pParent(parent), m_owner(owner)
{
    setObjectName(QStringLiteral("QSysCnfChannelSel"));
    setWindowTitle(QStringLiteral("QSysCnfChannelSel"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    resize(590, 317);

    m_lblTextTitle = new QLabel(tr("Channel Options"), this);
    m_lblTextTitle->setObjectName(QStringLiteral("m_lblTextTitle"));
    m_lblTextTitle->setAlignment(Qt::AlignCenter);
    auto *open = new QLabel(QStringLiteral("("), this);
    open->setObjectName(QStringLiteral("label_2"));
    auto *only = new QLabel(tr("Only supports ZEL protocol"), this);
    only->setObjectName(QStringLiteral("label"));
    QFont bold = only->font();
    bold.setBold(true);
    only->setFont(bold);
    only->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
    auto *closeParen = new QLabel(QStringLiteral(")"), this);
    closeParen->setObjectName(QStringLiteral("label_3"));
    m_btnClose = new QPushButton(this);
    m_btnClose->setObjectName(QStringLiteral("m_btnClose"));
    m_btnClose->setFixedSize(21, 21);
    setButtonSkin(m_btnClose, SkinMainWindow, QStringLiteral("mw_close.png"), QStringLiteral("mw_closeA.png"),
                  QStringLiteral("mw_closeA.png"));
    auto *titleRow = new QHBoxLayout;
    titleRow->addStretch();
    titleRow->addWidget(m_lblTextTitle);
    titleRow->addWidget(open);
    titleRow->addWidget(only);
    titleRow->addWidget(closeParen);
    titleRow->addStretch();
    titleRow->addWidget(m_btnClose);

    auto *grid = new QGridLayout;
    grid->setSpacing(16);
    grid->setContentsMargins(16, 16, 16, 16);
    auto *channelInfo = new QLabel(tr("Channel"), this);
    channelInfo->setObjectName(QStringLiteral("m_labelChannelInfo"));
    auto *channelAll = new QLabel(tr("All"), this);
    channelAll->setObjectName(QStringLiteral("m_labelChannelAll"));
    channelAll->setAlignment(Qt::AlignCenter);
    auto *status = new QLabel(tr("Status"), this);
    status->setObjectName(QStringLiteral("m_labelStatus"));
    m_chkBoxChannl_All = new QCheckBox(this);
    m_chkBoxChannl_All->setObjectName(QStringLiteral("m_chkBoxChannl_All"));
    grid->addWidget(channelInfo, 0, 0);
    grid->addWidget(channelAll, 0, 1, Qt::AlignCenter);
    grid->addWidget(status, 1, 0);
    grid->addWidget(m_chkBoxChannl_All, 1, 1, Qt::AlignCenter);
    for (int i = 0; i < kMaxShown; ++i) {
        // channels 1-16 follow "All"; 17-33, 34-50 and 51-64 start in its column
        int row = 0, column = 0;
        if (i < 16) {
            column = 2 + i;
        } else {
            row = 2 * (1 + (i - 16) / 17);
            column = 1 + (i - 16) % 17;
        }
        auto *label = new QLabel(QString::number(i + 1), this);
        label->setObjectName(QStringLiteral("m_labelChannel_%1").arg(i + 1));
        label->setAlignment(Qt::AlignCenter);
        auto *box = new QCheckBox(this);
        box->setObjectName(QStringLiteral("m_chkBoxChannl_%1").arg(i + 1));
        grid->addWidget(label, row, column, Qt::AlignCenter);
        grid->addWidget(box, row + 1, column, Qt::AlignCenter);
        m_labels[i] = label;
        m_chkBoxes[i] = box;
        connect(box, &QCheckBox::clicked, this, kSelBoxSlots[i]);
    }

    m_OKBtn = new QPushButton(tr("OK"), this);
    m_OKBtn->setObjectName(QStringLiteral("m_OKBtn"));
    m_CancelBtn = new QPushButton(tr("Cancel"), this);
    m_CancelBtn->setObjectName(QStringLiteral("m_CancelBtn"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_OKBtn);
    buttons->addWidget(m_CancelBtn);

    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(10, 3, 10, 10);
    v->addLayout(titleRow);
    v->addLayout(grid);
    v->addStretch();
    v->addLayout(buttons);

    connect(m_btnClose, &QPushButton::clicked, this, &QSysCnfChannelSel::onbtnCloseclicked);
    connect(m_OKBtn, &QPushButton::clicked, this, &QSysCnfChannelSel::onbtnOkClicked);
    connect(m_CancelBtn, &QPushButton::clicked, this, &QSysCnfChannelSel::onbtnCancleClicked);
    connect(m_chkBoxChannl_All, &QCheckBox::clicked, this, &QSysCnfChannelSel::onChannlAllChkBoxClicked);
}

void QSysCnfChannelSel::setTitleText(const QString &text)
{
    m_lblTextTitle->setText(text);
}

QList<QCheckBox *> QSysCnfChannelSel::channelBoxes() const
{
    QList<QCheckBox *> boxes;
    for (QCheckBox *b : m_chkBoxes)
        if (b)
            boxes << b;
    return boxes;
}

int QSysCnfChannelSel::shownCount() const
{
    return qBound(0, m_nChannelCount, int(kMaxShown));
}

void QSysCnfChannelSel::setDevice(DKV_DEV_INFO *device, int currentIndex)
{
    if (!device)
        return;
    m_nChannelCount = qMax(0, int(device->iChannelCount));
    DevInfoManager *registry = g_clientFunction ? g_clientFunction->getDevInfoManager() : nullptr;
    // the registry keeps a recorder's channels under the recorder's own key
    const QString key = QString::fromUtf8(fieldBytes(device->szDevKey));
    for (int i = 0; i < kSlots; ++i) {
        QCheckBox *box = m_chkBoxes[i];
        QLabel *label = m_labels[i];
        if (!box || !label)
            continue;
        if (i < m_nChannelCount) {
            label->show();
            box->show();
            box->setEnabled(true);
            DKV_DEV_INFO *channel = nullptr;
            if (registry && registry->getDevInfo(channelKey(key, i + 1), &channel) == 0 && channel &&
                channel->iChannelProtocol >= 1 && channel->iChannelProtocol <= 3)
                box->setEnabled(false);
        } else {
            label->hide();
            box->hide();
        }
        box->setChecked(i == currentIndex);
    }
    m_chkBoxChannl_All->setChecked(false);
}

void QSysCnfChannelSel::boxClicked(int number)
{
    QCheckBox *box = channelBox(number - 1);
    if (box)
        channelCheckClickedProc(number, box->checkState());
}

void QSysCnfChannelSel::channelCheckClickedProc(int nChannelNum, Qt::CheckState curstate)
{
    if ((m_nCopyMode == 3 || m_nCopyMode == 4) && curstate == Qt::Checked && m_owner)
        m_owner->GetMediaCodeEncode(nChannelNum - 1);
    const int shown = shownCount();
    int checked = 0;
    for (int i = 0; i < shown; ++i)
        if (m_chkBoxes[i]->isChecked())
            ++checked;
    m_chkBoxChannl_All->setChecked(shown > 0 && checked == shown);
}

void QSysCnfChannelSel::onChannlAllChkBoxClicked()
{
    const bool on = m_chkBoxChannl_All->isChecked();
    if (on && m_owner) {
        if (m_nCopyMode == 1 || m_nCopyMode == 2)
            m_owner->GetOneChannlOsdInfo(kSelAllChannels);
        else if (m_nCopyMode == 3 || m_nCopyMode == 4)
            m_owner->GetMediaCodeEncode(kSelAllChannels);
    }
    for (int i = 0; i < shownCount(); ++i)
        m_chkBoxes[i]->setChecked(on);
}

void QSysCnfChannelSel::onbtnOkClicked()
{
    const int shown = shownCount();
    if (m_owner && (m_nCopyMode == 1 || m_nCopyMode == 2 || m_nCopyMode == 5)) {
        QMap<int, OsdOverlayInfo *> map;
        m_owner->getOsdInfoMap(map);
        for (int i = 0; i < shown; ++i) {
            OsdOverlayInfo *record = map.value(i);
            if (!record || !m_chkBoxes[i]->isChecked())
                continue;   // unticked channels keep the marks of an earlier OK
            (m_nCopyMode == 2 ? record->copyAllFlag : record->copyNameFlag) = 1;
        }
    } else if (m_owner && (m_nCopyMode == 3 || m_nCopyMode == 4)) {
        QMap<int, TChannelEncodeCfg *> map;
        m_owner->getChannelMap(map);
        for (int i = 0; i < shown; ++i) {
            TChannelEncodeCfg *record = map.value(i);
            if (!record || !m_chkBoxes[i]->isChecked())
                continue;
            (m_nCopyMode == 3 ? record->nStreamCopy : record->nLockCopy) = 1;
        }
    }
    close();
    QThread::msleep(kSelOkPauseMs);
}

void QSysCnfChannelSel::onbtnCancleClicked()
{
    // the marks go; the settings the owner fetched stay, its next Apply needs them
    if (m_owner && (m_nCopyMode == 1 || m_nCopyMode == 2)) {
        QMap<int, OsdOverlayInfo *> map;
        m_owner->getOsdInfoMap(map);
        for (int i = 0; i < m_nChannelCount; ++i)
            if (OsdOverlayInfo *record = map.value(i))
                record->copyNameFlag = record->copyAllFlag = 0;
    } else if (m_owner && (m_nCopyMode == 3 || m_nCopyMode == 4)) {
        QMap<int, TChannelEncodeCfg *> map;
        m_owner->getChannelMap(map);
        for (int i = 0; i < m_nChannelCount; ++i)
            if (TChannelEncodeCfg *record = map.value(i))
                record->nLockCopy = record->nStreamCopy = 0;
    }
    reject();
}

void QSysCnfChannelSel::onbtnCloseclicked()
{
    reject();
    close();
}

void QSysCnfChannelSel::onChannlChkBox1Clicked() { boxClicked(1); }
void QSysCnfChannelSel::onChannlChkBox2Clicked() { boxClicked(2); }
void QSysCnfChannelSel::onChannlChkBox3Clicked() { boxClicked(3); }
void QSysCnfChannelSel::onChannlChkBox4Clicked() { boxClicked(4); }
void QSysCnfChannelSel::onChannlChkBox5Clicked() { boxClicked(5); }
void QSysCnfChannelSel::onChannlChkBox6Clicked() { boxClicked(6); }
void QSysCnfChannelSel::onChannlChkBox7Clicked() { boxClicked(7); }
void QSysCnfChannelSel::onChannlChkBox8Clicked() { boxClicked(8); }
void QSysCnfChannelSel::onChannlChkBox9Clicked() { boxClicked(9); }
void QSysCnfChannelSel::onChannlChkBox10Clicked() { boxClicked(10); }
void QSysCnfChannelSel::onChannlChkBox11Clicked() { boxClicked(11); }
void QSysCnfChannelSel::onChannlChkBox12Clicked() { boxClicked(12); }
void QSysCnfChannelSel::onChannlChkBox13Clicked() { boxClicked(13); }
void QSysCnfChannelSel::onChannlChkBox14Clicked() { boxClicked(14); }
void QSysCnfChannelSel::onChannlChkBox15Clicked() { boxClicked(15); }
void QSysCnfChannelSel::onChannlChkBox16Clicked() { boxClicked(16); }
void QSysCnfChannelSel::onChannlChkBox17Clicked() { boxClicked(17); }
void QSysCnfChannelSel::onChannlChkBox18Clicked() { boxClicked(18); }
void QSysCnfChannelSel::onChannlChkBox19Clicked() { boxClicked(19); }
void QSysCnfChannelSel::onChannlChkBox20Clicked() { boxClicked(20); }
void QSysCnfChannelSel::onChannlChkBox21Clicked() { boxClicked(21); }
void QSysCnfChannelSel::onChannlChkBox22Clicked() { boxClicked(22); }
void QSysCnfChannelSel::onChannlChkBox23Clicked() { boxClicked(23); }
void QSysCnfChannelSel::onChannlChkBox24Clicked() { boxClicked(24); }
void QSysCnfChannelSel::onChannlChkBox25Clicked() { boxClicked(25); }
void QSysCnfChannelSel::onChannlChkBox26Clicked() { boxClicked(26); }
void QSysCnfChannelSel::onChannlChkBox27Clicked() { boxClicked(27); }
void QSysCnfChannelSel::onChannlChkBox28Clicked() { boxClicked(28); }
void QSysCnfChannelSel::onChannlChkBox29Clicked() { boxClicked(29); }
void QSysCnfChannelSel::onChannlChkBox30Clicked() { boxClicked(30); }
void QSysCnfChannelSel::onChannlChkBox31Clicked() { boxClicked(31); }
void QSysCnfChannelSel::onChannlChkBox32Clicked() { boxClicked(32); }
void QSysCnfChannelSel::onChannlChkBox33Clicked() { boxClicked(33); }
void QSysCnfChannelSel::onChannlChkBox34Clicked() { boxClicked(34); }
void QSysCnfChannelSel::onChannlChkBox35Clicked() { boxClicked(35); }
void QSysCnfChannelSel::onChannlChkBox36Clicked() { boxClicked(36); }
void QSysCnfChannelSel::onChannlChkBox37Clicked() { boxClicked(37); }
void QSysCnfChannelSel::onChannlChkBox38Clicked() { boxClicked(38); }
void QSysCnfChannelSel::onChannlChkBox39Clicked() { boxClicked(39); }
void QSysCnfChannelSel::onChannlChkBox40Clicked() { boxClicked(40); }
void QSysCnfChannelSel::onChannlChkBox41Clicked() { boxClicked(41); }
void QSysCnfChannelSel::onChannlChkBox42Clicked() { boxClicked(42); }
void QSysCnfChannelSel::onChannlChkBox43Clicked() { boxClicked(43); }
void QSysCnfChannelSel::onChannlChkBox44Clicked() { boxClicked(44); }
void QSysCnfChannelSel::onChannlChkBox45Clicked() { boxClicked(45); }
void QSysCnfChannelSel::onChannlChkBox46Clicked() { boxClicked(46); }
void QSysCnfChannelSel::onChannlChkBox47Clicked() { boxClicked(47); }
void QSysCnfChannelSel::onChannlChkBox48Clicked() { boxClicked(48); }
void QSysCnfChannelSel::onChannlChkBox49Clicked() { boxClicked(49); }
void QSysCnfChannelSel::onChannlChkBox50Clicked() { boxClicked(50); }
void QSysCnfChannelSel::onChannlChkBox51Clicked() { boxClicked(51); }
void QSysCnfChannelSel::onChannlChkBox52Clicked() { boxClicked(52); }
void QSysCnfChannelSel::onChannlChkBox53Clicked() { boxClicked(53); }
void QSysCnfChannelSel::onChannlChkBox54Clicked() { boxClicked(54); }
void QSysCnfChannelSel::onChannlChkBox55Clicked() { boxClicked(55); }
void QSysCnfChannelSel::onChannlChkBox56Clicked() { boxClicked(56); }
void QSysCnfChannelSel::onChannlChkBox57Clicked() { boxClicked(57); }
void QSysCnfChannelSel::onChannlChkBox58Clicked() { boxClicked(58); }
void QSysCnfChannelSel::onChannlChkBox59Clicked() { boxClicked(59); }
void QSysCnfChannelSel::onChannlChkBox60Clicked() { boxClicked(60); }
void QSysCnfChannelSel::onChannlChkBox61Clicked() { boxClicked(61); }
void QSysCnfChannelSel::onChannlChkBox62Clicked() { boxClicked(62); }
void QSysCnfChannelSel::onChannlChkBox63Clicked() { boxClicked(63); }
void QSysCnfChannelSel::onChannlChkBox64Clicked() { boxClicked(64); }

void QSysCnfChannelSel::showEvent(QShowEvent *event)
{
    DropShadowWidget::showEvent(event);
    // modeless above its owner's window, and its keys (Escape) its own
    raise();
    activateWindow();
}

void QSysCnfChannelSel::paintEvent(QPaintEvent *event)
{
    DropShadowWidget::paintEvent(event);
    QPainter p(this);
    if (p.isActive())
        p.fillRect(QRect(0, 27, width(), height() - 27), QColor(235, 235, 235));
    p.end();
    drawTitleStrip(QStringLiteral("drop_title.png"), 0);
}
