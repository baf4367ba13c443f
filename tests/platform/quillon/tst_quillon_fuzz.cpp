// Random damage over a card's indexes and data: the reader never crashes, never hangs and
// never delivers a frame whose bytes were not written. Bounded in time; the sanitizer build
// runs it under AddressSanitizer.

#include "card_fixture.h"
#include "card_format.h"
#include "card_reader.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <set>

using namespace cardtest;

namespace {

void copyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        const QString dst = to + src.mid(from.size());
        QDir().mkpath(QFileInfo(dst).path());
        QFile::copy(src, dst);
    }
}

void putCrc(QByteArray &b, int at, quint32 crc)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char(crc >> (8 * i));
}

} // namespace

class TestQuillonFuzz : public QObject {
    Q_OBJECT

private slots:
    void randomDamage()
    {
        QTemporaryDir dir;
        const QString card = dir.filePath("card");
        QString error;
        QVERIFY2(makeCard(card, {"2026-10-05T10:00:00,3,0x2,0x8", "2026-10-05T10:00:10,2,0x4,0x4,H265",
                                 "2026-11-01T09:00:00,2,0x2,0x2"},
                          {"--size", "64x64", "--fps", "5"}, false, &error),
                 qPrintable(error));
        const std::vector<Listed> list = readList(card + ".frames.tsv");
        std::set<std::pair<quint32, quint32>> written;
        for (const Listed &l : list)
            written.insert({l.crc, l.size});
        QStringList files;
        QDirIterator it(card, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next().mid(card.size());
        QVERIFY(files.size() >= 8);

        QRandomGenerator rng(QRandomGenerator::global()->generate());
        // VANTORA_FUZZ_SEED replays a failed run
        const quint32 seed = qEnvironmentVariableIsSet("VANTORA_FUZZ_SEED")
                                 ? quint32(qEnvironmentVariableIntValue("VANTORA_FUZZ_SEED"))
                                 : rng.generate();
        rng.seed(seed);
        qInfo("seed %u", seed);
        const qint64 start = localTime("2026-10-01T00:00:00"), end = localTime("2026-11-02T00:00:00");
        QElapsedTimer budget;
        budget.start();
        int rounds = 0, ready = 0, delivered = 0;
        while (budget.elapsed() < 3000 || rounds < 20) {
            ++rounds;
            const QString root = dir.filePath(QString("r%1").arg(rounds));
            copyTree(card, root);
            // one to three files damaged per round
            const int hits = 1 + int(rng.bounded(3));
            for (int h = 0; h < hits; ++h) {
                QFile f(root + files[int(rng.bounded(files.size()))]);
                QVERIFY(f.open(QIODevice::ReadWrite));
                QByteArray b = f.readAll();
                const bool index = !f.fileName().endsWith(".DAT");
                switch (rng.bounded(4)) {
                case 0:   // random bytes anywhere
                    for (int n = int(rng.bounded(1, 16)); n > 0 && !b.isEmpty(); --n)
                        b[int(rng.bounded(b.size()))] = char(rng.generate());
                    break;
                case 1:   // cut short
                    b.truncate(int(rng.bounded(b.size() + 1)));
                    break;
                case 2:   // fields changed behind a valid checksum: counts, sizes, offsets
                    for (int n = int(rng.bounded(1, 6)); n > 0 && b.size() > 8; --n)
                        b[int(rng.bounded(4, b.size() - 4))] = char(rng.generate());
                    if (index && b.size() >= 8)
                        putCrc(b, b.size() - 4, quillon::crc32c(b.constData(), size_t(b.size() - 4)));
                    break;
                default: { // a block header rewritten and sealed again (data files)
                    if (index || list.empty())
                        break;
                    const Listed &l = list[rng.bounded(quint32(list.size()))];
                    const int at = int(l.offset);
                    if (at + 48 > b.size())
                        break;
                    for (int n = int(rng.bounded(1, 4)); n > 0; --n)
                        b[at + 4 + int(rng.bounded(40))] = char(rng.generate());
                    putCrc(b, at + 44, quillon::crc32c(b.constData() + at, 44));
                    break;
                }
                }
                f.resize(0);
                f.seek(0);
                f.write(b);
            }
            if (openStorage(root) != 1)
                continue;
            ++ready;
            for (int m : {10, 11}) {
                quint32 mask = 0;
                QL_QueryMonthDays(2026, m, &mask);
                for (int d = 1; d <= 31; ++d)
                    for (int lens = 0; lens < 2; ++lens) {
                        QL_RecSeg *head = nullptr;
                        int count = 0;
                        QL_QueryDayRecSegs(lens, 2026, m, d, -1, &head, &count);
                        int walked = 0;
                        for (QL_RecSeg *s = head; s; s = s->next)
                            ++walked;
                        QCOMPARE(walked, count);
                        QL_FreeRecSegs(head);
                    }
            }
            // half the rounds read in chunks of a random size (from one byte), so that chunk
            // boundaries fall anywhere in the damage
            quillon::setReadChunkBytes(rng.bounded(2) ? 1 + rng.bounded(20000) : 0);
            Collector c;
            Reader r(&c, start, end);
            QVERIFY(r.handle);
            QL_SeekDataPopper(r.handle, start + qint64(rng.bounded(quint32(end - start))));
            QVERIFY2(c.waitStatus(1, 10000), "a damaged card hung the reader");
            QL_SeekDataPopper(r.handle, start);
            QVERIFY2(c.waitStatus(2, 10000), "a damaged card hung the reader");
            std::lock_guard<std::mutex> lock(c.mutex);
            for (const Got &g : c.frames)
                QVERIFY2(written.count({g.crc, g.size}), "a frame never written was delivered");
            delivered += int(c.frames.size());
            QL_CloseStorage();
        }
        quillon::setReadChunkBytes(0);
        qInfo("%d rounds, %d opened, %d frames delivered", rounds, ready, delivered);
        QVERIFY(ready > 0);
    }
};

VANTORA_TEST_MAIN_CORE(TestQuillonFuzz)
#include "tst_quillon_fuzz.moc"
