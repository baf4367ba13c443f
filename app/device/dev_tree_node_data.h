#pragma once
// The record every item of the device trees carries (its address under role 257).

#include <cstddef>
#include <cstdint>

struct DKV_DEV_INFO;

enum DevTreeNodeKind : int32_t {
    DEV_TREE_NODE_CLOUD_ROOT = 0,
    DEV_TREE_NODE_LOCAL_ROOT = 1,
    DEV_TREE_NODE_CLOUD_GROUP = 2,
    DEV_TREE_NODE_LAN_GROUP = 3,
    DEV_TREE_NODE_CLOUD_DEVICE = 4,   // cloud device or cloud channel
    DEV_TREE_NODE_LAN_DEVICE = 5,     // LAN device or LAN channel
};

struct DevTreeNodeData {
    int32_t kind;          // DevTreeNodeKind
    int32_t order;         // group rows: the group id (65535 for groups loaded from the registry); 0 otherwise
    char text[128];        // caption, group name or device name (the record's bytes), NUL-terminated
    DKV_DEV_INFO *device;  // the shown record (owned by the registry); null for roots and groups
    uint8_t allRecording;  // group rows: the group command records every device of the group
    uint8_t allPlaying;    // group rows: the group's devices were opened together
};
using TDevTreeNode = DevTreeNodeData;

static_assert(sizeof(DevTreeNodeData) == 152, "tree node record size");
static_assert(offsetof(DevTreeNodeData, text) == 8 && offsetof(DevTreeNodeData, device) == 136
                  && offsetof(DevTreeNodeData, allRecording) == 144 && offsetof(DevTreeNodeData, allPlaying) == 145,
              "tree node record layout");

// Item data role of the node record's address.
constexpr int DEV_TREE_NODE_ROLE = 257;
