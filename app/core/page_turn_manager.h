#pragma once

#include <QList>
#include <QObject>

// Page arithmetic of the live-view grid: 64 panes, one page of them visible at a time.
// Page numbers in arguments, results and the signal are 1-based.
class PageTurnManager : public QObject
{
    Q_OBJECT
public:
    static constexpr int kItemCount = 64;

    explicit PageTurnManager(QObject *parent = nullptr);

    int pageCount() const;
    int pageSize() const { return m_pageSize; }
    int currentPage() const { return m_currentPage + 1; }

    QList<int> currentPageItems() const;
    QList<int> nextPageItems() const;
    QList<int> previousPageItems() const;
    QList<int> pageItems(int page) const;
    int pageOfItem(int index) const;
    bool hasNextPage() const;
    bool hasPreviousPage() const;

    void setCurrentPage(int page);
    void setPageSize(int size);

signals:
    void signalUpdatePageInfo(int currentPage, int pageCount);

private:
    QList<int> range(int from, int to) const;

    int m_pageSize = 9;
    int m_currentPage = 0;   // 0-based
};
