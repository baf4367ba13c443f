#pragma once
// Texts are never drawn cut off. The pages and dialogs have fixed sizes chosen for short
// texts; a longer translation or device value makes its widget grow (and its window with
// it), or a label wrap where it has room for the lines. A widget whose text fits keeps its
// size. Cells of item views and the labels marked as status texts elide instead, with the
// whole text in their tooltip.

#include <QString>

class QComboBox;
class QLabel;
class QWidget;

namespace TextFit {

// Grows what shows its text cut off in the window; true when anything changed.
bool fitWindow(QWidget *window);

// Installs the application-wide filter (once): windows are fitted when shown, after a
// language change and after their layout is asked for again (a text was set); cells and
// status labels show their whole text as tooltip when elided.
void install();

// Marks the label as a status text: drawn elided to its width with the whole text as its
// tooltip, never grown; its text() stays the whole text.
void setElided(QLabel *label, bool on = true);

// Marks the combo box as showing values of any length (paths): its current text is drawn
// elided in the middle, so its start and its last part stay, with the whole text as its
// tooltip, and the box is never grown for its items; the items keep their whole texts (the
// popup list is as wide as they need).
void setElided(QComboBox *combo, bool on = true);

} // namespace TextFit
