#include "ptz_cruise_widget.h"
#include "ui_ptz_cruise_edit_widget.h"
#include "ui_ptz_cruise_widget.h"

#include "log_printf.h"
#include "mainview_ptz_widget.h"
#include "ptz_command.h"
#include "qnvr_web_message_box.h"
#include "skin_utils.h"

#include <QHeaderView>
#include <QIntValidator>
#include <QStandardItemModel>

namespace {

void paintPageBackground(QWidget *w)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::All, QPalette::Window, QColor(202, 203, 205));
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

QString stayTimeLabel(int min, int max)
{
    return QCoreApplication::translate("PTZCruiseEditWidget", "Stay Time") + QStringLiteral("(%1-%2s)").arg(min).arg(max);
}

} // namespace

// ---- page

PTZCruiseWidget::PTZCruiseWidget(MainviewPTZWidget *panel)
    : PTZPageBase(panel), ui(new Ui::PTZCruiseWidget), m_model(new QStandardItemModel(this))
{
    ui->setupUi(this);
    paintPageBackground(this);
    struct Skin { QPushButton *button; const char *image; const char *tip; };
    const Skin skins[] = {
        {ui->m_btnCruiseRun, "ptz_presetRun", QT_TR_NOOP("Call cruise route")},
        {ui->m_btnCruiseStop, "ptz_cruiseStop", QT_TR_NOOP("Stop cruise route")},
        {ui->m_btnCruiseEdit, "ptz_presetEdit", QT_TR_NOOP("Edit cruise route")},
    };
    for (const Skin &s : skins) {
        const QString x = QLatin1String(s.image);
        setButtonSkin(s.button, SkinPtz, x + ".png", x + "A.png", x + "A.png");
        s.button->setToolTip(tr(s.tip));
    }
    ui->m_listView->setModel(m_model);
    m_hint = new QNvrWebMessageBox(this);
    m_editor = new PTZCruiseEditWidget(this);
}

PTZCruiseWidget::~PTZCruiseWidget()
{
    delete m_hint;
    delete m_editor;
    delete ui;
}

QListView *PTZCruiseWidget::listView() const { return ui->m_listView; }

void PTZCruiseWidget::setOrbitInfo(const PtzOrbitCfg &cfg)
{
    m_normalCount = qMax(0, cfg.normal_line_max);
    m_trackCount = qMax(0, cfg.track_line_max);
    m_model->clear();
    for (int i = 1; i <= m_normalCount; ++i)
        m_model->appendRow(new QStandardItem(tr("Cruise route") + QLatin1Char(':') + QString::number(i)));
    for (int j = 1; j <= m_trackCount; ++j)
        m_model->appendRow(new QStandardItem(tr("Tracking cruise") + QLatin1Char(':') + QString::number(j)));
}

void PTZCruiseWidget::on_m_btnCruiseRun_clicked()
{
    const QModelIndexList rows = ui->m_listView->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        m_hint->setTitle(tr("Hint"));
        m_hint->setText(tr("Please select a cruise route"));
        m_hint->show();
        return;
    }
    if (!m_device)
        return;
    const int r = rows.first().row();
    if (r < m_normalCount)
        PtzCommand::autoOrbit(r + 1, 1).send(m_device);
    else if (r < m_normalCount + m_trackCount)
        PtzCommand::autoOrbit(r - m_normalCount + 1, 2).send(m_device);
}

void PTZCruiseWidget::on_m_btnCruiseStop_clicked()
{
    if (m_device)
        PtzCommand::stopOrbit().send(m_device);
}

void PTZCruiseWidget::on_m_btnCruiseEdit_clicked()
{
    if (!m_editor || !m_panel)
        return;
    m_editor->setDevice(m_device);
    m_editor->setOrbitConfig(m_panel->orbitCfg());
    m_editor->setPresetList(m_panel->presetList());
    m_editor->setNormalPoints(m_panel->normalLines());
    m_editor->setTrackPoints(m_panel->trackLines());
    m_editor->refreshView();
    m_editor->show();
}

// ---- editor

