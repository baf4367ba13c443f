#pragma once
// The system queries under the name the watchdog uses.

#include "system_fundara.h"

using SystemBase = SystemFundara;
