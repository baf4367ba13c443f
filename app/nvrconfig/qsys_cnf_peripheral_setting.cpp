#include "qsys_cnf_peripheral_setting.h"

#include "c_nvr_config.h"
#include "device_kind.h"
#include "dkv_dev_info.h"
#include "log_printf.h"
#include "nvr_write_tracker.h"
#include "qnvr_web_message_box.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_sender.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>
#include <QTimer>

#include <memory>

namespace {

constexpr int kDiskPollMs = 2000;
constexpr int kDiskFormatPauseMs = 50;
constexpr int kDiskRecordRole = Qt::UserRole + 1;

} // namespace

QSysCnfPeripheralSetting::QSysCnfPeripheralSetting(int itemId, QWidget *parent)
    : QWidget(parent), m_nPageId(itemId), m_pNvrConfig(qobject_cast<CNVRConfig *>(parent))
{
    setObjectName(QStringLiteral("QSysCnfPeripheralSetting"));
    setWindowTitle(QStringLiteral("QSysCnfPeripheralSetting"));
    resize(616, 287);
    buildForm();
    fillDefaultPolicies();
    m_pollTimer = new QTimer(this);
    connect(m_btnFormat, &QPushButton::clicked, this, &QSysCnfPeripheralSetting::onFormatBtnClicked);
    connect(m_cbxHardDiskFull, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &QSysCnfPeripheralSetting::onComboBoxChangeHardDiskFull);
    connect(m_pollTimer, &QTimer::timeout, this, &QSysCnfPeripheralSetting::OnGetDiskStatusTimer);
}

void QSysCnfPeripheralSetting::buildForm()
{
    auto *grid = new QGridLayout(this);
    m_TableWidget = new QTableWidget(0, 4, this);
    m_TableWidget->setObjectName(QStringLiteral("m_TableWidget"));
    m_TableWidget->setHorizontalHeaderLabels({tr("Device"), tr("Used Space"), tr("Capacity"), tr("State")});
    QFont bold = m_TableWidget->horizontalHeader()->font();
    bold.setWeight(75);
    m_TableWidget->horizontalHeader()->setFont(bold);
    m_TableWidget->horizontalHeader()->setDefaultSectionSize(147);
    m_TableWidget->verticalHeader()->setDefaultSectionSize(20);
    m_TableWidget->verticalHeader()->hide();
    m_TableWidget->setShowGrid(true);
    m_TableWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_TableWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_TableWidget->setStyleSheet(QStringLiteral("selection-background-color:lightblue;"));
    grid->addWidget(m_TableWidget, 0, 0, 1, 3);
    m_labelHardDiskFull = new QLabel(tr("Disk Full"), this);
    m_labelHardDiskFull->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_cbxHardDiskFull = new QComboBox(this);
    m_cbxHardDiskFull->setObjectName(QStringLiteral("m_cbxHardDiskFull"));
    m_btnFormat = new QPushButton(tr("Formatting"), this);
    m_btnFormat->setObjectName(QStringLiteral("m_btnFormat"));
    grid->addWidget(m_labelHardDiskFull, 1, 0);
    grid->addWidget(m_cbxHardDiskFull, 1, 1);
    grid->addWidget(m_btnFormat, 1, 2);
    grid->setColumnStretch(1, 1);
}

void QSysCnfPeripheralSetting::fillDefaultPolicies()
{
    m_cbxHardDiskFull->clear();
    m_cbxHardDiskFull->addItem(tr("Cover"), 0);
    m_cbxHardDiskFull->addItem(tr("Stop Record"), 1);
}

QString QSysCnfPeripheralSetting::stateText(int status)
{
    switch (status) {
    case 0: return tr("Normal");
    case 1: return tr("Being Written");
    case 2: return tr("Disk partition anomaly");
    case 3: return tr("Mount point exception");
    case 4: return tr("Caveat");
    case 5: return tr("Disk Sleep");
    case 6: return tr("Waiting for formatting");
    case 7: return tr("Formating");
    case 8: return tr("Formation finished");
    case 9: return tr("Formation Failed");
    case 10: return tr("Awaiting repair");
    case 11: return tr("Under repair");
    case 12: return tr("Repaired successfully");
    case 13: return tr("Repaired failed");
    case 14: return tr("Abnormal");
    case 15: return tr("locked");
    default: return tr("Unknown(%1)").arg(status);
    }
}

