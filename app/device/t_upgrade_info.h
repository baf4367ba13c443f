#pragma once

#include <QMetaType>
#include <QString>

// A client upgrade offer from the cloud; an empty downloadUrl means no newer client.
struct TUpgradeInfo
{
    QString version;
    int versionCode = 0;
    bool isForceUpgrade = false;
    int upgradeStrategy = 0;
    QString releaseNotes;
    double fileSize = 0;
    QString fileMd5;
    QString downloadUrl;
};
Q_DECLARE_METATYPE(TUpgradeInfo)
