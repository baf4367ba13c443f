#include "main_view_console_form.h"

#include "app_globals.h"
#include "local_config.h"
#include "local_config_records.h"
#include "main_view.h"
#include "mainview_device_list.h"
#include "mainview_video_widget.h"
#include "module_signal_ctrl.h"
#include "multiple_list_widget.h"
#include "opengl_render.h"
#include "patrol_config_dlg.h"
#include "patrol_scheme_manager.h"
#include "skin_utils.h"
#include "split_screen_console_widget.h"
#include "vantora_event.h"

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QTimer>

namespace {

QPushButton *newButton(QWidget *parent, const char *name, QSize size = QSize(32, 32))
{
    auto *b = new QPushButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setFixedSize(size);
    return b;
}

void skin(QPushButton *b, const char *normal, const char *active, const char *checked = nullptr,
          const char *disabled = nullptr)
{
    setButtonSkin(b, SkinMainWindow, QLatin1String(normal), QLatin1String(active), QLatin1String(active),
                  checked ? QLatin1String(checked) : QString(), disabled ? QLatin1String(disabled) : QString());
}

QSpacerItem *fixedSpacer(int w) { return new QSpacerItem(w, 20, QSizePolicy::Fixed, QSizePolicy::Minimum); }

} // namespace

MainViewConsoleForm::PlaybackZoomHook MainViewConsoleForm::s_playbackZoom = nullptr;

void MainViewConsoleForm::setPlaybackZoomHook(PlaybackZoomHook hook) { s_playbackZoom = hook; }

MainViewConsoleForm::MainViewConsoleForm(QWidget *parent) : QWidget(parent), m_page(parent)
{
    setupForm();

    QPalette pal = palette();
    pal.setColor(QPalette::All, QPalette::Window, QColor(236, 236, 236));
    setPalette(pal);
    setAutoFillBackground(true);

    skin(m_btnFull, "mvc_full.png", "mvc_fullA.png");
    m_btnFull->setToolTip(tr("Full screen"));
    skin(m_btnStop, "mvc_stop.png", "mvc_stopA.png");
    m_btnStop->setToolTip(tr("Stop All"));
    skin(m_btnRecord, "mvc_record.png", "mvc_recordA.png", "mvc_recordC.png");
    m_btnRecord->setToolTip(tr("One click start recording"));
    skin(m_btnPatrol, "mvc_patrol.png", "mvc_patrolA.png");
    m_btnPatrol->setToolTip(tr("Start Patrol") + schemeSuffix());
    skin(m_btnPatrolConfig, "mvc_patrolConfig.png", "mvc_patrolConfigA.png", nullptr, "mvc_patrolConfigD.png");
    m_btnPatrolConfig->setToolTip(tr("Configure the patrol scheme") + schemeSuffix());
    skin(m_btnZoom, "mvc_zoom.png", "mvc_zoomA.png");
    m_btnZoom->setToolTip(tr("Start Elect Zoom"));
    skin(m_btnDisplayMode, "mvc_custom.png", "mvc_customA.png");
    m_btnDisplayMode->setToolTip(tr("Custom display"));
    skin(m_btnCapture, "mvc_Capture_normal.png", "mvc_Capture_hover.png");
    m_btnCapture->setToolTip(tr("One-click Capture"));
    skin(m_btnFloatingWindow, "mvc_FloatingWindow.png", "mvc_FloatingWindoA.png");
    m_btnFloatingWindow->setToolTip(tr("Floating Window"));
    skin(m_btn1, "mvc_1.png", "mvc_1A.png");
    skin(m_btn4, "mvc_4.png", "mvc_4A.png");
    skin(m_btn9, "mvc_9.png", "mvc_9A.png");
    skin(m_btn16, "mvc_16.png", "mvc_16A.png");
    skin(m_btnMore, "mvc_more.png", "mvc_moreA.png");
    skin(m_btnPreviousPage, "page_previous_normal.png", "page_previous_A.png", "page_previous_A.png",
         "page_previous_D.png");
    skin(m_btnNextPage, "page_next_normal.png", "page_next_A.png", "page_next_A.png", "page_next_D.png");

    // no font is shipped: without "Timers" fontconfig draws a substitute
    m_labPatrol->setStyleSheet(QStringLiteral("color: rgb(28, 169, 54);"));
    QFont font(QStringLiteral("Timers"), 10);
    font.setWeight(75);
    m_labPatrol->setFont(font);
    m_labPatrol->hide();
    const QString dir = appRootDir + QStringLiteral("/Skin/Default/MainWinodw/");
    m_widgetPageBackground->setStyleSheet(
        QStringLiteral("QWidget#m_widgetPageBackground{border-image: url(%1);border: none;}"
                       "QWidget#m_widgetPageBackground:disabled{border-image: url(%2);border: none;}")
            .arg(dir + QStringLiteral("page_background.png"), dir + QStringLiteral("page_background_D.png")));

    // the preset call is a repair-mode tool: any of the four low mode bits
    int word = 0;
    const bool repair = getLocalConfig(CFG_ITEM_MODE_WORD, &word) == 0 && (word & 0xF) != 0;
    lb_Preset->setVisible(repair);
    m_CmbPreset->setVisible(repair);
    m_BtnCall->setVisible(repair);
    for (int i = 1; i <= 255; ++i)
        m_CmbPreset->addItem(QString::number(i));

    m_pageList = new MultipleListWidget(m_page);
    connect(m_pageList, &MultipleListWidget::signalMultipleItemClicked, this,
            &MainViewConsoleForm::slotMultipleItemClicked, Qt::UniqueConnection);
    m_pageList->hide();
    m_chooser = new SplitScreenConsoleWidget(m_page);
    connect(m_chooser, &SplitScreenConsoleWidget::signalSwitchSplitScreen, this,
            &MainViewConsoleForm::slotSwitchSplitScreen, Qt::UniqueConnection);
    m_chooser->hide();
    // Panes drawn in software show their pictures on native windows, as Direct3D panes do:
    // a child of the page would be covered by them and its clicks would reach the pane
    // under it, so the popups are tool windows above them in that mode too.
    if (renderMode != 1 && OpenglRender::softwarePresentationPreferred()) {
        m_pageList->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
        m_chooser->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
        m_pageList->hide();
        m_chooser->hide();
    }
    m_patrolDlg = new PatrolConfigDlg(nullptr);
    m_patrolDlg->hide();
    connect(PatrolSchemeManager::instance(), &PatrolSchemeManager::updateEnableScheme, this,
            &MainViewConsoleForm::updatePatrolToolTips);

    qApp->installEventFilter(this);
    m_btnPageInfo->installEventFilter(this);
    m_btnMore->installEventFilter(this);
    QMetaObject::connectSlotsByName(this);
}

