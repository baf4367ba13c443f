// The window pointer in a file of its own: SDK callbacks read it, and linking them
// must not pull in the whole window.
#include "main_window.h"

MainWindow *mainWindowInstance = nullptr;
// Read by the pages (the live view's cloud login row); set by the mode banner.
int g_runMode = 0;