void QSysCnfPeripheralSetting::setDevice(DKV_DEV_INFO *device)
{
    if (!device)
        return;
    m_btnFormat->setVisible(!isCloudDevice(device));
}

void QSysCnfPeripheralSetting::refreshPage()
{
}

void QSysCnfPeripheralSetting::showHint(const QString &text)
{
    if (!m_pNvrConfig)
        return;
    QNvrWebMessageBox *box = m_pNvrConfig->hintBox();
    box->setTitle(tr("Hint"));
    box->setText(text);
    box->show();
}

void QSysCnfPeripheralSetting::stopPolling()
{
    if (m_bPolling) {
        m_pollTimer->stop();
        m_bPolling = false;
    }
}

void QSysCnfPeripheralSetting::clearDisks()
{
    m_TableWidget->setSortingEnabled(false);
    m_TableWidget->setRowCount(0);
    m_disks.clear();
}

const NvrDiskRecord *QSysCnfPeripheralSetting::recordOfRow(int row) const
{
    const QTableWidgetItem *item = m_TableWidget->item(row, 0);
    if (!item)
        return nullptr;
    bool ok = false;
    const int i = item->data(kDiskRecordRole).toInt(&ok);
    return ok && i >= 0 && i < m_disks.size() ? &m_disks[i] : nullptr;
}

void QSysCnfPeripheralSetting::parseDiskList(const char *xml)
{
    if (!m_pNvrConfig || !m_pNvrConfig->device())
        return;
    clearDisks();
    const NvrDiskList list = readDiskListAnswer(xml);
    if (list.shape != NvrDiskList::NoElement)
        m_lastDiskList = QByteArray(xml);
    if (list.shape == NvrDiskList::NoChildren)
        stopPolling();
    if (list.shape == NvrDiskList::Disks) {
        m_disks = list.disks;
        m_TableWidget->setRowCount(m_disks.size());
        for (int row = 0; row < m_disks.size(); ++row) {
            const NvrDiskRecord &r = m_disks[row];
            const QString name = (r.usb ? tr("USB Disk") : tr("HDD")) + QString::number(r.number);
            auto *first = new QTableWidgetItem(name);
            first->setFlags(first->flags() | Qt::ItemIsUserCheckable);
            first->setCheckState(Qt::Unchecked);
            first->setData(kDiskRecordRole, row);
            m_TableWidget->setItem(row, 0, first);
            m_TableWidget->setItem(row, 1, new QTableWidgetItem(r.usedText));
            m_TableWidget->setItem(row, 2, new QTableWidgetItem(r.totalText));
            m_TableWidget->setItem(row, 3, new QTableWidgetItem(stateText(r.Status)));
        }
        if (m_bPolling && !list.anyFormatting)
            stopPolling();
    }
    m_TableWidget->sortItems(0, Qt::AscendingOrder);
}

void QSysCnfPeripheralSetting::parseStoragePolicy(const char *xml)
{
    if (!m_pNvrConfig || !m_pNvrConfig->device())
        return;
    QVector<NvrPolicyStep> steps;
    if (!readStoragePolicyAnswer(xml, &steps))
        return;
    m_lastPolicy = QByteArray(xml);
    m_bFilling = true;
    fillDefaultPolicies();
    for (const NvrPolicyStep &s : qAsConst(steps)) {
        if (s.kind == NvrPolicyStep::CapabilitySet) {
            m_cbxHardDiskFull->clear();
            for (int p : s.offered)
                m_cbxHardDiskFull->addItem(p == 0 ? tr("Cover") : p == 1 ? tr("Stop Record") : tr("Smart Coverage"), p);
        } else {
            int i = m_cbxHardDiskFull->findData(s.value);
            if (i < 0) {
                m_cbxHardDiskFull->addItem(QString::number(s.value), s.value);
                i = m_cbxHardDiskFull->count() - 1;
            }
            m_cbxHardDiskFull->setCurrentIndex(i);
        }
    }
    m_bFilling = false;
}

