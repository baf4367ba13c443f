#include "ptz_orbit_widget.h"
#include "ui_ptz_orbit_edit_widget.h"
#include "ui_ptz_orbit_widget.h"

#include "log_printf.h"
#include "mainview_ptz_widget.h"
#include "ptz_command.h"
#include "qnvr_web_message_box.h"
#include "skin_utils.h"

#include <QStandardItemModel>

namespace {

constexpr int kHumanoidCapable = 0x1;   // flags bit 0 of a track

} // namespace

// ---- page

PTZOrbitWidget::PTZOrbitWidget(MainviewPTZWidget *panel)
    : PTZPageBase(panel), ui(new Ui::PTZOrbitWidget), m_model(new QStandardItemModel(this))
{
    ui->setupUi(this);
    QPalette pal = palette();
    pal.setColor(QPalette::All, QPalette::Window, QColor(202, 203, 205));
    setPalette(pal);
    setAutoFillBackground(true);
    struct Skin { QPushButton *button; const char *image; const char *tip; };
    const Skin skins[] = {
        {ui->m_btnOrbitRun, "ptz_presetRun", QT_TR_NOOP("Call orbit route")},
        {ui->m_btnOrbitStop, "ptz_cruiseStop", QT_TR_NOOP("Stop orbit route")},
        {ui->m_btnOrbitEdit, "ptz_presetEdit", QT_TR_NOOP("Edit orbit route")},
    };
    for (const Skin &s : skins) {
        const QString x = QLatin1String(s.image);
        setButtonSkin(s.button, SkinPtz, x + ".png", x + "A.png", x + "A.png");
        s.button->setToolTip(tr(s.tip));
    }
    ui->m_listView->setModel(m_model);
    m_hint = new QNvrWebMessageBox(this);
    m_editor = new PTZOrbitEditWidget(this);
}

PTZOrbitWidget::~PTZOrbitWidget()
{
    delete m_hint;
    delete m_editor;
    delete ui;
}

QListView *PTZOrbitWidget::listView() const { return ui->m_listView; }

void PTZOrbitWidget::setLocusInfo(int lineMax)
{
    m_model->clear();
    m_lineMax = lineMax;
    for (int i = 1; i <= lineMax; ++i)
        m_model->appendRow(new QStandardItem(tr("Orbit route") + QLatin1Char(':') + QString::number(i)));
}

void PTZOrbitWidget::on_m_btnOrbitRun_clicked()
{
    const QModelIndexList rows = ui->m_listView->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        m_hint->setTitle(tr("Hint"));
        m_hint->setText(tr("Please select a orbit route"));
        m_hint->show();
        return;
    }
    if (m_device)
        PtzCommand::startLocus(rows.first().row() + 1).send(m_device);
}

void PTZOrbitWidget::on_m_btnOrbitStop_clicked()
{
    if (m_device)
        PtzCommand::stopLocus().send(m_device);
}

void PTZOrbitWidget::on_m_btnOrbitEdit_clicked()
{
    if (!m_editor || !m_panel)
        return;
    m_editor->setDevice(m_device);
    m_editor->setLineCount(m_panel->locusLineMax());
    m_editor->setLocusList(m_panel->locusLines());
    m_editor->refreshView();
    m_editor->show();
}

// ---- editor

PTZOrbitEditWidget::PTZOrbitEditWidget(QWidget *parent) : DropShadowWidget(parent), ui(new Ui::PTZOrbitEditWidget)
{
    ui->setupUi(this);
    ui->m_lblTitle->setText(tr("Edit Orbit"));
    ui->m_ckbTrack->setText(tr("Humanoid tracking"));
    ui->m_btnRecord->setText(tr("Start record"));
    setButtonSkin(ui->m_btnClose, SkinMainWindow, QStringLiteral("mw_close.png"), QStringLiteral("mw_closeA.png"),
                  QStringLiteral("mw_closeA.png"));
    ui->m_ckbTrack->hide();
    ui->m_ckbTrack->setChecked(false);
    m_message = new QNvrWebMessageBox(this);
}

