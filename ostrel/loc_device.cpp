#include "loc_device.h"

#include "audio_input.h"
#include "av_decode_manager.h"
#include "fundara.h"
#include "module_signal_manager.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <chrono>
#include <cstring>

namespace {

// One line per live data call: off unless "ostrel.live.debug=true" is asked for.
Q_LOGGING_CATEGORY(lcLive, "ostrel.live", QtInfoMsg)

template <size_t N> QByteArray entryText(const char (&field)[N])
{
    return QByteArray(field, int(strnlen(field, N)));
}

QByteArray xmlAttribute(const QByteArray &text)
{
    return QString::fromUtf8(text).toHtmlEscaped().toUtf8();
}

bool knownSampleRate(int rate)
{
    switch (rate) {
    case 8000: case 11025: case 12000: case 16000: case 22050: case 24000: case 32000:
    case 44100: case 48000:
        return true;
    default:
        return false;
    }
}

int sdkFailure(int fallback = DVK_ERR_FAILED)
{
    const int reason = DVK_GetLastError();
    return reason < 0 ? reason : fallback;
}

} // namespace

LocDevice::LocDevice(QObject *parent)
    : Device(parent)
{
}

LocDevice::~LocDevice()
{
    joinTalkThread();
    // the SDK must not call back into a device that is gone
    if (m_iStreamHandle > 0 || m_decodeHandle > 0)
        stopRealPlay();
    if (m_micConnected) {
        disconnect(&TSingleton<fundara::AudioInput>::_instance(),
                   &fundara::AudioInput::signalReadAudioInputData, this,
                   &Device::slotReadAudioInputData);
        TSingleton<fundara::AudioInput>::_instance().closeAudioInput();
    }
    if (m_aacHandle)
        MVR_CloseAACEncode(m_aacHandle);
    // a session left behind would go on reconnecting for a device nobody holds
    if (m_loginHandle > 0)
        DVK_Loc_Logout(m_loginHandle);
}

QByteArray LocDevice::address() const
{
    return entryText(m_ipcEntry.szIp);
}

void LocDevice::setSearchEntry(const __NetSDK_IPC_ENTRYV2 &entry, int workMode)
{
    m_ipcEntry = entry;
    m_workMode = workMode;
    const QByteArray model = entryText(m_ipcEntry.szModel);
    if (model.startsWith("DVS"))
        m_deviceType = 5;
    else if (model == "DEC-RV428")
        m_deviceType = 6;
    else if (model == "MDEC-RV428")
        m_deviceType = 7;
    else if (model.startsWith("NVR"))
        m_deviceType = 1;
    else
        m_deviceType = 0;
}

int LocDevice::login(QString user, QString password)
{
    if (m_workMode == 1 || m_workMode == 2)
        DVK_Loc_SetProductionTestMode(1, "");
    m_userName = user;
    m_password = password;
    const int64_t handle = DVK_Loc_Login(address().constData(), m_ipcEntry.iCmdPort,
                                         user.toUtf8().constData(), password.toUtf8().constData(),
                                         nullptr, nullptr, -1);
    if (handle <= 0) {
        m_loginHandle = -1;
        return sdkFailure();
    }
    m_loginHandle = handle;
    return int(handle & 0x7FFFFFFF);
}

int LocDevice::logout()
{
    DVK_Loc_Logout(m_loginHandle);
    m_loginHandle = -1;
    return 0;
}

int LocDevice::startRealPlay(int stream, int channel)
{
    TRealPlayParam param{};
    param.iMediaPort = m_ipcEntry.iOnvifPort;
    param.iOne = 1;
    param.iChannel = -1;
    param.pUser = this;
    char url[512] = {0};
    const QByteArray addr = address();
    if (m_deviceType == 1 && channel > 0) {
        param.iStreamSelector = (stream << 8) | 0x20000 | channel;
        std::snprintf(url, sizeof url, DVK_URL_SCHEME "%s", addr.constData());
    } else if (m_deviceType == 0) {
        param.iStreamSelector = stream;
        param.iChannel = channel;
        std::snprintf(url, sizeof url, DVK_URL_SCHEME "%s", addr.constData());
    } else {
        param.iStreamSelector = stream;
        std::snprintf(url, sizeof url, "%s", addr.constData());
    }
    m_realPlayParam = param;
    m_realPlayUrl = url;
    // 0 while the SDK starts the stream: its first frames (the stream header) may come
    // before the handle is returned, and are taken as this stream's
    m_iStreamHandle = 0;
    const int64_t handle = DVK_Loc_RealPlayEx(m_loginHandle, url, m_userName.toUtf8().constData(),
                                              m_password.toUtf8().constData(),
                                              &LocDevice::funRealDataCallBack, &m_realPlayParam, "");
    if (handle <= 0) {
        m_iStreamHandle = -1;
        return sdkFailure();
    }
    m_iStreamHandle = handle;
    return 0;
}