void QSysCnfPeripheralSetting::onComboBoxChangeHardDiskFull(int index)
{
    if (m_bFilling || index < 0)
        return;
    DKV_DEV_INFO *d = m_pNvrConfig ? m_pNvrConfig->device() : nullptr;
    if (!d || d->lLoginHandle <= 0) {
        showHint(tr("Please Login Device First!"));
        return;
    }
    const QByteArray body = QByteArray("<StrategyConfig\r\nStoragePolicy = \"") +
                            QByteArray::number(m_cbxHardDiskFull->itemData(index).toInt()) + "\"\r\n/>";
    const int rc = RemoteCfgSender::instance()->setConfig(d, CMD_SET_STORAGE_POLICY, body.constData(), -1);
    m_pNvrConfig->writeTracker()->track(CMD_SET_STORAGE_POLICY, rc, tr("Config Success"), tr("Config Fail"));
}

void QSysCnfPeripheralSetting::onFormatBtnClicked()
{
    if (m_TableWidget->rowCount() == 0) {
        showHint(tr("Please select a device"));
        return;
    }
    // the ticked disks as the operator confirms them: a status answer during the question
    // rebuilds the table and must not change what is formatted
    const int rows = m_TableWidget->rowCount();
    QVector<QPair<QString, NvrDiskRecord>> chosen;
    for (int row = 0; row < rows; ++row) {
        const QTableWidgetItem *item = m_TableWidget->item(row, 0);
        const NvrDiskRecord *r = recordOfRow(row);
        if (item && r && item->checkState() == Qt::Checked)
            chosen.append({item->text(), *r});
    }
    {
        QNvrWebMessageBox question;
        question.setTitle(tr("Hint"));
        question.setCancelVisible(true);
        question.setText(tr("Formating will Erase All Data in Selected Partition,Sure to Format?"));
        if (question.exec() != QDialog::Accepted)
            return;
    }
    if (rows == 0 || !m_pNvrConfig)
        return;
    DKV_DEV_INFO *d = m_pNvrConfig->device();
    // the disks whose send failed at once, and those still waiting for their answer
    struct Batch {
        QStringList failed;
        int waiting = 0;
        bool sent = false;
    };
    auto batch = std::make_shared<Batch>();
    QPointer<QSysCnfPeripheralSetting> self(this);
    auto finish = [self, batch]() {
        if (!self || batch->waiting > 0)
            return;
        if (batch->failed.isEmpty())
            self->showHint(tr("Config Success"));
        else
            self->showHint(tr("Config Fail") + QStringLiteral(": ") + batch->failed.join(QStringLiteral(", ")));
    };
    int ticked = 0;
    for (int i = 0; i < chosen.size(); ++i) {
        const NvrDiskRecord &r = chosen[i].second;
        const QByteArray body = QStringLiteral("<FORMAT_PARAM\r\nDevIndex=\"%1\"\r\nVerifyMark=\"%2\"\r\n/>")
                                    .arg(r.DevIndex)
                                    .arg(r.VerifyMark)
                                    .toUtf8();
        logPrintf(0, "format disk rows=%d row=%d body=%s", rows, i, body.constData());
        ++ticked;
        const int rc = d ? RemoteCfgSender::instance()->sendCommand(d, CMD_FORMAT_DISK, 0, body.constData(), -1) : -1;
        if (rc < 0) {
            batch->failed << chosen[i].first;
        } else {
            batch->sent = true;
            ++batch->waiting;
            const QString name = chosen[i].first;
            m_pNvrConfig->writeTracker()->track(CMD_FORMAT_DISK, rc, [batch, name, finish](bool ok) {
                if (!ok)
                    batch->failed << name;
                --batch->waiting;
                finish();
            });
        }
        if (i + 1 < chosen.size())
            QThread::msleep(kDiskFormatPauseMs);
    }
    if (ticked == 0) {
        showHint(tr("Config Fail"));
        return;
    }
    if (batch->sent && !m_bPolling) {
        m_pollTimer->start(kDiskPollMs);
        m_bPolling = true;
    }
    finish();
}

void QSysCnfPeripheralSetting::OnGetDiskStatusTimer()
{
    // a window closed some other way than its close button polls no longer
    if (m_pNvrConfig && !m_pNvrConfig->isVisible()) {
        stopPolling();
        return;
    }
    DKV_DEV_INFO *d = m_pNvrConfig ? m_pNvrConfig->device() : nullptr;
    if (d && d->lLoginHandle > 0)
        RemoteCfgSender::instance()->sendCommand(d, CMD_GET_DISK_STATUS, 0, "", -1);
}
