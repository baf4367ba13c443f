#pragma once
// The library's own class, without members.

#include "ostrel_global.h"

class OSTREL_EXPORT Ostrel
{
public:
    Ostrel();
    Ostrel &operator=(const Ostrel &);
};
