#pragma once
// What ffprobe (a reader no one here wrote) says about a media file.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

struct ProbeInfo {
    bool ok = false;
    QString videoCodec, audioCodec;
    int width = 0, height = 0;
    double durationS = 0;       // the container's duration
    int videoFrames = 0;        // counted packets of the video stream
    int audioPackets = 0;       // counted packets of the sound stream
};

inline ProbeInfo ffprobe(const QString &path)
{
    ProbeInfo info;
    QProcess p;
    p.start("ffprobe", {"-v", "error", "-count_packets", "-show_format", "-show_streams",
                        "-of", "json", path});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return info;
    const QJsonObject o = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    for (const QJsonValue &v : o.value("streams").toArray()) {
        const QJsonObject s = v.toObject();
        if (s.value("codec_type") == "video") {
            info.videoCodec = s.value("codec_name").toString();
            info.width = s.value("width").toInt();
            info.height = s.value("height").toInt();
            info.videoFrames = s.value("nb_read_packets").toString().toInt();
        } else if (s.value("codec_type") == "audio") {
            info.audioCodec = s.value("codec_name").toString();
            info.audioPackets = s.value("nb_read_packets").toString().toInt();
        }
    }
    info.durationS = o.value("format").toObject().value("duration").toString().toDouble();
    info.ok = !info.videoCodec.isEmpty();
    return info;
}
