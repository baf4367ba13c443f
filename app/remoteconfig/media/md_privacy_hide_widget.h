#pragma once
// The "Privacy Mask" page: a live preview of the device's main stream with the masks of
// its media answer (500) drawn over it, up to four rectangles drawn with the mouse, and
// their write (529), main and sub stream alike. The editing itself lives in the
// preview's render; the page decides when it edits, what it starts with and what is
// sent. GUI thread only.

#include "remote_cfg_widget.h"
#include "t_media_config_info.h"

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>

class PushButton;
class QLabel;
class QTimer;
class ZEL_VideoView_RmCfg;
class ZEL_VideoView_RmCfg_D3D;
class OverlayEditor;
struct TDevCapabilityInfo;

namespace privacy_mask {

constexpr int kAreas = 4;
constexpr int kCells = 4 * kAreas;
constexpr int kCellChars = 7;   // a cell holds at most this many characters

// The 16 stored values of the main stream, area 1 to 4, each x, y, width, height.
QList<int> mainStreamAreas(const TMediaConfigInfo &media);

// The stored areas that fit a view of viewSize showing a video of videoSize, as the
// cells the editor is loaded from: the unscaled values of each drawable area, empty
// cells for the others. An area is drawable when it has a width and a height and its
// scaled edges lie inside the view, edges included; one that is not is skipped and the
// areas after it are still drawn.
QStringList drawableCells(const QList<int> &areas, QSize videoSize, QSize viewSize);

// The editor's rectangle text of the cells ("x,y,w,h;" per complete area), built area
// by area; *count gets the number of areas in it.
QByteArray rectText(const QStringList &cells, int *count);

// The cells of the editor's text: split at every ',' and ';', each cut to 7 characters.
QStringList cellsOfRectText(const char *text);

// The write body of 529: the 16 values of the cells (an empty or unreadable cell is 0)
// for the main stream, and the same 16 for the sub stream.
QByteArray maskBody(const QStringList &cells);

} // namespace privacy_mask

class MD_PrivacyHide_Widget : public RemoteCfg_Widget {
    Q_OBJECT

public:
    MD_PrivacyHide_Widget(DKV_DEV_INFO *device, QWidget *parent);
    ~MD_PrivacyHide_Widget() override;

    void requestConfig(DKV_DEV_INFO *device) override;
    int setCapability(const TDevCapabilityInfo *capability) override;

    void onRefreshUI(const TMediaConfigInfo &media);
    // the dialog hands its media record by pointer
    void onRefreshUI(const TMediaConfigInfo *media);
    void startPreview();
    void stopPreview();

    // ---- for the dialog and the tests
    bool isPreviewing() const;
    QWidget *previewView() const;
    OverlayEditor *maskEditor() const;
    QString hintText() const;
    int drawAttempts() const { return m_retryCount; }
    bool isRetryPending() const;
    const TMediaConfigInfo &mediaCopy() const { return m_media; }
    PushButton *clearButton() const { return m_clearBtn; }
    PushButton *saveButton() const { return m_saveBtn; }
    // milliseconds between the preview's repaints with OpenGL
    static constexpr int kRepaintMs = 40;
    static constexpr int kMaxDrawAttempts = 10;

public slots:
    void onClearBtnClicked();
    void onSaveBtnClicked();
    void slotCheckDrawLastMaskRect();

protected:
    void customEvent(QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

    // success shows no box: the masks are read again instead
    QString writeSuccessText() const override { return QString(); }
    void writeFinished(int code, bool ok) override;

private:
    void initUI();
    // the preview shows a stream and is not in full screen
    bool showsWindowedStream() const;
    void sendMasks(const QStringList &cells, bool clearing);
    void afterSave();

    TMediaConfigInfo m_media;
    std::unique_ptr<TDevCapabilityInfo> m_capability;
    QStringList m_cells;   // kCells texts
    bool m_formBuilt = false;
    bool m_requested = false;
    int m_retryCount = 0;
    QTimer *m_retryTimer = nullptr;
    int m_repaintTimer = 0;
    // what each write of 529 waiting for its answer was (true: Clear), oldest first
    QList<bool> m_pendingClears;

    QLabel *m_hint = nullptr;
    PushButton *m_clearBtn = nullptr;
    PushButton *m_saveBtn = nullptr;
    ZEL_VideoView_RmCfg *m_glView = nullptr;
    ZEL_VideoView_RmCfg_D3D *m_d3dView = nullptr;
};