MainViewConsoleForm::~MainViewConsoleForm()
{
    qApp->removeEventFilter(this);
    delete m_pageList;
    delete m_chooser;
    if (m_patrolDlg)
        m_patrolDlg->hide();
    delete m_patrolDlg;
}

void MainViewConsoleForm::setupForm()
{
    setObjectName(QStringLiteral("MainViewConsoleForm"));
    setWindowTitle(tr("Form"));
    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setContentsMargins(9, 3, grid->contentsMargins().right(), grid->contentsMargins().bottom());
    auto *h4 = new QHBoxLayout;
    h4->setObjectName(QStringLiteral("horizontalLayout_4"));
    h4->setContentsMargins(h4->contentsMargins().left(), h4->contentsMargins().top(), 0, h4->contentsMargins().bottom());
    grid->addLayout(h4, 1, 0, 1, 3);

    auto *h1 = new QHBoxLayout;
    h1->setObjectName(QStringLiteral("horizontalLayout"));
    h1->setContentsMargins(0, h1->contentsMargins().top(), h1->contentsMargins().right(), h1->contentsMargins().bottom());
    m_btnFull = newButton(this, "m_btnFull");
    m_btnDisplayMode = newButton(this, "m_btnDisplayMode");
    m_btnStop = newButton(this, "m_btnStop");
    m_btnPatrolConfig = newButton(this, "m_btnPatrolConfig");
    m_btnPatrol = newButton(this, "m_btnPatrol");
    m_btnZoom = newButton(this, "m_btnZoom");
    m_btnCapture = newButton(this, "m_btnCapture");
    m_btnRecord = newButton(this, "m_btnRecord");
    m_btnRecord->setCheckable(true);
    m_labPatrol = new QLabel(tr("Patroling..."), this);
    m_labPatrol->setObjectName(QStringLiteral("m_labPatrol"));
    m_labPatrol->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lb_Preset = new QLabel(QStringLiteral("预置点："), this);
    lb_Preset->setObjectName(QStringLiteral("lb_Preset"));
    lb_Preset->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_CmbPreset = new QComboBox(this);
    m_CmbPreset->setObjectName(QStringLiteral("m_CmbPreset"));
    m_CmbPreset->setFixedSize(64, 32);
    m_BtnCall = newButton(this, "m_BtnCall", QSize(64, 32));
    m_BtnCall->setText(tr("call"));
    h1->addWidget(m_btnFull);
    h1->addWidget(m_btnDisplayMode);
    h1->addWidget(m_btnStop);
    h1->addItem(fixedSpacer(8));
    h1->addWidget(m_btnPatrolConfig);
    h1->addWidget(m_btnPatrol);
    auto *h6 = new QHBoxLayout;
    h6->setObjectName(QStringLiteral("horizontalLayout_6"));
    h6->setContentsMargins(8, 0, 0, 0);
    h1->addLayout(h6);
    h1->addWidget(m_btnZoom);
    h1->addWidget(m_btnCapture);
    h1->addWidget(m_btnRecord);
    h1->addWidget(m_labPatrol);
    h1->addItem(fixedSpacer(30));
    h1->addWidget(lb_Preset);
    h1->addItem(fixedSpacer(30));
    h1->addWidget(m_CmbPreset);
    h1->addItem(fixedSpacer(5));
    h1->addWidget(m_BtnCall);
    h1->addItem(new QSpacerItem(10, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    auto *h2 = new QHBoxLayout;
    h2->setObjectName(QStringLiteral("horizontalLayout_2"));
    h2->setContentsMargins(9, h2->contentsMargins().top(), 9, h2->contentsMargins().bottom());
    m_widgetPageBackground = new QWidget(this);
    m_widgetPageBackground->setObjectName(QStringLiteral("m_widgetPageBackground"));
    m_widgetPageBackground->setMinimumSize(0, 0);
    auto *h5 = new QHBoxLayout(m_widgetPageBackground);
    h5->setObjectName(QStringLiteral("horizontalLayout_5"));
    h5->setSpacing(0);
    h5->setContentsMargins(0, 0, 0, 0);
    m_btnPreviousPage = newButton(m_widgetPageBackground, "m_btnPreviousPage", QSize(32, 28));
    m_btnPageInfo = newButton(m_widgetPageBackground, "m_btnPageInfo", QSize(44, 28));
    m_btnPageInfo->setFlat(true);
    QFont bold = m_btnPageInfo->font();
    bold.setBold(true);
    m_btnPageInfo->setFont(bold);
    m_btnPageInfo->setStyleSheet(QStringLiteral(
        "QPushButton {\n    color: #565656;\n}\n\nQPushButton:hover {\n    color: #1aa237;\n}\n\n"
        "QPushButton:pressed {\n    color: #1aa237;\n}\n\nQPushButton:disabled {\n    color: #aaaaaa;\n}"));
    m_btnPageInfo->setText(QStringLiteral("55/64"));
    m_btnNextPage = newButton(m_widgetPageBackground, "m_btnNextPage", QSize(32, 28));
    h5->addItem(fixedSpacer(10));
    h5->addWidget(m_btnPreviousPage);
    h5->addWidget(m_btnPageInfo);
    h5->addWidget(m_btnNextPage);
    h5->addItem(fixedSpacer(10));
    h2->addItem(fixedSpacer(5));
    h2->addWidget(m_widgetPageBackground);
    h2->addItem(fixedSpacer(5));

    auto *h3 = new QHBoxLayout;
    h3->setObjectName(QStringLiteral("horizontalLayout_3"));
    h3->setContentsMargins(0, h3->contentsMargins().top(), h3->contentsMargins().right(), h3->contentsMargins().bottom());
    h3->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_btnFloatingWindow = newButton(this, "m_btnFloatingWindow");
    m_btn1 = newButton(this, "m_btn1");
    m_btn4 = newButton(this, "m_btn4");
    m_btn9 = newButton(this, "m_btn9");
    m_btn16 = newButton(this, "m_btn16");
    m_btnMore = newButton(this, "m_btnMore");
    for (QPushButton *b : {m_btnFloatingWindow, m_btn1, m_btn4, m_btn9, m_btn16, m_btnMore})
        h3->addWidget(b);

    h4->addLayout(h1, 7);
    h4->addLayout(h2, 2);
    h4->addLayout(h3, 7);
}

QPushButton *MainViewConsoleForm::button(const QString &objectName) const
{
    return findChild<QPushButton *>(objectName);
}

MainviewVideoWidget *MainViewConsoleForm::grid() const
{
    auto *view = qobject_cast<MainView *>(m_page);
    return view ? view->videoWidget() : nullptr;
}

void MainViewConsoleForm::postToPage(int type, int value)
{
    if (m_page)
        QCoreApplication::postEvent(m_page, new VantoraEvent(type, value, 0));
}

QString MainViewConsoleForm::schemeSuffix() const
{
    return tr("\nCurrent scheme:") + PatrolSchemeManager::instance()->getEnableSchemeName();
}

void MainViewConsoleForm::updateFloatingWindowButton(int split)
{
    m_floatingSplit = split;
    m_floatingButtonShown = split <= 9;
    m_btnFloatingWindow->setVisible(m_floatingButtonShown);
}

void MainViewConsoleForm::adjustSizes()
{
    m_btnZoom->setVisible(renderMode == 1);
    const double f = mainWindowScreenWidth() < 2560 ? 1.0 : 1.5;
    auto px = [f](int v) { return int(v * f); };
    for (QPushButton *b : findChildren<QPushButton *>()) {
        if (b == m_btnPreviousPage || b == m_btnNextPage)
            b->setFixedSize(px(32), px(28));
        else if (b == m_btnPageInfo)
            b->setFixedSize(px(44), px(28));
        else if (b == m_BtnCall)
            b->setFixedSize(px(64), px(32));
        else
            b->setFixedSize(px(32), px(32));
    }
    for (QComboBox *c : findChildren<QComboBox *>())
        c->setFixedSize(px(64), px(32));
}

void MainViewConsoleForm::updatePatrolToolTips()
{
    m_btnPatrolConfig->setToolTip(tr("Configure the patrol scheme") + schemeSuffix());
    m_btnPatrol->setToolTip((m_patrolRunning ? tr("Stop Patrol") : tr("Start Patrol")) + schemeSuffix());
}

QPoint MainViewConsoleForm::popupAnchor(const QPoint &gridPoint) const
{
    MainviewVideoWidget *g = grid();
    if (!g || !m_page)
        return gridPoint;
    // a popup that is a tool window of its own (Direct3D, software drawing): global coordinates
    return m_chooser->isWindow() ? g->mapToGlobal(gridPoint) : g->mapTo(m_page, gridPoint);
}

bool MainViewConsoleForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::MouseButtonPress)
        return QWidget::eventFilter(watched, event);
    const QPoint global = static_cast<QMouseEvent *>(event)->globalPos();
    MainviewVideoWidget *g = grid();
    auto popup = [](QWidget *w) {
        w->show();
        w->raise();
        QTimer::singleShot(5, w, [w] {
            w->hide();
            w->show();
        });
    };
    if (watched == m_btnMore && !m_chooser->isVisible()) {
        if (g) {
            const QPoint corner = popupAnchor(QPoint(g->width(), g->height()));
            m_chooser->move(corner.x() - 5 - m_chooser->popupWidth(), corner.y() - 5 - m_chooser->popupHeight());
        }
        popup(m_chooser);
    } else if (watched != m_btnMore && m_chooser->isVisible()
               && !QRect(m_chooser->mapToGlobal(QPoint(0, 0)), m_chooser->size()).contains(global)) {
        m_chooser->hide();
    }

    if (watched == m_btnPageInfo && m_btnPageInfo->isEnabled() && !m_pageList->isVisible()) {
        if (g) {
            const QPoint p = popupAnchor(QPoint((g->width() - m_pageList->width()) / 2, g->height()));
            m_pageList->move(p.x(), p.y() - m_pageList->height() - 5);
        }
        popup(m_pageList);
    } else if ((watched != m_btnPageInfo || !m_btnPageInfo->isEnabled()) && m_pageList->isVisible()
               && !QRect(m_pageList->mapToGlobal(QPoint(0, 0)), m_pageList->size()).contains(global)) {
        m_pageList->hide();
    }
    return QWidget::eventFilter(watched, event);
}

