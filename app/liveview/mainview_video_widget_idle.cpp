// The grid's side of the idle monitor and of the data-plan purchase.
#include "mainview_video_widget.h"

#include "live_pane.h"
#include "mouse_monitor.h"
#include "video_form.h"
#include "video_form_d3d.h"

namespace {

// The panes the idle monitor's messages are for: those that need it now, not those that
// registered once: a pane that began recording since keeps playing. The clear also
// reaches the registered panes, which may show a countdown from before.
template <class F>
void forWatchedPanes(const MainviewVideoWidget *grid, bool registeredToo, F &&f)
{
    const QList<QWidget *> owners = registeredToo ? MouseMonitor::instance()->owners() : QList<QWidget *>();
    auto visit = [&](auto *p) {
        if (p->needsIdleMonitor() || owners.contains(p))
            f(p);
    };
    for (int i = 0; i < MainviewVideoWidget::kPaneCount; ++i) {
        QWidget *w = grid->pane(i);
        if (auto *gl = dynamic_cast<VideoForm *>(w))
            visit(gl);
        else if (auto *d3d = dynamic_cast<VideoForm_D3D *>(w))
            visit(d3d);
    }
}

} // namespace

void MainviewVideoWidget::onShowMouseMonitorMessage(QString text, bool isStopPlaying)
{
    forWatchedPanes(this, false, [&](auto *p) {
        if (isStopPlaying)
            p->stopPlay(true);   // clears the pane's message line: the text goes on after
        p->showMessage(text);
    });
}

void MainviewVideoWidget::onClearMonitorMessage()
{
    forWatchedPanes(this, true, [](auto *p) { p->hideMessage(); });
}

void MainviewVideoWidget::slotPurchaseBtnClicked(int, QString devName, QString devSN, QString devId)
{
    if (LivePaneServices::runPurchaseGuidance)
        LivePaneServices::runPurchaseGuidance(this, devName, devSN, devId);
}
