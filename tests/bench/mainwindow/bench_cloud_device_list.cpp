// Intake of the cloud device list on the GUI thread: a first list of 1,000 cloud devices
// (records, tree rows, playback players, stored rows queued) and a later list of the
// same devices with 10 changed names, each beside parsing the same JSON alone in the
// same run. Bars: 1 s for the first list, 200 ms for the later one (the median of the
// later rounds).
//
// Usage: bench_cloud_device_list [devices=1000] [rounds=5]

#include "app_globals.h"
#include "dev_info_manager.h"
#include "dkv_dev_info.h"
#include "local_config.h"
#include "login_flags.h"
#include "main_window.h"
#include "module_signal_ctrl.h"
#include "socket_log_manager.h"
#include "stavel.h"
#include "t_cloud_response_info.h"
#include "test_support.h"
#include "vantora_client_function.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

class BenchWindow : public MainWindow
{
protected:
    StartUpLogin runStartUpLogin() override { return LOGIN_AUTOMATIC; }
};

QJsonArray deviceList(int n, int round, int changed)
{
    QJsonArray a;
    for (int i = 0; i < n; ++i) {
        const bool nvr = i % 10 == 0;
        QString name = QStringLiteral("Cloud device %1").arg(i);
        if (i < changed)
            name += QStringLiteral(" r%1").arg(round);
        QJsonObject o{{"devId", 500000 + i}, {"devSn", QStringLiteral("SNB%1").arg(i)}, {"devType", nvr ? 200 : 100},
                      {"devName", name}, {"devIsOnline", 1}, {"isCorrectPassword", 1}, {"groupId", 1 + i % 5},
                      {"groupName", QStringLiteral("Group %1").arg(1 + i % 5)}, {"seq", i}, {"devLoginUser", "admin"},
                      {"devLoginPassword", "pw"}, {"feature", 0.0}, {"lastHeartTime", 1.7e12}, {"devSubType", 0}};
        if (nvr) {
            o["devChannelCount"] = 4;
            o["devChannelStates"] = "1111";
        }
        a.append(o);
    }
    return a;
}

// Milliseconds of one intake through the window's answer path.
double intake(MainWindow &w, const QByteArray &text)
{
    auto *info = new TCloudResponseInfo;
    info->type = 8195;
    info->data = new char[size_t(text.size()) + 1];
    std::memcpy(info->data, text.constData(), size_t(text.size()) + 1);
    QElapsedTimer t;
    t.start();
    w.onCloudDeviceResponse(info);
    return double(t.nsecsElapsed()) / 1e6;
}

double parseOnly(const QByteArray &text)
{
    QElapsedTimer t;
    t.start();
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    volatile int n = doc.array().size();
    (void)n;
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int devices = argc > 1 ? std::max(10, atoi(argv[1])) : 1000;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 5;

    QTemporaryDir dir;
    appRootDir = vantora::test::builtSkinDir();
    initLocalConfig(dir.path().toStdString());
    cms_db_init(dir.path().toUtf8().constData(), 0);
    localUserLoggedIn = true;
    cloudAccountLoggedIn = true;
    localUserName = "admin";
    cloudAccountName = "bench@cloud.test";
    auto window = std::make_unique<BenchWindow>();
    BenchWindow &w = *window;
    w.createPages();
    emit ModuleSignalCtrl::instance()->signalSetDevNameSynDevOSD(false);

    const QByteArray first = QJsonDocument(deviceList(devices, 0, 0)).toJson(QJsonDocument::Compact);
    const double firstParse = parseOnly(first);
    const double firstMs = intake(w, first);
    QMap<QString, DKV_DEV_INFO *> records;
    g_clientFunction->getDevInfoManager()->getDevInfoMap(records, true);
    std::printf("records after the first list (devices and channels): %d\n", records.size());
    std::printf("first list of %d devices: intake %.1f ms, parse alone %.1f ms (bar 1000 ms) %s\n", devices, firstMs,
                firstParse, firstMs <= 1000 ? "PASS" : "FAIL");

    std::vector<double> later, parse;
    for (int r = 1; r <= rounds; ++r) {
        const QByteArray text = QJsonDocument(deviceList(devices, r, 10)).toJson(QJsonDocument::Compact);
        parse.push_back(parseOnly(text));
        later.push_back(intake(w, text));
    }
    std::sort(later.begin(), later.end());
    std::sort(parse.begin(), parse.end());
    const double median = later[later.size() / 2];
    std::printf("later list with 10 changes: intake median %.1f ms (max %.1f), parse alone %.1f ms (bar 200 ms) %s\n",
                median, later.back(), parse[parse.size() / 2], median <= 200 ? "PASS" : "FAIL");
    // the client's worker and the log thread hold the pool until they stop
    window.reset();
    delete g_clientFunction;
    SocketLogManager::instance()->stop();
    cms_db_close();
    return firstMs <= 1000 && median <= 200 ? 0 : 1;
}
