#include "page_turn_manager.h"

#include <algorithm>

PageTurnManager::PageTurnManager(QObject *parent) : QObject(parent) {}

int PageTurnManager::pageCount() const
{
    return (kItemCount + m_pageSize - 1) / m_pageSize;
}

QList<int> PageTurnManager::range(int from, int to) const
{
    QList<int> items;
    for (int i = from; i < std::min(kItemCount, to); ++i)
        items.append(i);
    return items;
}

QList<int> PageTurnManager::currentPageItems() const
{
    return range(m_pageSize * m_currentPage, m_pageSize * (m_currentPage + 1));
}

QList<int> PageTurnManager::nextPageItems() const
{
    if (m_currentPage + 1 >= pageCount())
        return {};
    return pageItems(m_currentPage + 2);
}

QList<int> PageTurnManager::previousPageItems() const
{
    if (m_currentPage <= 0)
        return {};
    return pageItems(m_currentPage);
}

QList<int> PageTurnManager::pageItems(int page) const
{
    if (page < 1 || page > pageCount())
        return {};
    return range((page - 1) * m_pageSize, page * m_pageSize);
}

int PageTurnManager::pageOfItem(int index) const
{
    if (index < 0 || index >= kItemCount)
        return -1;
    return index / m_pageSize + 1;
}

bool PageTurnManager::hasNextPage() const { return m_currentPage + 1 < pageCount(); }
bool PageTurnManager::hasPreviousPage() const { return m_currentPage > 0; }

void PageTurnManager::setCurrentPage(int page)
{
    if (page < 1 || page > pageCount())
        return;
    m_currentPage = page - 1;
    emit signalUpdatePageInfo(page, pageCount());
}

void PageTurnManager::setPageSize(int size)
{
    if (size < 1 || size > kItemCount)
        return;
    m_pageSize = size;
    m_currentPage = std::max(0, std::min(m_currentPage, pageCount() - 1));
}
