#pragma once
// The form of a recorder page whose own controls are still to come: its title and the
// view of the answers its readers took.

#include <QString>

class NvrAnswerView;
class QVBoxLayout;
class QWidget;

NvrAnswerView *buildNvrLeastForm(QWidget *page, const QString &title, QVBoxLayout **layout = nullptr);
