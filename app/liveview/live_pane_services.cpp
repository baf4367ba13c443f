#include "live_pane.h"

#include "vantora_client_function.h"

#include <QMenu>

namespace {

int cloudWakeRequest(const QList<int> &ids, QString *msg)
{
    VantoraClientFunction *c = g_clientFunction;
    return c ? c->wakeLowPowerDevices(ids, msg) : -1;
}

} // namespace

int (*LivePaneServices::wakeRequest)(const QList<int> &, QString *) = cloudWakeRequest;

void (*LivePaneServices::runMenu)(QMenu *, const QPoint &) = [](QMenu *menu, const QPoint &at) { menu->exec(at); };

void (*LivePaneServices::runPurchaseGuidance)(QWidget *, const QString &, const QString &, const QString &) = nullptr;

VideoManagement *LivePaneServices::videoManagement()
{
    VantoraClientFunction *c = g_clientFunction;
    return c ? c->getVideoManagement() : nullptr;
}

bool LivePaneServices::clientUsable()
{
    VantoraClientFunction *c = g_clientFunction;
    return c && !c->isStopping() && c->getVideoManagement();
}

bool isPaneStoppingResult(int code) { return code == -101 || code == -14 || code == -8 || code == -7; }

int paneRetryPauseMs(bool cloud, int round)
{
    constexpr int kRetryMs = 10000, kCloudRetryMaxMs = 60000;
    if (!cloud || round <= 0)
        return kRetryMs;
    return round >= 3 ? kCloudRetryMaxMs : qMin(kCloudRetryMaxMs, kRetryMs << round);
}
