#include "md_privacy_hide_widget.h"

#include "app_globals.h"
#include "config_preview.h"
#include "push_button.h"
#include "remote_cfg_body_writer.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_sender.h"
#include "t_dev_capability_info.h"
#include "vantora_event.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <cmath>

namespace privacy_mask {

namespace {

const char *const kAreaNames[kCells] = {
    "Area1PosX", "Area1PosY", "Area1Width", "Area1Height", "Area2PosX", "Area2PosY", "Area2Width", "Area2Height",
    "Area3PosX", "Area3PosY", "Area3Width", "Area3Height", "Area4PosX", "Area4PosY", "Area4Width", "Area4Height"};

int cellValue(const QString &cell)
{
    bool ok = false;
    const int v = cell.toInt(&ok);
    return ok ? v : 0;
}

} // namespace

QList<int> mainStreamAreas(const TMediaConfigInfo &m)
{
    return {m.Area1PosX, m.Area1PosY, m.Area1Width, m.Area1Height, m.Area2PosX, m.Area2PosY, m.Area2Width,
            m.Area2Height, m.Area3PosX, m.Area3PosY, m.Area3Width, m.Area3Height, m.Area4PosX, m.Area4PosY,
            m.Area4Width, m.Area4Height};
}

QStringList drawableCells(const QList<int> &areas, QSize video, QSize view)
{
    QStringList cells;
    for (int i = 0; i < kCells; ++i)
        cells << QString();
    if (areas.size() < kCells || video.width() <= 0 || video.height() <= 0 || view.width() <= 0
        || view.height() <= 0)
        return cells;
    const double fx = double(view.width()) / video.width();
    const double fy = double(view.height()) / video.height();
    for (int k = 0; k < kAreas; ++k) {
        const int X = areas[4 * k], Y = areas[4 * k + 1], W = areas[4 * k + 2], H = areas[4 * k + 3];
        if (W <= 0 || H <= 0)
            continue;   // no area stored in this slot
        // in floating point: a device value far beyond the view must not overflow an int
        const double x = std::trunc(X * fx), y = std::trunc(Y * fy);
        const double right = std::trunc(W * fx + x), bottom = std::trunc(H * fy + y);
        if (x < 0 || y < 0 || right > view.width() || bottom > view.height())
            continue;
        cells[4 * k] = QString::number(X);
        cells[4 * k + 1] = QString::number(Y);
        cells[4 * k + 2] = QString::number(W);
        cells[4 * k + 3] = QString::number(H);
    }
    return cells;
}

QByteArray rectText(const QStringList &cells, int *count)
{
    QByteArray text;
    int n = 0;
    for (int k = 0; k < kAreas && 4 * k + 3 < cells.size(); ++k) {
        bool complete = true;
        for (int j = 0; j < 4; ++j)
            complete = complete && !cells[4 * k + j].isEmpty();
        if (!complete)
            continue;
        for (int j = 0; j < 4; ++j)
            text += QByteArray::number(cellValue(cells[4 * k + j])) + (j == 3 ? ";" : ",");
        ++n;
    }
    if (count)
        *count = n;
    return text;
}

QStringList cellsOfRectText(const char *text)
{
    QStringList cells;
    QString piece;
    for (const char *c = text; c && *c && cells.size() < kCells; ++c) {
        if (*c == ',' || *c == ';') {
            cells << piece.left(kCellChars);
            piece.clear();
        } else {
            piece += QLatin1Char(*c);
        }
    }
    while (cells.size() < kCells)
        cells << QString();
    return cells;
}

QByteArray maskBody(const QStringList &cells)
{
    RemoteCfgBodyWriter w;
    w.line("<Mask>");
    for (const char *stream : {"<MainStream", "<SubStream"}) {
        w.line(stream);
        for (int i = 0; i < kCells; ++i)
            w.attr(kAreaNames[i], i < cells.size() ? cellValue(cells[i]) : 0, i == kCells - 1 ? "/>" : "");
    }
    w.line("</Mask>");
    return w.body();
}

} // namespace privacy_mask

using namespace privacy_mask;

namespace {

constexpr int kRetryMs = 100;
constexpr int kAfterSaveMs = 20;

QStringList emptyCells()
{
    QStringList cells;
    for (int i = 0; i < kCells; ++i)
        cells << QString();
    return cells;
}

} // namespace

MD_PrivacyHide_Widget::MD_PrivacyHide_Widget(DKV_DEV_INFO *dev, QWidget *parent)
    : RemoteCfg_Widget(dev, parent), m_cells(emptyCells())
{
    m_retryTimer = new QTimer(this);
    m_retryTimer->setSingleShot(true);
    connect(m_retryTimer, &QTimer::timeout, this, &MD_PrivacyHide_Widget::slotCheckDrawLastMaskRect);
}