void MainViewConsoleForm::onUpdatePageInfo(int currentPage, int pageCount)
{
    m_currentPage = currentPage;
    m_pageCount = pageCount;
    m_btnPageInfo->setText(QStringLiteral("%1/%2").arg(currentPage).arg(pageCount));
    m_pageList->setItemCount(pageCount, m_widgetPageBackground->width());
}

void MainViewConsoleForm::slotMultipleItemClicked(QString, int pageNumber)
{
    m_pageList->hide();
    emit sigSkipPage(pageNumber);
}

void MainViewConsoleForm::slotSwitchSplitScreen(int ScreenNumber)
{
    m_chooser->hide();
    // the two-pane layouts start paved
    if ((ScreenNumber == 2 || ScreenNumber == 3) && !m_paved)
        on_m_btnDisplayMode_clicked();
    postToPage(EVT_SET_SPLIT_SCREEN, ScreenNumber);
}

void MainViewConsoleForm::on_m_btn1_clicked() { postToPage(EVT_SET_SPLIT_SCREEN, 1); }
void MainViewConsoleForm::on_m_btn4_clicked() { postToPage(EVT_SET_SPLIT_SCREEN, 4); }
void MainViewConsoleForm::on_m_btn9_clicked() { postToPage(EVT_SET_SPLIT_SCREEN, 9); }
void MainViewConsoleForm::on_m_btn16_clicked() { postToPage(EVT_SET_SPLIT_SCREEN, 16); }
void MainViewConsoleForm::on_m_btnFull_clicked() { postToPage(EVT_FULL_SCREEN, 1); }
void MainViewConsoleForm::on_m_btnFloatingWindow_clicked() { emit sigFloatingWindow(); }
void MainViewConsoleForm::on_m_btnPreviousPage_clicked() { emit sigPreviousPage(); }
void MainViewConsoleForm::on_m_btnNextPage_clicked() { emit sigNextPage(); }

