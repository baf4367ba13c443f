#pragma once
// Moves searched devices onto free addresses of the PC's own subnets without asking,
// and rewrites the caller's matching device records. The GUI thread runs the dialog and
// its one-second tick, a QThread finds and sends the addresses; the worker has ended
// before exec() returns, so the caller may use its records at once.

#include "drop_shadow_widget.h"
#include "device_manage_widget.h"

#include <QList>

#include <atomic>

class QLabel;
class QPushButton;
class QThread;
class QTimer;
struct DKV_DEV_INFO;

class CAutoModifyIPDlg : public DropShadowWidget
{
    Q_OBJECT
public:
    explicit CAutoModifyIPDlg(QWidget *parent = nullptr);
    ~CAutoModifyIPDlg() override;

    void setMessage(const QString &text);
    // Starts the worker; the records stay the caller's and must outlive exec().
    void setDevices(const QList<TSearchEntryCopy> &devices, DKV_DEV_INFO *records, int count);

    int finishedCount() const { return m_finished.load(); }
    int refusedCount() const { return m_refused.load(); }
    bool workerRunning() const;
    QLabel *progressLabel() const { return m_lblModifyInfo; }
    QLabel *countLabel() const { return m_lblFinshInfo; }

    // Pause after each device, for the device to come up at its new address.
    static void setPauseMs(int ms);

public slots:
    void onbtnCloseclicked();
    void OnModifyIPTimer();
    void done(int r) override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void modifyThreadProc();
    void stopWorker();

    QList<TSearchEntryCopy> m_devices;
    DKV_DEV_INFO *m_records = nullptr;
    int m_recordCount = 0;
    int m_total = 0;
    std::atomic_int m_finished{0};
    std::atomic_int m_refused{0};
    std::atomic_bool m_stop{false};
    std::atomic_bool m_runDone{false};
    std::atomic_bool m_shortfall{false};
    int m_elapsed = 0;
    QTimer *m_timer = nullptr;
    QThread *m_thread = nullptr;

    QLabel *m_titleLb = nullptr, *m_lblModifyInfo = nullptr, *m_lblFinshInfo = nullptr;
    QPushButton *m_btnClose = nullptr;
};
