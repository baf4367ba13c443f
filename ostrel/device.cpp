#include "device.h"

#include "memory_manager.h"
#include "module_signal_manager.h"

#include <QDateTime>

#include <cstring>

namespace {

// Frame numbers of talkback audio, shared by every device.
std::atomic<uint32_t> g_talkFrameCounter{0};
std::atomic<int> g_aacHandles{0};

// A decoded picture larger than this is not copied.
constexpr qint64 kMaxFrameBytes = 256LL * 1024 * 1024;

void copyRows(char *&dst, const uint8_t *src, int rows, int rowBytes, int stride, int &length)
{
    for (int r = 0; r < rows; ++r) {
        std::memcpy(dst, src + qint64(r) * stride, size_t(rowBytes));
        dst += rowBytes;
    }
    length += rows * rowBytes;
}

void copyWhole(char *&dst, const uint8_t *src, qint64 bytes, int &length)
{
    if (bytes <= 0 || !src)
        return;
    std::memcpy(dst, src, size_t(bytes));
    dst += bytes;
    length += int(bytes);
}

} // namespace

Device::Device(QObject *parent)
    : QObject(parent)
{
}

Device::~Device() = default;

int Device::openVoice()
{
    m_voiceOpen = true;
    return 0;
}

int Device::closeVoice()
{
    m_voiceOpen = false;
    return 0;
}

int Device::enterProductionTestMode()
{
    return 0;
}

void Device::setOutVideoFormat(ENUM_V_DATA_FORMAT format)
{
    m_outVideoFormat = int(format);
}

bool Device::isLogined() const
{
    return m_linkState == 4;
}

bool Device::isOnline() const
{
    return isLogined() || m_linkState == 1 || m_onlineFlag == 1;
}

int Device::getVoiceParam(int &sampleRate, int &bits, int &channels) const
{
    if (m_voiceSampleRate < 0)
        return -1;
    sampleRate = m_voiceSampleRate;
    bits = m_voiceBits;
    channels = m_voiceChannels;
    return 0;
}

int Device::funDecDataCallBack(int port, FRAME_INFO *frameInfo, void *user)
{
    if (!user) {
        ModuleSignalManager::log(LogError, "pUser is null,return -1");
        return -1;
    }
    if (!frameInfo) {
        ModuleSignalManager::log(LogError, "pFrameInfo is null,return -2");
        return -2;
    }
    return static_cast<Device *>(user)->doDecDataCallBack(port, frameInfo);
}

int Device::doDecDataCallBack(int port, FRAME_INFO *frameInfo)
{
    if (port != m_decodeHandle) {
        ModuleSignalManager::log(LogError,
                                 "decodeHandle is not match, decodeHandle=%d, m_decodeHandle=%d, return -3",
                                 port, m_decodeHandle.load());
        return -3;
    }
    QSharedPointer<TDecodeFrameInfo> info(new TDecodeFrameInfo);
    fillDecodeFrameInfo(info.data(), *frameInfo, m_outVideoFormat);
    emit signalDecodeAVFrameCallBack(info);
    return 0;
}

