#include "lan_session.h"

#include "devkora.h"
#include "devkora_core.h"
#include "devkora_settings.h"
#include "link_auth.h"
#include "link_encoder.h"
#include "media_stream.h"
#include "socket_io.h"

#include <QDateTime>

#include <pthread.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>

using namespace devkora::link;

namespace {

int clampStatus(int32_t status)
{
    return status < -128 ? -128 : (status > 127 ? 127 : status);
}

bool internalKind(CommandKind k)
{
    return k == CommandKind::Reboot || k == CommandKind::Restore || k == CommandKind::TimeGet ||
           k == CommandKind::TimeSet || k == CommandKind::KeyFrame ||
           k == CommandKind::StreamOpen || k == CommandKind::StreamClose;
}

} // namespace

LanSession::LanSession(int64_t handle, Params params) : m_handle(handle), m_params(std::move(params)) {}

LanSession::~LanSession()
{
    close();
    // the password is wiped from memory with the session
    m_params.password.fill('\0');
}

uint32_t LanSession::nextSequence()
{
    uint32_t s = ++m_sequence;
    if (s == 0)
        s = ++m_sequence;
    return s;
}

bool LanSession::sendFrame(LinkType type, uint32_t seq, const QByteArray &payload)
{
    std::lock_guard<std::mutex> lock(m_writeMutex);
    const int fd = m_fd;
    if (fd < 0)
        return false;
    // sealed under the write lock, so the counters go out in the order they were given
    const QByteArray sealed = m_cipher.seal(type, seq, payload);
    return !sealed.isEmpty() && SocketIo::sendAll(fd, sealed);
}

bool LanSession::adopt(int fd, LinkCipher &cipher)
{
    std::lock_guard<std::mutex> lock(m_writeMutex);
    if (m_closed) {
        SocketIo::closeFd(fd);
        return false;
    }
    m_cipher = std::move(cipher);
    m_fd = fd;
    m_connected = true;
    return true;
}

