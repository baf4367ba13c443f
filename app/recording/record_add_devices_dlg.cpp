#include "record_add_devices_dlg.h"

#include "dev_info_manager.h"
#include "device_kind.h"
#include "dkv_dev_info.h"
#include "patrol_scheme_manager.h"
#include "record_hint_box.h"
#include "record_schedule_manager.h"
#include "record_scheme.h"
#include "skin_utils.h"
#include "vantora_client_function.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cstring>

namespace {

const char *const kIconFiles[6] = {"icnOnline.png", "icnOffline.png", "icnRecord.png",
                                   "icnPlay.png", "icnPlayRecord.png", "icnErrPwCamera.png"};
constexpr int kMaxStrategyDevices = 20;

bool isParentKind(const DKV_DEV_INFO *d) { return isNvrDevice(d) || isMultiChannelIpcDevice(d); }

QString nameOf(const DKV_DEV_INFO *d)
{
    return isParentKind(d) ? QString::fromLocal8Bit(d->szDevName) : QString::fromUtf8(d->szDevName);
}

} // namespace

recordAddDevicesDlg::recordAddDevicesDlg(RecordScheme *scheme, QWidget *parent)
    : DropShadowWidget(parent), m_scheme(scheme), m_devCount(scheme ? scheme->iDevCount : 0), m_mode(0)
{
    buildForm();
    fillTable();
}

recordAddDevicesDlg::recordAddDevicesDlg(const QString &patrolSchemeId, QWidget *parent)
    : DropShadowWidget(parent), m_mode(1), m_patrolId(patrolSchemeId)
{
    buildForm();
    fillTable();
}

void recordAddDevicesDlg::buildForm()
{
    setObjectName(QStringLiteral("recordAddDevicesDlg"));
    resize(808, 473);
    m_lblTitle = new QLabel(m_mode == 0 ? tr("Add Record Device") : tr("Add Patrol Device"), this);
    m_lblTitle->setObjectName(QStringLiteral("m_lblTitle"));
    m_lblTitle->setAlignment(Qt::AlignCenter);
    m_btnClose = new QPushButton(this);
    m_btnClose->setObjectName(QStringLiteral("m_btnClose"));
    m_btnClose->setMaximumSize(20, 20);
    m_twDevice = new QTableWidget(this);
    m_twDevice->setObjectName(QStringLiteral("m_twDevice"));
    m_prompt = new QLabel(this);
    m_prompt->setObjectName(QStringLiteral("m_prompt"));
    m_btnOK = new QPushButton(tr("Add"), this);
    m_btnOK->setObjectName(QStringLiteral("m_btnOK"));
    m_btnCancle = new QPushButton(tr("Cancel"), this);
    m_btnCancle->setObjectName(QStringLiteral("m_btnCancle"));

    auto *title = new QHBoxLayout;
    title->addSpacing(20);
    title->addWidget(m_lblTitle, 1);
    title->addWidget(m_btnClose);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_prompt, 1);
    buttons->addWidget(m_btnOK);
    buttons->addWidget(m_btnCancle);
    auto *top = new QVBoxLayout(this);
    top->setContentsMargins(10, 4, 10, 10);
    top->addLayout(title);
    top->addSpacing(6);
    top->addWidget(m_twDevice, 1);
    top->addLayout(buttons);

    for (int i = 0; i < 6; ++i)
        m_icons[i] = QPixmap(skinFilePath(SkinPlayback, QString::fromLatin1(kIconFiles[i])));
    setButtonSkin(m_btnClose, SkinMainWindow, QStringLiteral("mw_close.png"), QStringLiteral("mw_closeA.png"),
                  QStringLiteral("mw_closeA.png"));
    for (QPushButton *b : {m_btnOK, m_btnCancle}) {
        b->setFixedSize(80, 28);   // the skin picture's size; the text alone would shrink it
        setButtonSkin(b, SkinMainWindow, QStringLiteral("btnCommon.png"), QStringLiteral("btnCommonA.png"),
                      QStringLiteral("btnCommonA.png"));
    }
    m_prompt->setText(tr("Hold down the CTRL key to select more, press CTRL+A to select all."));

    m_twDevice->setColumnCount(4);
    m_twDevice->setHorizontalHeaderLabels({m_mode == 0 ? QStringLiteral("IP") : tr("IP/Cloud ID"), tr("Name"),
                                           tr("Type"), tr("State")});
    const int widths[4] = {200, 350, 100, 50};
    for (int i = 0; i < 4; ++i)
        m_twDevice->setColumnWidth(i, widths[i]);
    m_twDevice->horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section{background-color:rgb(235,235,235);}"));
    m_twDevice->verticalHeader()->setVisible(false);
    m_twDevice->horizontalHeader()->setStretchLastSection(true);
    m_twDevice->horizontalHeader()->setHighlightSections(false);
    m_twDevice->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_twDevice->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_twDevice->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_twDevice->setFrameShape(QFrame::NoFrame);
    QMetaObject::connectSlotsByName(this);
}

