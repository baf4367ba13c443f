#include "gb28181_sip_id_form.h"

#include "skin_utils.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

GbSipIdForm buildGbSipIdForm(QDialog *dialog, const QString &labelText, const char *labelName, const char *editName)
{
    dialog->setFixedSize(400, 300);
    GbSipIdForm f{};
    f.title = new QLabel(labelText, dialog);
    f.title->setObjectName(QStringLiteral("m_lblTextTitle"));
    f.title->setGeometry(60, 0, 271, 21);
    f.title->setAlignment(Qt::AlignCenter);
    f.title->setStyleSheet(QStringLiteral("color:white;"));
    f.close = new QPushButton(dialog);
    f.close->setObjectName(QStringLiteral("m_btnClose"));
    f.close->setGeometry(360, 0, 31, 23);
    setButtonSkin(f.close, SkinMainWindow, QStringLiteral("mw_close.png"), QStringLiteral("mw_closeA.png"),
                  QStringLiteral("mw_closeA.png"));
    f.label = new QLabel(labelText, dialog);
    f.label->setObjectName(QLatin1String(labelName));
    f.label->setGeometry(20, 100, 151, 20);
    f.label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    f.edit = new QLineEdit(dialog);
    f.edit->setObjectName(QLatin1String(editName));
    f.edit->setGeometry(180, 100, 181, 20);
    f.edit->setMaxLength(20);
    f.info = new QLabel(dialog);
    f.info->setObjectName(QStringLiteral("m_lblTextInfo"));
    f.info->setGeometry(80, 200, 191, 16);
    f.info->setStyleSheet(QStringLiteral("color:red;"));
    f.ok = new QPushButton(QDialog::tr("OK"), dialog);
    f.ok->setObjectName(QStringLiteral("m_OKBtn"));
    f.ok->setGeometry(80, 240, 75, 23);
    f.cancel = new QPushButton(QDialog::tr("Cancel"), dialog);
    f.cancel->setObjectName(QStringLiteral("m_CancelBtn"));
    f.cancel->setGeometry(254, 242, 71, 21);
    return f;
}

void layoutGbSipIdForm(const GbSipIdForm &f, int w, int h)
{
    f.ok->setGeometry(w - 220, h - 43, 75, 23);
    f.cancel->setGeometry(w - 95, h - 43, 75, 23);
    const int x = (w - 340) / 2, y = (h - 65) / 2;
    f.label->setGeometry(x, y, 120, 22);
    f.edit->setGeometry(x + 140, y, 200, 22);
    f.info->setGeometry(20, h - 87, 250, 22);
}
