#pragma once
// The "Time Setup" page: how the device keeps its time (by hand, from an NTP server or
// from the cloud), its time zone, the NTP server and the daylight-saving rule, read from
// answer 202 and written with 222 after a clock sync (1005) that carries the zone and, in
// Manual mode, the time shown (which can follow the PC clock every second). The form is
// built on the first answer. GUI thread only.

#include "remote_cfg_widget.h"
#include "t_dev_capability_info.h"

#include <QByteArray>
#include <QList>
#include <QString>

class PushButton;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QGridLayout;
class QLabel;
class QLineEdit;
class QTimeEdit;

class SY_ClockTime_Widget : public RemoteCfg_Widget {
    Q_OBJECT

public:
    // one row of a time-zone list: minutes east of GMT-12:00 and the combo's text
    struct TimeZoneRow {
        int value;
        const char *text;
    };
    // the rows of the half-hour list or of the whole-hour list (no end marker)
    static QList<TimeZoneRow> timeZoneRows(bool halfHour);

    SY_ClockTime_Widget(DKV_DEV_INFO *device, QWidget *parent, const TDevCapabilityInfo *capability);
    ~SY_ClockTime_Widget() override;

    // stores the device and reads 202 on the page's channel
    void requestConfig(DKV_DEV_INFO *device) override;
    // builds the form on the first call, then fills it from a 202 answer
    void onRefreshUI(const char *xml, int cmd);

    // "M03W2D0T02:00:00" of the controls' indexes (a combo without a selection gives
    // M00, W0 or D-1)
    static QString dstRuleText(int monthIndex, int weekIndex, int weekdayIndex, const QTime &time);
    // the 1005 body and the 222 body of what the controls hold now (empty before the form)
    QByteArray syncBody() const;
    QByteArray configBody() const;

    // ---- for the dialog and the tests
    bool controlsBuilt() const { return m_built; }
    QComboBox *modeBox() const { return m_mode; }
    QComboBox *zoneBox() const { return m_zone; }
    QLineEdit *ntpServerEdit() const { return m_ntpServer; }
    QLineEdit *ntpPortEdit() const { return m_ntpPort; }
    QLineEdit *ntpIntervalEdit() const { return m_ntpInterval; }
    QDateTimeEdit *timeEdit() const { return m_time; }
    QCheckBox *syncBox() const { return m_sync; }
    QComboBox *dstBox() const { return m_dst; }
    // [0] start, [1] end: month, week, weekday
    QComboBox *dstMonthBox(int end) const { return m_month[end]; }
    QComboBox *dstWeekBox(int end) const { return m_week[end]; }
    QComboBox *dstWeekdayBox(int end) const { return m_weekday[end]; }
    QTimeEdit *dstTimeEdit(int end) const { return m_dstTime[end]; }
    QComboBox *offsetBox() const { return m_offset; }
    PushButton *saveButton() const { return m_saveBtn; }
    // the label of a form row (0 "Update Mode" ... 9 "DST Offset Time")
    QLabel *rowLabel(int row) const { return row >= 0 && row < kRows ? m_labels[row] : nullptr; }
    bool syncTimerRunning() const { return m_syncTimerId != 0; }

public slots:
    void onClickedComboBoxRefreshMode(int index);
    void onClickedComboBoxDSTEnable(int index);
    void onSaveBtnClicked();
    void onCheckBoxClicked(bool on);

protected:
    void timerEvent(QTimerEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    static constexpr int kRows = 10;
    void initUI();
    void readDstRule(const QString &rule, int end);
    QString timeZoneText() const;

    TDevCapabilityInfo m_capability;
    QList<TimeZoneRow> m_zones;   // the active list
    bool m_built = false;
    int m_syncTimerId = 0;

    QGridLayout *m_grid = nullptr;
    QLabel *m_labels[kRows] = {};
    QComboBox *m_mode = nullptr;
    QComboBox *m_zone = nullptr;
    QLineEdit *m_ntpServer = nullptr;
    QLineEdit *m_ntpPort = nullptr;
    QLineEdit *m_ntpInterval = nullptr;
    QDateTimeEdit *m_time = nullptr;
    QCheckBox *m_sync = nullptr;
    QComboBox *m_dst = nullptr;
    QComboBox *m_month[2] = {};
    QComboBox *m_week[2] = {};
    QComboBox *m_weekday[2] = {};
    QTimeEdit *m_dstTime[2] = {};
    QComboBox *m_offset = nullptr;
    PushButton *m_saveBtn = nullptr;
};