int LocDevice::stopRealPlay()
{
    // the stream ends first, so no data callback opens a port after it is released
    const qint64 stream = m_iStreamHandle.exchange(-1);
    if (stream > 0)
        DVK_Loc_StopRealPlay(stream);
    TSingleton<AVDecodeManager>::_instance().releaseDecodePort(m_decodeHandle.exchange(-1));
    return 0;
}

int LocDevice::transferFile(int kind, QString path, int flag)
{
    const QByteArray p = Fundara::unicode2Ansi(path);
    const int64_t h = m_loginHandle;
    switch (kind) {
    case 0: DVK_Loc_UploadConfigFile(h, p.constData()); return -1;
    case 1: DVK_Loc_UpgradeFirmware(h, p.constData()); return -1;
    case 2: return DVK_Loc_UploadAudioFile(h, p.constData());
    case 3:
        return flag ? DVK_Loc_UploadConfigPackEx(h, p.constData(), flag)
                    : DVK_Loc_UploadConfigPack(h, p.constData());
    case 4: DVK_Loc_UploadFileKind4(h, p.constData()); return -1;
    case 8: DVK_Loc_UploadFileKind8(h, p.constData()); return -1;
    default: return DVK_Loc_UploadFileByType(h, kind, p.constData());
    }
}

int LocDevice::getConfig(int command, int channel)
{
    return DVK_Loc_GetConfig(m_loginHandle, command, 0, nullptr, 0, nullptr, channel);
}

int LocDevice::setConfig(int command, QString xml, int channel)
{
    const QByteArray body = xml.toUtf8();
    return DVK_Loc_SetConfig(m_loginHandle, command, 0, body.constData(), body.size(), channel);
}

int LocDevice::sendCommand(int command, QString body, int channel)
{
    return DVK_Loc_SendCommand(m_loginHandle, command, 0, body.toUtf8().constData(), channel);
}

int LocDevice::sendParamCommand(int command, int subId, QString body, int channel)
{
    return DVK_Loc_SendData(m_loginHandle, command, subId, body.toUtf8().constData(), channel);
}

int LocDevice::sendTextCommand(int command, QString text)
{
    return DVK_Loc_SendCommandEx(m_loginHandle, command, 0, text.toUtf8().constData());
}

int LocDevice::sendPtzCommand(QString xml, int channel)
{
    const QString text = channel < 0
                             ? xml
                             : QStringLiteral("<channelid>%1</channelid>\n%2").arg(channel).arg(xml);
    return DVK_Loc_PtzControlXml(m_loginHandle, text.toUtf8().constData());
}

int LocDevice::startTalk()
{
    return DVK_Loc_StartSpeak(m_loginHandle, 0);
}

int LocDevice::startTalkWithFile(QString path)
{
    if (QFileInfo(path).suffix().compare(QLatin1String("pcm"), Qt::CaseInsensitive) != 0)
        return -1;
    m_talkFilePath = path;
    return DVK_Loc_StartSpeak(m_loginHandle, 0);
}

int LocDevice::stopTalk()
{
    if (m_talkThread.joinable() && m_talkThread.get_id() != std::this_thread::get_id()) {
        m_fileTalkStop = true;
        m_talkThread.join();
        m_fileTalkStop = false;
    }
    finishTalk();
    return DVK_Loc_StopSpeak(m_loginHandle, 0);
}

void LocDevice::finishTalk()
{
    if (m_micConnected.exchange(false)) {
        auto &input = TSingleton<fundara::AudioInput>::_instance();
        disconnect(&input, &fundara::AudioInput::signalReadAudioInputData, this,
                   &Device::slotReadAudioInputData);
        input.closeAudioInput();
    }
    dealReadAudioInputData(true);
    if (const int aac = m_aacHandle.exchange(0))
        MVR_CloseAACEncode(aac);
    m_audioType = -1;
    m_audioSampleRate = -1;
    m_audioBitsPerSample = -1;
    m_audioChannels = -1;
    m_talkFilePath.clear();
    m_audioInputBuffer.clear();
}

