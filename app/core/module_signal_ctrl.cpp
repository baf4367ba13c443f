#include "module_signal_ctrl.h"

ModuleSignalCtrl *ModuleSignalCtrl::instance()
{
    // Function-local static: thread-safe creation on the first call from any thread.
    static ModuleSignalCtrl hub;
    return &hub;
}
