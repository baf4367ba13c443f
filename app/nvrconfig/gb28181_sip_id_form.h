#pragma once
// The form the two SIP ID dialogs share (400 x 300, fixed positions): title, close button,
// label and edit of the id, message line, OK and Cancel.

#include <QString>

class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;

struct GbSipIdForm {
    QLabel *title, *label, *info;
    QLineEdit *edit;
    QPushButton *close, *ok, *cancel;
};

GbSipIdForm buildGbSipIdForm(QDialog *dialog, const QString &labelText, const char *labelName, const char *editName);
// OK and Cancel at the bottom right, label and edit centred, message line at the bottom left
void layoutGbSipIdForm(const GbSipIdForm &form, int width, int height);
