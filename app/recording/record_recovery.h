#pragma once
// Recordings a crash, a kill or a power cut left in writing, finished at start-up before
// anything records again: the manual recordings of LAN and cloud panes and of the playback
// windows (<manual path>/<device>/<yyyyMMdd>/[CH_nn/]) and the scheduled ones below every
// storage root (<root>/record/<device>/<yyyyMMdd>/). GUI thread.

#include <QString>
#include <QStringList>

// Finishes the files in those folders; the number finished. Folders are taken only where
// they really lie inside the manual path (no link is followed), with a day folder named by
// a date and a channel folder "CH_" and digits.
int finishInterruptedRecordings(const QString &manualPath, const QStringList &storageRoots);
// The same for the folders LocalConfig names (the manual recording path, the storage roots).
int finishInterruptedRecordings();
