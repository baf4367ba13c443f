#pragma once
// The PTZ answer records the panel keeps and its pages read. Fixed layouts: the preset
// entry is the device's text as listed, the others are the answer's integers in order.

#include <QVector>

#include <cstdint>

struct PtzPresetEntry
{
    char text[64] = {};   // NUL-terminated UTF-8, at most 63 bytes
};
static_assert(sizeof(PtzPresetEntry) == 64, "PtzPresetEntry is 64 bytes");

using VEC_PTZPRESET = QVector<PtzPresetEntry>;

struct PtzOrbitCfg
{
    int32_t time_min = 0;
    int32_t time_max = 0;
    int32_t track_time_min = 0;
    int32_t track_time_max = 0;
    int32_t tarck_time_step = 0;   // spelled as the device's attribute
    int32_t preset_max = 0;
    int32_t normal_line_max = 0;
    int32_t track_line_max = 0;
};
static_assert(sizeof(PtzOrbitCfg) == 8 * sizeof(int32_t), "PtzOrbitCfg is 8 x int32");

struct PtzOrbitPoint
{
    int32_t orbit_id = 0;
    int32_t preset_id = 0;
    int32_t time = 0;
};
static_assert(sizeof(PtzOrbitPoint) == 3 * sizeof(int32_t), "PtzOrbitPoint is 3 x int32");

struct PtzLocusLine
{
    int32_t locus_id = 0;
    int32_t flags = 0;
    int32_t locus_type = 0;   // 1 or 2
};
static_assert(sizeof(PtzLocusLine) == 3 * sizeof(int32_t), "PtzLocusLine is 3 x int32");

struct PtzLocateCfg
{
    int32_t status = 0;
    int32_t time_min = 0;
    int32_t time_max = 0;
    int32_t time_step = 0;
    int32_t time_now = 0;
};
static_assert(sizeof(PtzLocateCfg) == 5 * sizeof(int32_t), "PtzLocateCfg is 5 x int32");