int LanSession::connectAndLogin(int *fdOut, LinkDecoder &decoder, LinkCipher &cipher)
{
    auto &settings = DevkoraSettings::instance();
    const int timeout = std::max(100, settings.number("link/connect_timeout_ms"));
    int error = 0;
    const int fd = SocketIo::connectTcp(m_params.address.constData(), m_params.port, timeout, &error);
    if (fd < 0)
        return error;
    decoder = LinkDecoder();
    const int64_t deadline = SocketIo::nowMs() + timeout;
    auto readFrame = [&](LinkFrame &frame) -> int {
        char buf[4096];
        for (;;) {
            switch (decoder.next(frame)) {
            case LinkDecoder::Result::Frame: return 0;
            case LinkDecoder::Result::Error: return decoder.refusedVersion() ? DVK_ERR_NOT_SUPPORTED : DVK_ERR_XML;
            case LinkDecoder::Result::NeedMore: break;
            }
            const int64_t left = deadline - SocketIo::nowMs();
            if (left <= 0)
                return DVK_ERR_RSP_TIMEOUT;
            const int rc = SocketIo::waitReadable(fd, int(left));
            if (rc == 0)
                return DVK_ERR_RSP_TIMEOUT;
            if (rc < 0)
                return DVK_ERR_NETWORK;
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                return DVK_ERR_NETWORK;
            decoder.feed(buf, int(n));
        }
    };
    auto fail = [&](int code) {
        SocketIo::closeFd(fd);
        return code;
    };

    // an older device is refused outright: the link has no unsealed mode to fall back to
    auto refuseVersion = [&](int low, int high) {
        DevkoraCore::log(1, "device %s:%d speaks link version %d..%d; this library speaks only version %d: refused",
                         m_params.address.constData(), m_params.port, low, high, int(kVersion));
        const QByteArray text = "link version " + QByteArray::number(kVersion) + " required";
        SocketIo::sendAll(fd, high < kVersion ? LinkEncoder::versionRefusal(uint8_t(high), text)
                                              : LinkEncoder::frame(LinkType::Error, 0,
                                                                   LinkEncoder::encode(LinkError{DVK_ERR_NOT_SUPPORTED, text})));
        return fail(DVK_ERR_NOT_SUPPORTED);
    };

    LinkFrame frame;
    int rc = readFrame(frame);
    if (rc == DVK_ERR_NOT_SUPPORTED)
        return refuseVersion(decoder.refusedVersion(), decoder.refusedVersion());
    if (rc != 0)
        return fail(rc);
    LinkChallenge challenge;
    if (frame.type != LinkType::Challenge || !LinkDecoder::decode(frame.payload, challenge))
        return fail(DVK_ERR_XML);
    if (challenge.versionMin > kVersion || challenge.versionMax < kVersion)
        return refuseVersion(challenge.versionMin, challenge.versionMax);
    LinkLogin login;
    login.user = m_params.user;
    login.clientNonce = LinkAuth::nonce();
    login.proof = LinkAuth::proof(m_params.password, challenge.nonce + login.clientNonce, m_params.user);
    login.lens = m_params.lens;
    if (!SocketIo::sendAll(fd, LinkEncoder::frame(LinkType::Login, 0, LinkEncoder::encode(login))))
        return fail(DVK_ERR_NETWORK);
    rc = readFrame(frame);
    if (rc != 0)
        return fail(rc);
    if (frame.type != LinkType::LoginResult)
        return fail(DVK_ERR_XML);
    LinkLoginResult result;
    if (frame.flags & kFlagSealed) {
        // only a device that knows the password can seal this answer: it proves the device too
        if (!cipher.start(LinkCipher::Side::Client, m_params.password, challenge.nonce, login.clientNonce,
                          m_params.user))
            return fail(DVK_ERR_FAILED);
        const LinkCipher::Open opened = cipher.open(frame);
        if (opened != LinkCipher::Open::Ok) {
            DevkoraCore::log(1, "device %s:%d: the login answer %s; closing the connection",
                             m_params.address.constData(), m_params.port, LinkCipher::describe(opened));
            cipher.clear();
            return fail(DVK_ERR_XML);
        }
    }
    if (!LinkDecoder::decode(frame.payload, result)) {
        cipher.clear();
        return fail(DVK_ERR_XML);
    }
    if (result.status == 0 && !cipher.active()) {
        DevkoraCore::log(1, "device %s:%d accepted the login without sealing its answer; closing the connection",
                         m_params.address.constData(), m_params.port);
        return fail(DVK_ERR_XML);
    }
    if (result.status != 0) {
        cipher.clear();
        return fail(result.status == DVK_ERR_USER_PASSWORD ? DVK_ERR_USER_PASSWORD
                                                           : (result.status < 0 ? result.status : DVK_ERR_FAILED));
    }
    *fdOut = fd;
    return 0;
}

int LanSession::loginNow()
{
    int fd = -1;
    LinkCipher cipher;
    const int rc = connectAndLogin(&fd, m_decoder, cipher);
    if (rc != 0)
        return rc;
    return adopt(fd, cipher) ? 0 : DVK_ERR_NOT_FOUND;
}

void LanSession::startThread(bool connectFirst)
{
    m_thread = std::thread([this, connectFirst] { run(connectFirst); });
}

namespace {
std::atomic<void (*)()> g_sleepHook{nullptr};
}

void LanSession::holdReports()
{
    std::lock_guard<std::mutex> lock(m_reportMutex);
    m_holdReports = true;
}

void LanSession::releaseReports()
{
    std::lock_guard<std::mutex> lock(m_reportMutex);
    m_holdReports = false;
    for (auto &post : m_heldReports)
        post();
    m_heldReports.clear();
}

void LanSession::report(std::function<void()> post)
{
    // posting under the lock keeps the order against a release on the upload thread
    std::lock_guard<std::mutex> lock(m_reportMutex);
    if (m_holdReports)
        m_heldReports.push_back(std::move(post));
    else
        post();
}

void LanSession::setSleepHook(void (*hook)())
{
    g_sleepHook = hook;
}

bool LanSession::sleepInterruptible(int ms)
{
    std::unique_lock<std::mutex> lock(m_stateMutex);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!m_closed) {
        if (auto hook = g_sleepHook.load())
            hook();
        if (m_wake.wait_until(lock, deadline) == std::cv_status::timeout)
            break;
    }
    return !m_closed;
}