MD_PrivacyHide_Widget::~MD_PrivacyHide_Widget()
{
    stopPreview();
}

void MD_PrivacyHide_Widget::requestConfig(DKV_DEV_INFO *dev)
{
    RemoteCfg_Widget::requestConfig(dev);
    if (RemoteCfgSender::instance()->getConfig(device, CMD_MEDIA_CONFIG_BASE, nullptr, channel) >= 0)
        m_requested = true;
}

int MD_PrivacyHide_Widget::setCapability(const TDevCapabilityInfo *capability)
{
    if (!capability)
        return -1;
    if (!m_capability)
        m_capability = std::make_unique<TDevCapabilityInfo>();
    *m_capability = *capability;
    stopPreview();
    return 0;
}

void MD_PrivacyHide_Widget::onRefreshUI(const TMediaConfigInfo *media)
{
    if (media)
        onRefreshUI(*media);
}

void MD_PrivacyHide_Widget::onRefreshUI(const TMediaConfigInfo &media)
{
    if (!m_requested)
        return;
    m_requested = false;
    m_media = media;
    if (!m_formBuilt) {
        initUI();
        m_formBuilt = true;
    }
    m_retryCount = 0;
    m_retryTimer->stop();
}

void MD_PrivacyHide_Widget::initUI()
{
    auto *upper = new QGroupBox(this);
    upper->setStyleSheet(QStringLiteral("QGroupBox {border:none;}"));
    auto *grid = new QGridLayout(upper);
    grid->setContentsMargins(0, 0, 0, 0);
    m_hint = new QLabel(upper);
    m_hint->setAlignment(Qt::AlignCenter);
    const QString image = appRootDir + QStringLiteral("/Skin/Default/MainWinodw/") + QStringLiteral("mw_button");
    m_clearBtn = new PushButton(upper);
    m_clearBtn->setButtonText(tr("Clear"));
    m_saveBtn = new PushButton(upper);
    m_saveBtn->setButtonText(tr("Save"));
    for (PushButton *b : {m_clearBtn, m_saveBtn}) {
        b->setImagePath(image);
        b->setFixedSize(75, 23);
    }
    connect(m_clearBtn, &QPushButton::clicked, this, &MD_PrivacyHide_Widget::onClearBtnClicked);
    connect(m_saveBtn, &QPushButton::clicked, this, &MD_PrivacyHide_Widget::onSaveBtnClicked);
    grid->addWidget(m_hint, 0, 0);
    grid->addWidget(m_clearBtn, 0, 1);
    grid->addWidget(m_saveBtn, 0, 2);
    grid->setRowStretch(0, 5);
    grid->setRowStretch(1, 1);

    auto *previewBox = new QGroupBox(this);
    auto *row = new QHBoxLayout(previewBox);
    QWidget *view = nullptr;
    if (renderMode != 0) {
        m_d3dView = new ZEL_VideoView_RmCfg_D3D(this, channel);
        m_d3dView->setWindowIndex(1);
        view = m_d3dView;
    } else {
        m_glView = new ZEL_VideoView_RmCfg(this, channel);
        m_glView->setWindowIndex(1);
        view = m_glView;
    }
    row->addWidget(view);

    auto *page = new QVBoxLayout(this);
    page->addWidget(upper, 20);
    page->addWidget(previewBox, 200);
    page->addWidget(new QLabel(this), 20);

    m_repaintTimer = startTimer(kRepaintMs, Qt::CoarseTimer);
}

bool MD_PrivacyHide_Widget::isPreviewing() const
{
    if (m_glView)
        return m_glView->isPreviewing();
    return m_d3dView && m_d3dView->isPreviewing();
}

QWidget *MD_PrivacyHide_Widget::previewView() const
{
    if (m_glView)
        return m_glView;
    return m_d3dView;
}

OverlayEditor *MD_PrivacyHide_Widget::maskEditor() const
{
    if (m_glView)
        return m_glView;
    return m_d3dView;
}

QString MD_PrivacyHide_Widget::hintText() const
{
    return m_hint ? m_hint->text() : QString();
}

bool MD_PrivacyHide_Widget::isRetryPending() const
{
    return m_retryTimer->isActive();
}

void MD_PrivacyHide_Widget::startPreview()
{
    if (!device || !m_capability || isPreviewing())
        return;
    if (m_glView)
        m_glView->startPreview(device, m_capability.get(), 0);
    else if (m_d3dView)
        m_d3dView->startPreview(device, m_capability.get(), 0);
}

void MD_PrivacyHide_Widget::stopPreview()
{
    if (!device || !isPreviewing())
        return;
    if (m_glView) {
        m_glView->setStopped(true);
        m_glView->stopPreview(device, 0);
    } else if (m_d3dView) {
        m_d3dView->setStopped(true);
        m_d3dView->stopPreview(device, 0);
    }
}

