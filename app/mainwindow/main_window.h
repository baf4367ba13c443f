#pragma once
// The main window: the frame of every page. Here it is the frame alone (a frameless
// window titled with the application name); login, menus and pages grow into it.

#include "local_config_records.h"

#include <QMainWindow>
#include <QString>

class QLabel;
class VantoraClientFunction;
class MainWindow;

// The one main window, null before its constructor runs; target of every
// VantoraEvent that is sent synchronously.
extern MainWindow *mainWindowInstance;

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    // Releases only the window's own members; services are stopped by main.
    ~MainWindow() override;

    // Asks for a client upgrade check at the next chance.
    void requestUpgradeCheck();

public slots:
    // Ends the program: exit code 777 (start again) with bRestart, else 0; a non-empty
    // upgradeFile is started as a detached process.
    void slotCloseApp(bool bRestart, QString upgradeFile);
    // The "Lumexa" item of the main menu: starts the export tool from Tool/Lumexia of the
    // program directory as a detached process. The menu that calls it is not built yet.
    void onLumexa();

protected:
    void closeEvent(QCloseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void startUp();
    void buildFrame();

    TLoginSettings m_loginSettings {};
    TLiveViewState m_liveViewState {};
    bool m_bUpgradeChecked = false;
    bool m_bClosing = false;
    VantoraClientFunction *m_clientFunction = nullptr; // when this window created it
    QLabel *m_lbTitle = nullptr;
    QPoint m_dragOffset;
    bool m_dragging = false;
};
