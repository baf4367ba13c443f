#include "cloud_device.h"