void Device::fillDecodeFrameInfo(TDecodeFrameInfo *out, const FRAME_INFO &in, int format)
{
    out->width = in.nWidth;
    out->height = in.nHeight;
    out->timeStamp = in.nStamp;
    out->reserved = in.nReserved;
    out->frameRate = in.nFrameRate;
    out->frameType = int(in.nType);
    for (int i = 0; i < 4; ++i)
        out->lineSize[i] = in.nLinesize[i];
    out->outFormat = format;
    if (in.nLinesize[0] > 0 && in.nLinesize[1] > 0 && in.nLinesize[2] == 0)
        out->planar = 0;

    if (in.nType == MVR_FRAME_AUDIO) {
        const int bytes = in.nAudioSize;
        if (bytes > 0 && bytes <= MVR_MAX_FRAME_BYTES && in.pData[0]) {
            if (char *buf = out->allocate(0, bytes))
                std::memcpy(buf, in.pData[0], size_t(bytes));
            out->dataLength = bytes;
        }
        return;
    }

    const int width = in.nWidth;
    const int height = in.nHeight;
    const int *ls = in.nLinesize;
    if (width <= 0 || height <= 0 || ls[0] < 0 || ls[1] < 0 || ls[2] < 0 || ls[3] < 0)
        return;

    if (format == V_DATA_PLANES) {
        // each plane whole: its line size times its rows (chroma rows are half, rounded up)
        for (int i = 0; i < 4; ++i) {
            if (!ls[i] || !in.pData[i])
                continue;
            const int rows = i == 0 ? height : (height + 1) / 2;
            const qint64 bytes = qint64(ls[i]) * rows;
            if (bytes > kMaxFrameBytes)
                continue;
            if (char *buf = out->allocate(i, int(bytes))) {
                std::memcpy(buf, in.pData[i], size_t(bytes));
                out->dataLength += int(bytes);
            }
        }
        return;
    }

    const qint64 ySize = qint64(ls[0]) * height;
    const qint64 uSize = qint64(ls[1]) * (height / 2);
    const qint64 vSize = qint64(ls[2]) * (height / 2);
    const qint64 total = ySize + uSize + vSize;
    if (total <= 0 || total > kMaxFrameBytes)
        return;
    char *yuv = static_cast<char *>(MemoryManager::malloc(int(total)));
    if (yuv) {
        std::memset(yuv, 0, size_t(total));
        char *dst = yuv;
        int length = 0;
        const bool planar = out->planar == 1;
        if (width == ls[0]) {
            copyWhole(dst, in.pData[0], ySize, length);
            if (planar) {
                copyWhole(dst, in.pData[2], vSize, length);
                copyWhole(dst, in.pData[1], uSize, length);
            } else {
                copyWhole(dst, in.pData[1], uSize, length);
            }
        } else if (width < ls[0] && in.pData[0]) {
            copyRows(dst, in.pData[0], height, width, ls[0], length);
            if (planar) {
                if (in.pData[2] && width / 2 <= ls[2])
                    copyRows(dst, in.pData[2], height / 2, width / 2, ls[2], length);
                if (in.pData[1] && width / 2 <= ls[1])
                    copyRows(dst, in.pData[1], height / 2, width / 2, ls[1], length);
            } else if (in.pData[1] && width <= ls[1]) {
                copyRows(dst, in.pData[1], height / 2, width, ls[1], length);
            }
        }
        out->dataLength = length;
    }

    if (format != V_DATA_RGB24) {
        out->data[0] = yuv;
        out->bufferSize[0] = yuv ? int(total) : 0;
        return;
    }
    const qint64 rgbSize = qint64(width) * height * 3;
    out->dataLength = rgbSize <= kMaxFrameBytes ? int(rgbSize) : 0;
    char *rgb = yuv && out->dataLength ? out->allocate(0, out->dataLength) : nullptr;
    if (rgb) {
        if (out->planar == 1) {
            int lines[4] = {ls[0], ls[1], ls[2], ls[3]};
            if (width < ls[0]) {
                lines[0] = width;
                lines[1] = width / 2;
                lines[2] = width / 2;
                lines[3] = 0;
            }
            MVR_YUVToRGB24(width, height, lines, yuv, rgb, 24);
        } else {
            MVR_NV12ToRGB24(width, height, yuv, rgb);
        }
    }
    MemoryManager::free(yuv);
}

void Device::slotReadAudioInputData(QByteArray audioInputData)
{
    m_audioInputBuffer.append(audioInputData);
    dealReadAudioInputData(false);
}

void Device::dealReadAudioInputData(bool flush)
{
    const int type = m_audioType;
    if (type != DVK_TALK_G711 && type != DVK_TALK_AAC) {
        m_audioInputBuffer.clear();   // no talk runs: nothing to encode for
        return;
    }
    const int chunk = type == DVK_TALK_G711 ? MVR_G711_INPUT_BYTES : MVR_AAC_INPUT_BYTES;
    QByteArray input(chunk, '\0');
    QByteArray output(chunk * 5, '\0');
    while (m_audioInputBuffer.size() >= chunk || (flush && !m_audioInputBuffer.isEmpty())) {
        // a short tail is padded with silence: the encoders always read a whole chunk
        const int take = qMin(chunk, m_audioInputBuffer.size());
        std::memcpy(input.data(), m_audioInputBuffer.constData(), size_t(take));
        if (take < chunk)
            std::memset(input.data() + take, 0, size_t(chunk - take));
        m_audioInputBuffer.remove(0, take);
        output.fill('\0');
        const int length = type == DVK_TALK_AAC
                               ? MVR_AACEncode(output.data(), input.constData(), chunk, m_aacHandle)
                               : MVR_G711Encode(output.data(), input.constData(), chunk);
        if (length < 0 || length > output.size()) {
            ModuleSignalManager::log(LogError, "talk audio encoding failed: %d", length);
            continue;
        }
        if (length == 0)
            continue;   // the AAC encoder is still filling its first frame
        const uint32_t seq = g_talkFrameCounter.fetch_add(1);
        TTalkAudioFrame frame{};
        frame.iLength = length;
        frame.uTime = uint32_t(QDateTime::currentMSecsSinceEpoch());
        frame.usSeq = uint16_t(seq);
        frame.uSeq = seq;
        frame.pData = output.constData();
        sendAudioFrame(&frame);
    }
}

int Device::newAacHandle()
{
    // large numbers, away from the play ports other callers may use as encoder handles
    return 0x40000000 + (g_aacHandles.fetch_add(1) & 0x3FFFFFFF);
}
