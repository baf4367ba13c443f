#pragma once
// The recorder's time page (item 3): the recorder's zone, on-screen date format, clock and
// daylight-saving rule, read from its 2505 answer and written with 2525. The zone, date
// format, months, weeks and weekdays travel as indexes into the page's fixed lists. A zone
// change on the page moves the shown time by the difference of the two zone offsets, so it
// stays the same instant. GUI thread only.

#include <QByteArray>
#include <QStringList>
#include <QWidget>

class CNVRConfig;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;

class QSysCnfTimeSetting : public QWidget
{
    Q_OBJECT
public:
    QSysCnfTimeSetting(int itemId, QWidget *parent);

    void refresh();
    // four date formats, or six for a recorder with the extended list; selects the first
    void setDateFormats(bool extended);
    void parseTimeConfig(const char *text);
    // a rule month:week:weekday:hour:minute into the start or end controls
    void parseDstStart(const char *text);
    void parseDstEnd(const char *text);
    void buildZoneOffsets(const QStringList &zones);
    int pageId() const { return m_nPageId; }

    // the 2525 body of the page's current values
    QByteArray timeConfigBody() const;
    // the rule text of the start or end controls, as 2525 carries it
    QByteArray startRule() const;
    QByteArray endRule() const;
    // the zone labels in the recorder's order, untranslated
    static QStringList zoneLabels();

    QByteArray lastAnswer() const { return m_lastAnswer; }
    int timeZoneIndex() const { return m_nTimeZoneIndex; }
    const QStringList &zoneOffsets() const { return m_listZoneOffsets; }
    QComboBox *dateFormatBox() const { return m_cbxDateFormate; }
    QComboBox *timeZoneBox() const { return m_cbxTimezoneSet; }
    QDateTimeEdit *systemTimeEdit() const { return m_dateTimeEditSystemTime; }
    QCheckBox *dstBox() const { return m_checkBoxDST; }
    QComboBox *startMonthBox() const { return m_StartTimeMonth; }
    QComboBox *startOrderBox() const { return m_StartTimeOrder; }
    QComboBox *startWeekBox() const { return m_StartTimeWeek; }
    QTimeEdit *startTimeEdit() const { return m_StartTimeHourMinute; }
    QComboBox *endMonthBox() const { return m_EndTimeMonth; }
    QComboBox *endOrderBox() const { return m_EndTimeOrder; }
    QComboBox *endWeekBox() const { return m_EndTimeWeek; }
    QTimeEdit *endTimeEdit() const { return m_EndTimeHourMinute; }
    QComboBox *clockAdjustBox() const { return m_cbxClockAdjust; }
    QLineEdit *adjustEdit() const { return m_lineEditAdjust; }
    QPushButton *saveButton() const { return m_btnSave; }
    QList<QWidget *> dstControls() const;

public slots:
    void DSTstateChanged(int state);
    void onTimeZoneChanged();
    void onSaveBtnClicked();

private:
    void parseDstRule(const char *text, QComboBox *month, QComboBox *order, QComboBox *week, QTimeEdit *time);
    QByteArray ruleOf(const QComboBox *month, const QComboBox *order, const QComboBox *week,
                      const QTimeEdit *time) const;
    void showHint(const QString &text);

    int m_nTimeZoneIndex = 0;
    QStringList m_listZoneOffsets;
    int m_nPageId;
    CNVRConfig *m_pNvrConfig;
    QByteArray m_lastAnswer;   // the last answer that parsed

    QLabel *m_Line1Title, *m_labelDateFormate, *m_labelSystemTime, *m_labelTimezoneSet;
    QComboBox *m_cbxDateFormate, *m_cbxTimezoneSet;
    QDateTimeEdit *m_dateTimeEditSystemTime;
    QCheckBox *m_checkBoxDST;
    QLabel *m_labelStartTime, *m_labelStartTimeHourMinute, *m_labelEndTime, *m_labelEndTimeHourMinute;
    QComboBox *m_StartTimeMonth, *m_StartTimeOrder, *m_StartTimeWeek;
    QComboBox *m_EndTimeMonth, *m_EndTimeOrder, *m_EndTimeWeek;
    QTimeEdit *m_StartTimeHourMinute, *m_EndTimeHourMinute;
    QLabel *m_labelClockAdjust, *m_labeClockAdjustMinute;
    QComboBox *m_cbxClockAdjust;
    QLineEdit *m_lineEditAdjust;
    QPushButton *m_btnSave;
};
