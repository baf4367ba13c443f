#include "qsys_config_label.h"

#include "vantora_event.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>

namespace {
QFont entryFont(int pointSize)
{
    QFont f(QStringLiteral("Timers"));
    f.setPointSize(pointSize);
    f.setWeight(75);
    f.setItalic(false);
    return f;
}

void setTextColour(QLabel *label, const QColor &c)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, c);
    label->setPalette(pal);
}
} // namespace

QSysConfigLabel::QSysConfigLabel(int index, const QString &text, const QString &picture1,
                                 const QString &picture2, QWidget *parent)
    : QWidget(parent), m_index(index), m_receiver(parent), m_text(text),
      m_picture1(picture1), m_picture2(picture2)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("QSysConfigLabel"));
    resize(151, 58);
    setWindowTitle(tr("QSysConfigLabel"));
    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    auto make = [this](const char *name) {
        auto *l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    m_LabelTextLeft = make("m_LabelTextLeft");
    m_LabelTextLeft->setMaximumWidth(1);
    m_LabelTextTop = make("m_LabelTextTop");
    m_LabelTextTop->setMaximumHeight(1);
    m_LabelText = make("m_LabelText");
    m_LabelTextDown = make("m_LabelTextDown");
    m_LabelTextDown->setMaximumHeight(1);
    m_LabelTextRight = make("m_LabelTextRight");
    m_LabelTextRight->setMaximumWidth(1);
    grid->addWidget(m_LabelTextLeft, 0, 0, 3, 1);
    grid->addWidget(m_LabelTextTop, 0, 1);
    grid->addWidget(m_LabelText, 1, 1);
    grid->addWidget(m_LabelTextDown, 2, 1);
    grid->addWidget(m_LabelTextRight, 0, 2, 3, 1);

    QPalette pal = palette();
    pal.setBrush(QPalette::All, QPalette::Window, QBrush(QColor(235, 235, 235)));
    setPalette(pal);
    setAutoFillBackground(true);

    m_LabelText->setFont(entryFont(10));
    m_LabelText->setAlignment(Qt::AlignCenter);
    setTextColour(m_LabelText, QColor(28, 169, 54));
    m_LabelText->setText(text);
}

QLabel *QSysConfigLabel::edgeLabel(int side) const
{
    switch (side) {
    case 0: return m_LabelTextLeft;
    case 1: return m_LabelTextTop;
    case 2: return m_LabelTextRight;
    case 3: return m_LabelTextDown;
    default: return nullptr;
    }
}

void QSysConfigLabel::setText(const QString &text)
{
    m_text = text;
    m_LabelText->setText(text);
}

void QSysConfigLabel::setTextColor(const QColor &colour)
{
    setTextColour(m_LabelText, colour);
    m_LabelText->setFont(entryFont(10));
}

void QSysConfigLabel::colourEdges(bool left, bool top, bool right, bool bottom, const QColor &hidden)
{
    const bool shown[4] = {left, top, right, bottom};
    for (int side = 0; side < 4; ++side) {
        QLabel *l = edgeLabel(side);
        l->setAutoFillBackground(true);
        QPalette pal = l->palette();
        pal.setColor(QPalette::Window, shown[side] ? QColor(0, 0, 0) : hidden);
        l->setPalette(pal);
    }
}

void QSysConfigLabel::setEdgeLines(bool left, bool top, bool right, bool bottom)
{
    colourEdges(left, top, right, bottom, QColor(255, 255, 255));
}

void QSysConfigLabel::setEdgeLinesOnGrey(bool left, bool top, bool right, bool bottom)
{
    colourEdges(left, top, right, bottom, QColor(235, 235, 235));
}

void QSysConfigLabel::setLabelSize(int x, int y, int width, int height)
{
    Q_UNUSED(x);
    Q_UNUSED(y);
    setFixedSize(width, height);
    switch (m_index) {
    case 0: case 7: case 10: case 12: case 15:
        setEdgeLines(false, false, false, true);
        break;
    case 1: case 2: case 3: case 8: case 9: case 11: case 13: case 14:
    case 16: case 17: case 18: case 19:
        setEdgeLines(false, false, true, false);
        break;
    default:
        break;
    }
}

void QSysConfigLabel::enterEvent(QEvent *event)
{
    if (event->type() != QEvent::Enter)
        return;
    switch (m_index) {
    case 0: case 4: case 7: case 10: case 12: case 15:
        QCoreApplication::postEvent(m_receiver, new VantoraEvent(EVT_CONFIG_MENU_GROUP, m_index, 0));
        break;
    default:
        if (unsigned(m_index) <= 19u)
            QCoreApplication::postEvent(m_receiver, new VantoraEvent(EVT_CONFIG_MENU_ITEM, m_index, 0));
        break;
    }
    setTextColour(m_LabelText, QColor(236, 108, 0));
    m_LabelText->setFont(entryFont(12));
}
