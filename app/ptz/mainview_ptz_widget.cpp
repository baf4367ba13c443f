#include "mainview_ptz_widget.h"
#include "ui_mainview_ptz_widget.h"

#include "dkv_dev_info.h"
#include "error_texts.h"
#include "log_printf.h"
#include "ptz_command.h"
#include "ptz_pages.h"
#include "skin_utils.h"
#include "t_dev_response_info.h"

#include <QDomDocument>
#include <QEvent>
#include <QMessageBox>
#include <QPainter>
#include <QRegularExpression>
#include <QResizeEvent>

#include <cstring>

namespace {

constexpr int kLanPtzAnswerEvent = 21;
constexpr int kMaxPresetCount = 255;

// Keeps at most 63 bytes, cut before a UTF-8 continuation byte so no character is split.
void copyPresetEntry(PtzPresetEntry &entry, const QByteArray &utf8)
{
    int n = qMin(utf8.size(), int(sizeof entry.text) - 1);
    if (n < utf8.size()) {
        while (n > 0 && (uchar(utf8[n]) & 0xC0) == 0x80)
            --n;
        qWarning("PTZ preset entry of %d bytes cut to %d", utf8.size(), n);
    }
    std::memcpy(entry.text, utf8.constData(), size_t(n));
}

QDomElement parseWrapped(const QString &text)
{
    // a text that does not parse counts as empty, not as the part read before the error
    QDomDocument doc;
    if (!doc.setContent(QStringLiteral("<tmp>\r\n") + text + QStringLiteral("</tmp>\r\n\n")))
        return QDomElement();
    return doc.documentElement();
}

int intAttr(const QDomElement &e, const char *name)
{
    return e.attribute(QLatin1String(name), QString()).toInt();
}

// R[P1:T1,...]: one point per comma-separated piece; nothing without "[".
void parseRouteLine(const QString &value, QVector<PtzOrbitPoint> &out)
{
    const int open = value.indexOf(QLatin1Char('['));
    if (open < 0)
        return;
    const int route = value.left(open).toInt();
    for (const QString &piece : value.split(QLatin1Char(','))) {
        const int b = piece.indexOf(QLatin1Char('['));
        const int start = b < 0 ? 0 : b + 1;
        const int colon = piece.indexOf(QLatin1Char(':'), start);
        const int close = piece.indexOf(QLatin1Char(']'), start);
        const int end = close < 0 ? piece.size() : close;
        PtzOrbitPoint p;
        p.orbit_id = route;
        if (colon < 0) {
            p.preset_id = piece.mid(start, end - start).toInt();
        } else {
            p.preset_id = piece.mid(start, colon - start).toInt();
            p.time = colon < end ? piece.mid(colon + 1, end - colon - 1).toInt() : 0;
        }
        out.append(p);
    }
}

// The numbered attributes line_0 ... line_(max-1), up to the first gap.
QStringList numberedLines(const QDomElement &e, int max)
{
    QStringList out;
    for (int i = 0; i < max; ++i) {
        const QString v = e.attribute(QStringLiteral("line_%1").arg(i), QString());
        if (v.isEmpty())
            break;
        out << v;
    }
    return out;
}

} // namespace

void setChildWidgetsEnabled(QObject *object, bool enabled)
{
    if (!object)
        return;
    for (QWidget *w : object->findChildren<QWidget *>())
        w->setEnabled(enabled);
}

