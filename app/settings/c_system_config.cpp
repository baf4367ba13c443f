#include "c_system_config.h"

#include "c_sys_basic_config.h"
#include "c_sys_path_config.h"
#include "c_sys_time_config.h"
#include "local_config.h"
#include "login_flags.h"
#include "qsys_config_label.h"
#include "vantora_event.h"

#include <QLabel>

#include <cstring>

CSystemConfig::CSystemConfig(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CSystemConfig"));
    resize(574, 300);
    setWindowTitle(tr("CSystemConfig"));
    m_separator = new QLabel(this);
    m_basic = new CSysBasicConfig(this);
    m_path = new CSysPathConfig(this);
    m_time = new CSysTimeConfig(this);
    m_entries[0] = new QSysConfigLabel(kBasicIndex, tr("Basic setting"), QString(), QString(), this);
    m_entries[1] = new QSysConfigLabel(kPathIndex, tr("Path setting"), QString(), QString(), this);
    m_entries[2] = new QSysConfigLabel(kTimeIndex, tr("Time setting"), QString(), QString(), this);
}

QSysConfigLabel *CSystemConfig::entry(int index) const
{
    for (QSysConfigLabel *e : m_entries)
        if (e->getIndex() == index)
            return e;
    return nullptr;
}

void CSystemConfig::refresh()
{
    m_separator->setGeometry(249, 50, 1, 500);
    QPalette black = m_separator->palette();
    black.setBrush(QPalette::All, QPalette::Window, QBrush(Qt::black));
    m_separator->setPalette(black);
    m_separator->setAutoFillBackground(true);

    for (int i = 0; i < 3; ++i) {
        m_entries[i]->setLabelSize(100, 100 + 50 * i, 150, 50);
        m_entries[i]->move(100, 100 + 50 * i);
        QPalette grey = m_entries[i]->palette();
        grey.setBrush(QPalette::All, QPalette::Window, QBrush(QColor(235, 235, 235)));
        m_entries[i]->setPalette(grey);
        m_entries[i]->setAutoFillBackground(true);
    }
    const QRect pageRect(250, 0, width() - 250, height());
    m_basic->setGeometry(pageRect);
    m_path->setGeometry(pageRect);
    m_time->setGeometry(pageRect);

    TLocalSettings all;
    std::memset(&all, 0, sizeof all);
    getLocalConfig(CFG_ITEM_ALL, &all);
    m_basic->loadSettings(&all.play);
    m_path->loadPaths(&all.paths);
    m_time->loadSettings(&all.timeSync);
    selectPage(kBasicIndex);
}

void CSystemConfig::selectPage(int index)
{
    for (QSysConfigLabel *e : m_entries) {
        if (e->getIndex() == index) {
            e->setEdgeLinesOnGrey(true, true, false, true);
            e->setTextColor(QColor(28, 169, 54));
        } else {
            e->setEdgeLines(false, false, true, false);
            e->setTextColor(QColor(0, 0, 0));
        }
    }
    TLocalSettings all;
    std::memset(&all, 0, sizeof all);
    getLocalConfig(CFG_ITEM_ALL, &all);
    m_basic->hide();
    m_path->hide();
    m_time->hide();
    if (index == kBasicIndex) {
        m_basic->loadSettings(&all.play);
        m_basic->show();
    } else if (index == kPathIndex) {
        m_path->loadPaths(&all.paths);
        m_path->show();
    } else if (index == kTimeIndex) {
        m_time->loadSettings(&all.timeSync);
        m_time->show();
    }
    // any other index: no page is shown and no entry is marked
}

void CSystemConfig::updateLoginState()
{
    entry(kTimeIndex)->setVisible(localUserLoggedIn);
    m_basic->updateLoginState();
}

void CSystemConfig::customEvent(QEvent *event)
{
    if (event->type() != QEvent::Type(EVT_CONFIG_MENU_ITEM))
        return;
    selectPage(int(static_cast<VantoraEvent *>(event)->payload));
}
