#include "remote_config_setting.h"

#include "dkv_dev_info.h"

RemoteConfigSetting::RemoteConfigSetting(QWidget *parent, DKV_DEV_INFO *device, int channel)
    : QDialog(parent), m_device(device), m_channel(channel)
{
    setObjectName(QStringLiteral("RemoteConfigSetting"));
}

void RemoteConfigSetting::setDevice(DKV_DEV_INFO *device, int channel)
{
    m_device = device;
    m_channel = channel;
    // one device's values never show on another's dialog
    m_capability = TDevCapabilityInfo();
    m_lastResponse.clear();
    m_lastCode = 0;
}

void RemoteConfigSetting::onDeviceResponse(DKV_DEV_INFO *device, const char *xml, int code)
{
    if (!isOwnDevice(device))
        return;
    ++m_responses;
    m_lastResponse = xml ? QByteArray(xml) : QByteArray();
    m_lastCode = code;
}

void RemoteConfigSetting::updateCapability(DKV_DEV_INFO *device, const TDevCapabilityInfo &capability)
{
    if (isOwnDevice(device))
        m_capability = capability;
}

bool RemoteConfigSetting::isOwnDevice(const DKV_DEV_INFO *device) const
{
    if (!device || !m_device)
        return false;
    return device == m_device || (device->lLoginHandle != 0 && device->lLoginHandle == m_device->lLoginHandle);
}
