// Saves and loads 10,000 device rows (passwords sealed and unsealed on the way) and
// prints rows per second for each; the save is one call and one transaction.

#include "stavel.h"
#include "stavel_layouts.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <vector>

// The callers own the record types; here they are the layer's mirrors.
struct TDbDevInfo : StavelDevRow {};
static_assert(sizeof(TDbDevInfo) == CMS_DB_DEV_INFO_SIZE, "device row");

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
    QTemporaryDir dir;
    if (!dir.isValid() || cms_db_init(dir.filePath("Vantora.db").toUtf8().constData(), 1) != 0) {
        std::fprintf(stderr, "cannot open a database in a temporary folder\n");
        return 1;
    }

    std::vector<TDbDevInfo> devices(static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i) {
        TDbDevInfo &d = devices[size_t(i)];
        std::memset(&d, 0, sizeof d);
        std::snprintf(d.szId, sizeof d.szId, "10.%d.%d.%d", i >> 16, (i >> 8) & 255, i & 255);
        std::snprintf(d.szDevId, sizeof d.szDevId, "DV_%08d", i);
        std::snprintf(d.szName, sizeof d.szName, "Camera %d", i);
        std::snprintf(d.szPassword, sizeof d.szPassword, "pw%d", i);
        std::strcpy(d.szUser, "admin");
        d.iCmdPort = 8091;
        d.iPort = 554;
    }

    using Clock = std::chrono::steady_clock;
    auto perSecond = [rows](Clock::duration d) {
        return rows / std::chrono::duration<double>(d).count();
    };

    // Run each phase a few times: the first save inserts, later saves update in place.
    for (int round = 1; round <= 3; ++round) {
        const long long commits = cms_db_commitCount();
        const auto t0 = Clock::now();
        if (cms_db_saveDevices("bench", devices.data(), rows, 0) != 0) {
            std::fprintf(stderr, "save failed: %s\n", cms_db_lastError().c_str());
            return 1;
        }
        const auto t1 = Clock::now();
        std::vector<TDbDevInfo> loaded(static_cast<size_t>(rows));
        int count = rows;
        if (cms_db_getDevices("bench", loaded.data(), &count, 0) != 0 || count != rows
            || std::memcmp(loaded.data(), devices.data(), sizeof(TDbDevInfo) * size_t(rows)) != 0) {
            std::fprintf(stderr, "load failed or rows differ\n");
            return 1;
        }
        const auto t2 = Clock::now();
        std::printf("round %d: save %d rows: %.0f rows/s (%lld transaction)   "
                    "load %d rows: %.0f rows/s\n",
                    round, rows, perSecond(t1 - t0), cms_db_commitCount() - commits, rows,
                    perSecond(t2 - t1));
    }
    cms_db_close();
    return 0;
}
