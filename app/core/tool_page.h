#pragma once

#include <QWidget>

namespace Ui { class ToolPage; }

// One tile of the main window's page bar: a picture over a caption. A left click posts
// EVT_OPEN_TOOL_PAGE with the tile's page id to the window that owns it.
class ToolPage : public QWidget
{
    Q_OBJECT
public:
    ToolPage(int pageId, QWidget *parent);
    ~ToolPage() override;

    void refreshLook(bool selected);
    int pageId() const { return m_pageId; }
    void setShown(bool shown) { m_shown = shown; }
    bool isShown() const { return m_shown; }
    QString caption() const;
    QString imageName() const { return m_imageName; }
    QString activeImageName() const { return m_activeImageName; }
    QPixmap picture() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    Ui::ToolPage *ui;
    int m_pageId;
    QWidget *m_receiver;
    bool m_shown = false;
    QString m_imageName;
    QString m_activeImageName;
};
