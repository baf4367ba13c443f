#include "remotecfg_dialog_fixture.h"

#include "device_kind.h"
#include "dkv_dev_info.h"
#include "mainview_device_list.h"

#include "app_globals.h"
#include "dev_capability_manager.h"
#include "dev_info_manager.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "local_config.h"
#include "local_config_records.h"
#include "remote_cfg_store.h"
#include "stavel.h"
#include "test_support.h"
#include "vantora_client_function.h"
#include "virtual_device.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTreeView>
#include <QtTest>

#include <vector>

namespace remotecfg_test {

using vantora::test::waitFor;

DeviceConfig camera(const QString &name, const QByteArray &capabilityKeys, int ipcType, int devMType)
{
    DeviceConfig d;
    d.name = name;
    d.password = "cfgpw";
    d.serial = "SIMCFG" + name.toLatin1().toHex().left(6).toUpper();
    d.model = "IPC-S2";
    d.capabilityKeys = capabilityKeys;
    d.ipcType = ipcType;
    d.devMType = devMType;
    return d;
}

DialogFixture::DialogFixture() = default;

DialogFixture::~DialogFixture()
{
    stop();
}

bool DialogFixture::start(const QVector<DeviceConfig> &devices, QString *error, bool factoryMode)
{
    if (!m_dir.isValid()) {
        *error = "no temporary folder";
        return false;
    }
    m_savedRoot = appRootDir;
    // the skin of the build: the dialog draws its band and icons from the program folder
    appRootDir = vantora::test::builtSkinDir();
    initLocalConfig(m_dir.path().toStdString());
    if (cms_db_init(m_dir.path().toUtf8().constData(), 0) != 0) {
        *error = "database";
        return false;
    }
    if (!setFactoryMode(factoryMode)) {
        *error = "system configuration";
        return false;
    }

    DevSimConfig c;
    c.dataDir = DevSim::builtInDataDir();
    c.rebootMs = 300;
    c.devices = devices;
    if (!devices.isEmpty() && !m_sim.start(c, error))
        return false;

    m_receiver = new QWidget;
    m_client = std::make_unique<VantoraClientFunction>(m_receiver);
    // answers come to this fixture, which routes them as the main window does
    DVK_SetAUXResponseCallBack(&DialogFixture::answerCallback, this);
    RemoteCfgMessagePresenter::set(&m_presenter);
    m_started = true;
    return true;
}

bool DialogFixture::setFactoryMode(bool on)
{
    TSystemConfig system{};
    cms_db_getSystemConfig("admin", &system);
    system.modeWord = on ? (system.modeWord | 0x0F) : (system.modeWord & ~0x0F);
    return cms_db_saveSystemConfig("admin", &system) == 0;
}

void DialogFixture::stop()
{
    if (!m_started)
        return;
    m_started = false;
    m_dialog.reset();
    RemoteCfgMessagePresenter::set(nullptr);
    DVK_SetAUXResponseCallBack(nullptr, nullptr);
    DVK_Loc_LogoutAll();
    m_client.reset();
    delete m_receiver;
    m_receiver = nullptr;
    m_sim.stop();
    qDeleteAll(m_records);
    m_records.clear();
    cms_db_close();
    appRootDir = m_savedRoot;
}

ConfigStore &DialogFixture::simStore(int device)
{
    return m_sim.device(device)->store();
}

long DialogFixture::answerCallback(int64_t handle, int word, const char *xml, void *user)
{
    auto *self = static_cast<DialogFixture *>(user);
    QMetaObject::invokeMethod(self, "onAnswer", Qt::QueuedConnection, Q_ARG(qint64, handle), Q_ARG(int, word),
                              Q_ARG(QByteArray, xml ? QByteArray(xml) : QByteArray()));
    return 0;
}

void DialogFixture::onAnswer(qint64 handle, int word, const QByteArray &text)
{
    m_answers << Answer{handle, word, text};
    DKV_DEV_INFO *device = nullptr;
    if (!m_client || m_client->getDevInfoManager()->getDevInfoByHandle(handle, &device) != 0 || !device)
        return;
    if ((word & 0xFFFFFF) == 1020 && (word >> 24) == 0) {
        const TDevCapabilityInfo capability =
            DevCapabilityManager::instance()->updateCapability(device, text.constData());
        if (m_dialog)
            m_dialog->updateCapability(device, capability);
    }
    // the algorithm list refines the stored record, as the main window does
    if ((word & 0xFFFFFF) == DevCapabilityManager::kAlgorithmListCode && (word >> 24) == 0)
        if (TDevCapabilityInfo *stored = DevCapabilityManager::instance()->storedCapability(device))
            DevCapabilityManager::instance()->parseAlgorithmList(stored, device, text.constData());
    if (m_dialog)
        m_dialog->onDeviceResponse(device, text.isNull() ? nullptr : text.constData(), word);
    if (m_listener) {
        const AnswerListener listener = m_listener;   // it may replace itself
        listener(device, word, text);
    }
}

void DialogFixture::deliver(DKV_DEV_INFO *device, int code, int status, const QByteArray &text)
{
    if (m_dialog)
        m_dialog->onDeviceResponse(device, text.constData(), int((uint32_t(uint8_t(status)) << 24) | uint32_t(code)));
}

DKV_DEV_INFO *DialogFixture::addRecord(uint32_t kind, const QByteArray &capabilityKeys, const char *cloudId)
{
    static int serial = 0;
    DKV_DEV_INFO source;
    resetDevInfo(&source);
    source.eDevKind = kind;
    const QByteArray key = *cloudId ? QByteArray(cloudId) : "127.0.9." + QByteArray::number(++serial);
    copyText(source.szDevKey, key.constData());
    copyText(source.szDevId, key.constData());
    copyText(source.szDevName, ("Config device " + key).constData());
    DKV_DEV_INFO *added = nullptr;
    if (m_client->getDevInfoManager()->addOrUpdateDevInfo(&source, &added) != 0 || !added)
        return nullptr;
    added->iOnlineState = 1;
    if (kind == 0 || kind == 1)
        added->lLoginHandle = 0x7000000 + serial;   // never logged in: commands to it fail
    m_records << added;
    const QByteArray answer = "<RESPONSE_PARAM SystemConfigString=\"" + capabilityKeys + "\" />";
    DevCapabilityManager::instance()->updateCapability(added, answer.constData());
    return added;
}

DKV_DEV_INFO *DialogFixture::loginDevice(int i)
{
    const DeviceConfig &config = m_sim.device(i)->config();
    DKV_DEV_INFO source;
    resetDevInfo(&source);
    source.eDevKind = 0;
    const QByteArray key = "127.0.0.1:" + QByteArray::number(m_sim.port(i));
    copyText(source.szDevKey, key.constData());
    copyText(source.szDevId, config.serial.constData());
    copyText(source.szDevName, config.name.toUtf8().constData());
    copyText(source.devLoginUser, "admin");
    copyText(source.devLoginPassword, config.password.constData());
    DKV_DEV_INFO *added = nullptr;
    if (m_client->getDevInfoManager()->addOrUpdateDevInfo(&source, &added) != 0 || !added)
        return nullptr;
    m_records << added;
    added->lLoginHandle = DVK_Loc_Login("127.0.0.1", m_sim.port(i), "admin", config.password.constData(), nullptr, "", -1);
    added->iOnlineState = added->lLoginHandle > 0 ? 1 : 0;
    if (added->lLoginHandle <= 0)
        return nullptr;
    const int before = m_answers.size();
    DVK_Loc_SendCommand(added->lLoginHandle, 1020, 0, nullptr, -1);
    const bool got = waitFor([&] {
        for (int k = before; k < m_answers.size(); ++k)
            if (m_answers[k].handle == added->lLoginHandle && (m_answers[k].word & 0xFFFFFF) == 1020)
                return true;
        return false;
    });
    if (!got || !DevCapabilityManager::instance()->hasCapability(added))
        return nullptr;
    // a device with the algorithm service is asked for its algorithm list before any dialog
    if (DevCapabilityManager::instance()->getCapability(added).SupportAlgorithmService) {
        const int asked = m_answers.size();
        DVK_Loc_SendCommand(added->lLoginHandle, DevCapabilityManager::kAlgorithmListCode, 0, nullptr, -1);
        waitFor([&] {
            for (int k = asked; k < m_answers.size(); ++k)
                if (m_answers[k].handle == added->lLoginHandle
                    && (m_answers[k].word & 0xFFFFFF) == DevCapabilityManager::kAlgorithmListCode)
                    return true;
            return false;
        });
    }
    return added;
}

RemoteConfigSetting *DialogFixture::openDialog(DKV_DEV_INFO *device, int channel)
{
    m_dialog.reset();
    m_presenter.boxes.clear();
    m_presenter.questions.clear();
    m_dialog = std::make_unique<RemoteConfigSetting>(nullptr, device, channel);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize size = RemoteConfigSetting::sizeForScreen(screen.width(), screen.height());
    m_dialog->resize(size);
    m_dialog->move(screen.x() + (screen.width() - size.width()) / 2, screen.y() + (screen.height() - size.height()) / 2);
    m_dialog->setDevice(device, channel);
    m_dialog->show();
    QTest::qWaitForWindowExposed(m_dialog.get());
    return m_dialog.get();
}

bool DialogFixture::pickPage(const QString &text, const QString &group)
{
    if (!m_dialog)
        return false;
    QStandardItemModel *model = m_dialog->treeModel();
    for (int g = 0; g < model->rowCount(); ++g) {
        QStandardItem *groupItem = model->item(g);
        if (!group.isEmpty() && groupItem->text() != group)
            continue;
        for (int p = 0; p < groupItem->rowCount(); ++p) {
            QStandardItem *item = groupItem->child(p);
            if (item->text() != text)
                continue;
            m_dialog->treeView()->expand(groupItem->index());
            m_dialog->onTreeViewTreeClicked(item->index());
            return true;
        }
    }
    return false;
}

bool DialogFixture::waitForPage(RemoteCfg_Widget *page, int timeoutMs)
{
    return page && waitFor([&] { return m_dialog && m_dialog->pageStack()->currentWidget() == page; }, timeoutMs);
}

bool DialogFixture::waitForPage(int pageId, int timeoutMs)
{
    return m_dialog && waitForPage(m_dialog->registeredPage(pageId), timeoutMs);
}

int DialogFixture::commandCount(int device, int code) const
{
    int n = 0;
    for (const ConfigStore::LoggedCommand &c : m_sim.device(device)->store().commandLog())
        n += c.code == code;
    return n;
}

bool DialogFixture::waitForCommand(int device, int code, int since, int timeoutMs)
{
    return waitFor([&] { return commandCount(device, code) > since; }, timeoutMs);
}

bool DialogFixture::waitForAnswer(int code, int timeoutMs, int since)
{
    const int from = since < 0 ? m_answers.size() : since;
    return waitFor(
        [&] {
            for (int k = from; k < m_answers.size(); ++k)
                if ((m_answers[k].word & 0xFFFFFF) == code)
                    return true;
            return false;
        },
        timeoutMs);
}

bool DialogFixture::onRealDisplay()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

QImage DialogFixture::grab(const QString &name)
{
    return m_dialog ? grabWindow(m_dialog.get(), name) : QImage();
}

QImage DialogFixture::grabWindow(QWidget *window, const QString &name)
{
    if (!window)
        return QImage();
    window->raise();
    window->activateWindow();
    QCoreApplication::processEvents();
    QTest::qWait(300);
    QImage shot;
    if (onRealDisplay()) {
        const QRect g = window->frameGeometry();
        shot = window->screen()->grabWindow(0, g.x(), g.y(), g.width(), g.height()).toImage();
    } else {
        shot = window->grab().toImage();
    }
    const QString dir = qEnvironmentVariable("VANTORA_SCREENSHOT_DIR");
    if (!name.isEmpty() && !dir.isEmpty()) {
        QDir().mkpath(dir);
        shot.save(dir + "/" + name);
    }
    return shot;
}

} // namespace remotecfg_test

void listInTree(MainviewDeviceList *list, const QList<DKV_DEV_INFO *> &records)
{
    for (DKV_DEV_INFO *d : records) {
        if (!d->szGroupName[0])
            copyText(d->szGroupName, "Remote");
        list->addGroupItem(QString::fromUtf8(d->szGroupName), 1, isCloudDevice(d));
        list->addDeviceItem(d);
    }
}