void LocDevice::joinTalkThread()
{
    if (!m_talkThread.joinable())
        return;
    if (m_talkThread.get_id() == std::this_thread::get_id()) {
        m_talkThread.detach();
        return;
    }
    m_fileTalkStop = true;
    m_talkThread.join();
    m_fileTalkStop = false;
}

int LocDevice::enterProductionTestMode()
{
    char text[1024];
    std::snprintf(text, sizeof text, "<REQUEST_PARAM IPAddress=\"%s\" />",
                  xmlAttribute(address()).constData());
    return DVK_Loc_SetProductionTestMode(0, text);
}

int LocDevice::sendAudioFrame(const TTalkAudioFrame *frame)
{
    if (!frame)
        return DVK_ERR_FAILED;
    const TTalkAudioFrame copy = *frame;
    return DVK_Loc_InputTalkData(m_loginHandle, &copy);
}

int LocDevice::funRealDataCallBack(int64_t streamHandle, int dataType, char *buffer, int size,
                                   DKV_FRAME_HEADER *header)
{
    qCDebug(lcLive, "%s [%s,%d]",
            qPrintable(QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss.zzz")),
            "LocDevice::funRealDataCallBack", 222);
    if (!header) {
        ModuleSignalManager::log(LogError, "pExtData is null, return -1");
        return -1;
    }
    auto *self = static_cast<LocDevice *>(header->pUser);
    if (!self) {
        ModuleSignalManager::log(LogError, "pExtData's pUserData is null, return -2");
        return -2;
    }
    return self->onRealData(streamHandle, dataType, buffer, size, header);
}

int LocDevice::onRealData(int64_t streamHandle, int dataType, char *buffer, int size,
                          const DKV_FRAME_HEADER *header)
{
    qint64 pending = 0;
    if (streamHandle > 0)
        m_iStreamHandle.compare_exchange_strong(pending, streamHandle);
    if (streamHandle != m_iStreamHandle) {
        ModuleSignalManager::log(LogError,
                                 "lRealHandle is not match, lRealHandle=%lld, m_iStreamHandle=%lld, return -3",
                                 static_cast<long long>(streamHandle),
                                 static_cast<long long>(m_iStreamHandle.load()));
        return -3;
    }
    if (!buffer) {
        ModuleSignalManager::log(LogError, "pBuffer is null, IP=%s,return -4", address().constData());
        return -4;
    }
    if (size < 0 || size > MVR_MAX_FRAME_BYTES) {
        ModuleSignalManager::log(LogError, "frame of %d bytes refused, IP=%s", size,
                                 address().constData());
        return -5;
    }
    auto &decoder = TSingleton<AVDecodeManager>::_instance();
    switch (dataType) {
    case DVK_DATA_VIDEO:
        decoder.inputVideoData(m_decodeHandle, buffer, size, header->iFrameType, header->dTimeStamp);
        break;
    case DVK_DATA_AUDIO:
        if (m_voiceOpen)
            decoder.inputAudioData(m_decodeHandle, buffer, size, header->dTimeStamp);
        break;
    case DVK_DATA_STREAM_HEADER:
    case DVK_DATA_STREAM_HEADER_ALT: {
        if (size < int(sizeof(TStreamHeader))) {
            ModuleSignalManager::log(LogError, "stream header of %d bytes refused, IP=%s", size,
                                     address().constData());
            return -5;
        }
        TStreamHeader streamHeader;
        std::memcpy(&streamHeader, buffer, sizeof streamHeader);
        if (decoder.isSameMediaHeader(m_decodeHandle, &streamHeader))
            break;
        if (streamHeader.sHasAudio) {
            m_voiceSampleRate = streamHeader.audio.iSampleRate;
            m_voiceBits = streamHeader.audio.iBitsPerSample;
            m_voiceChannels = streamHeader.audio.iChannels;
        }
        decoder.releaseDecodePort(m_decodeHandle);
        m_decodeHandle = decoder.openDecodePort(streamHeader.sHasVideo ? &streamHeader.video : nullptr,
                                                streamHeader.sHasAudio ? &streamHeader.audio : nullptr,
                                                &Device::funDecDataCallBack, this);
        break;
    }
    default:
        break;
    }
    return 0;
}

void LocDevice::slotStatusEventCallBack(qint64 lUser, int nStateCode, QByteArray response)
{
    if (lUser != m_loginHandle)
        return;
    switch (nStateCode) {
    case 0: case 1: m_linkState = 1; break;
    case 2: m_linkState = 0; break;
    case 4: m_linkState = 4; break;
    case 5: m_linkState = 3; break;
    case 31: m_linkState = 2; break;
    case 6: getAudioParam(response); break;
    default: break;
    }
    emit signalStatusEventCallBack(nStateCode, response);
}

void LocDevice::slotAUXResponseCallBack(qint64 lUser, int nType, QByteArray response)
{
    if (lUser != m_loginHandle)
        return;
    emit signalAUXResponseCallBack(nType, response);
}

int LocDevice::getAudioParam(const QByteArray &response)
{
    QByteArray text = response;
    auto take = [&text](const char *key, int *out) {
        const int at = text.indexOf(key);
        if (at < 0)
            return false;
        text = text.mid(at + int(std::strlen(key)) + 1);
        const int comma = text.indexOf(',');
        if (comma < 0)
            return false;
        *out = text.left(comma).trimmed().toInt();
        return true;
    };
    int type = -1, rate = -1, bits = -1, channels = -1;
    const bool ok = take("audiotype", &type) && take("samplerate", &rate) && take("bits", &bits) &&
                    take("channels", &channels);
    // values read before a missing key or comma are kept, as the device sent them
    m_audioType = type;
    m_audioSampleRate = rate;
    m_audioBitsPerSample = bits;
    m_audioChannels = channels;
    if (!ok)
        return -2;
    // the encoders and the microphone take 16-bit PCM, mono or stereo, at a standard rate
    if ((type != DVK_TALK_G711 && type != DVK_TALK_AAC) || !knownSampleRate(rate) || bits != 16 ||
        (channels != 1 && channels != 2)) {
        ModuleSignalManager::log(LogError,
                                 "LocDevice::getAudioParam refused talk audio type=%d,samplerate=%d,bits=%d,channels=%d",
                                 type, rate, bits, channels);
        m_audioType = -1;
        m_audioSampleRate = -1;
        m_audioBitsPerSample = -1;
        m_audioChannels = -1;
        return -3;
    }
    if (type == DVK_TALK_AAC) {
        if (const int old = m_aacHandle.exchange(0))
            MVR_CloseAACEncode(old);
        const int handle = newAacHandle();
        const int rc = MVR_InitAACEncode(rate, bits, channels, handle);
        if (rc != 0) {
            ModuleSignalManager::log(LogError, "LocDevice::getAudioParam AAC encoder refused %d Hz: %d",
                                     rate, rc);
            m_audioType = -1;
            return -4;
        }
        m_aacHandle = handle;
    }
    if (m_talkFilePath.isEmpty()) {
        auto &input = TSingleton<fundara::AudioInput>::_instance();
        if (input.openAudioInput(rate, bits, channels) != 0)
            ModuleSignalManager::log(LogError,
                                     "%s openAudioInput failed response=%s,m_audioSampleRate=%d,m_audioBitsPerSample=%d,m_audioChannels=%d",
                                     "LocDevice::getAudioParam", response.constData(), rate, bits,
                                     channels);
        if (!m_micConnected.exchange(true))
            connect(&input, &fundara::AudioInput::signalReadAudioInputData, this,
                    &Device::slotReadAudioInputData);
        return 0;
    }
    if (!m_fileTalkRunning) {
        if (m_talkThread.joinable())
            m_talkThread.join();   // the previous file talk has ended
        m_fileTalkRunning = true;
        emit signalTestThreadStatus(true);
        m_talkThread = std::thread([this] {
            playTalkFile();
            emit signalTestThreadStatus(false);
            m_fileTalkRunning = false;
        });
    }
    return 0;
}

void LocDevice::playTalkFile()
{
    QFile file(m_talkFilePath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const int chunk = m_audioType == DVK_TALK_AAC ? MVR_AAC_INPUT_BYTES : MVR_G711_INPUT_BYTES;
    while (!file.atEnd() && isOnline() && !m_fileTalkStop) {
        const QByteArray block = file.read(chunk);
        if (block.size() != chunk)
            break;   // a final partial chunk is not sent
        slotReadAudioInputData(block);
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    file.close();
    if (!m_fileTalkStop)
        stopTalk();   // on this thread: the caller of a stop waits for the thread instead
}
