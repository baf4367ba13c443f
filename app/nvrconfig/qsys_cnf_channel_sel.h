#pragma once
// The copy-to-channels dialog of the recorder pages: one box per channel (at most 64),
// the current channel ticked. It sends nothing itself: OK sets the copy mode's mark in
// the owner's record of every ticked channel, and the owner's Apply sends the copies.
// Channels behind ONVIF, RTSP or remote networking cameras have a disabled box that "All"
// still ticks; the owners refuse those channels when they write. Modeless, a child of its
// owner. GUI thread.

#include "drop_shadow_widget.h"

#include <QList>

class ChannelSelOwner;
class QCheckBox;
class QLabel;
class QPushButton;
struct DKV_DEV_INFO;

class QSysCnfChannelSel : public DropShadowWidget
{
    Q_OBJECT
public:
    static constexpr int kSlots = 128;
    static constexpr int kMaxShown = 64;

    QSysCnfChannelSel(QWidget *parent, ChannelSelOwner *owner);

    // Shows the recorder's channels, ticks only currentIndex (from 0); null: nothing.
    void setDevice(DKV_DEV_INFO *device, int currentIndex);
    void setCopyMode(int mode) { m_nCopyMode = mode; }
    int copyMode() const { return m_nCopyMode; }
    void setTitleText(const QString &text);
    int channelCount() const { return m_nChannelCount; }

    // box and label of a channel index (from 0), null beyond 63
    QCheckBox *channelBox(int index) const { return index >= 0 && index < kSlots ? m_chkBoxes[index] : nullptr; }
    QLabel *channelLabel(int index) const { return index >= 0 && index < kSlots ? m_labels[index] : nullptr; }
    QList<QCheckBox *> channelBoxes() const;
    QCheckBox *allBox() const { return m_chkBoxChannl_All; }
    QLabel *titleLabel() const { return m_lblTextTitle; }
    QPushButton *okButton() const { return m_OKBtn; }
    QPushButton *cancelButton() const { return m_CancelBtn; }
    QPushButton *closeButton() const { return m_btnClose; }

public slots:
    void onbtnOkClicked();
    void onbtnCancleClicked();
    void onbtnCloseclicked();
    void onChannlAllChkBoxClicked();
    void channelCheckClickedProc(int nChannelNum, Qt::CheckState curstate);
    void onChannlChkBox1Clicked();
    void onChannlChkBox2Clicked();
    void onChannlChkBox3Clicked();
    void onChannlChkBox4Clicked();
    void onChannlChkBox5Clicked();
    void onChannlChkBox6Clicked();
    void onChannlChkBox7Clicked();
    void onChannlChkBox8Clicked();
    void onChannlChkBox9Clicked();
    void onChannlChkBox10Clicked();
    void onChannlChkBox11Clicked();
    void onChannlChkBox12Clicked();
    void onChannlChkBox13Clicked();
    void onChannlChkBox14Clicked();
    void onChannlChkBox15Clicked();
    void onChannlChkBox16Clicked();
    void onChannlChkBox17Clicked();
    void onChannlChkBox18Clicked();
    void onChannlChkBox19Clicked();
    void onChannlChkBox20Clicked();
    void onChannlChkBox21Clicked();
    void onChannlChkBox22Clicked();
    void onChannlChkBox23Clicked();
    void onChannlChkBox24Clicked();
    void onChannlChkBox25Clicked();
    void onChannlChkBox26Clicked();
    void onChannlChkBox27Clicked();
    void onChannlChkBox28Clicked();
    void onChannlChkBox29Clicked();
    void onChannlChkBox30Clicked();
    void onChannlChkBox31Clicked();
    void onChannlChkBox32Clicked();
    void onChannlChkBox33Clicked();
    void onChannlChkBox34Clicked();
    void onChannlChkBox35Clicked();
    void onChannlChkBox36Clicked();
    void onChannlChkBox37Clicked();
    void onChannlChkBox38Clicked();
    void onChannlChkBox39Clicked();
    void onChannlChkBox40Clicked();
    void onChannlChkBox41Clicked();
    void onChannlChkBox42Clicked();
    void onChannlChkBox43Clicked();
    void onChannlChkBox44Clicked();
    void onChannlChkBox45Clicked();
    void onChannlChkBox46Clicked();
    void onChannlChkBox47Clicked();
    void onChannlChkBox48Clicked();
    void onChannlChkBox49Clicked();
    void onChannlChkBox50Clicked();
    void onChannlChkBox51Clicked();
    void onChannlChkBox52Clicked();
    void onChannlChkBox53Clicked();
    void onChannlChkBox54Clicked();
    void onChannlChkBox55Clicked();
    void onChannlChkBox56Clicked();
    void onChannlChkBox57Clicked();
    void onChannlChkBox58Clicked();
    void onChannlChkBox59Clicked();
    void onChannlChkBox60Clicked();
    void onChannlChkBox61Clicked();
    void onChannlChkBox62Clicked();
    void onChannlChkBox63Clicked();
    void onChannlChkBox64Clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void boxClicked(int number);
    int shownCount() const;

    QWidget *m_pParent;
    ChannelSelOwner *m_owner;
    int m_nChannelCount = 0;
    int m_nCopyMode = 0;
    QCheckBox *m_chkBoxes[kSlots] = {};
    QLabel *m_labels[kSlots] = {};
    QLabel *m_lblTextTitle = nullptr;
    QPushButton *m_btnClose = nullptr;
    QCheckBox *m_chkBoxChannl_All = nullptr;
    QPushButton *m_OKBtn = nullptr, *m_CancelBtn = nullptr;
};