void LanSession::run(bool connectFirst)
{
    pthread_setname_np(pthread_self(), "dvk-link");
    auto &core = DevkoraCore::instance();
    auto self = shared_from_this();
    auto &settings = DevkoraSettings::instance();
    // Connects until it works; false when the session must end (closed, wrong password).
    auto reconnect = [&](bool reportFirstFailure) {
        bool reported = !reportFirstFailure;
        while (!m_closed) {
            int fd = -1;
            LinkCipher cipher;
            const int rc = connectAndLogin(&fd, m_decoder, cipher);
            if (rc == 0)
                return adopt(fd, cipher);
            if (rc == DVK_ERR_USER_PASSWORD) {
                DevkoraCore::log(1, "device %s:%d refused the login: wrong user or password",
                                 m_params.address.constData(), m_params.port);
                core.postStatus(m_handle, DVK_EVENT_WRONG_PASSWORD, {}, false, self);
                return false;
            }
            if (!reported) {
                DevkoraCore::log(1, "login to %s:%d failed (%d)", m_params.address.constData(),
                                 m_params.port, rc);
                core.postStatus(m_handle, DVK_EVENT_CONNECTION_LOST, {}, false, self);
                reported = true;
            }
            if (!sleepInterruptible(std::max(50, settings.number("link/reconnect_ms"))))
                return false;
        }
        return false;
    };

    if (connectFirst && !reconnect(true))
        return;
    core.postStatus(m_handle, DVK_EVENT_LOGGED_IN, {}, false, self);
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_stateMutex);
            m_nextSync = 0;
        }
        const bool bye = serve();
        dropConnection();
        failPending(DVK_ERR_NETWORK);
        orphanStreams();
        if (m_closed)
            return;
        // a device rebooting into a new firmware drops the link right after its verdict
        report([&core, this, bye, self] {
            core.postStatus(m_handle, bye ? DVK_EVENT_CONNECTION_ENDED : DVK_EVENT_CONNECTION_LOST, {}, false, self);
        });
        if (!sleepInterruptible(std::max(50, settings.number("link/reconnect_ms"))))
            return;
        if (!reconnect(false))
            return;
        DevkoraCore::log(2, "device %s:%d logged in again", m_params.address.constData(),
                         m_params.port);
        report([&core, this, self] { core.postStatus(m_handle, DVK_EVENT_LOGGED_IN, {}, false, self); });
    }
}

bool LanSession::serve()
{
    auto &settings = DevkoraSettings::instance();
    const int keepalive = std::max(100, settings.number("link/keepalive_ms"));
    m_lastReceive = m_lastPing = SocketIo::nowMs();
    char buf[65536];
    for (;;) {
        LinkFrame frame;
        LinkDecoder::Result r;
        bool handled = false;
        while ((r = m_decoder.next(frame)) == LinkDecoder::Result::Frame) {
            // a frame that does not open is not looked at: no part of it reaches a callback
            const LinkCipher::Open opened = m_cipher.open(frame);
            if (opened != LinkCipher::Open::Ok) {
                DevkoraCore::log(1, "device %s:%d sent a frame that %s; closing the connection",
                                 m_params.address.constData(), m_params.port, LinkCipher::describe(opened));
                return false;
            }
            const int h = handleFrame(frame);
            if (h != 0)
                return h > 0;
            handled = true;
        }
        // a playback queue may have held this thread (a slow callback): that is not silence
        if (handled)
            m_lastReceive = SocketIo::nowMs();
        if (r == LinkDecoder::Result::Error) {
            DevkoraCore::log(1, "device %s:%d sent a malformed frame (%s); closing the connection",
                             m_params.address.constData(), m_params.port, m_decoder.error().constData());
            return false;
        }
        if (m_closed)
            return false;
        const int64_t now = SocketIo::nowMs();
        expirePending(now);
        if (now - m_lastPing >= keepalive) {
            m_lastPing = now;
            sendFrame(LinkType::Ping, nextSequence(), {});
        }
        if (now - m_lastReceive > 2 * keepalive + 1000) {
            DevkoraCore::log(1, "device %s:%d stopped answering", m_params.address.constData(),
                             m_params.port);
            return false;
        }
        syncTimeIfDue(now);
        const int fd = m_fd;
        if (fd < 0)
            return false;
        const int rc = SocketIo::waitReadable(fd, 100);
        if (rc < 0) {
            if (!m_closed)
                DevkoraCore::log(1, "device %s:%d: waiting for data failed (%s); closing the connection",
                                 m_params.address.constData(), m_params.port, strerror(errno));
            return false;
        }
        if (rc == 0)
            continue;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            const int error = n < 0 ? errno : 0;
            if (m_closed) {
                // our own logout shut the socket
            } else if (m_decoder.buffered() > 0) {
                // the peer went away in the middle of a frame: say so, it is not a clean end
                DevkoraCore::log(1, "device %s:%d ended the connection inside a frame (%d bytes of it received%s%s)",
                                 m_params.address.constData(), m_params.port, m_decoder.buffered(),
                                 error ? ": " : "", error ? strerror(error) : "");
            } else {
                DevkoraCore::log(1, "device %s:%d closed the connection%s%s", m_params.address.constData(),
                                 m_params.port, error ? ": " : "", error ? strerror(error) : "");
            }
            return false;
        }
        m_lastReceive = SocketIo::nowMs();
        m_decoder.feed(buf, int(n));
    }
}

