#pragma once
// The live pane's context menu, rebuilt on every right click. Its items and their
// rules come with the pane's input and menu; this is the menu it builds on.

#include <QMenu>

class RealPlayMenu : public QMenu
{
    Q_OBJECT
public:
    explicit RealPlayMenu(QWidget *parent = nullptr) : QMenu(parent) {}
};
