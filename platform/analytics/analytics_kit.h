#pragma once
// The usage-event collector kit, one per process: events are tracked into the staging
// file (merged with the registered super properties) and uploaded by flush.
//
// Every operation is thread-safe. Tracking writes the event to the staging file before
// it returns, so a crash loses nothing already tracked; a failed upload leaves the
// records staged for the next flush, in this process or another one that shares the file.

#include "properties_node.h"

#include <QString>

namespace sensors_analytics {

class AnalyticsKit
{
public:
    // Starts (or starts again) the kit. The folder of the staging file must exist.
    // An unusable server URL still stages events; flush then keeps them.
    static bool init(const QString &stagingFile, const QString &serverUrl,
                     const QString &distinctId, bool isLoginId = false, int stagingLimit = 200);
    // Forgets the kit's state; staged records stay in the file.
    static void shutdown();
    static bool isInitialised();

    // Prints every tracked record and every upload result on standard error.
    static void enableLog(bool enable);

    // Merged into every later event; an event's own property of the same key wins.
    static void registerSuperProperties(const PropertiesNode &properties);
    static void clearSuperProperties();

    // False when the kit is not initialised or the record could not be staged.
    static bool track(const QString &event, const PropertiesNode &properties = PropertiesNode());
    static bool trackInstallation(const QString &event,
                                  const PropertiesNode &properties = PropertiesNode());
    // Later events carry `loginId` as their login id.
    static void login(const QString &loginId);

    // Uploads what is staged, oldest first, on the calling thread. True when nothing is
    // left to send; false when the collector could not be reached or refused a batch.
    static bool flush();

    static QString serverUrl();
    static QString distinctId();
    static QString stagingFile();
    // Connection and whole-request time limits of an upload.
    static void setUploadTimeouts(int connectMs, int totalMs);
    // Authorities trusted for the collector's certificate (a PEM file) in place of the
    // system's trust store; empty restores the trust store. Kept across init.
    static void setCaFile(const QString &path);

    // Records sent per request.
    static constexpr int kBatchSize = 50;
    // A library tag in every record.
    static constexpr const char *kLibName = "vantora-analytics";
    static constexpr const char *kLibVersion = "1.0";
};

} // namespace sensors_analytics
