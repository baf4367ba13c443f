#pragma once
// The device side of one link connection: challenge, login check, then commands.

#include "link_cipher.h"
#include "link_decoder.h"
#include "upload_spool.h"

#include <QObject>
#include <QCryptographicHash>
#include <QTemporaryFile>
#include <QTimer>

#include <map>
#include <memory>

class QTcpSocket;
class MediaSource;
class VirtualDevice;

class DeviceConnection : public QObject {
    Q_OBJECT

public:
    DeviceConnection(QTcpSocket *socket, VirtualDevice *device);
    ~DeviceConnection() override;

    bool loggedIn() const { return m_loggedIn; }
    // the account this connection logged in with (a recorder takes any of its accounts)
    QByteArray loginUser() const { return m_loginUser; }
    // sealed once logged in, like every frame after the login
    void sendFrame(devkora::link::LinkType type, uint32_t seq, const QByteArray &payload);
    void bye(int reason);
    // After the device's check time: the verdict on a firmware it holds whole, sent as an
    // event; an accepted one reboots the device into the package's version.
    void checkFirmwareLater(std::unique_ptr<QTemporaryFile> spool, qint64 size);
    // an uploaded configuration file or package applied to the device; false: refused
    bool applyConfigUpload(std::unique_ptr<QTemporaryFile> file, bool package);
    // a whole encoded media frame of a source, sent with this connection's stream id in
    // front of its payload (the leading u32 of every media payload)
    void sendMedia(const QByteArray &frame, uint32_t streamId);
    qint64 pendingBytes() const;
    void abort();

private:
    void onReadyRead();
    void handle(const devkora::link::LinkFrame &frame);
    void handleLogin(const devkora::link::LinkFrame &frame);
    void handleCommand(const devkora::link::LinkFrame &frame);
    void protocolError(const QByteArray &why);
    // media and transfer commands; false when the kind is not one of them
    // A recorder's camera search and IP changes; false for any other command.
    bool handleNvrNetwork(const devkora::link::LinkCommand &cmd, devkora::link::LinkAnswer &answer);
    void sendNextSearchAnswer();
    bool handleMedia(const devkora::link::LinkCommand &cmd, devkora::link::LinkAnswer &answer,
                     bool *reboot);
    int openSource(int mode, const devkora::link::LinkCommand &cmd, uint32_t *id);
    void handleUploadData(const devkora::link::LinkFrame &frame);

    // An upload on its way: spooled to disk and hashed as it arrives, so a large firmware
    // costs the simulator no memory.
    struct Transfer {
        int code = 0;
        qint64 size = 0;
        qint64 received = 0;
        std::unique_ptr<UploadSpool> spool;
        QByteArray params;   // the begin request's text
    };

    QTcpSocket *m_socket;
    VirtualDevice *m_device;
    devkora::link::LinkDecoder m_decoder;
    devkora::link::LinkCipher m_cipher;   // the session keys once logged in
    QByteArray m_nonce;
    bool m_loggedIn = false;
    QByteArray m_loginUser;
    bool m_closing = false;
    QTimer m_loginTimer;
    // a client behind a pulled cable never closes: its silence past the device's limit ends
    // the link (restarted by every read)
    QTimer m_silenceTimer;
    uint32_t m_nextId = 0;
    std::map<uint32_t, std::unique_ptr<MediaSource>> m_sources;   // playbacks and downloads
    std::map<uint32_t, Transfer> m_transfers;
    bool m_talking = false;
    QList<QByteArray> m_searchAnswers;   // camera answers of a running recorder search
    QTimer m_searchTimer;
};
