#include "player_kind.h"

#include "device_kind.h"
#include "dkv_dev_info.h"
#include "error_texts.h"

#include <string>

// The playback controller's copy of a record's kind, feature and data-plan fields,
// read by the same rules as the record itself.

bool isCloudPlayerDevice(const PlayerDevice *p)
{
    return p && deviceKindIsCloud(static_cast<uint32_t>(p->m_kind));
}

bool isCloudPlayer(PlayerDevicePtr p) { return isCloudPlayerDevice(p.get()); }

bool isNvrPlayer(PlayerDevicePtr p) { return p && deviceKindIsNvr(static_cast<uint32_t>(p->m_kind)); }

bool isMultiChannelIpcPlayer(PlayerDevicePtr p)
{
    return p && deviceKindIsCamera(static_cast<uint32_t>(p->m_kind)) && (p->m_feature & DEV_FEATURE_TWO_LENSES);
}

bool is4GPlayer(PlayerDevicePtr p) { return p && p->m_kind == 2 && p->m_network_mode == 2; }

bool isLowPowerPlayer(PlayerDevicePtr p)
{
    return p && deviceKindIsLowPower(static_cast<uint32_t>(p->m_kind), p->m_feature, p->m_network_mode);
}

bool isPlayBlockedByDataPlanPlayer(PlayerDevicePtr p)
{
    if (!isCloudPlayer(p))
        return false;
    return dataPlanBlocksPlay(p->isTstCard, p->comboType, p->remind, p->m_network_mode, p->m_online_4g,
                      p->m_online == 0);
}

bool hasSharePermissionPlayer(PlayerDevicePtr p, const QString &code)
{
    if (!p)
        return false;
    if (!deviceKindIsCloud(static_cast<uint32_t>(p->m_kind)) || p->m_is_owner != 0)
        return true;
    return p->m_share_permission.contains(code, Qt::CaseSensitive);
}

bool isPlayerOnline(PlayerDevicePtr p)
{
    if (!p)
        return false;
    const bool whole = isCloudPlayer(p);
    const std::string id = p->m_dev_id.toStdString();
    p.reset();
    return isDeviceOnline(findDeviceInfo(id, whole), true);
}

bool canOperatePlayer(PlayerDevicePtr p, QString *reason)
{
    if (!p)
        return false;
    const bool whole = isCloudPlayer(p);
    const std::string id = p->m_dev_id.toStdString();
    p.reset();
    return canOperateDevice(findDeviceInfo(id, whole), reason, true);
}
