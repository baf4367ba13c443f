#include "qsys_cnf_record_plan.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>

namespace {

QFrame *sunkenLine(QWidget *parent, const char *name)
{
    auto *line = new QFrame(parent);
    line->setObjectName(QLatin1String(name));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

QSysCnfRecordPlan::QSysCnfRecordPlan(int itemId, QWidget *parent)
    : QWidget(parent), m_nPageId(itemId), m_parent(parent)
{
    setObjectName(QStringLiteral("QSysCnfRecordPlan"));
    setWindowTitle(QStringLiteral("QSysCnfRecordPlan"));
    resize(718, 254);
    auto *grid = new QGridLayout(this);
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    const int columns = 16;

    auto *label = new QLabel(tr("IP Channel"), this);
    label->setObjectName(QStringLiteral("m_labelIPChannel"));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(label, 0, 0, 1, 2);
    m_cbxIPChannel = new QComboBox(this);
    m_cbxIPChannel->setObjectName(QStringLiteral("m_cbxIPChannel"));
    for (int i = 1; i <= 12; ++i)
        m_cbxIPChannel->addItem(QString::number(i));
    m_cbxIPChannel->setCurrentIndex(0);
    grid->addWidget(m_cbxIPChannel, 0, 2, 1, 2);
    grid->addWidget(sunkenLine(this, "line_2"), 1, 0, 1, columns);

    m_radioBtnNoRecord = new QRadioButton(tr("NoRecord"), this);
    m_radioBtnNoRecord->setObjectName(QStringLiteral("m_radioBtnNoRecord"));
    m_radioBtnTimeRecord = new QRadioButton(tr("TimeRecord"), this);
    m_radioBtnTimeRecord->setObjectName(QStringLiteral("m_radioBtnTimeRecord"));
    QPalette blue = m_radioBtnTimeRecord->palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        blue.setColor(g, QPalette::WindowText, QColor(0, 0, 200));
    m_radioBtnTimeRecord->setPalette(blue);
    auto *modes = new QButtonGroup(this);
    modes->addButton(m_radioBtnNoRecord);
    modes->addButton(m_radioBtnTimeRecord);
    grid->addWidget(m_radioBtnNoRecord, 2, 0, 1, 3);
    grid->addWidget(m_radioBtnTimeRecord, 2, 3, 1, 3);

    auto *copyLabel = new QLabel(tr("Copy Setting to"), this);
    copyLabel->setObjectName(QStringLiteral("m_labelCopySetTo"));
    grid->addWidget(copyLabel, 3, 0, 1, 4);
    m_checkBoxAllChannel = new QCheckBox(tr("All Channels"), this);
    m_checkBoxAllChannel->setObjectName(QStringLiteral("m_checkBoxAllChannel"));
    grid->addWidget(m_checkBoxAllChannel, 4, 0, 1, 4);
    for (int i = 0; i < 48; ++i) {
        const QString text = QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0'));
        auto *box = new QCheckBox(text, this);
        box->setObjectName(QStringLiteral("m_checkBox") + text);
        grid->addWidget(box, 5 + i / columns, i % columns);
        m_channelBoxes << box;
    }
    grid->addWidget(sunkenLine(this, "line"), 8, 0, 1, columns);

    m_btnSave = new QPushButton(tr("Apply"), this);
    m_btnSave->setObjectName(QStringLiteral("m_btnSave"));
    // the plan is never written to the recorder: a live Apply would claim a save
    m_btnSave->setEnabled(false);
    m_btnSave->setToolTip(tr("Not supported"));
    grid->addWidget(m_btnSave, 9, 12, 1, 2);
    grid->setRowStretch(10, 1);

    m_radioBtnNoRecord->setChecked(true);
    m_radioBtnTimeRecord->setChecked(false);
    m_checkBoxAllChannel->setChecked(false);
    for (QCheckBox *box : m_channelBoxes)
        box->setChecked(false);
    m_channelBoxes.value(m_cbxIPChannel->currentIndex())->setChecked(true);

    connect(m_btnSave, &QPushButton::clicked, this, &QSysCnfRecordPlan::onSaveBtnClicked);
}

void QSysCnfRecordPlan::refreshPage()
{
}

void QSysCnfRecordPlan::onSaveBtnClicked()
{
}
