// devsim_seed: puts the simulator's cameras into a program directory's local database as
// the local user's devices, so that a demo run lists them in the live view at login.
//
//   devsim_seed --config devsim/demo.json --program-dir build/bin [--owner admin] [--group Demo]
//
// Only cameras are written (a LAN recorder logs in on port 555, which demo recorders do
// not listen on). An owner that has devices already is left as it is.

#include "devsim_config.h"
#include "stavel.h"
#include "t_db_dev_info.h"
#include "t_dev_group_info.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

template <size_t N> void put(char (&field)[N], const QByteArray &text)
{
    const size_t n = std::min(N - 1, size_t(text.size()));
    std::memcpy(field, text.constData(), n);
    field[n] = '\0';
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Lists the simulator's cameras as local devices of a program directory.");
    parser.addHelpOption();
    const QCommandLineOption config("config", "devsim configuration.", "file");
    const QCommandLineOption dir("program-dir", "Program directory of Vantora.", "dir");
    const QCommandLineOption owner("owner", "Local user whose devices they become.", "name", "admin");
    const QCommandLineOption group("group", "Group of the devices.", "name", "Demo");
    parser.addOptions({config, dir, owner, group});
    parser.process(app);
    if (!parser.isSet(config) || !parser.isSet(dir)) {
        std::fprintf(stderr, "devsim_seed: --config and --program-dir are needed\n");
        return 2;
    }
    DevSimConfig c;
    QString error;
    if (!DevSimConfig::load(parser.value(config), &c, &error)) {
        std::fprintf(stderr, "devsim_seed: %s\n", qPrintable(error));
        return 1;
    }
    const QString db = QDir(parser.value(dir)).filePath("Vantora.db");
    if (cms_db_init(db.toUtf8().constData(), 1) != 0) {
        std::fprintf(stderr, "devsim_seed: %s\n", cms_db_lastError().c_str());
        return 1;
    }
    const QByteArray who = parser.value(owner).toUtf8();
    std::vector<TDbDevInfo> stored(16);
    int count = int(stored.size());
    if (cms_db_getDevices(who.constData(), stored.data(), &count, 0) == 0 && count > 0) {
        std::printf("devsim_seed: %s has %d devices already\n", who.constData(), count);
        cms_db_close();
        return 0;
    }
    TDevGroupInfo g;
    std::memset(&g, 0, sizeof g);
    put(g.szGroupName, parser.value(group).toUtf8());
    cms_db_saveDeviceGroup(who.constData(), &g, 1);

    std::vector<TDbDevInfo> rows;
    for (const DeviceConfig &d : c.devices) {
        // the ONVIF camera is added by the operator (kind 4 or 8), not listed here
        if (d.recorder || d.onvifCamera || d.address.isEmpty())
            continue;
        TDbDevInfo r;
        std::memset(&r, 0, sizeof r);
        r.iOrder = int(rows.size()) + 1;
        put(r.szId, d.address.toUtf8());
        put(r.szDevId, d.address.toUtf8());
        put(r.szName, d.name.toUtf8());
        put(r.szGroupName, parser.value(group).toUtf8());
        r.iDevKind = 0;
        put(r.szUser, d.user);
        put(r.szPassword, d.password);
        r.iCmdPort = d.port ? d.port : 8091;
        r.iPort = 554;
        r.iLensCount = d.twoLens ? 2 : 1;
        rows.push_back(r);
    }
    const int rc = rows.empty() ? 0 : cms_db_saveDevices(who.constData(), rows.data(), int(rows.size()), 0);
    cms_db_close();
    if (rc != 0) {
        std::fprintf(stderr, "devsim_seed: the rows were refused (%d)\n", rc);
        return 1;
    }
    std::printf("devsim_seed: %zu cameras listed for %s\n", rows.size(), who.constData());
    return 0;
}
