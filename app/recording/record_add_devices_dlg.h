#pragma once
// Picks cameras and recorder channels for a recording strategy (appended to the caller's
// working copy) or for a patrol scheme (saved through the patrol scheme store).

#include "drop_shadow_widget.h"

#include <QPixmap>

class QLabel;
class QPushButton;
class QTableWidget;
struct DKV_DEV_INFO;
struct RecordScheme;

class recordAddDevicesDlg : public DropShadowWidget
{
    Q_OBJECT
public:
    explicit recordAddDevicesDlg(RecordScheme *scheme, QWidget *parent = nullptr);
    explicit recordAddDevicesDlg(const QString &patrolSchemeId, QWidget *parent = nullptr);

    // The skin file of a record's state icon.
    static QString stateIconFile(const DKV_DEV_INFO *device);
    QTableWidget *table() const { return m_twDevice; }

public slots:
    void on_m_btnOK_clicked();
    void on_m_btnCancle_clicked();
    void on_m_btnClose_clicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void buildForm();
    void fillTable();
    bool isTaken(const DKV_DEV_INFO *device) const;
    void addRow(DKV_DEV_INFO *device, const QString &prefix);

    QLabel *m_lblTitle = nullptr;
    QPushButton *m_btnClose = nullptr;
    QTableWidget *m_twDevice = nullptr;
    QLabel *m_prompt = nullptr;
    QPushButton *m_btnOK = nullptr;
    QPushButton *m_btnCancle = nullptr;
    QPixmap m_icons[6];
    RecordScheme *m_scheme = nullptr;
    int m_devCount = 0;
    int m_mode = 0;   // 0 strategy, 1 patrol
    QString m_patrolId;
};
