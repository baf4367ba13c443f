#include "mode_tips.h"

#include "local_config.h"
#include "skin_utils.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopWidget>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace {
constexpr int kNoReminderBit = 0x10;
}

ModeTips::ModeTips(int mode, QWidget *parent)
    : QDialog(parent), m_mode(mode)
{
    const QRect avail = QApplication::desktop()->availableGeometry();
    const int W = avail.width(), H = avail.height();
    m_desktopWidth = W;
    m_desktopHeight = H;
    m_width = W / 3;
    m_height = H / 3;

    setWindowFlags(Qt::FramelessWindowHint);
    resize(m_width, m_height);
    move((W - m_width) / 2, (H - m_height) / 2);

    m_text = new QLabel(this);
    const int textWidth = m_width - W / 15 - 10;
    m_text->setGeometry(W / 15 + 10, H / 30 + 5, textWidth, (H / 15) * 2);
    QFont textFont = m_text->font();
    textFont.setPixelSize(qMax(1, textWidth / 16));
    m_text->setFont(textFont);
    QPalette pal = m_text->palette();
    pal.setColor(QPalette::All, QPalette::WindowText, Qt::red);
    m_text->setPalette(pal);
    m_text->setAlignment(Qt::AlignTop);
    m_text->setWordWrap(true);
    m_text->setText(tr("The current mode is repair mode. Non-professional operations may cause equipment errors. "
                       "Please choose the operating mode carefully.(repair mode cannot log in to the cloud platform)"));

    m_check = new QCheckBox(tr("Do not remind again"), this);
    m_check->setGeometry(W / 15 + 10, m_text->height() + H / 30 + 10, textWidth, H / 30);
    connect(m_check, &QCheckBox::stateChanged, this, &ModeTips::SetCheckedData);

    QFont buttonFont = font();
    buttonFont.setPixelSize(qMax(1, H / 60));
    m_btnFactory = new QPushButton(tr("Repair mode"), this);
    m_btnFactory->setGeometry(W / 15, (H / 30) * 9 - 5, W / 12, H / 30);
    m_btnFactory->setFont(buttonFont);
    m_btnFactory->setFocus();
    connect(m_btnFactory, &QPushButton::clicked, this, &ModeTips::OnBtnFactoryMode);

    m_btnOrdinary = new QPushButton(tr("Return to normal mode"), this);
    m_btnOrdinary->setGeometry((W / 15) * 3, (H / 30) * 9 - 5, W / 12, H / 30);
    m_btnOrdinary->setFont(buttonFont);
    connect(m_btnOrdinary, &QPushButton::clicked, this, &ModeTips::OnBtnOrdinaryMode);
}

void ModeTips::SetCheckedData()
{
    m_noReminder = !m_noReminder;
}

void ModeTips::OnBtnFactoryMode()
{
    if (m_noReminder) {
        int word = 0;
        if (getLocalConfig(CFG_ITEM_MODE_WORD, &word) == 0) {
            word |= kNoReminderBit;
            setLocalConfig(CFG_ITEM_MODE_WORD, &word);
        }
    }
    accept();
}

void ModeTips::OnBtnOrdinaryMode()
{
    const int word = 0;
    setLocalConfig(CFG_ITEM_MODE_WORD, &word);
    accept();
}

void ModeTips::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPixmap title(skinFilePath(SkinMainWindow, QStringLiteral("mode_title.png")));
    const QPixmap tips(skinFilePath(SkinMainWindow, QStringLiteral("repair_mode_tips.png")));
    if (!title.isNull())
        painter.drawPixmap(QRect(0, 0, m_width, m_desktopHeight / 30), title);
    if (!tips.isNull())
        painter.drawPixmap(QRect(5, m_desktopHeight / 30, m_desktopWidth / 15, m_desktopWidth / 15), tips);
}
