#include "split_screen_console_widget.h"

#include "app_globals.h"
#include "skin_utils.h"

#include <QGridLayout>
#include <QPushButton>
#include <QTimer>

namespace {
struct SplitButton
{
    const char *name;
    int row, column, value;
    const char *normal, *active;
};
const SplitButton kButtons[] = {
    {"m_btn1", 0, 0, 1, "mvc_1.png", "mvc_1A.png"},
    {"m_btn2", 0, 1, 2, "mvc_2.png", "mvc_2A.png"},
    {"m_btn2LR", 0, 2, 3, "mvc_2_lr.png", "mvc_2A_lr.png"},
    {"m_btn4", 0, 3, 4, "mvc_4.png", "mvc_4A.png"},
    {"m_btn6", 0, 4, 6, "mvc_6.png", "mvc_6A.png"},
    {"m_btn8", 0, 5, 8, "mvc_8.png", "mvc_8A.png"},
    {"m_btn9", 0, 6, 9, "mvc_9.png", "mvc_9A.png"},
    {"m_btn10", 1, 0, 10, "mvc_10.png", "mvc_10A.png"},
    {"m_btn13", 1, 1, 13, "mvc_13.png", "mvc_13A.png"},
    {"m_btn16", 1, 2, 16, "mvc_16.png", "mvc_16A.png"},
    {"m_btn25", 1, 3, 25, "mvc_25.png", "mvc_25A.png"},
    {"m_btn36", 1, 4, 36, "mvc_36.png", "mvc_36A.png"},
    {"m_btn49", 1, 5, 49, "mvc_49.png", "mvc_49A.png"},
    {"m_btn64", 1, 6, 64, "mvc_64.png", "mvc_64A.png"},
};
}

SplitScreenConsoleWidget::SplitScreenConsoleWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SplitScreenConsoleWidget"));
    setWindowTitle(QStringLiteral("SplitScreenConsoleWidget"));
    setFixedSize(m_formWidth, m_formHeight);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // with Direct3D the video is drawn by windows of its own: only a tool window stays above it
    setWindowFlags(renderMode == 1 ? Qt::Tool | Qt::FramelessWindowHint : Qt::FramelessWindowHint);

    auto *outer = new QGridLayout(this);
    outer->setObjectName(QStringLiteral("gridLayout"));
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    m_widget = new QWidget(this);
    m_widget->setObjectName(QStringLiteral("widget"));
    m_widget->setStyleSheet(
        QStringLiteral("QWidget#widget{background: #ffffff;border: 1px solid #cccccc;border-radius: 5px;}"));
    outer->addWidget(m_widget, 0, 0);
    auto *grid = new QGridLayout(m_widget);
    grid->setObjectName(QStringLiteral("gridLayout_2"));
    grid->setSpacing(12);
    grid->setContentsMargins(11, 11, 11, 11);
    for (const SplitButton &b : kButtons) {
        auto *button = new QPushButton(m_widget);
        button->setObjectName(QLatin1String(b.name));
        button->setFixedSize(32, 32);
        button->setProperty("data", b.value);
        setButtonSkin(button, SkinMainWindow, QLatin1String(b.normal), QLatin1String(b.active),
                      QLatin1String(b.active));
        grid->addWidget(button, b.row, b.column);
        // released(), not clicked(): the choice counts when the button lets go
        connect(button, &QPushButton::released, this, &SplitScreenConsoleWidget::slotSplitBtnClicked);
    }
}

double SplitScreenConsoleWidget::scale() { return mainWindowScreenWidth() < 2560 ? 1.0 : 1.5; }

int SplitScreenConsoleWidget::popupWidth() const
{
    const double f = scale();
    return 7 * int(m_buttonSize * f) + 6 * int(m_spacing * f) + 2 * int(m_margin * f);
}

int SplitScreenConsoleWidget::popupHeight() const
{
    const double f = scale();
    return int(m_spacing * f) + 2 * int(m_margin * f) + 2 * int(m_buttonSize * f);
}

QPushButton *SplitScreenConsoleWidget::button(const QString &objectName) const
{
    return findChild<QPushButton *>(objectName);
}

void SplitScreenConsoleWidget::slotSplitBtnClicked()
{
    auto *button = qobject_cast<QPushButton *>(sender());
    if (!button)
        return;
    emit signalSwitchSplitScreen(button->property("data").toInt());
}

void SplitScreenConsoleWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    const double f = scale();
    const int b = int(m_buttonSize * f);
    const int s = int(m_spacing * f);
    const int m = int(m_margin * f);
    for (QPushButton *button : findChildren<QPushButton *>())
        button->setFixedSize(b, b);
    if (auto *grid = m_widget->findChild<QGridLayout *>(QStringLiteral("gridLayout_2"))) {
        grid->setSpacing(s);
        grid->setContentsMargins(m, m, m, m);
    }
    const int w = popupWidth();
    const int h = popupHeight();
    QTimer::singleShot(10, this, [this, w, h] { setFixedSize(w, h); });
}
