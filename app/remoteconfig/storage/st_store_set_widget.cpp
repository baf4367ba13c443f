#include "st_store_set_widget.h"

#include "app_globals.h"
#include "push_button.h"
#include "record_cfg_document.h"
#include "remote_cfg_store.h"
#include "remote_cfg_xml.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// combo items are translated in the QWidget context
QString widgetTr(const char *text)
{
    return QCoreApplication::translate("QWidget", text);
}

const char *const kStoreSetMediaItems[] = {
    QT_TRANSLATE_NOOP("QWidget", "Auto"),
    QT_TRANSLATE_NOOP("QWidget", "SD1,SD2,USB storage"),
    QT_TRANSLATE_NOOP("QWidget", "SD1,USB,SD2 storage"),
    QT_TRANSLATE_NOOP("QWidget", "SD2,SD1,USB storage"),
    QT_TRANSLATE_NOOP("QWidget", "SD2,USB,SD1 storage"),
    QT_TRANSLATE_NOOP("QWidget", "USB,SD1,SD2 storage"),
    QT_TRANSLATE_NOOP("QWidget", "USB,SD2,SD1 storage"),
};

// the shared result and refusal texts, shown in this page's context
const char *const kStoreSetShared[] = {
    QT_TRANSLATE_NOOP("ST_StoreSet_Widget", "Configuration successful"),
    QT_TRANSLATE_NOOP("ST_StoreSet_Widget", "Error"),
    QT_TRANSLATE_NOOP("ST_StoreSet_Widget", "Configuration failed"),
    QT_TRANSLATE_NOOP("ST_StoreSet_Widget", "The device configuration has not been read yet"),
};

} // namespace

const QList<int> &ST_StoreSet_Widget::storageSequences()
{
    static const QList<int> codes = {0, 123, 132, 213, 231, 312, 321};
    return codes;
}

ST_StoreSet_Widget::ST_StoreSet_Widget(DKV_DEV_INFO *dev, QWidget *parent) : RecordCfgPage(dev, parent)
{
    Q_UNUSED(kStoreSetShared);
    auto *pageLayout = new QVBoxLayout;

    m_group = new QGroupBox(tr("Storage Setting"), this);
    m_group->setFixedSize(550, 175);
    m_group->setStyleSheet(QStringLiteral("QGroupBox::title{color:green;}"));

    auto *filler = new QLabel(QString());   // columns 2 and 3 of every row
    m_grid = new QGridLayout;
    m_grid->setContentsMargins(10, 0, 60, 0);

    auto addRow = [&](int row, const QString &caption, QComboBox *box) {
        box->setFixedWidth(130);
        m_grid->addWidget(new QLabel(caption, this), row, 0);
        m_grid->addWidget(box, row, 1);
        m_grid->addWidget(filler, row, 2, 1, 2);
    };
    m_enable = new QComboBox(this);
    m_enable->addItem(QIcon(), widgetTr("Disable"));
    m_enable->addItem(QIcon(), widgetTr("Enable"));
    addRow(0, tr("Local Storage"), m_enable);
    m_media = new QComboBox(this);
    for (const char *item : kStoreSetMediaItems)
        m_media->addItem(QIcon(), widgetTr(item));
    addRow(1, tr("Storage Media"), m_media);
    m_policy = new QComboBox(this);
    m_policy->addItem(QIcon(), widgetTr("Stop Recording"));
    m_policy->addItem(QIcon(), widgetTr("Overlay Write"));
    addRow(2, tr("Storage Strategy"), m_policy);
    m_fileSize = new QComboBox(this);
    m_fileSize->addItem(QIcon(), widgetTr("10 Minutes"));
    m_fileSize->addItem(QIcon(), widgetTr("20 Minutes"));
    m_fileSize->addItem(QIcon(), widgetTr("30 Minutes"));
    addRow(3, tr("Maximum Recording Time"), m_fileSize);
    connect(m_enable, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ST_StoreSet_Widget::onClickedComboBoxEnable);

    auto *bar = new QWidget(this);
    bar->setFixedSize(200, 50);
    m_saveBtn = new PushButton(this);
    m_saveBtn->setButtonText(tr("Save"));
    m_saveBtn->setImagePath(appRootDir + QStringLiteral("/Skin/Default/MainWinodw/") + QStringLiteral("mw_button"));
    m_saveBtn->setFixedSize(75, 23);
    connect(m_saveBtn, &QPushButton::clicked, this, &ST_StoreSet_Widget::onSaveBtnClicked);
    auto *barLayout = new QHBoxLayout;
    barLayout->addWidget(m_saveBtn);
    barLayout->addStretch(16);
    bar->setLayout(barLayout);

    auto *groupLayout = new QVBoxLayout;
    groupLayout->addLayout(m_grid);
    groupLayout->addLayout(new QGridLayout);
    groupLayout->addStretch(1);
    m_group->setLayout(groupLayout);

    pageLayout->addWidget(m_group);
    pageLayout->setMargin(5);
    pageLayout->addWidget(bar);
    pageLayout->addWidget(new QWidget);
    pageLayout->addSpacing(20);
    pageLayout->addStretch(0);
    setLayout(pageLayout);
}

ST_StoreSet_Widget::~ST_StoreSet_Widget() = default;

void ST_StoreSet_Widget::onClickedComboBoxEnable(int index)
{
    const bool on = index != 0;
    m_media->setEnabled(on);
    m_policy->setEnabled(on);
    m_fileSize->setEnabled(on);
}

void ST_StoreSet_Widget::onRefreshUI()
{
    const TRecordCommonValues common = RemoteCfgStore::instance()->RecordConfig.Common;
    const bool off = common.LocalEnable == "0";
    onClickedComboBoxEnable(off ? 0 : 1);
    m_enable->setCurrentIndex(off ? 0 : 1);
    // the leading decimal number, as C's atoi reads it: "321abc" is 321, "abc" and "" 0
    const int media = storageSequences().indexOf(RemoteCfgXml::atoiSaturating(common.StorageSequence));
    m_media->setCurrentIndex(media < 0 ? 0 : media);
    m_policy->setCurrentIndex(common.StoragePolicy == "FIFO" ? 1 : 0);
    m_fileSize->setCurrentIndex(common.RecordFileSize == "30" ? 2 : common.RecordFileSize == "20" ? 1 : 0);
    markConfigRead();
}

void ST_StoreSet_Widget::onSaveBtnClicked()
{
    using S = RecordCfgDocument::Section;
    const int media = qBound(0, m_media->currentIndex(), storageSequences().size() - 1);
    static const char *const kFileSizes[] = {"10", "20", "30"};
    const int size = qBound(0, m_fileSize->currentIndex(), 2);
    RecordCfgDocument::save(this, {
                                      {S::Common, "LocalEnable", m_enable->currentIndex() == 0 ? "0" : "1"},
                                      {S::Common, "StorageSequence", std::to_string(storageSequences()[media])},
                                      {S::Common, "StoragePolicy", m_policy->currentIndex() == 0 ? "STOP" : "FIFO"},
                                      {S::Common, "RecordFileSize", kFileSizes[size]},
                                  });
}
