#include "al_smart_page.h"

#include "al_item_widget_factory.h"
#include "app_globals.h"
#include "config_preview.h"
#include "push_button.h"
#include "remote_cfg_sender.h"
#include "t_dev_capability_info.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QTime>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <algorithm>

AL_SmartPage::AL_SmartPage(DKV_DEV_INFO *device, QWidget *parent, int kind, bool withPreview)
    : RemoteCfg_Widget(device, parent), m_kind(kind), m_withPreview(withPreview)
{
    if (m_withPreview)
        m_repaintTimer = startTimer(kRepaintMs, Qt::CoarseTimer);
}

AL_SmartPage::~AL_SmartPage()
{
    if (device && m_factory && m_factory->isPreviewing())
        m_factory->stopPreview(device, kPreviewStream);
}

void AL_SmartPage::requestConfig(DKV_DEV_INFO *dev)
{
    RemoteCfg_Widget::requestConfig(dev);
    if (m_capability && capabilityAllows(*m_capability))
        sendRead();
}

int AL_SmartPage::sendRead()
{
    return RemoteCfgSender::instance()->getConfig(device, readCode(), nullptr, channel);
}

int AL_SmartPage::setCapability(const TDevCapabilityInfo *capability)
{
    if (!capability)
        return -1;
    if (!m_capability)
        m_capability = std::make_unique<TDevCapabilityInfo>();
    *m_capability = *capability;
    return 0;
}

void AL_SmartPage::setDevMType(int type)
{
    m_devMType = type;
}

void AL_SmartPage::resetDefaultShape(int)
{
}

void AL_SmartPage::buildFrame()
{
    if (m_controlsBuilt)
        return;
    if (!m_groupBox) {
        m_groupBox = new QGroupBox(groupTitle(), this);
        m_groupBox->setStyleSheet(QStringLiteral("QGroupBox::title{color:green;}"));
    }
    auto *box = new QHBoxLayout(m_groupBox);
    box->addWidget(makeContent());

    const QString image = appRootDir + QStringLiteral("/Skin/Default/MainWinodw/") + QStringLiteral("mw_button");
    if (!m_saveButton) {
        m_saveButton = new PushButton(this);
        m_saveButton->setImagePath(image);
        m_saveButton->setGeometry(10, 500, 75, 23);
        m_saveButton->setButtonText(saveText());
        connect(m_saveButton, &QPushButton::clicked, this, &AL_SmartPage::onSaveBtnClicked);
    }
    if (!m_defaultButton) {
        m_defaultButton = new PushButton(this);
        m_defaultButton->setImagePath(image);
        m_defaultButton->setGeometry(110, 500, 75, 23);
        m_defaultButton->setButtonText(defaultText());
        connect(m_defaultButton, &QPushButton::clicked, this, &AL_SmartPage::onDefaultBtnClicked);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_saveButton);
    buttons->addWidget(m_defaultButton);
    buttons->addStretch();
    if (!m_pageLayout) {
        m_pageLayout = new QVBoxLayout(this);
        m_pageLayout->addWidget(m_groupBox);
        m_pageLayout->addLayout(buttons);
        m_pageLayout->addStretch();
    }
    m_controlsBuilt = true;
}

QWidget *AL_SmartPage::makeContent()
{
    if (!m_factory)
        m_factory = makeFactory(m_kind);
    return m_factory;
}

AL_ItemWidgetFactory *AL_SmartPage::makeFactory(int kind)
{
    auto *factory = new AL_ItemWidgetFactory(kind, this, channel);
    // the set-up steps choose optional columns from these
    factory->setCapability(m_capability.get());
    factory->setDevMType(m_devMType);
    factory->createControls();
    factory->layoutRows();
    return factory;
}

bool AL_SmartPage::isPreviewing() const
{
    return m_factory && m_factory->isPreviewing();
}

void AL_SmartPage::startPreview()
{
    if (!m_withPreview || !m_factory || !m_factory->previewView() || !device || !m_capability
        || m_factory->isPreviewing())
        return;
    m_factory->startPreview(device, m_capability.get(), kPreviewStream);
}

void AL_SmartPage::stopPreview()
{
    if (!m_withPreview || !device || !m_factory || !m_factory->isPreviewing())
        return;
    m_factory->stopPreview(device, kPreviewStream);
}

void AL_SmartPage::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_repaintTimer) {
        RemoteCfg_Widget::timerEvent(event);
        return;
    }
    // the Direct3D preview presents every frame itself
    if (renderMode == 1 || !m_capability || !m_factory)
        return;
    if (m_factory->m_glPreview && m_factory->m_glPreview->isPreviewing())
        m_factory->m_glPreview->update();
}