PTZCruiseEditWidget::PTZCruiseEditWidget(QWidget *parent)
    : DropShadowWidget(parent), ui(new Ui::ptzcruiseeditwidget)
{
    ui->setupUi(this);
    setWindowTitle(tr("AddOrbitDlg"));
    ui->m_lblTitle->setText(tr("Edit Cruise"));
    ui->m_lblCruisePreset->setText(tr("Cruise Preset"));
    ui->m_lblAddPreset->setText(tr("AddPreset"));
    ui->m_lblStayTime->setText(tr("StayTime"));
    ui->m_btnAdd->setText(tr("Add"));
    ui->m_btnDelete->setText(tr("Delete"));
    setButtonSkin(ui->m_btnClose, SkinMainWindow, QStringLiteral("mw_close.png"), QStringLiteral("mw_closeA.png"),
                  QStringLiteral("mw_closeA.png"));
    m_message = new QNvrWebMessageBox(this);
    ui->m_cbbStayTime->hide();
}

PTZCruiseEditWidget::~PTZCruiseEditWidget()
{
    delete m_message;
    delete ui;
}

void PTZCruiseEditWidget::setPresetList(const VEC_PTZPRESET &list)
{
    m_presets.clear();
    m_presets = list;
}

void PTZCruiseEditWidget::setNormalPoints(const QVector<PtzOrbitPoint> &points)
{
    m_normal.clear();
    m_normal = points;
}

void PTZCruiseEditWidget::setTrackPoints(const QVector<PtzOrbitPoint> &points)
{
    m_track.clear();
    m_track = points;
}

void PTZCruiseEditWidget::refreshView()
{
    QSignalBlocker block(ui->m_cbblCruiseRoute);
    ui->m_cbblCruiseRoute->clear();
    for (int i = 1; i <= m_cfg.normal_line_max; ++i)
        ui->m_cbblCruiseRoute->addItem(tr("Cruise route") + QLatin1Char(':') + QString::number(i));
    for (int j = 1; j <= m_cfg.track_line_max; ++j)
        ui->m_cbblCruiseRoute->addItem(tr("Tracking cruise") + QLatin1Char(':') + QString::number(j));
    connect(ui->m_cbblCruiseRoute, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PTZCruiseEditWidget::cruiseRouteChange, Qt::UniqueConnection);

    ui->m_cbbAddPreset->clear();
    for (const PtzPresetEntry &e : m_presets)
        ui->m_cbbAddPreset->addItem(tr("Preset") + QLatin1Char(':') + QString::fromUtf8(e.text));
    if (ui->m_cbbAddPreset->count() > 0)
        ui->m_cbbAddPreset->setCurrentIndex(0);

    delete m_table;
    m_table = new QStandardItemModel(0, 2, this);
    m_table->setHorizontalHeaderLabels({tr("Preset"), tr("Stay Time(s)")});
    QTableView *view = ui->m_tbvCruisePreset;
    view->setModel(m_table);
    view->setStyleSheet(
        QStringLiteral("QHeaderView::section{border: 0px solid white;min-height: 32px; background-color:white}"));
    view->horizontalHeader()->setHighlightSections(false);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    view->setShowGrid(false);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);

    ui->m_lblStayTime->setText(stayTimeLabel(m_cfg.time_min, m_cfg.time_max));
    ui->m_leStayTime->setValidator(new QIntValidator(m_cfg.time_min, m_cfg.time_max, ui->m_leStayTime));
    ui->m_leStayTime->setText(QString::number(m_cfg.time_min));
    ui->m_leStayTime->setFocus();
    ui->m_leStayTime->show();

    ui->m_cbbStayTime->clear();
    for (int v : steppedValues(m_cfg.track_time_min, m_cfg.track_time_max, m_cfg.tarck_time_step))
        ui->m_cbbStayTime->addItem(QString::number(v));
    ui->m_cbbStayTime->hide();

    ui->m_cbblCruiseRoute->setCurrentIndex(0);
    cruiseRouteChange(0);
}

