#pragma once
// The RTSP side of devsim's ONVIF camera: GStreamer's RTSP server on a main loop thread
// of its own, one shared media per profile. A media's app sources are fed by devsim's own
// live source (the pattern encoder of its other cameras, G.711 sound) while any client
// watches it. Each picture carries a user-data SEI with the wall time (microseconds) it
// was handed to the server and its number, so the benchmark can time a frame from here
// to the SDK's callback and spot a lost one; decoders skip such SEI.

#include "pattern_encoder.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>

class OnvifRtsp {
public:
    struct Stream {
        QByteArray path;             // mount point, "/main"
        PatternEncoder::Options video;
        bool audio = true;
    };
    struct Options {
        QString address;
        quint16 port = 0;            // 0: any free port
        QByteArray user, password;   // RTSP digest login; empty user: none asked
        QVector<Stream> streams;
        std::function<qint64()> clock;   // the device clock (ms since 1970)
    };

    OnvifRtsp();
    ~OnvifRtsp();

    bool start(const Options &options, QString *error);
    void stop();
    quint16 port() const;
    // clients watching now (every mount)
    int clients() const;
    // closes every client's session, as a camera that drops its streams
    void dropClients();

    // the 16-byte UUID of the timing SEI
    static const uint8_t kTimingUuid[16];
    // reads a timing SEI from an Annex B picture: wall time in us and picture number
    static bool readTiming(const uint8_t *data, int size, qint64 *wallUs, quint32 *number);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
