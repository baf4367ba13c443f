// The window pointer in a file of its own: SDK callbacks read it, and linking them
// must not pull in the whole window.
#include "main_window.h"

MainWindow *mainWindowInstance = nullptr;
