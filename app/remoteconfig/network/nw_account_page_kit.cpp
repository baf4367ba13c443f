#include "nw_account_page_kit.h"

#include "app_globals.h"
#include "push_button.h"
#include "remote_cfg_body_writer.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSize>
#include <QVBoxLayout>

namespace nw_account_kit {

QGroupBox *buildFrame(QWidget *page, const QString &title, const QSize &size, const QString &saveText, QGridLayout **grid,
                      PushButton **save)
{
    auto *group = new QGroupBox(title, page);
    group->setFixedSize(size);
    group->setStyleSheet(QStringLiteral("QGroupBox::title{color:green;}"));
    auto *groupLayout = new QVBoxLayout(group);
    *grid = new QGridLayout;
    groupLayout->addLayout(*grid);
    groupLayout->addLayout(new QGridLayout);
    groupLayout->addStretch(1);

    auto *button = new PushButton(page);
    button->setButtonText(saveText);
    button->setImagePath(appRootDir + QStringLiteral("/Skin/Default/MainWinodw/") + QStringLiteral("mw_button"));
    button->setFixedSize(75, 23);
    *save = button;

    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(5, 5, 5, 5);
    outer->addWidget(group);
    outer->addWidget(button);
    outer->addWidget(new QWidget(page));
    outer->addSpacing(20);
    return group;
}

QComboBox *enableCombo(QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    combo->addItem(QCoreApplication::translate("QWidget", "Disable"));
    combo->addItem(QCoreApplication::translate("QWidget", "Enable"));
    return combo;
}

QLineEdit *lineEdit(QWidget *parent, int width, bool password)
{
    auto *edit = new QLineEdit(parent);
    edit->setMaxLength(31);
    edit->setFixedWidth(width);
    if (password)
        edit->setEchoMode(QLineEdit::Password);
    return edit;
}

QLabel *addRow(QGridLayout *grid, int row, const QString &label, QWidget *control)
{
    QWidget *owner = control->parentWidget();
    auto *caption = new QLabel(label, owner);
    grid->addWidget(caption, row, 0);
    grid->addWidget(control, row, 1);
    grid->addWidget(new QLabel(QString(), owner), row, 2);
    grid->addWidget(new QLabel(QString(), owner), row, 3);
    return caption;
}

void putValue(RemoteCfgBodyWriter &w, const char *name, const QLineEdit *edit, const std::string &stored)
{
    // an unchanged value goes back byte for byte, whatever its code page
    if (!stored.empty() && edit->text() == shown(stored))
        w.storedAttr(name, stored);
    else
        w.attr(name, edit->text());
}

QString shown(const std::string &stored)
{
    // the store keeps one character per byte the device sent; these devices send UTF-8
    return QString::fromUtf8(RemoteCfgBodyWriter::deviceBytes(stored));
}

std::string kept(const QString &text)
{
    return text.toStdString();
}

} // namespace nw_account_kit