MainviewPTZWidget::MainviewPTZWidget(QWidget *parent)
    : QWidget(parent), ui(new Ui::MainviewPTZWidget)
{
    ui->setupUi(this);

    QPalette pal = palette();
    pal.setColor(QPalette::All, QPalette::Window, QColor(236, 236, 236));
    setPalette(pal);
    setAutoFillBackground(true);

    setupSkins();

    ui->m_btnPreset->setText(tr("Preset point"));
    ui->m_btnOrbit->setText(tr("Orbit"));
    ui->m_btnCruise->setText(tr("cruise"));
    ui->m_btnAdvanced->setText(tr("Advanced"));
    QFont font = ui->m_btnAdvanced->font();
    font.setPixelSize(qMax(1, ui->m_btnAdvanced->height() * 3 / 8));
    ui->m_btnAdvanced->setFont(font);

    ui->m_sldSpeed->setFocusPolicy(Qt::NoFocus);
    ui->m_sldSpeed->setRange(1, 10);
    ui->m_sldSpeed->setValue(5);
    m_ptzSpeed = ui->m_sldSpeed->value();
    connect(ui->m_sldSpeed, &QSlider::valueChanged, this, &MainviewPTZWidget::setsldSpeedValue);

    m_presetWidget = new PTZPresetWidget(this);
    m_orbitWidget = new PTZOrbitWidget(this);
    m_cruiseWidget = new PTZCruiseWidget(this);
    m_locateWidget = new PTZLocateWidget(this);
    ui->m_PTZStackedWidget->addWidget(m_presetWidget);
    ui->m_PTZStackedWidget->addWidget(m_orbitWidget);
    ui->m_PTZStackedWidget->addWidget(m_cruiseWidget);
    ui->m_PTZStackedWidget->addWidget(m_locateWidget);

    for (QPushButton *b : {ui->m_btnLeftUp, ui->m_btnUp, ui->m_btnRightUp, ui->m_btnLeft, ui->m_btnAuto,
                           ui->m_btnRight, ui->m_btnLeftDown, ui->m_btnDown, ui->m_btnRightDown, ui->m_btnLightAdd,
                           ui->m_btnLightSub, ui->m_btnFocusAdd, ui->m_btnFocusSub, ui->m_btnRangeAdd,
                           ui->m_btnRangeSub, ui->m_btnPreset, ui->m_btnOrbit, ui->m_btnCruise, ui->m_btnAdvanced})
        b->installEventFilter(this);
}

void MainviewPTZWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitTabCaptions();
}

// The four tab buttons share the panel's width: a caption wider than its button gets a
// smaller size until it shows whole (the "Advanced" button's own size is the largest).
void MainviewPTZWidget::fitTabCaptions()
{
    for (QPushButton *b : {ui->m_btnPreset, ui->m_btnOrbit, ui->m_btnCruise, ui->m_btnAdvanced}) {
        QFont f = b->font();
        int pixels = b == ui->m_btnAdvanced ? qMax(1, b->height() * 3 / 8) : QFontInfo(font()).pixelSize();
        f.setPixelSize(pixels);
        while (pixels > 7 && QFontMetrics(f).horizontalAdvance(b->text()) > b->width() - 4)
            f.setPixelSize(--pixels);
        if (f != b->font())
            b->setFont(f);
    }
}

MainviewPTZWidget::~MainviewPTZWidget()
{
    delete m_presetWidget;
    delete m_orbitWidget;
    delete m_cruiseWidget;
    delete m_locateWidget;
    delete ui;
}

void MainviewPTZWidget::setupSkins()
{
    struct Skin { QPushButton *button; const char *image; const char *tip; bool acts; };
    const Skin skins[] = {
        {ui->m_btnLeftUp, "ptz_leftUp", QT_TR_NOOP("Upper left"), true},
        {ui->m_btnUp, "ptz_up", QT_TR_NOOP("Up"), true},
        {ui->m_btnRightUp, "ptz_rightUp", QT_TR_NOOP("Upper right"), true},
        {ui->m_btnLeft, "ptz_left", QT_TR_NOOP("Left"), true},
        {ui->m_btnAuto, "ptz_auto", QT_TR_NOOP("Auto"), true},
        {ui->m_btnRight, "ptz_right", QT_TR_NOOP("Right"), true},
        {ui->m_btnLeftDown, "ptz_leftDown", QT_TR_NOOP("Left lower"), true},
        {ui->m_btnDown, "ptz_down", QT_TR_NOOP("Down"), true},
        {ui->m_btnRightDown, "ptz_rightDown", QT_TR_NOOP("Low right"), true},
        {ui->m_btnLightAdd, "ptz_increase", QT_TR_NOOP("Exposure+"), true},
        {ui->m_btnLight, "ptz_light", nullptr, false},
        {ui->m_btnLightSub, "ptz_decrease", QT_TR_NOOP("Exposure-"), true},
        {ui->m_btnFocusAdd, "ptz_increase", QT_TR_NOOP("Focus+"), true},
        {ui->m_btnFocus, "ptz_focus", nullptr, false},
        {ui->m_btnFocusSub, "ptz_decrease", QT_TR_NOOP("Focus-"), true},
        {ui->m_btnRangeAdd, "ptz_increase", QT_TR_NOOP("Aperture+"), true},
        {ui->m_btnRange, "ptz_range", nullptr, false},
        {ui->m_btnRangeSub, "ptz_decrease", QT_TR_NOOP("Aperture-"), true},
    };
    for (const Skin &s : skins) {
        const QString x = QLatin1String(s.image);
        if (s.acts)
            setButtonSkin(s.button, SkinPtz, x + ".png", x + "A.png", x + "A.png", QString(), x + "Disable.png");
        else
            setButtonSkin(s.button, SkinPtz, x + ".png", x + ".png", x + ".png");
        if (s.tip)
            s.button->setToolTip(tr(s.tip));
    }
}

