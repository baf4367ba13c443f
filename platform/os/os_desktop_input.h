#pragma once
// The whole desktop's pointer moves and key presses, wherever the pointer or the focus is:
// on X11, XInput 2 raw motion and raw key press events selected on the root window of Qt's
// own X connection and picked out of Qt's event stream by a native event filter, so they
// arrive on the GUI thread. Clicks and the wheel are not reported. Where the desktop's input
// cannot be had (no X11, an X server without XInput 2.0, the offscreen platform), start()
// fails and the caller falls back to the program's own windows.

#include <QAbstractNativeEventFilter>
#include <QObject>

class DesktopInputWatcher : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    explicit DesktopInputWatcher(QObject *parent = nullptr);
    ~DesktopInputWatcher() override;

    // Selects the events; false when the desktop's input is not available here.
    bool start();
    // Deselects them (only the selection this watcher added) and removes the filter.
    void stop();
    bool isActive() const { return m_active; }

    // Test seam: behave as on an X server without the XInput extension.
    static void setExtensionMissingForTest(bool missing);

    bool nativeEventFilter(const QByteArray &eventType, void *message, long *result) override;

signals:
    void pointerMoved();
    void keyPressed();

private:
    bool select(bool on);

    bool m_active = false;
    int m_xiOpcode = -1;
};
