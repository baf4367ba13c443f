#pragma once
// The "Time and Title" page: the device's on-screen display (overlay on or off, extra
// information, where the clock stands and its format, the weekday, where the title
// stands and its text, lines split by "^"), read from the media answer (500) and written
// with 525. The title travels as hex of its GBK bytes. After the device took a write, the
// title as typed goes to the naming service, so the channel's name follows it.
// GUI thread only.

#include "remote_cfg_widget.h"
#include "t_media_config_info.h"

#include <QByteArray>
#include <QString>

#include <functional>

class PushButton;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;

class MD_TimeTitle_Widget : public RemoteCfg_Widget {
    Q_OBJECT

public:
    MD_TimeTitle_Widget(DKV_DEV_INFO *device, QWidget *parent);

    void requestConfig(DKV_DEV_INFO *device) override;
    void onRefreshUI(const TMediaConfigInfo &media);
    // the dialog hands its media record by pointer
    void onRefreshUI(const TMediaConfigInfo *media);

    // Hex of GBK bytes to text: read up to the last whole pair of hex digits (an odd
    // tail or a pair that is not hex ends it), decoded up to the first zero byte.
    static QString titleFromHex(const QString &hex);
    // GBK bytes of the text as lower-case hex, two digits a byte.
    static QByteArray titleToHex(const QString &title);
    // Each "^" line at most 30 units, an ideograph (U+4E00..U+9FFF) counting two.
    static bool checkTitleLines(const QString &title);

    // The key the naming service finds the device by: the login handle, or for a cloud
    // device its device id as a number.
    static int namingKey(const DKV_DEV_INFO *device);
    // Where a written title goes (the naming service unless replaced, as tests do).
    using TitleHandOver = std::function<void(int key, const QString &title, int channel)>;
    static void setTitleHandOver(TitleHandOver handOver);

    // the 525 body of what the form holds now
    QByteArray overlayBody() const;

    // ---- for the dialog and the tests
    bool isBuilt() const { return m_built; }
    QComboBox *osdBox() const { return m_osd; }
    QComboBox *overlapBox() const { return m_overlap; }
    QComboBox *timePosBox() const { return m_timePos; }
    QComboBox *timeFormatBox() const { return m_timeFormat; }
    QCheckBox *showWeekBox() const { return m_showWeek; }
    QComboBox *titlePosBox() const { return m_titlePos; }
    QLineEdit *titleEdit() const { return m_title; }
    PushButton *defaultButton() const { return m_defaultBtn; }
    PushButton *saveButton() const { return m_saveBtn; }

public slots:
    void onClickedComboBoxChangeOSD(int index);
    void onClickedComboBoxChangeAddOtherInfo(int index);
    void onClickedComboBoxChangeTimePosition(int index);
    void onClickedComboBoxChangeTimeFormat(int index);
    void onClickedComboBoxChangeTitlePosition(int index);
    void onDefaultParameterBtnClicked();
    void onSaveBtnClicked();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void writeFinished(int code, bool ok) override;

private:
    void initUI();
    void setOverlayControlsEnabled(bool enabled);

    bool m_built = false;
    bool m_requested = false;
    // the titles of the writes waiting for their answer, oldest first
    QList<QString> m_pendingTitles;

    QGroupBox *m_group = nullptr;
    QComboBox *m_osd = nullptr;
    QComboBox *m_overlap = nullptr;
    QComboBox *m_timePos = nullptr;
    QComboBox *m_timeFormat = nullptr;
    QCheckBox *m_showWeek = nullptr;
    QComboBox *m_titlePos = nullptr;
    QLineEdit *m_title = nullptr;
    PushButton *m_defaultBtn = nullptr;
    PushButton *m_saveBtn = nullptr;
};