void MainViewConsoleForm::on_m_BtnCall_clicked()
{
    postToPage(EVT_CALL_PRESET, m_CmbPreset->currentText().toInt(nullptr, 10));
}

void MainViewConsoleForm::on_m_btnDisplayMode_clicked()
{
    m_paved = !m_paved;
    if (MainviewVideoWidget *g = grid())
        g->setDisplayMode(m_paved ? 1 : 0);
    if (m_paved) {
        skin(m_btnDisplayMode, "mvc_fill.png", "mvc_fillA.png");
        m_btnDisplayMode->setToolTip(tr("Paved display"));
    } else {
        skin(m_btnDisplayMode, "mvc_custom.png", "mvc_customA.png");
        m_btnDisplayMode->setToolTip(tr("Custom display"));
    }
}

void MainViewConsoleForm::on_m_btnStop_clicked()
{
    ++m_stopClicks;
    m_patrolRunning = true;
    on_m_btnPatrol_clicked();
    MainviewVideoWidget *g = grid();
    if (!g)
        return;
    const int active = g->activePaneCount();
    g->stopPlayByDevId(QString(), true);
    if (active > 0) {
        g->clearPlayStatus(1, 3, QString());
        if (auto *view = qobject_cast<MainView *>(m_page))
            view->deviceList()->clearAllGroupPlayMarks();
    }
}