int MainviewPTZWidget::getCurrentDevice(DKV_DEV_INFO *&device) const
{
    // the live view that hosts the panel sets the lookup of its selected pane
    return m_deviceSource ? m_deviceSource(device) : -1;
}

void MainviewPTZWidget::sendToCurrent(const PtzCommand &command)
{
    DKV_DEV_INFO *device = nullptr;
    if (getCurrentDevice(device) != 0 || !device)
        return;
    command.send(device);
}

void MainviewPTZWidget::sendMove(int direction)
{
    sendToCurrent(PtzCommand::move(PtzCommand::Direction(direction), m_ptzSpeed));
}

void MainviewPTZWidget::sendZoom(bool inButton)
{
    DKV_DEV_INFO *device = nullptr;
    if (getCurrentDevice(device) != 0 || !device)
        return;
    // a LAN recorder channel zooms the other way round
    const bool lanNvr = device->eDevKind == DEV_KIND_LAN_NVR;
    const bool tele = inButton ? !lanNvr : lanNvr;
    PtzCommand::zoom(tele, !inButton).send(device);
}

void MainviewPTZWidget::on_m_btnUp_pressed() { sendMove(PtzCommand::Up); }
void MainviewPTZWidget::on_m_btnUp_released() { sendToCurrent(PtzCommand::stop()); }
void MainviewPTZWidget::on_m_btnLeftUp_pressed() { sendMove(PtzCommand::LeftUp); }
void MainviewPTZWidget::on_m_btnLeftUp_released() { sendToCurrent(PtzCommand::stop()); }
void MainviewPTZWidget::on_m_btnRightUp_pressed() { sendMove(PtzCommand::RightUp); }
void MainviewPTZWidget::on_m_btnRightUp_released() { sendToCurrent(PtzCommand::stop()); }
void MainviewPTZWidget::on_m_btnLeft_pressed() { sendMove(PtzCommand::Left); }
void MainviewPTZWidget::on_m_btnLeft_released() { sendToCurrent(PtzCommand::stop()); }
void MainviewPTZWidget::on_m_btnAuto_clicked() { sendToCurrent(PtzCommand::reset()); }
void MainviewPTZWidget::on_m_btnRight_pressed() { sendMove(PtzCommand::Right); }
void MainviewPTZWidget::on_m_btnRight_released() { sendToCurrent(PtzCommand::stop()); }
void MainviewPTZWidget::on_m_btnLeftDown_pressed() { sendMove(PtzCommand::LeftDown); }
void MainviewPTZWidget::on_m_btnLeftDown_released() { sendToCurrent(PtzCommand::stop()); }
void MainviewPTZWidget::on_m_btnDown_pressed() { sendMove(PtzCommand::Down); }
void MainviewPTZWidget::on_m_btnDown_released() { sendToCurrent(PtzCommand::stop()); }
void MainviewPTZWidget::on_m_btnRightDown_pressed() { sendMove(PtzCommand::RightDown); }
void MainviewPTZWidget::on_m_btnRightDown_released() { sendToCurrent(PtzCommand::stop()); }
void MainviewPTZWidget::on_m_btnLightAdd_pressed() { sendZoom(true); }
void MainviewPTZWidget::on_m_btnLightAdd_released() { sendToCurrent(PtzCommand::stop()); }
void MainviewPTZWidget::on_m_btnLightSub_pressed() { sendZoom(false); }
void MainviewPTZWidget::on_m_btnLightSub_released() { sendToCurrent(PtzCommand::stop()); }
void MainviewPTZWidget::on_m_btnFocusAdd_pressed() { sendToCurrent(PtzCommand::lens(PtzCommand::FocusFar)); }
void MainviewPTZWidget::on_m_btnFocusAdd_released() { sendToCurrent(PtzCommand::stop()); }
void MainviewPTZWidget::on_m_btnFocusSub_pressed() { sendToCurrent(PtzCommand::lens(PtzCommand::FocusNear)); }
void MainviewPTZWidget::on_m_btnFocusSub_released() { sendToCurrent(PtzCommand::stop()); }
void MainviewPTZWidget::on_m_btnRangeAdd_pressed() { sendToCurrent(PtzCommand::lens(PtzCommand::IrisOpen)); }
void MainviewPTZWidget::on_m_btnRangeAdd_released() { sendToCurrent(PtzCommand::stop()); }
void MainviewPTZWidget::on_m_btnRangeSub_pressed() { sendToCurrent(PtzCommand::lens(PtzCommand::IrisClose)); }
void MainviewPTZWidget::on_m_btnRangeSub_released() { sendToCurrent(PtzCommand::stop()); }
void MainviewPTZWidget::on_m_btnPreset_clicked() { switchPage(PagePreset); }
void MainviewPTZWidget::on_m_btnOrbit_clicked() { switchPage(PageLocus); }
void MainviewPTZWidget::on_m_btnCruise_clicked() { switchPage(PageCruise); }
void MainviewPTZWidget::on_m_btnAdvanced_clicked() { switchPage(PageLocate); }

