#pragma once

#include "t_upgrade_info.h"

#include <QWidget>

class QTextBrowser;

// The release notes of a client upgrade offer.
class UpdateContentWt : public QWidget
{
    Q_OBJECT
public:
    explicit UpdateContentWt(QWidget *parent = nullptr);

    void setUpgradeInfo(const TUpgradeInfo &info);
    QString text() const;

private:
    TUpgradeInfo m_info;
    QTextBrowser *m_view;
};
