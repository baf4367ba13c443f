#pragma once
// The live-view console strip below the grid. This form carries the signals and slots
// the page connects; its buttons come with the console itself.

#include <QWidget>

class MainViewConsoleForm : public QWidget
{
    Q_OBJECT
public:
    explicit MainViewConsoleForm(QWidget *parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("MainViewConsoleForm"));
    }

    // The floating-window button is offered for splits below 10.
    void updateFloatingWindowButton(int split)
    {
        m_floatingSplit = split;
        m_floatingButtonShown = split < 10;
    }
    bool isFloatingButtonShown() const { return m_floatingButtonShown; }
    int floatingButtonSplit() const { return m_floatingSplit; }
    void adjustSizes() {}

    int currentPage() const { return m_page; }
    int pageCount() const { return m_pageCount; }
    int stopClicks() const { return m_stopClicks; }
    int patrolClicks() const { return m_patrolClicks; }
    int displayModeClicks() const { return m_displayModeClicks; }

signals:
    void sigFloatingWindow();
    void sigOneClickCapture();
    void sigOneClickRecord(bool isRecord);
    void sigPreviousPage();
    void sigNextPage();
    void sigSkipPage(int pageNumber);

public slots:
    void onUpdatePageInfo(int currentPage, int pageCount)
    {
        m_page = currentPage;
        m_pageCount = pageCount;
    }
    void on_m_btnStop_clicked() { ++m_stopClicks; }
    void on_m_btnPatrol_clicked() { ++m_patrolClicks; }
    void on_m_btnDisplayMode_clicked() { ++m_displayModeClicks; }

private:
    int m_page = 1;
    int m_pageCount = 8;
    int m_floatingSplit = 9;
    bool m_floatingButtonShown = true;
    int m_stopClicks = 0;
    int m_patrolClicks = 0;
    int m_displayModeClicks = 0;
};