void MainViewConsoleForm::on_m_btnPatrol_clicked()
{
    MainviewVideoWidget *g = grid();
    PatrolSchemeManager *schemes = PatrolSchemeManager::instance();
    if (m_patrolRunning) {
        m_patrolRunning = false;
        m_labPatrol->hide();
        skin(m_btnPatrol, "mvc_patrol.png", "mvc_patrolA.png");
        if (g)
            g->stopPatrol();
        m_btnPatrol->setToolTip(tr("Start Patrol") + schemeSuffix());
        m_widgetPageBackground->setEnabled(true);
        m_btnPatrolConfig->setEnabled(true);
        return;
    }
    m_patrolRunning = true;
    m_labPatrol->show();
    m_widgetPageBackground->setEnabled(false);
    m_btnPatrolConfig->setEnabled(false);
    skin(m_btnPatrol, "mvc_patrolA.png", "mvc_patrolA.png");
    auto *view = qobject_cast<MainView *>(m_page);
    if (g && view) {
        const QVector<DKV_DEV_INFO *> devices = schemes->isDefaultSchemeEnabled()
                                                    ? view->deviceList()->getDevicesInTreeOrder()
                                                    : schemes->getEnableSchemeDevices();
        g->startPatrol(devices, schemes->getEnableSchemeSplitScreen());
    }
    m_btnPatrol->setToolTip(tr("Stop Patrol") + schemeSuffix());
}

