#include "alarm_sound_dialog.h"

#include "alarm_sound_setting_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

AlarmSoundDialog::AlarmSoundDialog(int64_t loginHandle, const QString &deviceName, QWidget *parent)
    : DropShadowWidget(parent)
{
    setObjectName(QStringLiteral("AlarmSoundDialog"));
    setWindowTitle(tr("Alarm sound"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 4, 8, 8);
    auto *titleRow = new QHBoxLayout;
    m_title = new QLabel(deviceName.isEmpty() ? tr("Alarm sound") : tr("Alarm sound") + QStringLiteral(" - ") + deviceName, this);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    auto *close = new QPushButton(QStringLiteral("\u2715"), this);
    close->setObjectName(QStringLiteral("closeBtn"));
    close->setFlat(true);
    close->setFixedSize(24, 24);
    close->setToolTip(tr("Close"));
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    titleRow->addWidget(m_title);
    titleRow->addStretch();
    titleRow->addWidget(close);
    column->addLayout(titleRow);
    m_page = new AlarmSoundSettingWidget(loginHandle, this);
    m_page->initUi();
    column->addWidget(m_page);
}