QString recordAddDevicesDlg::stateIconFile(const DKV_DEV_INFO *d)
{
    int icon = 1;
    if (d->iOnlineState == 2) {
        icon = 5;
    } else if (d->iOnlineState != 1) {
        icon = 1;
    } else {
        bool bound = false, playing = false, recorded = false;
        for (const TStreamSlot &s : d->streamSlots) {
            bound = bound || !s.lstStreamWnd.isEmpty();
            playing = playing || s.bPlaying;
            recorded = recorded || s.bManualRecording || s.bScheduleRecording;
        }
        if (!bound)
            icon = 0;
        else
            icon = playing && recorded ? 4 : playing ? 3 : recorded ? 2 : 0;
    }
    return QString::fromLatin1(kIconFiles[icon]);
}

bool recordAddDevicesDlg::isTaken(const DKV_DEV_INFO *device) const
{
    if (m_mode == 1)
        return PatrolSchemeManager::instance()->isDeviceInScheme(device, m_patrolId);
    RecordScheduleManager *engine = RecordScheduleManager::instance();
    QStringList names;
    return engine && engine->getSchemeNamesWithDevice(device, names);
}

void recordAddDevicesDlg::addRow(DKV_DEV_INFO *device, const QString &prefix)
{
    const int row = m_twDevice->rowCount();
    m_twDevice->insertRow(row);
    auto *id = new QTableWidgetItem(QString::fromUtf8(device->szDevKey));
    id->setTextAlignment(Qt::AlignCenter);
    id->setData(Qt::UserRole, QVariant::fromValue<quint64>(quint64(reinterpret_cast<quintptr>(device))));
    m_twDevice->setItem(row, 0, id);
    auto *name = new QTableWidgetItem(prefix + nameOf(device));
    name->setTextAlignment(Qt::AlignCenter);
    m_twDevice->setItem(row, 1, name);
    auto *type = new QTableWidgetItem(isIpcDevice(device) ? QStringLiteral("IPC") : QStringLiteral("NVR"));
    type->setTextAlignment(Qt::AlignCenter);
    m_twDevice->setItem(row, 2, type);
    auto *state = new QLabel;
    state->setAlignment(Qt::AlignCenter);
    const QString file = stateIconFile(device);
    for (int i = 0; i < 6; ++i)
        if (file == QLatin1String(kIconFiles[i]) && !m_icons[i].isNull())
            state->setPixmap(m_icons[i].scaled(16, 16));
    state->setObjectName(file);
    m_twDevice->setCellWidget(row, 3, state);
}

