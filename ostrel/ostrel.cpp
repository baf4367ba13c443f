#include "ostrel.h"

Ostrel::Ostrel() = default;

Ostrel &Ostrel::operator=(const Ostrel &)
{
    return *this;
}
