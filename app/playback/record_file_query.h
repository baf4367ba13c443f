#pragma once
// The record-file search of a device (command 1021): its parameters, the request text and
// the parser of the device's answer into the list of found files.

#include "player_device.h"

#include <cstdint>
#include <string>
#include <vector>

struct RecordFileInfo {
    std::string filePath;    // as the device reports it
    std::string fileLength;  // as sent
    std::string fileCount;   // FileCount of the whole answer, empty when absent
    int32_t durationMs = 0;
};

class RecordFileQuery
{
public:
    RecordFileQuery();

    // The ten-line request text.
    std::string requestText() const;
    // Command 1021 to the device; -1 for an empty device.
    int send(PlayerDevicePtr device) const;
    // 0 parsed (entries appended), -1 root is not RESPONSE_PARAM, -2 no file element.
    int parseResponse(const char *text);

    std::string m_recordMode = "ALL";
    std::string m_startTime;   // "yyyyMMdd HH:mm:ss"
    std::string m_endTime;
    std::string m_mediaType = "AUDIOVIDEO";
    int32_t m_streamIndex = 0;
    int32_t m_minSize = -1;
    int32_t m_maxSize = -1;
    int32_t m_page = 0;
    std::vector<RecordFileInfo> m_files;
};
