#pragma once
// The three small preset dialogs of the preset page: store the current position as a
// preset (by number or, for ONVIF and RTSP channels, by name), delete a preset by number
// and call a preset by number. The page creates each once and shows it modeless.

#include "drop_shadow_widget.h"

struct DKV_DEV_INFO;
class QStandardItemModel;

namespace Ui {
class AddPresetDlg;
class DelPresetDlg;
class RunPresetDlg;
}

class AddPresetDlg : public DropShadowWidget
{
    Q_OBJECT
public:
    explicit AddPresetDlg(QWidget *parent = nullptr);
    ~AddPresetDlg() override;

    void setDevice(DKV_DEV_INFO *device) { m_device = device; }
    DKV_DEV_INFO *device() const { return m_device; }
    // Shows the name field for ONVIF and RTSP channels, the number box otherwise, and
    // offers the lowest number the page lists no preset for.
    void arrangeForDevice();
    // 1 to 255: the lowest number no row of the page names (1 when all are taken).
    int lowestFreeNumber() const;
    // Whether the typed name supplies the preset (else the number box does).
    bool usesName() const;

private slots:
    void on_m_btnOK_clicked();
    void on_m_btnCancle_clicked();
    void on_m_btnClose_clicked();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QStandardItemModel *pageModel() const;

    Ui::AddPresetDlg *ui;
    DKV_DEV_INFO *m_device = nullptr;
};

class DelPresetDlg : public DropShadowWidget
{
    Q_OBJECT
public:
    explicit DelPresetDlg(QWidget *parent = nullptr);
    ~DelPresetDlg() override;
    void setDevice(DKV_DEV_INFO *device) { m_device = device; }

private slots:
    void on_m_btnDel_clicked();
    void on_m_btnClose_clicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Ui::DelPresetDlg *ui;
    DKV_DEV_INFO *m_device = nullptr;
};

class RunPresetDlg : public DropShadowWidget
{
    Q_OBJECT
public:
    explicit RunPresetDlg(QWidget *parent = nullptr);
    ~RunPresetDlg() override;
    void setDevice(DKV_DEV_INFO *device) { m_device = device; }

private slots:
    void on_m_btnRun_clicked();
    void on_m_btnClose_clicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Ui::RunPresetDlg *ui;
    DKV_DEV_INFO *m_device = nullptr;
};

// "Preset point:<token>" -> "<token>"; empty when the last ":" is missing or first.
QString presetTokenOfRow(const QString &rowText);
