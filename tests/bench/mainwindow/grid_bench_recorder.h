#pragma once
// What the live-grid benchmarks share: running themselves under xvfb-run without a
// display, and a devsim recorder in this process whose channels (sub streams 320 x 180
// at 15 fps, one shared encoder) are logged in and listed in the device registry.

#include "app_globals.h"
#include "dev_info_manager.h"
#include "dev_sim.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "local_config.h"
#include "socket_log_manager.h"
#include "stavel.h"
#include "test_support.h"
#include "vantora_client_function.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <cstdio>
#include <memory>
#include <vector>

namespace gridbench {

inline int reRunUnderXvfb(int argc, char **argv)
{
    QStringList args{"-a", "-s", "-screen 0 1920x1080x24 +extension GLX", QString::fromLocal8Bit(argv[0])};
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return QProcess::execute("xvfb-run", args);
}

class Recorder
{
public:
    // false with a message on stderr when devsim or the login fails
    bool start(int channels, const QByteArray &serial)
    {
        appRootDir = vantora::test::builtSkinDir();
        initLocalConfig(m_dir.path().toStdString());
        cms_db_init(m_dir.path().toUtf8().constData(), 0);
        DevSimConfig c;
        c.dataDir = DevSim::builtInDataDir();
        DeviceConfig nvr;
        nvr.name = "Bench NVR";
        nvr.recorder = true;
        nvr.channels = channels;
        nvr.password = "benchpw";
        nvr.serial = serial;
        nvr.model = "NVR-S" + QByteArray::number(channels);
        nvr.sharedEncoder = true;
        nvr.main = {640, 360, 15, 400000};
        nvr.sub = {320, 180, 15, 150000};
        c.devices << nvr;
        QString error;
        if (!m_sim.start(c, &error)) {
            std::fprintf(stderr, "devsim: %s\n", qPrintable(error));
            return false;
        }
        m_client = std::make_unique<VantoraClientFunction>(&m_receiver);
        m_handle = DVK_Loc_Login(m_sim.address(0).toUtf8().constData(), m_sim.port(0), "admin", "benchpw", nullptr,
                                 "", -1);
        if (m_handle <= 0) {
            std::fprintf(stderr, "login refused\n");
            return false;
        }
        for (int k = 1; k <= channels; ++k) {
            auto *d = new DKV_DEV_INFO;
            resetDevInfo(d);
            d->eDevKind = DEV_KIND_LAN_NVR;
            copyText(d->szDevKey, m_sim.address(0).toUtf8());
            copyText(d->szDevId, serial);
            copyText(d->szDevName, QByteArray("CH_") + QByteArray::number(k));
            copyText(d->szGroupName, "Bench");
            d->iChannel = uint32_t(k);
            d->iChannelCount = uint32_t(channels);
            d->lLoginHandle = m_handle;
            d->iOnlineState = 1;
            m_client->getDevInfoManager()->addDevInfo(channelKey(k), d);
            m_channels.push_back(d);
        }
        // the login settles before the first stream
        QTest::qWait(1000);
        return true;
    }
    ~Recorder()
    {
        if (m_handle > 0)
            DVK_Loc_Logout(m_handle);
        if (m_client)
            for (DKV_DEV_INFO *d : m_channels)
                m_client->getDevInfoManager()->delDevInfo(channelKey(int(d->iChannel)));
        m_client.reset();
        m_sim.stop();
        SocketLogManager::instance()->stop();
        cms_db_close();
    }
    const std::vector<DKV_DEV_INFO *> &channels() const { return m_channels; }
    DevSim &sim() { return m_sim; }

private:
    QString channelKey(int k) const { return QStringLiteral("%1-CH-%2").arg(m_sim.address(0)).arg(k); }

    QTemporaryDir m_dir;
    DevSim m_sim;
    QWidget m_receiver;
    std::unique_ptr<VantoraClientFunction> m_client;
    int64_t m_handle = 0;
    std::vector<DKV_DEV_INFO *> m_channels;
};

} // namespace gridbench
