// devsim_card: writes a recording card of the test pattern, as a folder or a FAT image.
//
//   devsim_card --out DIR | --image FILE  --segment 2026-11-03T08:00:00,20,0x2,0x8[,H265] ...
//               [--lenses 1|2] [--size 320x180] [--fps 10] [--bitrate 300000] [--no-audio]
//               [--damage truncate|corrupt-block|corrupt-index|no-index|marker[:SEGMENT]]
//               [--list FILE] [--plain DIR]

#include "card_generator.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Writes a recording card of the test pattern.");
    parser.addHelpOption();
    const QCommandLineOption out("out", "Card folder (must be missing or empty).", "dir");
    const QCommandLineOption image("image", "FAT image file instead of a folder.", "file");
    const QCommandLineOption segment("segment", "START,SECONDS,TYPES0,TYPES1[,H264|H265] (local time).", "segment");
    const QCommandLineOption lenses("lenses", "1 or 2.", "n", "2");
    const QCommandLineOption size("size", "Picture size.", "WxH", "320x180");
    const QCommandLineOption fps("fps", "Frames per second.", "n", "10");
    const QCommandLineOption bitrate("bitrate", "Video bit rate.", "bits", "300000");
    const QCommandLineOption noAudio("no-audio", "No G.711 audio.");
    const QCommandLineOption damage("damage", "Damage to apply.", "kind[:segment]", "none");
    const QCommandLineOption list("list", "Frame list (default: <card>.frames.tsv).", "file");
    const QCommandLineOption plain("plain", "Plain recording folder (default: <card>.plain).", "dir");
    parser.addOptions({out, image, segment, lenses, size, fps, bitrate, noAudio, damage, list, plain});
    parser.process(app);

    CardGenerator::Options o;
    QString error;
    for (const QString &text : parser.values(segment)) {
        CardGenerator::Segment s;
        if (!CardGenerator::parseSegment(text, &s, &error)) {
            std::fprintf(stderr, "devsim_card: %s\n", qPrintable(error));
            return 2;
        }
        o.segments << s;
    }
    const QStringList wh = parser.value(size).split('x');
    o.width = wh.value(0).toInt();
    o.height = wh.value(1).toInt();
    o.fps = parser.value(fps).toInt();
    o.bitRate = parser.value(bitrate).toInt();
    o.lenses = parser.value(lenses).toInt();
    o.audio = !parser.isSet(noAudio);
    o.folder = parser.value(out);
    o.image = parser.value(image);
    o.listFile = parser.value(list);
    o.plainFolder = parser.value(plain);
    if (o.width < 64 || o.height < 64 || o.width > 4096 || o.height > 2304 || o.fps < 1 || o.fps > 60
        || !CardGenerator::parseDamage(parser.value(damage), &o.damage, &o.damageSegment)) {
        std::fprintf(stderr, "devsim_card: bad size, frame rate or damage\n");
        return 2;
    }
    CardGenerator generator;
    if (!generator.run(o, &error)) {
        std::fprintf(stderr, "devsim_card: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