int LanSession::handleFrame(const LinkFrame &frame)
{
    auto &core = DevkoraCore::instance();
    auto self = shared_from_this();
    switch (frame.type) {
    case LinkType::Answer: {
        LinkAnswer a;
        if (!LinkDecoder::decode(frame.payload, a)) {
            DevkoraCore::log(1, "device %s:%d sent a truncated answer; closing the connection",
                             m_params.address.constData(), m_params.port);
            return -1;
        }
        Pending p{};
        bool found;
        {
            std::lock_guard<std::mutex> lock(m_pendingMutex);
            auto it = m_pending.find(frame.sequence);
            found = it != m_pending.end();
            if (found) {
                p = it->second;
                m_pending.erase(it);
            }
        }
        if (!found && frame.sequence == 0 && a.code > 0) {
            // a further answer the device sends on its own (one per camera of a search)
            core.postAnswer(m_handle, DVK_ANSWER_WORD(a.code, clampStatus(a.status)), a.body, a.hasBody, self);
            return 0;
        }
        if (!found) {
            DevkoraCore::log(3, "answer %u of %s:%d matches no command (late or unknown)",
                             frame.sequence, m_params.address.constData(), m_params.port);
            return 0;
        }
        if (p.onAnswer) {
            p.onAnswer(a);
        } else if (p.kind == CommandKind::Ptz) {
            if (a.hasBody && !a.body.isEmpty())
                core.postStatus(m_handle, DVK_EVENT_PTZ_ANSWER, a.body, true, self);
            else if (a.status != 0)
                DevkoraCore::log(1, "PTZ command refused by %s:%d (%d)", m_params.address.constData(),
                                 m_params.port, a.status);
        } else if (p.kind == CommandKind::TimeGet) {
            bool ok = false;
            const qint64 deviceMs = a.body.toLongLong(&ok);
            int maxError;
            {
                std::lock_guard<std::mutex> lock(m_stateMutex);
                maxError = m_syncMaxError;
            }
            const qint64 pcMs = QDateTime::currentMSecsSinceEpoch();
            if (ok && a.status == 0 && std::llabs(deviceMs - pcMs) > qint64(maxError) * 1000) {
                DevkoraCore::log(2, "device %s:%d clock is %lld ms off; setting it",
                                 m_params.address.constData(), m_params.port,
                                 static_cast<long long>(deviceMs - pcMs));
                sendCommand(CommandKind::TimeSet, 0, 0, -1,
                            QByteArray::number(QDateTime::currentMSecsSinceEpoch()).constData(), -1);
            }
        } else if (!internalKind(p.kind)) {
            core.postAnswer(m_handle, DVK_ANSWER_WORD(p.code, clampStatus(a.status)), a.body,
                            a.hasBody, self);
        }
        return 0;
    }
    case LinkType::Event: {
        LinkEvent e;
        if (!LinkDecoder::decode(frame.payload, e)) {
            DevkoraCore::log(1, "device %s:%d sent a truncated event; closing the connection",
                             m_params.address.constData(), m_params.port);
            return -1;
        }
        if ((e.event == DVK_EVENT_BINARY_RECORD || e.event == DVK_EVENT_BINARY_RECORD_2) &&
            (!e.hasData || e.data.size() < int(sizeof(DKV_EVENT_RECORD)))) {
            DevkoraCore::log(1, "event %d of %s:%d is shorter than its record; dropped", e.event,
                             m_params.address.constData(), m_params.port);
            return 0;
        }
        if (e.event == DVK_ANS_FIRMWARE_RESULT || e.event == DVK_ANS_NVR_FIRMWARE_RESULT) {
            // a firmware's verdict, sent by the device when it has checked the file: an
            // answer word, status in the data
            const int word = DVK_ANSWER_WORD(e.event, e.data.trimmed().toInt());
            report([&core, this, word, self] { core.postAnswer(m_handle, word, {}, false, self); });
            return 0;
        }
        core.postStatus(m_handle, e.event, e.data, e.hasData, self);
        return 0;
    }
    case LinkType::Ping:
        sendFrame(LinkType::Pong, frame.sequence, {});
        return 0;
    case LinkType::Pong:
        return 0;
    case LinkType::MediaFrame: {
        // the hot path: the frame's data stays in the payload, which the stream queues
        LinkMediaFrame meta;
        const char *data = nullptr;
        int size = 0;
        if (!LinkDecoder::decodeFrameView(frame.payload, meta, &data, &size)) {
            DevkoraCore::log(1, "device %s:%d sent a malformed media frame; closing the connection",
                             m_params.address.constData(), m_params.port);
            return -1;
        }
        if (auto st = stream(meta.streamId))
            st->pushFrame(frame.payload, meta, int(data - frame.payload.constData()), size);
        return 0;
    }
    case LinkType::MediaHeader: {
        LinkMediaHeader h;
        if (!LinkDecoder::decode(frame.payload, h)) {
            DevkoraCore::log(1, "device %s:%d sent a malformed stream header; closing the connection",
                             m_params.address.constData(), m_params.port);
            return -1;
        }
        if (auto st = stream(h.streamId))
            st->pushHeader(h.header);
        return 0;
    }
    case LinkType::MediaEnd: {
        LinkMediaEnd e;
        if (!LinkDecoder::decode(frame.payload, e)) {
            DevkoraCore::log(1, "device %s:%d sent a truncated stream end; closing the connection",
                             m_params.address.constData(), m_params.port);
            return -1;
        }
        if (auto st = stream(e.streamId)) {
            removeStream(e.streamId);
            st->pushEnd(e.status);
        }
        return 0;
    }
    case LinkType::Bye: {
        LinkBye b;
        LinkDecoder::decode(frame.payload, b);
        DevkoraCore::log(2, "device %s:%d ends the connection (reason %d)",
                         m_params.address.constData(), m_params.port, b.reason);
        return 1;
    }
    case LinkType::Error: {
        LinkError e;
        LinkDecoder::decode(frame.payload, e);
        DevkoraCore::log(1, "device %s:%d reports error %d: %s", m_params.address.constData(),
                         m_params.port, e.code, e.message.left(200).constData());
        return -1;
    }
    default:
        DevkoraCore::log(1, "device %s:%d sent an unexpected frame type %d; closing the connection",
                         m_params.address.constData(), m_params.port, int(frame.type));
        return -1;
    }
}

