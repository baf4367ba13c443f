#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVector>

struct DKV_DEV_INFO;

// One entry of a patrol scheme: the device id (the parent's for a channel or lens), whether
// it is a cloud device, and the channel (0 for a whole device).
struct PatrolDevice
{
    QString id;
    bool isCloud = false;
    int channel = 0;
};

// A tour scheme: its devices are shown page by page on the live-view grid.
struct PatrolScheme
{
    QString schemeName;
    QString schemeId;       // "0" is the built-in default scheme
    int splitScreen = 0;    // 0 keeps the grid's current split
    int intervalTime = 0;   // seconds per page
    QList<PatrolDevice> devices;
};

// The process-wide store of the patrol schemes, kept in the local database under
// "PatrolScheme"; every change writes the whole set back. GUI thread only.
class PatrolSchemeManager : public QObject
{
    Q_OBJECT
public:
    static PatrolSchemeManager *instance();

    QList<PatrolScheme> getSchemeList() const { return m_schemeList; }
    // The first scheme with that id, or an empty scheme.
    PatrolScheme getScheme(const QString &id) const;
    QString getEnableSchemeId() const { return m_enableSchemeId; }
    // Fallbacks when no scheme has the enabled id: empty name, split 9, interval 20.
    QString getEnableSchemeName() const;
    int getEnableSchemeSplitScreen() const;
    int getEnableSchemeIntervalTime() const;
    bool isDefaultSchemeEnabled() const { return m_enableSchemeId == QLatin1String("0"); }
    // Registry records of the enabled scheme's entries; entries without a record are skipped.
    QVector<DKV_DEV_INFO *> getEnableSchemeDevices() const;
    // The scheme lists the record's device id and channel (the cloud flag is not compared).
    bool isDeviceInScheme(const DKV_DEV_INFO *device, const QString &id) const;
    // Another scheme has exactly this name (case-sensitive).
    bool isSchemeNameUsed(const QString &name, const QString &id) const;

    PatrolScheme addScheme();
    void deleteScheme(const QString &id);
    // Returns the database result, 0 when stored; the in-memory set keeps the change anyway.
    int modifyScheme(PatrolScheme scheme);
    void setEnableScheme(const QString &id);
    int saveSchemes();

    // Reads the store again (a fresh program directory, tests).
    void reload();

signals:
    void updateEnableScheme(QString schemeID);

private:
    PatrolSchemeManager();
    void loadSchemes();
    const PatrolScheme *enabledScheme() const;

    QString m_enableSchemeId;
    QList<PatrolScheme> m_schemeList;
};
