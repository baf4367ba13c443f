#pragma once

#include <QMetaType>

// 4G data-plan state of a device as the cloud reports it.
struct T4GComboInfo {
    int isTstCard = -1;
    int comboType = -1;
    int remind = 6;
    bool isLifeFree = true;
};
Q_DECLARE_METATYPE(T4GComboInfo)
