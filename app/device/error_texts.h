#pragma once
// Messages for device and cloud result codes, and the checks made before a device
// is opened, steered or spoken to. Texts are translated in the "QObject" context.

#include <QString>

struct DKV_DEV_INFO;

QString deviceErrorText(int code, qint64 timeMs);
QString dataPlanStateText(int remind, int ownerFlag, int comboType, bool isLifeFree);
QString cloudErrorText(int code, bool appendCode, const QString &serverText);

// The client download page that the "stopped maintenance" text links to; a setting
// of the deployment (the local configuration sets it at start-up).
QString clientDownloadPageUrl();
void setClientDownloadPageUrl(const QString &url);

bool canOperateDevice(const DKV_DEV_INFO *info, QString *reason, bool checkRecorderParent);

QString driveAwayRestrictionText(const DKV_DEV_INFO *info);
QString ptzRestrictionText(const DKV_DEV_INFO *info);
QString talkRestrictionText(const DKV_DEV_INFO *info);