void recordAddDevicesDlg::fillTable()
{
    DevInfoManager *registry = g_clientFunction ? g_clientFunction->getDevInfoManager() : nullptr;
    if (!registry)
        return;
    QMap<QString, DKV_DEV_INFO *> map;
    registry->getDevInfoMap(map, false);
    if (m_mode == 1) {
        QMap<QString, DKV_DEV_INFO *> cloud;
        registry->getDevInfoMap(cloud, true);
        for (auto it = cloud.cbegin(); it != cloud.cend(); ++it)
            map.insert(it.key(), it.value());
    }
    for (DKV_DEV_INFO *d : qAsConst(map)) {
        if (!d || d->szDevKey[0] == 0 || d->eDevKind == 5 || d->eDevKind == 6 || d->eDevKind == 7)
            continue;
        if (isParentKind(d)) {
            if (d->iChannel > 0)
                continue;   // a channel record, listed through its parent
            const QString prefix = QString::fromUtf8(d->szDevName) + QLatin1Char('_');
            for (int n = 1; n <= d->iChannelCount; ++n) {
                DKV_DEV_INFO *ch = nullptr;
                registry->getDevInfo(QStringLiteral("%1-CH-%2").arg(QString::fromUtf8(d->szDevKey)).arg(n), &ch);
                if (ch && !isTaken(ch))
                    addRow(ch, prefix);
            }
            continue;
        }
        if (isIpcDevice(d) && !isTaken(d))
            addRow(d, QString());
    }
}

void recordAddDevicesDlg::on_m_btnOK_clicked()
{
    QList<int> rows;
    for (const QTableWidgetSelectionRange &r : m_twDevice->selectedRanges())
        for (int row = r.topRow(); row <= r.bottomRow(); ++row)
            rows << row;
    if (rows.isEmpty())
        return;
    const auto recordOf = [this](int row) -> DKV_DEV_INFO * {
        QTableWidgetItem *item = m_twDevice->item(row, 0);
        if (!item)
            return nullptr;
        return reinterpret_cast<DKV_DEV_INFO *>(quintptr(item->data(Qt::UserRole).value<quint64>()));
    };

    if (m_mode == 1) {
        PatrolScheme scheme = PatrolSchemeManager::instance()->getScheme(m_patrolId);
        for (int row : rows)
            if (DKV_DEV_INFO *d = recordOf(row)) {
                PatrolDevice entry;
                entry.id = QString::fromUtf8(d->szDevId);
                entry.isCloud = isCloudDevice(d);
                entry.channel = int(d->iChannel);
                scheme.devices.append(entry);
            }
        PatrolSchemeManager::instance()->modifyScheme(scheme);
        accept();
        return;
    }

    if (!m_scheme)
        return;
    if (rows.size() + m_devCount > kMaxStrategyDevices) {
        showRecordHint(tr("Hint"), tr("Only 20 devices are allowed to be added to a single strategy"), true);
        return;
    }
    RecordScheduleManager *engine = RecordScheduleManager::instance();
    for (int row : rows) {
        DKV_DEV_INFO *d = recordOf(row);
        if (!d)
            continue;
        QStringList names;
        if (engine && engine->getSchemeNamesWithDevice(d, names)) {
            QString text;
            if (d->iChannel > 0)
                text = QString::fromUtf8(d->szDevKey) + QLatin1Char('_');
            text += nameOf(d) + tr("The other strategy have been added!");
            showRecordHint(QString(), text, false);
            if (rows.size() == 1)
                return;
            continue;
        }
        // Bounded by the live count too: the record may have grown since the dialog was built.
        if (m_scheme->iDevCount < 0 || m_scheme->iDevCount >= kRecordSchemeMaxDevices)
            break;
        RecordSchemeDevice &entry = m_scheme->devices[m_scheme->iDevCount];
        std::memset(entry.szDevId, 0, sizeof entry.szDevId);
        std::strncpy(entry.szDevId, d->szDevId, sizeof entry.szDevId - 1);
        entry.iDevType = int32_t(d->eDevKind);
        entry.iChannel = int32_t(d->iChannel);
        entry.iStreamType = m_scheme->devices[0].iStreamType;
        ++m_scheme->iDevCount;
    }
    accept();
}

void recordAddDevicesDlg::on_m_btnCancle_clicked() { reject(); }
void recordAddDevicesDlg::on_m_btnClose_clicked() { reject(); }

void recordAddDevicesDlg::paintEvent(QPaintEvent *event)
{
    DropShadowWidget::paintEvent(event);
    QPainter p;
    if (!p.begin(this))
        return;
    p.drawPixmap(QRect(0, 0, width(), 27), QPixmap(skinFilePath(SkinMainWindow, QStringLiteral("drop_title.png"))));
}
