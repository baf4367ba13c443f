#include "gb28181_edit_video_input_dlg.h"

#include "gb28181_answer.h"
#include "qsys_cnf_gb28181_setting.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

GB28181EditVideoInputDlg::GB28181EditVideoInputDlg(QWidget *parent)
    : DropShadowWidget(parent), m_pPage(qobject_cast<QSysCnfGB28181Setting *>(parent))
{
    setObjectName(QStringLiteral("GB28181EditVideoInputDlg"));
    m_form = buildGbSipIdForm(this, tr("Alarm Input SIP ID"), "m_lblVideoInputSipID", "m_lineEditVideoInputSipID");
    connect(m_form.close, &QPushButton::clicked, this, &GB28181EditVideoInputDlg::onbtnCloseclicked);
    connect(m_form.ok, &QPushButton::clicked, this, &GB28181EditVideoInputDlg::onbtnOkClicked);
    connect(m_form.cancel, &QPushButton::clicked, this, &GB28181EditVideoInputDlg::onbtnCancleClicked);
}

void GB28181EditVideoInputDlg::setEntry(GbSipIdEntry *entry, int row, int number)
{
    if (!entry)
        return;
    m_form.title->setText(tr("Alarm Input SIP ID") + tr("-Input") + QString::number(entry->number));
    m_form.edit->setText(gbSipId(*entry));
    m_nRow = row;
    m_nNumber = number;
}


void GB28181EditVideoInputDlg::onbtnOkClicked()
{
    const QString id = m_form.edit->text();
    if (id.size() != 20) {
        m_form.info->setText(tr("Please enter a valid:Alarm input SIP ID"));
        return;
    }
    // 1: another entry holds the id; 0 stored and 2 (the row is gone) both close
    if (m_pPage && m_pPage->applyAlarmInputSipId(m_nRow, m_nNumber, id) == 1) {
        m_form.info->setText(tr("Please enter a valid:Alarm input SIP ID"));
        return;
    }
    reject();
}

void GB28181EditVideoInputDlg::onbtnCancleClicked()
{
    m_form.info->clear();
    reject();
}

void GB28181EditVideoInputDlg::onbtnCloseclicked()
{
    m_form.info->clear();
    reject();
}

void GB28181EditVideoInputDlg::paintEvent(QPaintEvent *event)
{
    DropShadowWidget::paintEvent(event);
    drawTitleStrip(QStringLiteral("af_title.png"));
}
