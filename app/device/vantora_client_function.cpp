#include "vantora_client_function.h"

#include "dev_info_manager.h"

VantoraClientFunction *g_clientFunction = nullptr;

VantoraClientFunction::VantoraClientFunction(QWidget *receiver)
    : QObject(nullptr), m_receiver(receiver), m_devInfoManager(new DevInfoManager)
{
}

VantoraClientFunction::~VantoraClientFunction()
{
    delete m_devInfoManager;
    m_devInfoManager = nullptr;
}
