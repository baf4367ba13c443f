#pragma once
// The frame the ADSL, DDNS, PPTP and platform access pages share: the titled group box
// with its grid over the Save button, the "Disable" / "Enable" choice, and the write of a
// value that either was typed or still shows what the device sent. GUI thread only.

#include <QString>

#include <string>

class PushButton;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QSize;
class QWidget;
class RemoteCfgBodyWriter;

namespace nw_account_kit {

// Lays the page out and returns its group box: the group box (title, fixed size, green title) holding the grid
// returned in *grid, then the Save button (saveText), an empty widget and 20 pixels; margin 5.
QGroupBox *buildFrame(QWidget *page, const QString &title, const QSize &size, const QString &saveText, QGridLayout **grid,
                      PushButton **save);
// "Disable" (0) and "Enable" (1), translated in the QWidget context
QComboBox *enableCombo(QWidget *parent);
// a line edit of at most 31 characters and the given width
QLineEdit *lineEdit(QWidget *parent, int width, bool password);
// label in column 0, control in column 1, empty labels in columns 2 and 3; the label
QLabel *addRow(QGridLayout *grid, int row, const QString &label, QWidget *control);
// the edit's text as typed, or, while it still shows the stored value, the device's bytes
void putValue(RemoteCfgBodyWriter &w, const char *name, const QLineEdit *edit, const std::string &stored);
// a text of the store as the page shows it: the device's bytes read as UTF-8
QString shown(const std::string &stored);
// the text of a value the page keeps (UTF-8)
std::string kept(const QString &text);

} // namespace nw_account_kit
