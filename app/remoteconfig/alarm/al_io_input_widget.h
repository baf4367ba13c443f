#pragma once
// The "IO Input Alarm" page: whether the alarm input is armed, how its contact
// triggers, its weekly arming slots and the alarm output it drives, from the input
// alarm group of the alarm answer (800), written back whole with 826. The slots live in
// the store's list, which Add and Del change in place; the page keeps no values of its
// own. GUI thread only.

#include "remote_cfg_widget.h"

#include <QByteArray>
#include <QModelIndex>
#include <QString>
#include <QStringList>

class PushButton;
class QComboBox;
class QDateTimeEdit;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QIntValidator;
class QLabel;
class QLineEdit;
class QStandardItemModel;
class QTableView;
class QVBoxLayout;
struct TInputAlarmGroup;

class AL_IOInput_Widget : public RemoteCfg_Widget {
    Q_OBJECT

public:
    AL_IOInput_Widget(DKV_DEV_INFO *device, QWidget *parent);
    ~AL_IOInput_Widget() override;

    void requestConfig(DKV_DEV_INFO *device) override;
    void onRefreshUI();

    // Whether a slot of that day code may join the list: it must start before it ends
    // and neither touch, overlap nor enclose a stored slot of its day or of Everyday
    // (code 7, which meets every day). Times count to the second; a time without
    // three fields counts as 0.
    static bool checkTimeSpan(const QString &day, const QString &start, const QString &end,
                              const QStringList &spans);
    // The 826 body of the group and the slot list ("Day;Start;End" entries).
    static QByteArray inputAlarmBody(const TInputAlarmGroup &group, const QStringList &spans);

    // ---- for the tests
    bool isBuilt() const { return built; }
    struct Controls {
        QComboBox *inputEnable, *inputPort, *triggerType, *day, *outputEnable, *outputPort, *outputType;
        QDateTimeEdit *start, *end;
        QLineEdit *duration;
        QTableView *table;
        QStandardItemModel *model;
        PushButton *add, *del, *save;
    };
    Controls controls() const;

public slots:
    void onAddTimeBtnClicked();
    void onDeleteTimeBtnClicked();
    void onSaveBtnClicked();
    void onClickedComboBoxInputEnable(int index);
    void onClickedComboBoxOutputEnable(int index);
    void onTableViewClicked(const QModelIndex &index);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void initUI();
    void refreshTimeTable();
    void setInputControlsEnabled(bool on);

    bool built = false;
    QIntValidator *m_durationValidator = nullptr;

    QVBoxLayout *m_pageLayout = nullptr;
    QGroupBox *m_inputGroup = nullptr;
    QVBoxLayout *m_inputLayout = nullptr;
    QGridLayout *m_inputGrid = nullptr;
    QGridLayout *m_inputSpareGrid = nullptr;
    QLabel *m_lblInputEnable = nullptr;
    QLabel *m_lblInputPort = nullptr;
    QLabel *m_lblTriggerType = nullptr;
    QComboBox *m_cbxInputEnable = nullptr;
    QComboBox *m_cbxInputPort = nullptr;
    QComboBox *m_cbxTriggerType = nullptr;

    QGroupBox *m_timeGroup = nullptr;
    QVBoxLayout *m_timeLayout = nullptr;
    QGridLayout *m_timeGrid = nullptr;
    QHBoxLayout *m_timeRow = nullptr;
    QLabel *m_lblPeriod = nullptr;
    QComboBox *m_cbxDay = nullptr;
    QLabel *m_lblFrom = nullptr;
    QDateTimeEdit *m_startTime = nullptr;
    QLabel *m_lblTo = nullptr;
    QDateTimeEdit *m_endTime = nullptr;
    PushButton *m_btnAdd = nullptr;
    PushButton *m_btnDel = nullptr;
    QTableView *m_tableView = nullptr;
    QStandardItemModel *m_tableModel = nullptr;

    QGroupBox *m_outputGroup = nullptr;
    QVBoxLayout *m_outputLayout = nullptr;
    QGridLayout *m_outputGrid = nullptr;
    QLabel *m_lblOutputEnable = nullptr;
    QLabel *m_lblOutputPort = nullptr;
    QLabel *m_lblOutputType = nullptr;
    QLabel *m_lblDuration = nullptr;
    QLabel *m_lblSeconds = nullptr;
    QComboBox *m_cbxOutputEnable = nullptr;
    QComboBox *m_cbxOutputPort = nullptr;
    QComboBox *m_cbxOutputType = nullptr;
    QLineEdit *m_editDuration = nullptr;

    QWidget *m_saveRow = nullptr;
    QHBoxLayout *m_saveLayout = nullptr;
    PushButton *m_btnSave = nullptr;
};
