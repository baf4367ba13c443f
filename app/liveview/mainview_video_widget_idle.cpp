// The grid's side of the idle monitor and of the data-plan purchase.
#include "mainview_video_widget.h"

#include "live_pane.h"
#include "mouse_monitor.h"
#include "video_form.h"
#include "video_form_d3d.h"

namespace {

template <class F>
void forWatchedPanes(const MainviewVideoWidget *grid, F &&f)
{
    const QList<QWidget *> owners = MouseMonitor::instance()->owners();
    for (int i = 0; i < MainviewVideoWidget::kPaneCount; ++i) {
        QWidget *w = grid->pane(i);
        if (!w || !owners.contains(w))
            continue;
        if (auto *gl = dynamic_cast<VideoForm *>(w))
            f(gl);
        else if (auto *d3d = dynamic_cast<VideoForm_D3D *>(w))
            f(d3d);
    }
}

} // namespace

void MainviewVideoWidget::onShowMouseMonitorMessage(QString text, bool isStopPlaying)
{
    forWatchedPanes(this, [&](auto *p) {
        if (isStopPlaying)
            p->stopPlay(true);   // clears the pane's message line: the text goes on after
        p->showMessage(text);
    });
}

void MainviewVideoWidget::onClearMonitorMessage()
{
    forWatchedPanes(this, [](auto *p) { p->hideMessage(); });
}

void MainviewVideoWidget::slotPurchaseBtnClicked(int, QString devName, QString devSN, QString devId)
{
    if (LivePaneServices::runPurchaseGuidance)
        LivePaneServices::runPurchaseGuidance(this, devName, devSN, devId);
}
