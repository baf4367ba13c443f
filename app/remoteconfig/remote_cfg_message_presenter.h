#pragma once
// How configuration pages show their check and result boxes. The program shows a modal
// information box with one OK button; tests install a presenter that records instead.
// GUI thread only.

#include <QString>

class QWidget;

class RemoteCfgMessagePresenter {
public:
    virtual ~RemoteCfgMessagePresenter() = default;
    virtual void information(QWidget *parent, const QString &title, const QString &text) = 0;
    // a modal Yes/No question (No by default); true for Yes
    virtual bool question(QWidget *parent, const QString &title, const QString &text);

    // the presenter in use (never null); set(nullptr) goes back to the modal box
    static RemoteCfgMessagePresenter *current();
    static void set(RemoteCfgMessagePresenter *presenter);
};
