#pragma once
// The plain modal information box of the strategy dialogs. Texts are shown as plain text:
// device names and ids come from devices and the operator.

#include <QString>

#include <functional>

using RecordHintHandler = std::function<void(const QString &title, const QString &text, bool withCancel)>;

// Tests replace the box to read what it would show; an empty handler restores it.
void setRecordHintHandler(RecordHintHandler handler);
void showRecordHint(const QString &title, const QString &text, bool withCancel);
