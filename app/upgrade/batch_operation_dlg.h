#pragma once

#include <QDialog>
#include <QStringList>

struct TDevResponseInfo;

// The batch firmware and configuration operation dialog: its rows are the online
// devices the operation can run on.
class BatchOperationDlg : public QDialog
{
    Q_OBJECT
public:
    explicit BatchOperationDlg(QWidget *parent = nullptr);

    // Device events 2, 3 and 5 (offline, removed) drop the device's row; 4 (online)
    // adds it again.
    void onDeviceStateChanged(TDevResponseInfo *event);
    void addDeviceRow(qint64 loginHandle);
    QList<qint64> rows() const { return m_rows; }

private:
    QList<qint64> m_rows;
};
