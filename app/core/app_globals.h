#pragma once
// Process-wide values that start-up sets before the event loop and every subsystem
// reads afterwards (on the GUI thread, or read-only from other threads).

#include <QFont>
#include <QString>

class QWidget;

extern QString appName;     // "Vantora", or the ini title; also the Qt application name
extern QString appRootDir;  // program directory: root of skins, translations, default paths
extern int renderMode;      // 0 OpenGL video widgets, 1 Direct3D 9 video widgets
extern bool frameImageMode; // OpenGL widgets draw each frame as an image

// The main window, for the layers below it (they post to it and find its pages by
// type, never include it): the window sets itself and clears itself on the GUI thread;
// safe to read from any thread.
QWidget *mainWindowWidget();
void setMainWindowWidget(QWidget *window);

// The event loop's result that makes main start the program again.
constexpr int kRestartExitCode = 777;

// Ends the event loop with kRestartExitCode.
void exitForRestart();

// Sets renderMode and frameImageMode from the play setting videoOutput:
// 2 (frame image) gives OpenGL with frame images, any other value v gives mode v.
void applyVideoOutputMode(int videoOutput);

// The application font for a primary screen of the given width.
QFont startupFont(int primaryScreenWidth);
