#pragma once
// The drive-away controllers shared by the panes of one device. Until drive-away is
// built no device has one: acquire returns null and the panes draw no banner.

#include <QObject>

class QPainter;
class QSize;
struct DKV_DEV_INFO;

class DriveAwayManager : public QObject
{
    Q_OBJECT
public:
    ~DriveAwayManager() override = default;
    // Draws the banner into an image of the label's size.
    virtual void paint(QPainter *painter, const QSize &size) = 0;
    // Deterrence is running (the menu ticks its Open item).
    virtual bool isActive() const = 0;
    virtual void requestStart() = 0;
    virtual void stop() = 0;

signals:
    // The banner changed: the bound pane draws it again.
    void signalUpdateDriveAwayStatus();
};

class DriveAwayManagement
{
public:
    static DriveAwayManager *acquire(DKV_DEV_INFO *) { return nullptr; }
    static void release(DriveAwayManager *) {}
    // A record leaves the registry: its controller goes before the record is freed.
    static void dropDevice(const DKV_DEV_INFO *) {}
};
