#pragma once
// The cloud form of a device: no operation of its own yet, so it stays abstract.

#include "device.h"

class OSTREL_EXPORT CloudDevice : public Device
{
    Q_OBJECT

public:
    using Device::Device;
};