void AL_SmartPage::resizeEvent(QResizeEvent *event)
{
    RemoteCfg_Widget::resizeEvent(event);
    adjustButtonSize(m_defaultButton);
    adjustButtonSize(m_saveButton);
}

// ---- grid

QPoint AL_SmartPage::viewToGrid(QPoint p, QSize view)
{
    if (view.width() <= 0 || view.height() <= 0)
        return QPoint();
    const qint64 x = qint64(p.x()) * kGridWidth / view.width();
    const qint64 y = qint64(p.y()) * kGridHeight / view.height();
    return QPoint(int(std::clamp<qint64>(x, 0, kGridWidth - 1)), int(std::clamp<qint64>(y, 0, kGridHeight - 1)));
}

void AL_SmartPage::scalePointsToGrid(int tw, int th, int sw, int sh, QPoint *points, int count)
{
    if (tw <= 0 || th <= 0 || sw <= 0 || sh <= 0 || !points)
        return;
    for (int i = 0; i < count; ++i) {
        QPoint &p = points[i];
        if (p.isNull())
            continue;
        p = QPoint(int(qint64(p.x()) * tw / sw), int(qint64(p.y()) * th / sh));
    }
}

// ---- period strings

namespace {

const QString kEmptyTime = QStringLiteral("00:00:00");

void writeSlot(AL_ItemWidgetFactory *factory, int row, int column, const QTime &start, const QTime &end, bool set)
{
    QWidget *cell = factory->slotCell(row, column);
    // 00:00:00 to 00:00:00 is no slot
    set = set && !(start == QTime(0, 0, 0) && end == QTime(0, 0, 0));
    AL_ItemWidgetFactory::setSlotText(cell, AL_ItemWidgetFactory::SlotStart, start.toString(QStringLiteral("hh:mm:ss")));
    AL_ItemWidgetFactory::setSlotText(cell, AL_ItemWidgetFactory::SlotEnd, end.toString(QStringLiteral("hh:mm:ss")));
    if (set)
        AL_ItemWidgetFactory::showSlotSet(cell);
    else
        AL_ItemWidgetFactory::showSlotEmpty(cell);
}

// "h:m:s" from the three parts of one side of an item, or an invalid time
bool readTime(const QString &text, QTime *out)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 3)
        return false;
    *out = QTime::fromString(parts[0] + QLatin1Char(':') + parts[1] + QLatin1Char(':') + parts[2],
                             QStringLiteral("h:m:s"));
    // an impossible time would show, and go back, as an empty label
    return out->isValid();
}

} // namespace

void AL_SmartPage::setPeriodColumn(AL_ItemWidgetFactory *factory, const QString &text, int count, int column)
{
    if (!factory || !factory->m_timeSlotTable)
        return;
    const QStringList items = text.split(QLatin1Char(','));
    for (int row = 0; row < AL_ItemWidgetFactory::kSlotRows; ++row) {
        QTime start(0, 0, 0), end(0, 0, 0);
        const bool set = row < count && row < items.size();
        if (set) {
            const QString &item = items[row];
            const int open = item.indexOf(QLatin1Char('['));
            const int dash = item.indexOf(QLatin1Char('-'));
            const int close = item.indexOf(QLatin1Char(']'));
            if (open < 0 || dash < 0 || close < 0 || !(open < dash && dash < close))
                return;
            if (!readTime(item.mid(open + 1, dash - open - 1), &start)
                || !readTime(item.mid(dash + 1, close - dash - 1), &end))
                return;
        }
        writeSlot(factory, row, column, start, end, set);
    }
}

void AL_SmartPage::setPeriodColumnFromLists(AL_ItemWidgetFactory *factory, const QStringList &starts,
                                            const QStringList &ends, int count, int column)
{
    if (!factory || !factory->m_timeSlotTable)
        return;
    for (int row = 0; row < AL_ItemWidgetFactory::kSlotRows; ++row) {
        QTime start(0, 0, 0), end(0, 0, 0);
        // the caller promises count items; a short list still reads as empty slots
        const bool set = row < count && row < starts.size() && row < ends.size();
        if (set) {
            start = QTime::fromString(starts[row], QStringLiteral("hh:mm:ss"));
            end = QTime::fromString(ends[row], QStringLiteral("hh:mm:ss"));
            if (!start.isValid() || !end.isValid())
                return;   // as an unreadable bracket item: this row and the later ones stay
        }
        writeSlot(factory, row, column, start, end, set);
    }
}

QString AL_SmartPage::normalizeTimeText(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() <= 2)
        return text;
    return QString::asprintf("%02d:%02d:%02d", parts[0].toInt(), parts[1].toInt(), parts[2].toInt());
}
