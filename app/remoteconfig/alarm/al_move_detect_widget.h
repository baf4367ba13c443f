#pragma once
// The "Motion Alarm" page: motion detection armed or not, day and night sensitivity and
// threshold, the detection blocks marked on a grid over the live sub stream, the weekly
// arming slots (kept in the page's own table) and the alarm output, from the motion
// group of the alarm answer (800), written back whole with 822. The grid is drawn and
// edited by the preview's render; the page says which grid and mask it starts with and
// reads the edited mask back. GUI thread only.

#include "remote_cfg_widget.h"

#include "d3d9.h"   // BOOL

#include <QByteArray>
#include <QList>
#include <QModelIndex>
#include <QSize>
#include <QString>

#include <memory>
#include <string>

class OverlayEditor;
class PushButton;
class QComboBox;
class QDateTimeEdit;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QIntValidator;
class QLabel;
class QLineEdit;
class QSlider;
class QStandardItemModel;
class QTableView;
class QVBoxLayout;
class ZEL_VideoView_RmCfg;
class ZEL_VideoView_RmCfg_D3D;
struct TDevCapabilityInfo;

class AL_MoveDetect_Widget : public RemoteCfg_Widget {
    Q_OBJECT

public:
    AL_MoveDetect_Widget(DKV_DEV_INFO *device, QWidget *parent);
    ~AL_MoveDetect_Widget() override;

    void requestConfig(DKV_DEV_INFO *device) override;
    int setCapability(const TDevCapabilityInfo *capability) override;
    void onRefreshUI();
    void startPreview();
    void stopPreview();

    // Columns x rows of block-count item `index` in the list that the capability record
    // describes (no record: the plain list); an index outside the list gives 1 x 1.
    static QSize blockGridSize(int index, const TDevCapabilityInfo *capability);
    // The mask made exactly columns x rows long: "0" stays "0", anything else and every
    // missing block becomes "1", the surplus is dropped.
    static QByteArray normalizedMask(const QByteArray &mask, int columns, int rows);

    // What Save sends, and its 822 body.
    struct SlotRow {
        int day;
        QString start, end;
    };
    struct SaveValues {
        QString enable, sensitivity, threshold, nightSensitivity, nightThreshold, nightStart, nightEnd, dayNight;
        // a grid of the block-count list, or (no list) the stored texts unchanged
        bool storedGrid = false;
        QString blockCount, blockConfig;
        std::string storedBlockCount, storedBlockConfig;
        QString outputEnable, outputTrigger, duration;
    };
    static QByteArray motionAlarmBody(const SaveValues &values, const QList<SlotRow> &rows);

    // ---- for the tests
    bool isBuilt() const { return built; }
    bool isPreviewing() const;
    QWidget *previewView() const;
    OverlayEditor *gridEditor() const;
    const TDevCapabilityInfo *capabilityCopy() const { return m_capability.get(); }
    static constexpr int kRepaintMs = 60;
    struct Controls {
        QComboBox *motionEnable, *blockCount, *nightSwitch, *day, *outputEnable, *outputPort, *outputType;
        QSlider *sensitivity, *threshold, *nightSensitivity, *nightThreshold;
        QLineEdit *sensitivityValue, *thresholdValue, *nightSensitivityValue, *nightThresholdValue, *duration;
        QDateTimeEdit *nightStart, *nightEnd, *from, *to;
        QTableView *table;
        QStandardItemModel *model;
        QGroupBox *outputGroup;
        PushButton *add, *del, *save;
    };
    Controls controls() const;

public slots:
    void onCbxStartUp_currentIndexChanged(int index);
    void onCbxDaynightSwitch_currentIndexChanged(int index);
    void onCbxOutputStartUp_currentIndexChanged(int index);
    void onCbxBlockCount_currentIndexChanged(int index);
    void onSaveBtnClicked();
    BOOL AddSpanTime(const char *pWeekDay, const char *pTimeStart, const char *pTimeStop);
    void onAddTimeBtnClicked();
    void onDeleteTimeBtnClicked();
    void onTableViewClicked(const QModelIndex &index);

protected:
    void timerEvent(QTimerEvent *event) override;
    void customEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void initUI();
    void refreshTimeTable();
    // selects the block-count item of a device grid; may change columns
    void setBlockCountItem(int &columns, int rows);
    bool conflicts(int day, long long start, long long end) const;
    void appendRow(int day, const QString &start, const QString &end);
    QByteArray previewMask() const;

    bool built = false;
    std::unique_ptr<TDevCapabilityInfo> m_capability;
    QIntValidator *m_durationValidator = nullptr;
    int m_repaintTimer = 0;

    QVBoxLayout *m_pageLayout = nullptr;
    QGroupBox *m_motionGroup = nullptr;
    QHBoxLayout *m_motionLayout = nullptr;
    QGridLayout *m_leftGrid = nullptr;
    QGridLayout *m_rightGrid = nullptr;
    QComboBox *m_cbxStartUp = nullptr;
    QSlider *m_sliderSensitivity = nullptr;
    QLineEdit *m_editSensitivity = nullptr;
    QSlider *m_sliderThreshold = nullptr;
    QLineEdit *m_editThreshold = nullptr;
    QComboBox *m_cbxBlockCount = nullptr;
    QComboBox *m_cbxDaynightSwitch = nullptr;
    QDateTimeEdit *m_nightStart = nullptr;
    QDateTimeEdit *m_nightEnd = nullptr;
    QSlider *m_sliderNightSensitivity = nullptr;
    QLineEdit *m_editNightSensitivity = nullptr;
    QSlider *m_sliderNightThreshold = nullptr;
    QLineEdit *m_editNightThreshold = nullptr;
    ZEL_VideoView_RmCfg *m_glView = nullptr;
    ZEL_VideoView_RmCfg_D3D *m_d3dView = nullptr;

    QGroupBox *m_scheduleGroup = nullptr;
    QVBoxLayout *m_scheduleLayout = nullptr;
    QHBoxLayout *m_scheduleRow = nullptr;
    QComboBox *m_cbxDay = nullptr;
    QDateTimeEdit *m_timeFrom = nullptr;
    QDateTimeEdit *m_timeTo = nullptr;
    PushButton *m_btnAdd = nullptr;
    PushButton *m_btnDelete = nullptr;
    QTableView *m_tableView = nullptr;
    QStandardItemModel *m_tableModel = nullptr;

    QGroupBox *m_outputGroup = nullptr;
    QHBoxLayout *m_outputLayout = nullptr;
    QGridLayout *m_outputGrid = nullptr;
    QComboBox *m_cbxOutputStartUp = nullptr;
    QComboBox *m_cbxOutputPort = nullptr;
    QComboBox *m_cbxOutputType = nullptr;
    QLineEdit *m_editDuration = nullptr;

    PushButton *m_btnSave = nullptr;
};