void LanSession::dropConnection()
{
    std::lock_guard<std::mutex> lock(m_writeMutex);
    m_connected = false;
    const int fd = m_fd.exchange(-1);
    SocketIo::closeFd(fd);
    m_cipher.clear();   // the session keys end with their connection
}

void LanSession::failPending(int status)
{
    std::map<uint32_t, Pending> pending;
    {
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        pending.swap(m_pending);
    }
    auto self = shared_from_this();
    for (auto &entry : pending) {
        if (entry.second.onAnswer) {
            answerPending(entry.second, status);
            continue;
        }
        if (internalKind(entry.second.kind) || entry.second.kind == CommandKind::Ptz)
            continue;
        DevkoraCore::instance().postAnswer(m_handle, DVK_ANSWER_WORD(entry.second.code, status), {},
                                           false, self);
    }
}

void LanSession::expirePending(int64_t now)
{
    std::map<uint32_t, Pending> expired;
    {
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        for (auto it = m_pending.begin(); it != m_pending.end();) {
            if (it->second.deadline <= now) {
                expired.insert(*it);
                it = m_pending.erase(it);
            } else {
                ++it;
            }
        }
    }
    auto self = shared_from_this();
    for (auto &entry : expired) {
        DevkoraCore::log(1, "command %d to %s:%d got no answer in time", entry.second.code,
                         m_params.address.constData(), m_params.port);
        if (entry.second.onAnswer) {
            answerPending(entry.second, DVK_ERR_RSP_TIMEOUT);
            continue;
        }
        if (internalKind(entry.second.kind) || entry.second.kind == CommandKind::Ptz)
            continue;
        DevkoraCore::instance().postAnswer(m_handle, DVK_ANSWER_WORD(entry.second.code, DVK_ERR_RSP_TIMEOUT),
                                           {}, false, self);
    }
}

