#pragma once
// The remote configuration dialog of one device. This form keeps the device, the
// channel, the capability copy and the last answer it was given; its page tree and the
// pages grow into it.

#include "t_dev_capability_info.h"

#include <QByteArray>
#include <QDialog>

struct DKV_DEV_INFO;

class RemoteConfigSetting : public QDialog
{
    Q_OBJECT
public:
    RemoteConfigSetting(QWidget *parent, DKV_DEV_INFO *device, int channel);

    // Builds the dialog for the device.
    void setDevice(DKV_DEV_INFO *device, int channel);
    // A device answer for the dialog (answer word or command code).
    void onDeviceResponse(DKV_DEV_INFO *device, const char *xml, int code);
    // Replaces the capability copy when the record is the dialog's device (same record
    // or same login handle).
    void updateCapability(DKV_DEV_INFO *device, const TDevCapabilityInfo &capability);

    DKV_DEV_INFO *device() const { return m_device; }
    int channel() const { return m_channel; }
    const TDevCapabilityInfo &capability() const { return m_capability; }
    QByteArray lastResponse() const { return m_lastResponse; }
    int lastResponseCode() const { return m_lastCode; }
    int responseCount() const { return m_responses; }

private:
    bool isOwnDevice(const DKV_DEV_INFO *device) const;

    DKV_DEV_INFO *m_device = nullptr;
    int m_channel = 0;
    TDevCapabilityInfo m_capability;
    QByteArray m_lastResponse;
    int m_lastCode = 0;
    int m_responses = 0;
};