void MainviewPTZWidget::setsldSpeedValue(int) { m_ptzSpeed = ui->m_sldSpeed->value(); }

int MainviewPTZWidget::currentPage() const
{
    const QWidget *shown = ui->m_PTZStackedWidget->currentWidget();
    if (shown == m_presetWidget)
        return PagePreset;
    if (shown == m_orbitWidget)
        return PageLocus;
    if (shown == m_cruiseWidget)
        return PageCruise;
    if (shown == m_locateWidget)
        return PageLocate;
    return 0;
}

void MainviewPTZWidget::switchPage(int page)
{
    DKV_DEV_INFO *device = nullptr;
    switch (page) {
    case PagePreset:
        ui->m_PTZStackedWidget->setCurrentWidget(m_presetWidget);
        getCurrentDevice(device);
        m_presetWidget->setDevice(device);
        m_presetWidget->setPresetList(m_vecPreset);
        break;
    case PageLocus:
        ui->m_PTZStackedWidget->setCurrentWidget(m_orbitWidget);
        getCurrentDevice(device);
        m_orbitWidget->setDevice(device);
        m_orbitWidget->setLocusInfo(m_locusLineMax);
        break;
    case PageCruise:
        ui->m_PTZStackedWidget->setCurrentWidget(m_cruiseWidget);
        getCurrentDevice(device);
        m_cruiseWidget->setDevice(device);
        m_cruiseWidget->setOrbitInfo(m_orbitCfg);
        break;
    case PageLocate:
        ui->m_PTZStackedWidget->setCurrentWidget(m_locateWidget);
        getCurrentDevice(device);
        m_locateWidget->setDevice(device);
        m_locateWidget->setLocateCfg(m_locateCfg);
        break;
    default:
        break;
    }
}

void MainviewPTZWidget::showPresetPage()
{
    m_vecPreset.clear();
    switchPage(PagePreset);
    DKV_DEV_INFO *device = nullptr;
    if (getCurrentDevice(device) != 0 || !device)
        return;
    const bool advanced = device->bPtzOrbitLocate == 1 && device->bIotPtzControl == 0;
    ui->m_btnOrbit->setVisible(advanced);
    ui->m_btnCruise->setVisible(advanced);
    ui->m_btnAdvanced->setVisible(advanced);
    m_presetWidget->watchButton()->setVisible(device->bIotPtzControl == 1);
}

void MainviewPTZWidget::enableButtons()
{
    ui->m_btnLight->setEnabled(true);
    ui->m_btnLightAdd->setEnabled(true);
    ui->m_btnLightSub->setEnabled(true);
}

void MainviewPTZWidget::requestLists()
{
    DKV_DEV_INFO *device = nullptr;
    if (getCurrentDevice(device) != 0 || !device)
        return;
    for (const PtzCommand &c : {PtzCommand::getPresetList(), PtzCommand::getOrbitList(), PtzCommand::getLocusList(),
                                PtzCommand::getLocateCfg()}) {
        const int rc = c.send(device);
        if (rc != 0 && rc != -2)
            logPrintf(0, "ptzControlEx return error code=%d,", rc);
    }
}

