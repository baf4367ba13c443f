#pragma once
// The frame every smart-analysis page shares: the capability copy and the read that it
// gates, the device model type handed to the factory, the frame built on the first
// refresh around one analysis item factory (titled group box, Save and Default), the
// live sub-stream preview with its 40 ms repaint timer, and the helpers that carry
// shapes into the device's 1600 x 900 grid and period strings into a factory's table.
// A page gives its kind, title, read and capability flag; the rest lives here. GUI
// thread only.

#include "remote_cfg_widget.h"

#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>

class AL_ItemWidgetFactory;
class PushButton;
class QGroupBox;
class QHBoxLayout;
class QVBoxLayout;
struct TDevCapabilityInfo;

class AL_SmartPage : public RemoteCfg_Widget {
    Q_OBJECT

public:
    // every drawn shape travels in this grid, whatever the device's resolution
    static constexpr int kGridWidth = 1600;
    static constexpr int kGridHeight = 900;
    static constexpr int kRepaintMs = 40;
    static constexpr int kPreviewStream = 1;   // the sub stream

    // withPreview: the page shows the factory's live preview and repaints it
    AL_SmartPage(DKV_DEV_INFO *device, QWidget *parent, int kind, bool withPreview);
    ~AL_SmartPage() override;

    void requestConfig(DKV_DEV_INFO *device) override;
    int setCapability(const TDevCapabilityInfo *capability) override;
    void setDevMType(int type);
    int devMType() const { return m_devMType; }

    // the tabbed pages, with a factory per tab, give their own
    virtual void startPreview();
    virtual void stopPreview();
    virtual bool isPreviewing() const;

    // The redraw button's reset of the remembered shape: the factory calls it with its
    // kind, so that a Save without a new drawing sends the full picture.
    virtual void resetDefaultShape(int kind);

    AL_ItemWidgetFactory *factory() const { return m_factory; }
    const TDevCapabilityInfo *capability() const { return m_capability.get(); }
    bool controlsBuilt() const { return m_controlsBuilt; }
    QGroupBox *groupBox() const { return m_groupBox; }
    PushButton *saveButton() const { return m_saveButton; }
    PushButton *defaultButton() const { return m_defaultButton; }
    int pageKind() const { return m_kind; }

    // ---- the 1600 x 900 grid
    // A view pixel in the grid (x * 1600 / w, y * 900 / h, truncating), held inside the
    // grid so that a view resized after the drawing never sends a point off it. (0,0)
    // for a view without a size.
    static QPoint viewToGrid(QPoint p, QSize view);
    // Scales the points from source to target size; (0,0) points stay. Nothing unless
    // all four sizes are above zero.
    static void scalePointsToGrid(int targetWidth, int targetHeight, int sourceWidth, int sourceHeight,
                                  QPoint *points, int count);

    // ---- period strings into a factory's table (column 1 is the first schedule)
    // Bracket form "[hh:mm:ss-hh:mm:ss],"; an item it cannot read stops the fill there,
    // and that row and the later ones keep what they showed.
    static void setPeriodColumn(AL_ItemWidgetFactory *factory, const QString &text, int count, int column);
    // Pair form, split by the caller into start and end lists.
    static void setPeriodColumnFromLists(AL_ItemWidgetFactory *factory, const QStringList &starts,
                                         const QStringList &ends, int count, int column);
    // "h:m:s" as "hh:mm:ss"; a text of fewer than three parts stays as it is.
    static QString normalizeTimeText(const QString &text);

protected slots:
    virtual void onSaveBtnClicked() {}
    virtual void onDefaultBtnClicked() {}

protected:
    // the flag that lets the page read (and the dialog create it)
    virtual bool capabilityAllows(const TDevCapabilityInfo &capability) const = 0;
    // the page's read; the data-channel pages override it
    virtual int sendRead();
    virtual int readCode() const = 0;
    // the group box's title, in the page's own translation context
    virtual QString groupTitle() const = 0;
    // Save and Default in the page's own translation context
    virtual QString saveText() const = 0;
    virtual QString defaultText() const = 0;

    // Builds the frame once: group box, factory (capability and model type first), the
    // button row and the page layout.
    void buildFrame();
    // What the group box holds: the page's one factory; the tabbed pages give their tabs.
    virtual QWidget *makeContent();
    // A factory of that kind for this page: capability and model type handed over, its
    // controls created and laid out (the tabbed pages make one per tab with it).
    AL_ItemWidgetFactory *makeFactory(int kind);

    void timerEvent(QTimerEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int m_kind;
    bool m_withPreview;
    AL_ItemWidgetFactory *m_factory = nullptr;
    std::unique_ptr<TDevCapabilityInfo> m_capability;
    bool m_controlsBuilt = false;
    QGroupBox *m_groupBox = nullptr;
    int m_devMType = 100;
    PushButton *m_saveButton = nullptr;
    PushButton *m_defaultButton = nullptr;
    QVBoxLayout *m_pageLayout = nullptr;
    int m_repaintTimer = 0;
};
