#pragma once
// Conversions between the device record and the rows of the local database, the
// cloud device list and the channel records built from their parent.

#include "dkv_dev_info.h"
#include "t_db_dev_info.h"
#include "t_nvr_channel_name.h"

#include <QJsonObject>
#include <QString>

// Who builds the row: the device save of the client worker writes the play layout
// and the lens count for every kind; the name management row leaves the layout 0
// and writes the lens count for camera kinds only.
enum class DbRowStyle { SaveDevices, NameRecord };

// Fills a zeroed row from a record. A null record leaves the row zeroed.
void devInfoToDbRow(const DKV_DEV_INFO *info, TDbDevInfo *row,
                    DbRowStyle style = DbRowStyle::SaveDevices);

// Resets the record and fills it from a stored row; an empty group becomes
// defaultGroupName. Returns DB_ROW_OK, DB_ROW_NULL, or DB_ROW_CORRUPT (record reset
// and otherwise untouched) for a row that does not pass TDbDevInfo::validate.
int dbRowToDevInfo(const TDbDevInfo &row, DKV_DEV_INFO *info,
                   const QString &defaultGroupName, QString *error = nullptr);

// Resets the record and fills it from one entry of the cloud device list.
// Returns 0, -1 for a null record, -2 for an entry without a device id.
int cloudEntryToDevInfo(const QJsonObject &entry, DKV_DEV_INFO *info,
                        const QString &defaultGroupName);

// "%1-CH-%2": the registry key of channel n (counted from 1) of a parent key.
QString channelKey(const QString &parentKey, int channel);

// Resets out and fills it as channel n (counted from 1) of parent. storedName, when
// given and holding channel n, names the channel; otherwise "CH_nn".
void fillChannelDevInfo(const DKV_DEV_INFO &parent, int channel,
                        const TNvrChannelName *storedName, DKV_DEV_INFO *out);
