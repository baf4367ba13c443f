#pragma once
// Factory mode in its two forms, and the other stored words pages read on their own. The
// stored bits (bits 0-3 of the mode word of the system configuration of "admin" in
// Vantora.db) are read anew at each call; the program's mode is one process-wide value
// that the main window sets at start, when it decides on the repair mode, and tests set
// directly. GUI thread only.

#include <QLocale>

// the factory-mode bits of the stored system configuration; a record that cannot be
// read counts as off
bool factoryModeStored();

// the locale of the stored interface language (English, Turkish, Russian; the system's
// for Chinese or a record that cannot be read), for the calendars of the playback pages
QLocale storedCalendarLocale();

// the program's factory mode, false until the main window (or a test) sets it
bool programFactoryMode();
void setProgramFactoryMode(bool on);

// 0 ordinary, 2 repair mode; written only by the main window's mode banner, read by the
// pages (the live view's cloud login row).
extern int g_runMode;
