#include "callback_slot.h"

#include <unordered_map>

namespace {
thread_local std::unordered_map<const void *, int> t_depth;
}

int CallbackSlotBase::ownDepth() const
{
    auto it = t_depth.find(this);
    return it == t_depth.end() ? 0 : it->second;
}

void CallbackSlotBase::enter()
{
    ++t_depth[this];
}

void CallbackSlotBase::leave()
{
    if (--t_depth[this] == 0)
        t_depth.erase(this);
}
