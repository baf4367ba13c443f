#include "card_generator.h"

#include "card_writer.h"
#include "pattern_encoder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <memory>

bool CardGenerator::parseSegment(const QString &text, Segment *out, QString *error)
{
    const QStringList f = text.split(',');
    if (f.size() < 4 || f.size() > 5) {
        *error = "a segment is START,SECONDS,TYPES0,TYPES1[,H264|H265]: " + text;
        return false;
    }
    const QDateTime start = QDateTime::fromString(f[0], Qt::ISODate);
    bool okSeconds = false, ok0 = false, ok1 = false;
    Segment s;
    s.seconds = f[1].toInt(&okSeconds);
    s.types[0] = quint16(f[2].toUInt(&ok0, 0));
    s.types[1] = quint16(f[3].toUInt(&ok1, 0));
    if (f.size() == 5 && f[4].compare("H265", Qt::CaseInsensitive) != 0
        && f[4].compare("H264", Qt::CaseInsensitive) != 0) {
        *error = "unknown codec " + f[4];
        return false;
    }
    s.h265 = f.size() == 5 && f[4].compare("H265", Qt::CaseInsensitive) == 0;
    if (!start.isValid() || !okSeconds || s.seconds < 1 || s.seconds > 86400 || !ok0 || !ok1) {
        *error = "bad segment " + text;
        return false;
    }
    s.start = start.toSecsSinceEpoch();
    *out = s;
    return true;
}

bool CardGenerator::parseDamage(const QString &text, Damage *out, int *segment)
{
    const QStringList f = text.split(':');
    const QString kind = f.value(0);
    *segment = f.size() > 1 ? f[1].toInt() : 0;
    if (kind == "none")
        *out = Damage::None;
    else if (kind == "truncate")
        *out = Damage::Truncate;
    else if (kind == "corrupt-block")
        *out = Damage::CorruptBlock;
    else if (kind == "corrupt-index")
        *out = Damage::CorruptIndex;
    else if (kind == "no-index")
        *out = Damage::NoIndex;
    else if (kind == "marker")
        *out = Damage::Marker;
    else
        return false;
    return true;
}

bool CardGenerator::run(const Options &options, QString *error)
{
    m_options = options;
    if (m_options.segments.isEmpty() || m_options.lenses < 1 || m_options.lenses > 2
        || (m_options.folder.isEmpty() == m_options.image.isEmpty())) {
        *error = "give segments, one or two lenses, and either a folder or an image";
        return false;
    }
    const QString card = m_options.folder.isEmpty() ? m_options.image : m_options.folder;
    if (m_options.listFile.isEmpty())
        m_options.listFile = card + ".frames.tsv";
    if (m_options.plainFolder.isEmpty())
        m_options.plainFolder = card + ".plain";
    if (!m_options.image.isEmpty()) {
        QTemporaryDir tmp;
        if (!tmp.isValid()) {
            *error = "no temporary folder";
            return false;
        }
        const QString folder = tmp.filePath("card");
        return writeCard(folder, error) && applyDamage(folder, error) && makeImage(folder, error);
    }
    return writeCard(m_options.folder, error) && applyDamage(m_options.folder, error);
}

