#include "remote_cfg_network_page.h"

#include "remote_cfg_commands.h"
#include "remote_cfg_sender.h"
#include "t_dev_capability_info.h"

RemoteCfgNetworkPage::RemoteCfgNetworkPage(DKV_DEV_INFO *dev, QWidget *parent) : RemoteCfg_Widget(dev, parent)
{
}

RemoteCfgNetworkPage::~RemoteCfgNetworkPage() = default;

int RemoteCfgNetworkPage::setCapability(const TDevCapabilityInfo *c)
{
    if (!c)
        return -1;
    if (!m_capability)
        m_capability = std::make_unique<TDevCapabilityInfo>();
    *m_capability = *c;
    return 0;
}

void RemoteCfgNetworkPage::onRefreshUI()
{
    if (!m_capability && !refreshesWithoutCapability())
        return;
    if (!m_built) {
        initUI();
        m_built = true;
    }
    fillFromStore();
}

int RemoteCfgNetworkPage::restartNetwork()
{
    return RemoteCfgSender::instance()->sendCommand(device, CMD_RESTART_NETWORK, 0, "", channel);
}

void RemoteCfgNetworkPage::showCheckFailure(const QString &text)
{
    showMessage(tr("Error"), text);
}
