#pragma once
// The configuration documents of one virtual device: one XML document per read code
// (and per channel of a recorder), seeded from the XML files of the data folder. A write
// is applied to the document of its read code; the code, not the call, decides which.

#include "devsim_config.h"

#include <QByteArray>
#include <QStringList>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QPair>

class ConfigStore {
public:
    enum class Call { Get, Set, Cmd, Data, CmdEx };

    struct Answer {
        int status = 0;
        bool hasBody = false;
        QByteArray body;
        bool reboot = false;    // the device reboots after answering
        bool restore = false;   // the documents went back to their seeds
        bool syncTime = false;  // body of a time-sync command carries the new time
        bool silent = false;    // an injected fault: no answer is sent
        bool injected = false;  // an injected answer body (malformed, cut or given)
    };

    // one configuration command as it arrived (tests)
    struct LoggedCommand {
        int code = 0;
        Call call = Call::Get;
        int channel = -1;       // as the request carried it
        bool hasBody = false;   // false: no body at all; true with an empty body: the empty text
        QByteArray body;
        qint64 timeMs = 0;      // monotonic, ms
    };

    // Answer faults per command code (tests, any thread). A refusing status leaves the
    // documents unchanged; Silent sends no answer and applies nothing.
    enum class Fault { Status, Malformed, Cut, Body, Silent };
    void setAnswerFault(int code, Fault fault, bool lasting = false, int status = -1,
                        const QByteArray &body = {});
    void clearAnswerFaults();
    QList<LoggedCommand> commandLog() const;
    void clearCommandLog();

    ConfigStore(const DeviceConfig &device, const QString &dataDir);

    // openLogins: the account names logged in on other connections of this device, which
    // an account removal (2530, OperationType 2) refuses
    Answer handle(Call call, int code, int channel, const QByteArray &body, bool hasBody,
                  const QStringList &openLogins = {});
    void restore();
    // the document of a read code as the device would answer it (empty when none)
    QByteArray document(int code, int channel = -1) const;
    // The documents of a configuration download, in their order.
    static const QList<int> &configFileCodes();
    // The CONFIG_FILE document of a download (the device's serial in its root).
    QByteArray configFile(const QByteArray &serial) const;
    // An uploaded CONFIG_FILE document: each document it holds replaces the device's one
    // of that code, the MAC addresses staying the device's own. False, changing nothing,
    // for anything else.
    bool applyConfigFile(const QByteArray &file);
    // The answer as it leaves over the fake cloud's relay: a recorder's own answer to a code
    // with a cloud seed (data/nvr/cloud/<code>.xml) comes in that form; any other answer
    // (a given body, a fault, a camera's) goes as it is.
    QByteArray cloudForm(int code, const QByteArray &answer) const;

    // The on-screen title (a camera's one, or a recorder channel's by index), as an
    // operator at the device would set it and as it reads back (tests).
    void setTitle(const QString &title, int channel = -1);
    QString title(int channel = -1) const;

    // read code of a write code, or -1 when code is not a write
    static int readCodeOf(int writeCode);

    // The version an accepted firmware brings: 1012 and 3000 report it from now on, as
    // FileSystemVersion of a camera and SoftwareVersion of a recorder (any thread).
    void setFirmwareVersion(const QByteArray &version);
    // the version a firmware replaces, and the identities a package must name
    QByteArray firmwareVersion() const;
    QByteArray fsIdentify() const { return m_fsIdentify; }
    QByteArray model() const { return m_device.model; }

private:
    QByteArray seed(int code) const;       // needs m_mutex
    QByteArray loadSeed(int code, bool cloud = false) const;
    QByteArray readDoc(int code, int channel) const;   // needs m_mutex
    QByteArray storedDoc(int code, int channel) const;   // needs m_mutex
    QByteArray withOverlayOf500(const QByteArray &doc501) const;   // needs m_mutex
    bool writeChannelOverlays(const QByteArray &body);   // needs m_mutex
    bool writeChannelEncodes(const QByteArray &body);    // needs m_mutex
    Answer handleNormally(Call call, int code, int channel, const QByteArray &body, bool hasBody,
                          const QStringList &openLogins = {});
    // a recorder account write (2530) by its OperationType: the answer status
    int writeAccount(int channel, const QByteArray &body, const QStringList &openLogins);   // needs m_mutex
    static QByteArray merge(const QByteArray &doc, const QByteArray &body);
    // a video encode write (523) also changes the stream values of the media document
    void mergeEncodeIntoMedia(int channel, const QByteArray &body);   // needs m_mutex
    // One device: a section served by two documents (the network document 300 and its own
    // read, 305 to 315; the streams of 500 and 501) takes a change of the one in the other.
    // From the document of read code `code` to the ones sharing its sections.
    void syncSharedSections(int code, int channel);   // needs m_mutex

    const DeviceConfig m_device;
    const QString m_dataDir;
    mutable QMutex m_mutex;   // guards m_docs
    QMap<QPair<int, int>, QByteArray> m_docs;   // (channel, read code) -> document
    // a disk format (3501) in progress: DevIndex -> status reads since the format (m_mutex)
    QHash<int, int> m_formatReads;
    QByteArray formatDisk(const QByteArray &body);       // needs m_mutex
    QByteArray advanceFormats(const QByteArray &doc3500);   // needs m_mutex
    qint64 m_driveAwayEndMs = 0;   // monotonic end of a running drive-away, 0: none (m_mutex)
    mutable QHash<int, QByteArray> m_seeds;     // seed files read once (under m_mutex)
    QByteArray m_fsVersion, m_swVersion;        // (m_mutex)
    const QByteArray m_fsIdentify, m_deviceIdentify;

    struct InjectedFault {
        Fault fault;
        bool lasting;
        int status;
        QByteArray body;
    };
    mutable QMutex m_testMutex;   // guards m_faults, m_log (any thread)
    QHash<int, InjectedFault> m_faults;
    QList<LoggedCommand> m_log;
};
