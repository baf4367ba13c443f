#include "qsys_cnf_record_plan.h"

#include "nvr_least_form.h"

QSysCnfRecordPlan::QSysCnfRecordPlan(int itemId, QWidget *parent)
    : QWidget(parent), m_nPageId(itemId), m_parent(parent)
{
    setObjectName(QStringLiteral("QSysCnfRecordPlan"));
    buildNvrLeastForm(this, tr("Record Config"));
}

void QSysCnfRecordPlan::refreshPage()
{
}

void QSysCnfRecordPlan::onSaveBtnClicked()
{
}
