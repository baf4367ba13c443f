#pragma once

#include <QDialog>

namespace Ui { class PromptWaiting_Dlg; }
class QMovie;
class QTimer;
struct DKV_DEV_INFO;

// A small modal dialog with a busy animation that polls every 300 ms: it ends accepted
// when the watched device reports online, rejected when the time limit runs out.
class PromptWaiting_Dlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kPollMs = 300;

    explicit PromptWaiting_Dlg(QWidget *parent = nullptr);
    ~PromptWaiting_Dlg() override;

    void setPromptText(const QString &text);
    QString promptText() const;
    void startWaiting(DKV_DEV_INFO *device, int timeoutMs);

    int tickLimit() const { return m_tickLimit; }
    int tickCount() const { return m_tickCount; }
    QMovie *movie() const { return m_movie; }

public slots:
    void slotCheckTimeout();

private:
    Ui::PromptWaiting_Dlg *ui;
    QMovie *m_movie = nullptr;
    QTimer *m_timer = nullptr;
    int m_tickCount = 0;
    int m_tickLimit = 0;
    DKV_DEV_INFO *m_device = nullptr;
};
