#include "gb28181_edit_video_chn_dlg.h"

#include "gb28181_answer.h"
#include "qsys_cnf_gb28181_setting.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

GB28181EditVideoChnDlg::GB28181EditVideoChnDlg(QWidget *parent)
    : DropShadowWidget(parent), m_pPage(qobject_cast<QSysCnfGB28181Setting *>(parent))
{
    setObjectName(QStringLiteral("GB28181EditVideoChnDlg"));
    m_form = buildGbSipIdForm(this, tr("Video channel SIP ID"), "m_lblVideoChnSipID", "m_lineEditVideoChnSipID");
    connect(m_form.close, &QPushButton::clicked, this, &GB28181EditVideoChnDlg::onbtnCloseclicked);
    connect(m_form.ok, &QPushButton::clicked, this, &GB28181EditVideoChnDlg::onbtnOkClicked);
    connect(m_form.cancel, &QPushButton::clicked, this, &GB28181EditVideoChnDlg::onbtnCancleClicked);
}

void GB28181EditVideoChnDlg::setEntry(GbSipIdEntry *entry, int row, int number)
{
    if (!entry)
        return;
    m_form.title->setText(tr("Video channel SIP ID") + tr("-Channel") + QString::number(entry->number));
    m_form.edit->setText(gbSipId(*entry));
    m_nRow = row;
    m_nNumber = number;
}

void GB28181EditVideoChnDlg::layoutControls()
{
    layoutGbSipIdForm(m_form, width(), height());
}

void GB28181EditVideoChnDlg::onbtnOkClicked()
{
    const QString id = m_form.edit->text();
    if (id.size() != 20) {
        m_form.info->setText(tr("Please enter a valid:Video channel SIP ID"));
        return;
    }
    // 1: another entry holds the id; 0 stored and 2 (the row is gone) both close
    if (m_pPage && m_pPage->applyChannelSipId(m_nRow, m_nNumber, id) == 1) {
        m_form.info->setText(tr("Please enter a valid:Video channel SIP ID"));
        return;
    }
    reject();
}

void GB28181EditVideoChnDlg::onbtnCancleClicked()
{
    m_form.info->clear();
    reject();
}

void GB28181EditVideoChnDlg::onbtnCloseclicked()
{
    m_form.info->clear();
    reject();
}

void GB28181EditVideoChnDlg::paintEvent(QPaintEvent *event)
{
    DropShadowWidget::paintEvent(event);
    drawTitleStrip(QStringLiteral("af_title.png"));
}
