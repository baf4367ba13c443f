#include "vantora_event.h"

VantoraEvent::VantoraEvent(int type, qint64 payload_, qint64 value_)
    : QEvent(static_cast<QEvent::Type>(type)), eventType(type), payload(payload_), value(value_)
{
}

// The payload belongs to the receiver (or, for a sent event, to the sender).
VantoraEvent::~VantoraEvent() = default;
