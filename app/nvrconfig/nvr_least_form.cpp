#include "nvr_least_form.h"

#include "nvr_page_answers.h"

#include <QLabel>
#include <QVBoxLayout>

NvrAnswerView *buildNvrLeastForm(QWidget *page, const QString &title, QVBoxLayout **layout)
{
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(11, 11, 11, 11);
    auto *heading = new QLabel(title, page);
    heading->setObjectName(QStringLiteral("m_labelPageTitle"));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    column->addWidget(heading);
    auto *view = new NvrAnswerView(page);
    column->addWidget(view, 1);
    if (layout)
        *layout = column;
    return view;
}
