#pragma once

#include <QMutex>
#include <QObject>
#include <QString>
#include <QVector>

struct DKV_DEV_INFO;

// One device entry of a patrol scheme: the device id and the channel (0 for a device).
struct PatrolDevice
{
    QString devId;
    int channel = 0;
    bool cloud = false;
};

// A tour scheme: its devices are shown in turn on the live-view grid.
struct PatrolScheme
{
    QString name;
    QString id;
    int splitCount = 0;
    int intervalSeconds = 10;
    QVector<PatrolDevice> devices;
};

// Tour schemes of the live-view grid; one of them is enabled at a time.
class PatrolSchemeManager : public QObject
{
    Q_OBJECT
public:
    static PatrolSchemeManager *instance();

    // The enabled scheme's period in seconds (20 when none is enabled), its name (empty
    // when none) and its split (9 when none).
    int getEnableSchemeIntervalTime() const;
    QString getEnableSchemeName() const;
    int getEnableSchemeSplitScreen() const;

    // The enabled scheme: its id ("0" is the built-in default), period and devices.
    void setEnabledScheme(const QString &id, int intervalSeconds, const QVector<PatrolDevice> &devices);
    bool isDefaultSchemeEnabled() const;
    int enabledSchemeIntervalSeconds() const;
    // Records of the enabled scheme's devices, looked up in the device registry;
    // entries that are not found are skipped.
    QVector<DKV_DEV_INFO *> getEnableSchemeDevices() const;

    // A copy of the scheme with that id, or an empty scheme.
    PatrolScheme getScheme(const QString &id) const;
    // The scheme lists the record's device id and channel (the cloud flag is not compared).
    bool isDeviceInScheme(const DKV_DEV_INFO *device, const QString &id) const;
    // Replaces the stored scheme of the same id (adds it when there is none); the enabled
    // scheme's devices follow. Returns false for a scheme without an id.
    bool modifyScheme(const PatrolScheme &scheme);
    QVector<PatrolScheme> schemes() const;

signals:
    // The enabled scheme changed or was modified.
    void updateEnableScheme(QString schemeID);

private:
    PatrolSchemeManager() = default;
    // The enabled scheme among the stored ones; call with the mutex held.
    const PatrolScheme *enabledSchemeLocked() const;

    mutable QMutex m_mutex;   // guards the enabled scheme
    QString m_enabledId = QStringLiteral("0");
    int m_intervalSeconds = 10;
    QVector<PatrolDevice> m_devices;
    QVector<PatrolScheme> m_schemes;
};