void PTZCruiseEditWidget::cruiseRouteChange(int index)
{
    if (m_table)
        m_table->removeRows(0, m_table->rowCount());
    if (index < 0 || index >= ui->m_cbblCruiseRoute->count() || !m_table)
        return;
    const bool normal = index < m_cfg.normal_line_max;
    const int route = normal ? index + 1 : index - m_cfg.normal_line_max + 1;
    if (normal) {
        ui->m_leStayTime->show();
        ui->m_cbbStayTime->hide();
        ui->m_lblStayTime->setText(stayTimeLabel(m_cfg.time_min, m_cfg.time_max));
    } else {
        ui->m_lblStayTime->setText(stayTimeLabel(m_cfg.track_time_min, m_cfg.track_time_max));
        ui->m_leStayTime->hide();
        ui->m_cbbStayTime->show();
    }
    for (const PtzOrbitPoint &p : normal ? m_normal : m_track) {
        if (p.orbit_id != route)
            continue;
        QList<QStandardItem *> row{new QStandardItem(QString::number(p.preset_id)),
                                   new QStandardItem(QString::number(p.time))};
        for (QStandardItem *item : row)
            item->setTextAlignment(Qt::AlignCenter);
        m_table->appendRow(row);
    }
}

bool PTZCruiseEditWidget::currentRoute(int *route, int *type) const
{
    const int index = ui->m_cbblCruiseRoute->currentIndex();
    if (index < 0)
        return false;
    if (index < m_cfg.normal_line_max) {
        *route = index + 1;
        *type = 1;
    } else {
        *route = index - m_cfg.normal_line_max + 1;
        *type = 2;
    }
    return true;
}

void PTZCruiseEditWidget::hint(const QString &text)
{
    m_message->setTitle(tr("Hint"));
    m_message->setText(text);
    m_message->show();
}

void PTZCruiseEditWidget::requestList()
{
    const int rc = PtzCommand::getOrbitList().send(m_device);
    if (rc != 0)
        logPrintf(0, "ptzControlEx return error code=%d,", rc);
}

void PTZCruiseEditWidget::on_m_btnAdd_clicked()
{
    if (ui->m_cbblCruiseRoute->count() == 0) {
        hint(tr("No patrol route to choose from"));
        return;
    }
    if (ui->m_cbbAddPreset->count() == 0) {
        hint(tr("No preset points are available"));
        return;
    }
    // the entry is read for both families, also while a tracking route hides it
    const QString typed = ui->m_leStayTime->text();
    bool ok = false;
    const int stay = typed.toInt(&ok);
    if (typed.isEmpty() || !ok || stay < m_cfg.time_min || stay > m_cfg.time_max) {
        hint(tr("Please enter a correct stay time"));
        return;
    }
    if (m_table && m_table->rowCount() >= m_cfg.preset_max) {
        hint(tr("Added preset points to the upper limit"));
        return;
    }
    int route = 0, type = 0;
    if (!currentRoute(&route, &type))
        return;
    const int time = type == 1 ? stay : ui->m_cbbStayTime->currentText().toInt();
    const int presetIndex = ui->m_cbbAddPreset->currentIndex();
    const int preset = presetIndex >= 0 && presetIndex < m_presets.size()
                           ? QString::fromUtf8(m_presets[presetIndex].text).toInt()
                           : 0;
    if (!m_device)
        return;
    PtzCommand::addOrbit(route, type, preset, time).send(m_device);
    (type == 1 ? m_normal : m_track).append(PtzOrbitPoint{route, preset, time});
    cruiseRouteChange(ui->m_cbblCruiseRoute->currentIndex());
    requestList();
}

void PTZCruiseEditWidget::on_m_btnDelete_clicked()
{
    const QModelIndexList rows = ui->m_tbvCruisePreset->selectionModel()
                                     ? ui->m_tbvCruisePreset->selectionModel()->selectedRows()
                                     : QModelIndexList();
    if (rows.isEmpty()) {
        hint(tr("Please select a preset point"));
        return;
    }
    const int p = rows.first().row();
    int route = 0, type = 0;
    if (!currentRoute(&route, &type) || !m_device)
        return;
    PtzCommand::clearOrbit(route, type, p + 1).send(m_device);
    QVector<PtzOrbitPoint> &points = type == 1 ? m_normal : m_track;
    for (int i = 0, seen = 0; i < points.size(); ++i) {
        if (points[i].orbit_id != route)
            continue;
        if (seen++ == p) {
            points.remove(i);
            break;
        }
    }
    cruiseRouteChange(ui->m_cbblCruiseRoute->currentIndex());
    requestList();
}

void PTZCruiseEditWidget::on_m_btnClose_clicked() { close(); }

void PTZCruiseEditWidget::paintEvent(QPaintEvent *event)
{
    DropShadowWidget::paintEvent(event);
    drawTitleStrip();
}
