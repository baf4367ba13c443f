#pragma once
// The "Regular Maintain" page (505): whether the device maintains itself on a schedule,
// on which weekday (or every day) and at what time; read from 206, written with 228,
// whose answer decides the result box. The form is built on the first answer. GUI thread
// only.

#include "remote_cfg_widget.h"

#include <QByteArray>
#include <QString>

class PushButton;
class QComboBox;
class QTimeEdit;

class SY_TimeMaintain_Widget : public RemoteCfg_Widget {
    Q_OBJECT

public:
    SY_TimeMaintain_Widget(DKV_DEV_INFO *device, QWidget *parent);
    ~SY_TimeMaintain_Widget() override;

    // stores the device and reads 206 on the page's channel
    void requestConfig(DKV_DEV_INFO *device) override;
    // builds the form on the first call, then fills it from a 206 answer
    void onRefreshUI(const char *xml, int cmd);
    // "h:m:s" with numbers of any width as "hh:mm:ss"; a text with fewer than two ':'
    // comes back unchanged
    static QString normalizeTime(const QString &text);
    // the 228 body of what the form holds now (empty before the form)
    QByteArray configBody() const;

    // ---- for the dialog and the tests
    bool controlsBuilt() const { return m_built; }
    QComboBox *enableBox() const { return m_enable; }
    QComboBox *dayBox() const { return m_day; }
    QTimeEdit *timeEdit() const { return m_time; }
    PushButton *saveButton() const { return m_saveBtn; }

public slots:
    void onSaveBtnClicked();
    void onClickedComboBoxChangeAuth(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void initUI();

    bool m_built = false;
    QComboBox *m_enable = nullptr;
    QComboBox *m_day = nullptr;
    QTimeEdit *m_time = nullptr;
    PushButton *m_saveBtn = nullptr;
};