void MD_PrivacyHide_Widget::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_repaintTimer) {
        RemoteCfg_Widget::timerEvent(event);
        return;
    }
    // the Direct3D view presents its frames itself
    if (m_glView && m_glView->isPreviewing())
        m_glView->update();
}

void MD_PrivacyHide_Widget::resizeEvent(QResizeEvent *event)
{
    RemoteCfg_Widget::resizeEvent(event);
    adjustButtonSize(m_clearBtn);
    adjustButtonSize(m_saveBtn);
}

void MD_PrivacyHide_Widget::slotCheckDrawLastMaskRect()
{
    OverlayEditor *editor = maskEditor();
    if (!editor)
        return;
    const QSize video = m_glView ? m_glView->previewVideoSize() : m_d3dView->previewVideoSize();
    const QSize view = m_glView ? m_glView->previewViewSize() : m_d3dView->previewViewSize();
    // no picture yet (or a view not laid out): try again, at most ten times per refresh
    if (video.width() < 100 || video.height() < 100 || view.width() <= 0 || view.height() <= 0) {
        ++m_retryCount;
        if (m_retryCount < kMaxDrawAttempts)
            m_retryTimer->start(kRetryMs);
        return;
    }
    m_cells = drawableCells(mainStreamAreas(m_media), video, view);
    editor->setMaskEditMode(1);
    int count = 0;
    const QByteArray text = rectText(m_cells, &count);
    editor->clearMaskRects();
    editor->setMaskRects(text.constData(), count);
    previewView()->update();
}

void MD_PrivacyHide_Widget::customEvent(QEvent *event)
{
    auto *e = dynamic_cast<VantoraEvent *>(event);
    if (!e) {
        RemoteCfg_Widget::customEvent(event);
        return;
    }
    switch (e->eventType) {
    case EVT_PRIVACY_MASK_REFRESH:
        slotCheckDrawLastMaskRect();
        break;
    case EVT_PREVIEW_HOVER:
        if (m_hint)
            m_hint->setText(e->payload == 1 ? tr("Left-click and drag to draw the occlusion area, (up to 4 areas) \n"
                                                 "Left-click the selected area to cancel the area and reselect")
                                            : QString());
        break;
    case EVT_PREVIEW_PRESS:
        // back from full screen, which cleared the view's rectangles: draw the stored ones again
        requestConfig(device);
        break;
    default:
        break;
    }
}

bool MD_PrivacyHide_Widget::showsWindowedStream() const
{
    if (m_glView)
        return m_glView->previewStreamHandle() != 0 && !m_glView->isFullScreenPreview();
    return m_d3dView && m_d3dView->previewStreamHandle() != 0 && !m_d3dView->isFullScreenPreview();
}

void MD_PrivacyHide_Widget::onSaveBtnClicked()
{
    m_cells = emptyCells();
    if (!showsWindowedStream()) {
        // the view's rectangles are unknown: sending zeros would wipe the device's masks
        showMessage(tr("Error"), tr("The privacy masks can be saved only while the preview shows video"));
        return;
    }
    char text[256] = {};
    if (maskEditor()->getMaskRects(text) != 0)
        return;   // no complete rectangle: nothing to save
    m_cells = cellsOfRectText(text);
    sendMasks(m_cells, false);
}

void MD_PrivacyHide_Widget::onClearBtnClicked()
{
    QStringList zeros;
    for (int i = 0; i < kCells; ++i)
        zeros << QStringLiteral("0");
    sendMasks(zeros, true);
}

void MD_PrivacyHide_Widget::sendMasks(const QStringList &cells, bool clearing)
{
    if (pendingWriteCount() == 0)
        m_pendingClears.clear();   // writes the closed dialog dropped
    m_pendingClears << clearing;
    sendWrite(CMD_SET_PRIVACY_MASK, maskBody(cells));
}

void MD_PrivacyHide_Widget::writeFinished(int code, bool ok)
{
    if (code != CMD_SET_PRIVACY_MASK || m_pendingClears.isEmpty())
        return;
    const bool clearing = m_pendingClears.takeFirst();
    if (!ok || !showsWindowedStream())
        return;   // a refusal keeps the drawn rectangles
    if (clearing) {
        requestConfig(device);
        return;
    }
    // a short pause lets the device apply the masks before they are read back
    QTimer::singleShot(kAfterSaveMs, this, [this] { afterSave(); });
}

void MD_PrivacyHide_Widget::afterSave()
{
    if (!showsWindowedStream())
        return;   // left meanwhile (another page, the dialog closed)
    if (OverlayEditor *editor = maskEditor())
        editor->clearMaskRects();
    requestConfig(device);
}
