#include "nvr_config_fixture.h"

#include "app_globals.h"
#include "c_nvr_config.h"
#include "dev_info_manager.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "local_config.h"
#include "login_method.h"
#include "qnvr_web_message_box.h"
#include "stavel.h"
#include "t_cloud_response_info.h"
#include "t_dev_response_info.h"
#include "test_support.h"
#include "vantora_client_function.h"
#include "vantora_event.h"
#include "virtual_device.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

#include <cstring>

namespace nvrconfig_test {

using vantora::test::waitFor;

const char *const NvrConfigFixture::kCloudId = "770031";
std::atomic<NvrConfigFixture *> NvrConfigFixture::s_fixture{nullptr};

long NvrConfigFixture::lanAnswer(int64_t handle, int word, const char *xml, void *user)
{
    auto *info = new TDevResponseInfo;
    info->loginHandle = handle;
    info->code = word;
    if (xml) {
        const size_t n = std::strlen(xml);
        info->data = new char[n + 1];
        std::memcpy(info->data, xml, n + 1);
    }
    QCoreApplication::postEvent(static_cast<NvrConfigFixture *>(user),
                                new VantoraEvent(EVT_LAN_DEVICE_RESPONSE, reinterpret_cast<qint64>(info), 0));
    return 0;
}

long NvrConfigFixture::cloudAnswer(unsigned type, const void *data, unsigned length, void *)
{
    NvrConfigFixture *self = s_fixture.load();
    if (!self)
        return -1;
    auto *info = new TCloudResponseInfo;
    info->type = int32_t(type);
    if (data) {
        info->data = new char[size_t(length) + 1];
        std::memcpy(info->data, data, length);
        info->data[length] = '\0';
        info->length = length;
    }
    QCoreApplication::postEvent(self, new VantoraEvent(EVT_CLOUD_DEVICE_RESPONSE, reinterpret_cast<qint64>(info), 0));
    return 0;
}

namespace {

const char *kUser = "nvr@vantora.test";
const char *kPassword = "nvr-pass-1";

DeviceConfig recorder(const QString &name, const QByteArray &serial, const QByteArray &keys, const QByteArray &cloudId)
{
    DeviceConfig d;
    d.name = name;
    d.recorder = true;
    d.channels = 4;
    d.serial = serial;
    d.model = "NVR-S4";
    d.password = "nvrpw-" + serial.right(2);
    d.capabilityKeys = keys;
    d.cloudId = cloudId;
    return d;
}

} // namespace

NvrConfigFixture::NvrConfigFixture() = default;

NvrConfigFixture::~NvrConfigFixture()
{
    stop();
}

bool NvrConfigFixture::start(QString *error, bool cloud)
{
    if (!m_dir.isValid()) {
        *error = "no temporary folder";
        return false;
    }
    appRootDir = vantora::test::builtSkinDir();   // the skin of the build
    initLocalConfig(m_dir.path().toStdString());
    if (cms_db_init(m_dir.path().toUtf8().constData(), 0) != 0) {
        *error = "database";
        return false;
    }
    VantoraClientFunction::setPingProgram("false");
    DevSimConfig c;
    c.dataDir = DevSim::builtInDataDir();
    c.rebootMs = 300;
    c.devices << recorder("Hall recorder", "SIMNVRCFG001", "GB28181_NVR,GB28181_ALARM_INPUT,Multiple_IP", "")
              << recorder("Yard recorder", "SIMNVRCFG002", "", "")
              << recorder("Cloud recorder", "SIMNVRCFG003", "", kCloudId)
              << recorder("Gate recorder", "SIMNVRCFG004", "-DateFormat_V2", "");
    if (!m_sim.start(c, error))
        return false;
    m_withCloud = cloud;
    if (cloud) {
        DevSimConfig withCloud = c;
        const QJsonObject uc{
            {"token_lifetime_s", 7200},
            {"accounts", QJsonArray{QJsonObject{{"user", kUser}, {"password", kPassword}, {"user_id", "731"}}}},
            {"devices", QJsonObject{{kCloudId, QJsonObject{{"account", kUser}}}}}};
        withCloud.cloud = QJsonObject{{"token_secret", "nvr-test-secret"}, {"tls_dir", m_dir.filePath("tls")}, {"user_centre", uc}};
        if (!m_cloud.start(withCloud, &m_sim, error))
            return false;
        for (const char *k : {"CLOUD_HOST/ProductionUserCenter", "CLOUD_HOST/ProductionUpgrade"})
            LocalConfig::instance()->setIniValue(k, m_cloud.url());
    }
    m_client = std::make_unique<VantoraClientFunction>(this);
    // the answers come here (the client object posts only to a main window)
    DVK_SetAUXResponseCallBack(&NvrConfigFixture::lanAnswer, this);
    DVK_SetCloudAUXResponseCallBack(&NvrConfigFixture::cloudAnswer);
    s_fixture = this;
    if (cloud) {
        DVK_SetOption("http/ca_file", m_cloud.caFile().toLocal8Bit().constData());
        DVK_SetOption("http/timeout_ms", "5000");
        QString msg;
        if (m_client->cloudLogin(LOGIN_METHOD_PASSWORD, kUser, kPassword, &msg) != 0) {
            *error = "cloud sign-in: " + msg;
            return false;
        }
    }
    m_started = true;
    return true;
}

void NvrConfigFixture::stop()
{
    if (!m_started)
        return;
    m_started = false;
    delete m_window;
    m_window = nullptr;
    DVK_SetAUXResponseCallBack(nullptr, nullptr);
    DVK_SetCloudAUXResponseCallBack(nullptr);
    s_fixture = nullptr;
    DVK_Loc_LogoutAll();
    QCoreApplication::sendPostedEvents(this);
    m_client.reset();
    QCoreApplication::sendPostedEvents(this);
    if (m_withCloud)
        m_cloud.stop();
    m_sim.stop();
    m_records.clear();   // the registry owned them
    cms_db_close();
}

DKV_DEV_INFO *NvrConfigFixture::lanRecorder(int device)
{
    const DeviceConfig &config = m_sim.device(device)->config();
    DKV_DEV_INFO source;
    resetDevInfo(&source);
    source.eDevKind = 1;
    source.iChannelCount = config.channels;
    const QByteArray key = "127.0.0.1:" + QByteArray::number(m_sim.port(device));
    copyText(source.szDevKey, key.constData());
    copyText(source.szDevId, config.serial.constData());
    copyText(source.szDevName, config.name.toUtf8().constData());
    copyText(source.devLoginUser, "admin");
    copyText(source.devLoginPassword, config.password.constData());
    DKV_DEV_INFO *added = nullptr;
    if (m_client->getDevInfoManager()->addOrUpdateDevInfo(&source, &added) != 0 || !added)
        return nullptr;
    m_records << added;
    added->lLoginHandle = DVK_Loc_Login("127.0.0.1", m_sim.port(device), "admin", config.password.constData(), nullptr, "", -1);
    added->iOnlineState = added->lLoginHandle > 0 ? 1 : 0;
    if (added->lLoginHandle <= 0)
        return nullptr;
    // the capability text marks the recorder as the main window marks it
    const ConfigStore::Answer a = m_sim.device(device)->store().handle(ConfigStore::Call::Cmd, 1020, -1, {}, false);
    const QByteArray caps = a.body;
    added->bGb28181Nvr = caps.contains("GB28181_NVR");
    added->bGb28181AlarmInput = added->bGb28181Nvr && caps.contains("GB28181_ALARM_INPUT");
    added->bMultipleIp = caps.contains("Multiple_IP");
    added->bDateFormatV2 = caps.contains("DateFormat_V2");
    m_sim.device(device)->store().clearCommandLog();
    return added;
}

DKV_DEV_INFO *NvrConfigFixture::cloudRecorder()
{
    DKV_DEV_INFO source;
    resetDevInfo(&source);
    source.eDevKind = 3;
    source.iChannelCount = 4;
    copyText(source.szDevKey, kCloudId);
    copyText(source.szDevId, kCloudId);
    copyText(source.szDevName, "Cloud recorder");
    source.iOnlineState = 1;
    DKV_DEV_INFO *added = nullptr;
    if (m_client->getDevInfoManager()->addOrUpdateDevInfo(&source, &added) != 0 || !added)
        return nullptr;
    m_records << added;
    return added;
}

CNVRConfig *NvrConfigFixture::window()
{
    if (!m_window) {
        m_window = new CNVRConfig(nullptr);
        m_window->refreshMenu();
    }
    return m_window;
}

CNVRConfig *NvrConfigFixture::open(DKV_DEV_INFO *device, int channel, int group)
{
    CNVRConfig *w = window();
    w->setDevice(device, channel);
    w->setCurrentGroup(-1);
    w->selectGroup(group);
    w->resize(CNVRConfig::windowSizeForScreen(QSize(1920, 1080)));
    w->show();
    return w;
}

ConfigStore &NvrConfigFixture::store(int device)
{
    return m_sim.device(device)->store();
}

QList<ConfigStore::LoggedCommand> NvrConfigFixture::sent(int device, int code) const
{
    QList<ConfigStore::LoggedCommand> out;
    for (const ConfigStore::LoggedCommand &c : m_sim.device(device)->store().commandLog())
        if (c.code == code)
            out << c;
    return out;
}

bool NvrConfigFixture::waitForCommand(int device, int code, int atLeast, int timeoutMs) const
{
    return waitFor([&] { return count(device, code) >= atLeast; }, timeoutMs);
}

void NvrConfigFixture::clearLogs()
{
    QCoreApplication::processEvents();
    for (int i = 0; i < m_sim.deviceCount(); ++i)
        m_sim.device(i)->store().clearCommandLog();
}

void NvrConfigFixture::clearFaults()
{
    for (int i = 0; i < m_sim.deviceCount(); ++i)
        m_sim.device(i)->store().clearAnswerFaults();
}

QString NvrConfigFixture::hintText() const
{
    return m_window ? m_window->hintBox()->text() : QString();
}

bool NvrConfigFixture::hintShown() const
{
    return m_window && m_window->hintBox()->isVisible();
}

void NvrConfigFixture::closeHint()
{
    if (m_window) {
        m_window->hintBox()->hide();
        m_window->hintBox()->setText(QString());
    }
}

void NvrConfigFixture::customEvent(QEvent *event)
{
    auto *e = static_cast<VantoraEvent *>(event);
    const int type = int(event->type());
    if (type == EVT_LAN_DEVICE_RESPONSE || type == EVT_DEVICE_STATUS) {
        auto *info = reinterpret_cast<TDevResponseInfo *>(e->payload);
        DKV_DEV_INFO *device = nullptr;
        if (type == EVT_LAN_DEVICE_RESPONSE && m_window && m_window->isVisible() && m_client &&
            m_client->getDevInfoManager()->getDevInfoByHandle(info->loginHandle, &device) == 0)
            m_window->onDeviceResponse(device, info->data, info->code);
        delete[] info->data;
        delete info;
    } else if (type == EVT_CLOUD_DEVICE_RESPONSE) {
        auto *info = reinterpret_cast<TCloudResponseInfo *>(e->payload);
        // as the main window: a cloud recorder's version answer under the window's own code
        if (m_window && m_window->isVisible() && info->data)
            m_window->onCloudResponse(QString::fromUtf8(info->data), info->type == 1012 ? 3030 : info->type);
        delete[] info->data;
        delete info;
    }
}

} // namespace nvrconfig_test