PTZOrbitEditWidget::~PTZOrbitEditWidget()
{
    delete m_message;
    delete ui;
}

void PTZOrbitEditWidget::setLocusList(const QVector<PtzLocusLine> &list)
{
    m_loci.clear();
    m_loci = list;
}

void PTZOrbitEditWidget::showTrackBox(int track)
{
    for (const PtzLocusLine &l : qAsConst(m_loci)) {
        if (l.locus_id != track || !(l.flags & kHumanoidCapable))
            continue;
        ui->m_ckbTrack->show();
        // a change of the state sends it to the device, as the operator's click does
        ui->m_ckbTrack->setChecked(l.locus_type == 2);
    }
}

void PTZOrbitEditWidget::refreshView()
{
    {
        QSignalBlocker block(ui->m_cbbOrbitRoute);
        ui->m_cbbOrbitRoute->clear();
        for (int i = 1; i <= m_lineCount; ++i)
            ui->m_cbbOrbitRoute->addItem(tr("Orbit route") + QLatin1Char(':') + QString::number(i));
    }
    connect(ui->m_cbbOrbitRoute, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PTZOrbitEditWidget::orbitRouteChange, Qt::UniqueConnection);
    ui->m_ckbTrack->hide();
    connect(ui->m_ckbTrack, &QCheckBox::stateChanged, this, &PTZOrbitEditWidget::onTrackStatusChange,
            Qt::UniqueConnection);
    ui->m_btnRecord->setText(tr("Start record"));
    m_recording = false;
    ui->m_cbbOrbitRoute->setEnabled(true);
    {
        QSignalBlocker block(ui->m_cbbOrbitRoute);
        ui->m_cbbOrbitRoute->setCurrentIndex(0);
    }
    if (ui->m_cbbOrbitRoute->count() > 0)
        showTrackBox(1);
}

void PTZOrbitEditWidget::orbitRouteChange(int index)
{
    if (index < 0 || index >= ui->m_cbbOrbitRoute->count())
        return;
    showTrackBox(index + 1);
}

void PTZOrbitEditWidget::onTrackStatusChange(int state)
{
    if (ui->m_cbbOrbitRoute->count() == 0) {
        hint(tr("No optional track lines"));
        return;
    }
    const int index = ui->m_cbbOrbitRoute->currentIndex();
    if (!m_device)
        return;
    const int type = state != 0 ? 2 : 1;
    PtzCommand::setLocus(index + 1, type).send(m_device);
    if (index >= 0 && index < m_loci.size())
        m_loci[index].locus_type = type;
    const int rc = PtzCommand::getLocusList().send(m_device);
    if (rc != 0)
        logPrintf(0, "ptzControlEx return error code=%d,", rc);
}

void PTZOrbitEditWidget::on_m_btnRecord_clicked()
{
    if (ui->m_cbbOrbitRoute->count() == 0) {
        hint(tr("No optional track lines"));
        return;
    }
    const int track = ui->m_cbbOrbitRoute->currentIndex() + 1;
    // the flag follows the button whatever the device answers, so a stop is always offered
    if (m_recording) {
        m_recording = false;
        ui->m_cbbOrbitRoute->setEnabled(true);
        if (m_device)
            PtzCommand::stopRecordLocus(track).send(m_device);
        ui->m_btnRecord->setText(tr("Start record"));
    } else {
        m_recording = true;
        ui->m_cbbOrbitRoute->setEnabled(false);
        if (m_device)
            PtzCommand::recordLocus(track).send(m_device);
        ui->m_btnRecord->setText(tr("Stop record"));
    }
}

void PTZOrbitEditWidget::on_m_btnClose_clicked()
{
    if (m_recording) {
        hint(tr("Please finish recording track first"));
        return;
    }
    close();
}

void PTZOrbitEditWidget::hint(const QString &text)
{
    m_message->setTitle(tr("Hint"));
    m_message->setText(text);
    m_message->show();
}

void PTZOrbitEditWidget::paintEvent(QPaintEvent *event)
{
    DropShadowWidget::paintEvent(event);
    drawTitleStrip();
}