void MainViewConsoleForm::on_m_btnPatrolConfig_clicked()
{
    if (!m_patrolDlg)
        return;
    const QList<QScreen *> screens = QGuiApplication::screens();
    const int index = screenIndexAt(QCursor::pos());
    QScreen *screen = index >= 0 && index < screens.size() ? screens.at(index) : QGuiApplication::primaryScreen();
    const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
    const int w = screenWidthAtCursor();
    const QSize size = w < 2560 ? QSize(w / 2, screenHeightAtCursor() / 2) : QSize(1500, 870);
    m_patrolDlg->reloadScheme();
    QRect r(QPoint(0, 0), size);
    r.moveCenter(avail.center());
    m_patrolDlg->setGeometry(r);
    m_patrolDlg->exec();
}

void MainViewConsoleForm::on_m_btnZoom_clicked()
{
    MainviewVideoWidget *g = grid();
    m_zoomOn = !m_zoomOn;
    if (m_zoomOn) {
        skin(m_btnZoom, "mvc_zoomA.png", "mvc_zoomA.png");
        if (g)
            g->enableZoomMode();
        if (s_playbackZoom)
            s_playbackZoom(true);
        m_btnZoom->setToolTip(tr("Stop Elect Zoom"));
    } else {
        skin(m_btnZoom, "mvc_zoom.png", "mvc_zoomA.png");
        if (g)
            g->disableZoomMode();
        if (s_playbackZoom)
            s_playbackZoom(false);
        m_btnZoom->setToolTip(tr("Start Elect Zoom"));
    }
}

void MainViewConsoleForm::on_m_btnCapture_clicked()
{
    emit sigOneClickCapture();
    m_labPatrol->setText(tr("The snap has been executed"));
    m_labPatrol->show();
    QTimer::singleShot(2000, this, [this] {
        m_labPatrol->setVisible(m_patrolRunning);
        m_labPatrol->setText(tr("Patroling..."));
    });
}

void MainViewConsoleForm::on_m_btnRecord_clicked(bool checked)
{
    MainviewVideoWidget *g = grid();
    if (!g || g->livePaneCount() == 0) {
        m_btnRecord->setChecked(false);
        m_btnRecord->setToolTip(tr("One click start recording"));
        return;
    }
    if (!m_recordAllowed) {
        // a stop within 10 s of the start: recording goes on
        m_btnRecord->setChecked(true);
        QMessageBox::information(this, tr("Error"), tr("The recording time is too short. Please stop after 10 seconds"),
                                 QMessageBox::Ok);
        return;
    }
    emit sigOneClickRecord(checked);
    m_btnRecord->setToolTip(checked ? tr("One click stop recording") : tr("One click start recording"));
    if (checked) {
        m_recordAllowed = false;
        QTimer::singleShot(10000, this, [this] { m_recordAllowed = true; });
        if (!m_recordStopConnection)
            m_recordStopConnection = connect(ModuleSignalCtrl::instance(), &ModuleSignalCtrl::signalStopManualRecord,
                                             this, &MainViewConsoleForm::onCheckManualRecordVideoCount);
    } else {
        disconnect(m_recordStopConnection);
        m_recordStopConnection = {};
    }
}

void MainViewConsoleForm::onCheckManualRecordVideoCount()
{
    MainviewVideoWidget *g = grid();
    if (g && g->recordingPaneCount() > 0)
        return;
    disconnect(m_recordStopConnection);
    m_recordStopConnection = {};
    m_btnRecord->setChecked(false);
    m_btnRecord->setToolTip(tr("One click start recording"));
}