int LanSession::sendCommand(CommandKind kind, int code, int subCode, int channel, const char *body,
                            int length)
{
    if (m_closed)
        return DVK_ERR_NOT_FOUND;
    if (!m_connected)
        return DVK_ERR_NETWORK;
    LinkCommand cmd;
    cmd.kind = kind;
    cmd.code = code;
    cmd.subCode = subCode;
    cmd.channel = channel;
    if (body) {
        cmd.hasBody = true;
        const size_t cap = kMaxPayload - 64;
        const size_t n = length > 0 ? strnlen(body, size_t(length)) : strnlen(body, cap + 1);
        if (n > cap) {
            DevkoraCore::log(1, "command %d body of %zu bytes is over the limit", code, n);
            return DVK_ERR_FAILED;
        }
        cmd.body = QByteArray(body, int(n));
    }
    const uint32_t seq = nextSequence();
    const int timeout = std::max(100, DevkoraSettings::instance().number("link/command_timeout_ms"));
    {
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        m_pending[seq] = Pending{kind, code, SocketIo::nowMs() + timeout};
    }
    if (!sendFrame(LinkType::Command, seq, LinkEncoder::encode(cmd))) {
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        // still pending: no answer was given, so the caller gets the failure instead
        if (m_pending.erase(seq) == 1)
            return DVK_ERR_NETWORK;
    }
    return 0;
}

void LanSession::answerPending(Pending &p, int status)
{
    LinkAnswer a;
    a.code = p.code;
    a.status = status;
    p.onAnswer(a);
}

int LanSession::sendRequest(CommandKind kind, int code, int subCode, int channel, const QByteArray *body,
                            AnswerFn onAnswer, int timeoutMs)
{
    if (m_closed)
        return DVK_ERR_NOT_FOUND;
    if (!m_connected)
        return DVK_ERR_NETWORK;
    LinkCommand cmd;
    cmd.kind = kind;
    cmd.code = code;
    cmd.subCode = subCode;
    cmd.channel = channel;
    if (body) {
        cmd.hasBody = true;
        cmd.body = *body;
    }
    const uint32_t seq = nextSequence();
    if (timeoutMs <= 0)
        timeoutMs = std::max(100, DevkoraSettings::instance().number("link/command_timeout_ms"));
    {
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        m_pending[seq] = Pending{kind, code, SocketIo::nowMs() + timeoutMs, std::move(onAnswer)};
    }
    if (!sendFrame(LinkType::Command, seq, LinkEncoder::encode(cmd))) {
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        if (m_pending.erase(seq) == 1)
            return DVK_ERR_NETWORK;
    }
    return 0;
}

int LanSession::request(CommandKind kind, int code, int subCode, int channel, const QByteArray *body,
                        LinkAnswer *answer, int timeoutMs)
{
    struct Waiter {
        std::mutex mutex;
        std::condition_variable done;
        bool ready = false;
        LinkAnswer answer;
    };
    auto w = std::make_shared<Waiter>();
    const int rc = sendRequest(kind, code, subCode, channel, body, [w](const LinkAnswer &a) {
        std::lock_guard<std::mutex> lock(w->mutex);
        w->answer = a;
        w->ready = true;
        w->done.notify_all();
    }, timeoutMs);
    if (rc != 0)
        return rc;
    std::unique_lock<std::mutex> lock(w->mutex);
    // the link thread answers every pending command: by the device, a drop or the time-out
    w->done.wait(lock, [&] { return w->ready; });
    if (answer)
        *answer = w->answer;
    return w->answer.status;
}

