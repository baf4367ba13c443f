#pragma once
// Consecutive free addresses on one subnet for several searched devices. The GUI thread
// runs the dialog and its progress tick; ModifyIPThread finds the addresses and sends
// them. The worker is stopped and joined before the dialog ends or goes away.

#include "drop_shadow_widget.h"
#include "device_manage_widget.h"

#include <QList>
#include <QThread>

#include <atomic>

class ModifyAllIPDlg;
class QLabel;
class QLineEdit;
class QPushButton;

class ModifyIPThread : public QThread
{
    Q_OBJECT
public:
    explicit ModifyIPThread(ModifyAllIPDlg *dlg) : m_dlg(dlg) {}

protected:
    void run() override;

private:
    ModifyAllIPDlg *m_dlg;
};

class ModifyAllIPDlg : public DropShadowWidget
{
    Q_OBJECT
    friend class ModifyIPThread;

public:
    explicit ModifyAllIPDlg(QWidget *parent = nullptr);
    ~ModifyAllIPDlg() override;

    // Copies the list and proposes start address, mask and gateway from the adapters.
    void setDevices(const QList<TSearchEntryCopy> &devices);
    // The list with the new values of the devices that accepted them (after the run).
    QList<TSearchEntryCopy> devices() const { return m_devices; }
    int refusedCount() const { return m_refused.load(); }
    int finishedCount() const { return m_finished.load(); }
    bool workerRunning() const { return m_thread && m_thread->isRunning(); }
    int workersStarted() const { return m_workersStarted; }

    bool checkIPv4(const QString &text);

    QLineEdit *startEdit() const { return m_StartIPAddrlineEdit; }
    QLineEdit *maskEdit() const { return m_NetmasklineEdit; }
    QLineEdit *gatewayEdit() const { return m_GatewaylineEdit; }
    QLabel *tipLabel() const { return m_lblTextInfo; }

signals:
    void signalModifyIPCompleted(int finishCnt, int totalCnt);

public slots:
    void onbtnCloseclicked();
    void onbtnOkClicked();
    void onbtnCancleClicked();
    void done(int r) override;

protected:
    void timerEvent(QTimerEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void modifyAllIP();
    void stopWorker();

    QList<TSearchEntryCopy> m_devices;
    std::atomic_int m_finished{0};
    std::atomic_int m_refused{0};
    std::atomic_bool m_stop{false};
    std::atomic_bool m_runDone{false};
    int m_elapsed = 0;
    int m_timerId = 0;
    int m_workersStarted = 0;
    QString m_start, m_mask, m_gateway;   // captured by OK for the worker
    ModifyIPThread *m_thread = nullptr;

    QLabel *m_lblTextTitle = nullptr, *m_lblTextInfo = nullptr;
    QPushButton *m_btnClose = nullptr, *m_OKBtn = nullptr, *m_CancelBtn = nullptr;
    QLineEdit *m_StartIPAddrlineEdit = nullptr, *m_NetmasklineEdit = nullptr, *m_GatewaylineEdit = nullptr;
};
