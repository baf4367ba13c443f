#include "vantora_client_function.h"

#include "dev_info_manager.h"
#include "video_management.h"

VantoraClientFunction *g_clientFunction = nullptr;

VantoraClientFunction::VantoraClientFunction(QWidget *receiver)
    : QObject(nullptr), m_receiver(receiver), m_devInfoManager(new DevInfoManager),
      m_videoManagement(new VideoManagement)
{
    qRegisterMetaType<TUpgradeInfo>("TUpgradeInfo");
    if (!g_clientFunction)
        g_clientFunction = this;
}

VantoraClientFunction::~VantoraClientFunction()
{
    if (g_clientFunction == this)
        g_clientFunction = nullptr;
    delete m_videoManagement;
    m_videoManagement = nullptr;
    delete m_devInfoManager;
    m_devInfoManager = nullptr;
}

void VantoraClientFunction::requestCheckUpgradeVersion()
{
    m_upgradeCheckRequested = true;
}