bool LanSession::send(LinkType type, const QByteArray &payload)
{
    return m_connected && sendFrame(type, 0, payload);
}

bool LanSession::sendUploadData(uint32_t transferId, uint32_t offset, const char *data, int size,
                                QByteArray &sealBuffer)
{
    char head[LinkEncoder::kUploadHeadSize];
    LinkEncoder::uploadDataHead(head, transferId, offset, uint32_t(size));
    std::lock_guard<std::mutex> lock(m_writeMutex);
    const int fd = m_fd;
    if (!m_connected || fd < 0)
        return false;
    return m_cipher.sealInto(sealBuffer, LinkType::UploadData, 0, head, int(sizeof head), data, size) &&
           SocketIo::sendAll(fd, sealBuffer);
}

void LanSession::addStream(uint32_t id, const std::shared_ptr<MediaStream> &stream)
{
    std::lock_guard<std::mutex> lock(m_streamsMutex);
    m_streams[id] = stream;
}

void LanSession::removeStream(uint32_t id)
{
    std::lock_guard<std::mutex> lock(m_streamsMutex);
    m_streams.erase(id);
}

void LanSession::orphanStreams()
{
    std::map<uint32_t, std::shared_ptr<MediaStream>> streams;
    {
        std::lock_guard<std::mutex> lock(m_streamsMutex);
        streams.swap(m_streams);
    }
    for (auto &entry : streams) {
        entry.second->setDeviceId(0);   // ids of the next connection start again
        if (entry.second->kind() != MediaStream::Kind::Live)
            entry.second->pushEnd(DVK_ERR_NETWORK);
    }
}

std::shared_ptr<MediaStream> LanSession::stream(uint32_t id) const
{
    std::lock_guard<std::mutex> lock(m_streamsMutex);
    auto it = m_streams.find(id);
    return it == m_streams.end() ? nullptr : it->second;
}

void LanSession::setTimeSync(bool enabled, int maxErrorSeconds, int intervalSeconds)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_syncEnabled = enabled;
    m_syncMaxError = std::max(0, maxErrorSeconds);
    m_syncInterval = std::max(1, intervalSeconds);
    m_nextSync = 0;
}

void LanSession::syncTimeIfDue(int64_t now)
{
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        if (!m_syncEnabled || now < m_nextSync)
            return;
        m_nextSync = now + int64_t(m_syncInterval) * 1000;
    }
    sendCommand(CommandKind::TimeGet, 0, 0, -1, nullptr, 0);
}

void LanSession::close()
{
    {
        // under the mutex the link thread sleeps with: set between its check and its wait,
        // the wake-up below would be lost and close() would wait out the reconnect pause
        std::lock_guard<std::mutex> lock(m_stateMutex);
        if (m_closed.exchange(true))
            return;
    }
    {
        std::lock_guard<std::mutex> lock(m_writeMutex);
        const int fd = m_fd;
        if (fd >= 0) {
            LinkBye bye{0, "logout"};
            const QByteArray sealed = m_cipher.seal(LinkType::Bye, 0, LinkEncoder::encode(bye));
            if (!sealed.isEmpty())
                SocketIo::sendAll(fd, sealed);
            ::shutdown(fd, SHUT_RDWR);
        }
    }
    m_wake.notify_all();
    if (m_thread.joinable()) {
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else
            m_thread.join();
    }
    dropConnection();
    {
        std::map<uint32_t, Pending> pending;
        {
            std::lock_guard<std::mutex> lock(m_pendingMutex);
            pending.swap(m_pending);
        }
        // wakes synchronous requests; answers for the AUX callback are dropped with the session
        for (auto &entry : pending)
            if (entry.second.onAnswer)
                answerPending(entry.second, DVK_ERR_NETWORK);
    }
    if (uploadThread.joinable()) {
        if (uploadThread.get_id() == std::this_thread::get_id())
            uploadThread.detach();
        else
            uploadThread.join();
    }
    std::map<uint32_t, std::shared_ptr<MediaStream>> streams;
    {
        std::lock_guard<std::mutex> lock(m_streamsMutex);
        streams.swap(m_streams);
    }
    for (auto &entry : streams)
        entry.second->stop();
    // wait for a callback of this session that is running right now
    std::lock_guard<std::recursive_mutex> gate(m_dispatchGate);
}