bool CardGenerator::writeCard(const QString &folder, QString *error)
{
    std::string why;
    quillon::CardWriter writer;
    if (!writer.create(QFile::encodeName(folder).toStdString(), m_options.lenses == 2, &why)) {
        *error = QString::fromStdString(why);
        return false;
    }
    QFile list(m_options.listFile);
    if (!QDir().mkpath(m_options.plainFolder) || !list.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = "cannot write " + m_options.listFile;
        return false;
    }
    QTextStream out(&list);
    out << "# second\tlens\ttype\tkey\tsize\tcrc32c\tstamp\tnumber\tfile\toffset\n";
    m_dataFiles.clear();
    int segNo = 0;
    for (const Segment &s : m_options.segments) {
        ++segNo;
        const uint32_t type = uint32_t(s.types[0]) | (m_options.lenses == 2 ? uint32_t(s.types[1]) << 16 : 0);
        if (!writer.beginSegment(s.start, type, &why)) {
            *error = QString::fromStdString(why);
            return false;
        }
        m_dataFiles << QString::fromStdString(writer.currentDataFile());
        std::unique_ptr<PatternEncoder> enc[2];
        std::unique_ptr<QFile> plainVideo[2], plainAudio[2];
        for (int lens = 0; lens < m_options.lenses; ++lens) {
            PatternEncoder::Options o;
            o.width = m_options.width;
            o.height = m_options.height;
            o.fps = m_options.fps;
            o.bitRate = m_options.bitRate;
            o.name = QString("LENS %1").arg(lens);
            o.h265 = s.h265;
            enc[lens] = std::make_unique<PatternEncoder>();
            QString e;
            if (!enc[lens]->open(o, &e)) {
                *error = e;
                return false;
            }
            const QString base = QString("%1/seg%2_lens%3").arg(m_options.plainFolder)
                                     .arg(segNo, 3, 10, QChar('0')).arg(lens);
            plainVideo[lens] = std::make_unique<QFile>(base + (s.h265 ? ".h265" : ".h264"));
            plainAudio[lens] = std::make_unique<QFile>(base + ".ulaw");
            if (!plainVideo[lens]->open(QIODevice::WriteOnly | QIODevice::Truncate)
                || (m_options.audio && !plainAudio[lens]->open(QIODevice::WriteOnly | QIODevice::Truncate))) {
                *error = "cannot write " + base;
                return false;
            }
        }
        const qint64 frames = qint64(s.seconds) * m_options.fps;
        const qint64 startMs = s.start * 1000;
        qint64 audioMs = startMs;   // 40 ms packets, written once their time has come
        double phase[2] = {0, 0};
        auto put = [&](const quillon::CardWriter::Frame &f) {
            quillon::CardWriter::Written w;
            if (!writer.writeFrame(f, &w, &why))
                return false;
            out << f.second << '\t' << f.lens << '\t' << f.type << '\t'
                << (quillon::isKeyFrame(f.type, f.subType) ? 1 : 0) << '\t' << f.size << '\t'
                << quillon::crc32c(f.data, f.size) << '\t' << f.stamp << '\t' << w.number << '\t'
                << m_dataFiles.last() << '\t' << w.offset << '\n';
            return true;
        };
        for (qint64 i = 0; i < frames; ++i) {
            const qint64 ms = startMs + i * 1000 / m_options.fps;
            for (int lens = 0; lens < m_options.lenses; ++lens) {
                QByteArray bytes;
                bool key = false;
                if (!enc[lens]->encode(ms, i == 0, &bytes, &key)) {
                    *error = "the encoder gave no frame";
                    return false;
                }
                quillon::CardWriter::Frame f;
                f.type = s.h265 ? 2 : 1;
                f.subType = key ? 1 : 0;
                f.lens = uint8_t(lens);
                f.stamp = uint64_t(ms) * 90;
                f.second = ms / 1000;
                f.data = reinterpret_cast<const uint8_t *>(bytes.constData());
                f.size = uint32_t(bytes.size());
                if (!put(f)) {
                    *error = QString::fromStdString(why);
                    return false;
                }
                plainVideo[lens]->write(bytes);
            }
            while (m_options.audio && audioMs <= ms) {
                for (int lens = 0; lens < m_options.lenses; ++lens) {
                    const QByteArray pcm = PatternEncoder::tone(320, &phase[lens]);
                    quillon::CardWriter::Frame f;
                    f.type = 3;
                    f.lens = uint8_t(lens);
                    f.stamp = uint64_t(audioMs) * 90;
                    f.second = audioMs / 1000;
                    f.data = reinterpret_cast<const uint8_t *>(pcm.constData());
                    f.size = uint32_t(pcm.size());
                    if (!put(f)) {
                        *error = QString::fromStdString(why);
                        return false;
                    }
                    plainAudio[lens]->write(pcm);
                }
                audioMs += 40;
            }
        }
        if (!writer.endSegment(s.start + s.seconds - 1, &why)) {
            *error = QString::fromStdString(why);
            return false;
        }
    }
    if (!writer.finish(&why)) {
        *error = QString::fromStdString(why);
        return false;
    }
    out.flush();
    return list.error() == QFile::NoError;
}

bool CardGenerator::applyDamage(const QString &folder, QString *error)
{
    const QDir root(folder);
    const int seg = m_options.damageSegment > 0 ? m_options.damageSegment : m_dataFiles.size();
    if (seg > m_dataFiles.size()) {
        *error = "no such segment to damage";
        return false;
    }
    const QString data = root.filePath(m_dataFiles.value(seg - 1));
    switch (m_options.damage) {
    case Damage::None:
        return true;
    case Damage::Truncate: {
        // cut inside a frame two thirds into the file
        QFile f(data);
        const qint64 cut = f.size() * 2 / 3;
        if (!f.resize(cut)) {
            *error = "cannot truncate " + data;
            return false;
        }
        return true;
    }
    case Damage::CorruptBlock: {
        // one flipped byte in the middle of the file: some frame's payload or header
        QFile f(data);
        if (!f.open(QIODevice::ReadWrite)) {
            *error = "cannot open " + data;
            return false;
        }
        const qint64 at = f.size() / 2;
        f.seek(at);
        char c = 0;
        f.getChar(&c);
        f.seek(at);
        f.putChar(char(c ^ 0x5A));
        return true;
    }
    case Damage::CorruptIndex: {
        QFile f(root.filePath(quillon::kIndexName));
        if (!f.open(QIODevice::ReadWrite) || f.size() < 24) {
            *error = "cannot open the index";
            return false;
        }
        f.seek(20);
        f.putChar(char(0xFF));
        return true;
    }
    case Damage::NoIndex:
        return QFile::remove(root.filePath(quillon::kIndexName));
    case Damage::Marker: {
        QFile f(root.filePath(quillon::kFormatMarker));
        return f.open(QIODevice::WriteOnly) && f.write("formatting\n") > 0;
    }
    }
    return true;
}

bool CardGenerator::makeImage(const QString &folder, QString *error)
{
    // the card's size plus room for the file system, at least 8 MiB
    qint64 bytes = 0;
    QStringList entries;
    for (const QFileInfo &fi : QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
        entries << fi.absoluteFilePath();
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        bytes += it.fileInfo().size() + 32768;
    }
    const qint64 kib = std::max<qint64>(8192, bytes * 5 / 4 / 1024 + 2048);
    QFile::remove(m_options.image);
    auto run = [error](const QString &program, const QStringList &args) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            *error = program + " failed: " + QString::fromLocal8Bit(p.readAll()).trimmed();
            return false;
        }
        return true;
    };
    if (!run("mkfs.vfat", {"-C", "-n", "VANTORACARD", m_options.image, QString::number(kib)}))
        return false;
    QStringList args{"-s", "-i", m_options.image};
    args << entries << "::/";
    return run("mcopy", args);
}
