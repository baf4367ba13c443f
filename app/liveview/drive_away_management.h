#pragma once
// The drive-away controllers shared by the panes of one device. Until drive-away is
// built no device has one: acquire returns null and the panes draw no banner.

class QPainter;
class QSize;
struct DKV_DEV_INFO;

class DriveAwayManager
{
public:
    virtual ~DriveAwayManager() = default;
    // Draws the banner into an image of the label's size.
    virtual void paint(QPainter *painter, const QSize &size) = 0;
};

class DriveAwayManagement
{
public:
    static DriveAwayManager *acquire(DKV_DEV_INFO *) { return nullptr; }
    static void release(DriveAwayManager *) {}
};
