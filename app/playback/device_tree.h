#pragma once

class QTreeView;

// Helpers of the device trees of the playback windows.
class DeviceTree
{
public:
    // Re-sorts the children of every group item (ascending when `ascending`) and
    // re-expands the groups that were expanded.
    static void sortGroups(QTreeView *view, bool ascending);
};
