#include "view_help_dlg.h"
#include "ui_view_help_dlg.h"

#include "skin_utils.h"

#include <QStandardItemModel>

ViewHelpDlg::ViewHelpDlg(QWidget *parent) : DropShadowWidget(parent), ui(new Ui::ViewHelpDlg)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setButtonSkin(ui->btn_Close, SkinMainWindow, QStringLiteral("mw_close.png"),
                  QStringLiteral("mw_closeA.png"), QStringLiteral("mw_closeA.png"), QString(), QString());
    connect(ui->btn_Close, &QPushButton::clicked, this, &ViewHelpDlg::onbtnCloseclicked);
    ui->listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui->listView->setWordWrap(true);
    auto *model = new QStandardItemModel(this);
    const QStringList rows = {
        tr("1. Mobile phone number registration (enter mobile phone number);"),
        tr("2. Email registration (enter email);"),
        tr("3. WeChat registration (enter the user name, log in to Vantora APP through WeChat and click [My] to view the user name, enter the account management to set the password);"),
    };
    for (const QString &r : rows)
        model->appendRow(new QStandardItem(r));
    ui->listView->setModel(model);
    if (parent)
        move(parent->x() + (parent->width() - width()) / 2, parent->y() + (parent->height() - height()) / 2);
}

ViewHelpDlg::~ViewHelpDlg()
{
    delete ui;
}

QListView *ViewHelpDlg::listView() const { return ui->listView; }

void ViewHelpDlg::onbtnCloseclicked()
{
    close();
    reject();
}

void ViewHelpDlg::paintEvent(QPaintEvent *event)
{
    DropShadowWidget::paintEvent(event);
    drawTitleStrip();
}