bool MainviewPTZWidget::handleDeviceResponse(const TDevResponseInfo *reply, bool force)
{
    if (!reply || !reply->data)
        return false;
    DKV_DEV_INFO *device = nullptr;
    if (getCurrentDevice(device) != 0 || !device)
        return false;
    if (!force) {
        if (reply->code != kLanPtzAnswerEvent || reply->loginHandle != device->lLoginHandle)
            return false;
        AnalyzeData(reply->data, m_vecPreset);
        return true;
    }
    // A cloud answer reaches every panel whatever device sent it: only the current
    // device's own answer may replace its lists.
    static const QRegularExpression tag(QStringLiteral("^\\s*<DevId>([^<]*)</DevId>"));
    const QString text = QString::fromUtf8(reply->data);
    const QRegularExpressionMatch m = tag.match(text);
    if (!m.hasMatch())
        return false;
    const QString key = m.captured(1).trimmed();
    if (key.isEmpty() || (key != QLatin1String(device->szDevKey) && key != QLatin1String(device->szDevId)))
        return false;
    const QByteArray body = text.mid(m.capturedEnd()).toUtf8();
    AnalyzeData(body.constData(), m_vecPreset);
    return true;
}

int MainviewPTZWidget::AnalyzeData(const char *pData, VEC_PTZPRESET &vecPreset)
{
    if (!pData)
        return -1;
    const QString text = QString::fromUtf8(pData);
    if (text.contains(QLatin1String("<GetLocateCfg"))) {
        parseLocate(text);
        return 0;
    }
    if (text.contains(QLatin1String("GetLocusList"))) {
        parseLocus(text);
        return 0;
    }
    if (text.contains(QLatin1String("<GetOrbitList"))) {
        parseOrbit(text);
        return 0;
    }
    return parsePresets(text, vecPreset);
}

void MainviewPTZWidget::parseLocate(const QString &text)
{
    m_locateCfg = PtzLocateCfg();
    QDomDocument doc;
    const QDomElement e = doc.setContent(text) ? doc.documentElement() : QDomElement();
    if (e.tagName() == QLatin1String("GetLocateCfg")) {
        m_locateCfg.status = intAttr(e, "status");
        m_locateCfg.time_min = intAttr(e, "time_min");
        m_locateCfg.time_max = intAttr(e, "time_max");
        m_locateCfg.time_step = intAttr(e, "time_step");
        m_locateCfg.time_now = intAttr(e, "time_now");
    }
    DKV_DEV_INFO *device = nullptr;
    if (getCurrentDevice(device) == 0 && device) {
        m_presetWidget->setDevice(device);
        device->iLocateStatus = m_locateCfg.status;
        m_locateWidget->setDevice(device);
        m_locateWidget->locateAnswered(m_locateCfg);
    }
}

void MainviewPTZWidget::parseLocus(const QString &text)
{
    m_locusLineMax = 0;
    m_vecLocusLine.clear();
    const QDomElement root = parseWrapped(text);
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (e.tagName() == QLatin1String("GetLocusList")) {
            m_locusLineMax = intAttr(e, "line_max");
            if (m_locusLineMax > kMaxPresetCount) {
                qWarning("PTZ track line maximum %d taken as %d", m_locusLineMax, kMaxPresetCount);
                m_locusLineMax = kMaxPresetCount;
            }
        } else if (e.tagName() == QLatin1String("line_data")) {
            for (const QString &v : numberedLines(e, m_locusLineMax)) {
                const QStringList f = v.split(QLatin1Char(','));
                if (f.size() != 3)
                    continue;
                m_vecLocusLine.append(PtzLocusLine{f[0].toInt(), f[1].toInt(), f[2].toInt()});
            }
        }
    }
}

