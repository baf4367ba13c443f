#include "help_dialog.h"

#include "log_file.h"

#include <QLabel>

HelpDialog::HelpDialog(QWidget *parent) : QDialog(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("HelpDialog"));
    resize(730, 439);
    m_lb_tip = new QLabel(this);
    m_lb_tip->setObjectName(QStringLiteral("m_lb_tip"));
    m_lb_tip->setGeometry(10, 10, 711, 401);
    RetranslateUi();
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    m_lb_tip->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_lb_tip->setWordWrap(true);
    m_lb_tip->setAutoFillBackground(true);
    QPalette palette = m_lb_tip->palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(g, QPalette::Window, QColor(255, 255, 255, 255));
    m_lb_tip->setPalette(palette);
    LogPrint(DEBUG, "HelpDialog:: Help interface initialization completed");
}

void HelpDialog::RetranslateUi()
{
    setWindowTitle(tr("HelpDialog"));
    m_lb_tip->setText(tr(
        "Instructions for use:\n\n"
        "1. Select the recording data directory and wait for the initialization to complete "
        "(preconditions for all operations)\n\n"
        "2. Select the export save directory\n\n"
        "3. Clip or manually set the export start time and end time, click to start exporting, "
        "and export the MP4 file\n\n"
        "4. Click the date with the red dot in the calendar to start playing automatically\n\n"
        "5. On the timeline, you can click the left mouse button to select the playback time, "
        "hold the left mouse button and drag to select the time, scroll the mouse wheel to zoom "
        "the timeline in and out, and hover the mouse to show the time under the pointer\n\n"
        "6. After clicking the clip, press the right mouse button and drag to select the export "
        "time interval. Near the left and right edges of the clip area the mouse pointer changes "
        "its shape; clicking the clip button again, changing the playing date or starting an "
        "export cancels the clip drawing\n\n"
        "7. Change the date to play, it will be automatically synchronized to the export start "
        "time and end time\n\n"
        "8. Different log printing levels in the system settings will print different levels of "
        "logs. The higher the level, the more logs will be printed.\n\n"
        "9. The default export directory in the system settings will be synchronized to the export "
        "save directory of the main interface every time the tool is started"));
}

QString HelpDialog::text() const
{
    return m_lb_tip->text();
}