void MainviewPTZWidget::parseOrbit(const QString &text)
{
    m_orbitCfg = PtzOrbitCfg();
    m_vecNormalLine.clear();
    m_vecTrackLine.clear();
    const QDomElement root = parseWrapped(text);
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (e.tagName() == QLatin1String("GetOrbitList")) {
            m_orbitCfg.time_min = intAttr(e, "time_min");
            m_orbitCfg.time_max = intAttr(e, "time_max");
            m_orbitCfg.track_time_min = intAttr(e, "track_time_min");
            m_orbitCfg.track_time_max = intAttr(e, "track_time_max");
            m_orbitCfg.tarck_time_step = intAttr(e, "tarck_time_step");
            m_orbitCfg.preset_max = intAttr(e, "preset_max");
            m_orbitCfg.normal_line_max = qMin(intAttr(e, "normal_line_max"), kMaxPresetCount);
            m_orbitCfg.track_line_max = qMin(intAttr(e, "track_line_max"), kMaxPresetCount);
        } else if (e.tagName() == QLatin1String("normal_line_data")) {
            for (const QString &v : numberedLines(e, m_orbitCfg.normal_line_max))
                parseRouteLine(v, m_vecNormalLine);
        } else if (e.tagName() == QLatin1String("track_line_data")) {
            for (const QString &v : numberedLines(e, m_orbitCfg.track_line_max))
                parseRouteLine(v, m_vecTrackLine);
        }
    }
}

int MainviewPTZWidget::parsePresets(const QString &text, VEC_PTZPRESET &vecPreset)
{
    const QString guardOpen = QStringLiteral("<guard>");
    const int g = text.indexOf(guardOpen);
    if (g >= 0) {
        const int from = g + guardOpen.size();
        const int to = text.indexOf(QLatin1String("</guard>"), from);
        m_presetWidget->showWatchPreset(text.mid(from, to < 0 ? -1 : to - from).toInt());
    }
    const int first = text.indexOf(QLatin1Char('\n'));
    if (first < 0)
        return -3;
    const int last = text.lastIndexOf(QLatin1Char('\n'));
    QString body = last > first ? text.mid(first + 1, last - first - 1) : text.mid(first + 1);
    body.remove(QLatin1Char('\n'));
    int caret = body.indexOf(QLatin1Char('^'));
    if (caret < 0)
        return -2;
    vecPreset.clear();
    int count = body.left(caret).toInt();
    if (count > kMaxPresetCount) {
        qWarning("PTZ preset count %d taken as %d", count, kMaxPresetCount);
        count = kMaxPresetCount;
    }
    body.remove(0, caret + 1);
    for (int i = 0; i < count; ++i) {
        caret = body.indexOf(QLatin1Char('^'));
        if (caret <= 0)
            break;
        PtzPresetEntry entry;
        copyPresetEntry(entry, body.left(caret).toUtf8());
        vecPreset.append(entry);
        body.remove(0, caret + 1);
    }
    ui->m_PTZStackedWidget->setCurrentWidget(m_presetWidget);
    DKV_DEV_INFO *device = nullptr;
    getCurrentDevice(device);
    m_presetWidget->setDevice(device);
    m_presetWidget->setPresetList(m_vecPreset);
    return 0;
}

bool MainviewPTZWidget::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type t = event->type();
    // a tab button widens or narrows when its neighbours show or hide: its caption follows
    if (t == QEvent::Resize
        && (watched == ui->m_btnPreset || watched == ui->m_btnOrbit || watched == ui->m_btnCruise
            || watched == ui->m_btnAdvanced))
        fitTabCaptions();
    if (t == QEvent::MouseButtonPress || t == QEvent::MouseButtonDblClick || t == QEvent::KeyPress) {
        DKV_DEV_INFO *device = nullptr;
        getCurrentDevice(device);
        const QString text = device ? ptzRestrictionText(device) : QString();
        if (!text.isEmpty()) {
            QMessageBox box(QMessageBox::Warning, tr("Tips"), text, QMessageBox::Ok);
            box.exec();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MainviewPTZWidget::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    const QRect r = ui->m_sldSpeed->geometry();
    QPainter p(this);
    p.drawPixmap(QRect(r.x() - 30, r.y() - 4, r.width() + 60, r.height() + 8),
                 QPixmap(skinFilePath(SkinPtz, QStringLiteral("ptz_speedg_bk.png"))));
    p.drawPixmap(QRect(r.x() - 30, r.y() - 4, 30, r.height() + 8),
                 QPixmap(skinFilePath(SkinPtz, QStringLiteral("ptz_speedg_bkSub.png"))));
    p.drawPixmap(QRect(r.x() + r.width(), r.y() - 4, 30, r.height() + 8),
                 QPixmap(skinFilePath(SkinPtz, QStringLiteral("ptz_speedg_bkAdd.png"))));
}
