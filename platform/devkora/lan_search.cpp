#include "lan_search.h"

#include "devkora_core.h"
#include "devkora_settings.h"
#include "link_decoder.h"
#include "link_encoder.h"
#include "onvif_discovery.h"
#include "socket_io.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

using namespace devkora::link;

namespace {

template <size_t N> void copyText(char (&dst)[N], const QByteArray &src)
{
    const size_t n = std::min(N - 1, size_t(src.size()));
    std::memcpy(dst, src.constData(), n);
    dst[n] = '\0';
}

template <size_t N> QByteArray fieldText(const char (&src)[N])
{
    return QByteArray(src, int(strnlen(src, N)));
}

bool resolveIpv4(const QByteArray &host, int port, sockaddr_in *out)
{
    std::memset(out, 0, sizeof *out);
    out->sin_family = AF_INET;
    out->sin_port = htons(uint16_t(port));
    if (inet_pton(AF_INET, host.constData(), &out->sin_addr) == 1)
        return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *res = nullptr;
    if (getaddrinfo(host.constData(), nullptr, &hints, &res) != 0 || !res)
        return false;
    out->sin_addr = reinterpret_cast<sockaddr_in *>(res->ai_addr)->sin_addr;
    freeaddrinfo(res);
    return true;
}

int openUdp(const QByteArray &localIp, int hopLimit)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    if (hopLimit > 0) {
        setsockopt(fd, IPPROTO_IP, IP_TTL, &hopLimit, sizeof hopLimit);
        setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &hopLimit, sizeof hopLimit);
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (!localIp.isEmpty() && inet_pton(AF_INET, localIp.constData(), &local.sin_addr) != 1) {
        ::close(fd);
        return -1;
    }
    if (bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void fillEntry(const LinkSearchAnswer &a, __NetSDK_IPC_ENTRYV2 *e)
{
    copyText(e->szSerial, a.serial);
    copyText(e->szModel, a.model);
    e->iOnvifPort = a.onvifPort;
    e->iCmdPort = a.cmdPort;
    e->iDhcp = a.dhcp;
    copyText(e->szIp, a.ip);
    copyText(e->szMask, a.mask);
    copyText(e->szGateway, a.gateway);
    copyText(e->szDns1, a.dns1);
    copyText(e->szDns2, a.dns2);
    e->iFullNetcomCap = a.fullNetcomCap;
    e->iFullNetcom = a.fullNetcom;
    e->uCloudIdMarker = a.cloudId.isEmpty() ? 0 : DVK_CLOUD_ID_MARKER;
    copyText(e->szCloudId, a.cloudId);
    copyText(e->szTitleHex, a.titleHex);
    copyText(e->szFsVersion, a.fsVersion);
    e->u64Feature = a.feature;
}

bool usableSerial(const QByteArray &s)
{
    return !s.isEmpty() && !s.startsWith("DV_") && s != "FFFFFFFF" && s != "ffffffff" &&
           s != "00000000";
}

} // namespace

LanSearch::~LanSearch()
{
    stop();
}

int LanSearch::start(const QStringList &localIps, int hopLimit, bool clearResults, bool onvif)
{
    stop();
    if (clearResults) {
        std::lock_guard<std::mutex> lock(m_resultsMutex);
        m_results.clear();
        m_index.clear();
    }
    std::lock_guard<std::mutex> lock(m_runMutex);
    m_stop = false;
    m_running = true;
    const uint32_t pass = ++m_passId;
    m_thread = std::thread([this, localIps, hopLimit, pass, onvif] { run(localIps, hopLimit, pass, onvif); });
    return 0;
}

void LanSearch::stop()
{
    std::thread t;
    {
        std::lock_guard<std::mutex> lock(m_runMutex);
        m_stop = true;
        t = std::move(m_thread);
    }
    m_wake.notify_all();
    if (t.joinable()) {
        if (t.get_id() == std::this_thread::get_id())
            t.detach();
        else
            t.join();
    }
    m_running = false;
}

void LanSearch::run(QStringList localIps, int hopLimit, uint32_t passId, bool onvif)
{
    pthread_setname_np(pthread_self(), "dvk-search");
    auto &settings = DevkoraSettings::instance();
    const QByteArray destHost = settings.text("search/address").toLatin1();
    const int destPort = settings.number("search/port");
    const int duration = std::max(200, settings.number("search/duration_ms"));
    // every answer may name a new serial: the list is bounded whatever the peers send
    const int cap = std::max(1, settings.number("search/max_results"));
    int dropped = 0;
    sockaddr_in dest{};
    if (!resolveIpv4(destHost, destPort, &dest)) {
        DevkoraCore::log(1, "search destination %s is not an IPv4 address", destHost.constData());
        m_running = false;
        return;
    }
    if (localIps.isEmpty())
        localIps << QString();
    QVector<pollfd> fds;
    for (const QString &ip : localIps) {
        const int fd = openUdp(ip.toLatin1(), hopLimit);
        if (fd < 0) {
            DevkoraCore::log(1, "cannot search on local address %s", qPrintable(ip));
            continue;
        }
        fds.push_back(pollfd{fd, POLLIN, 0});
    }
    // ONVIF cameras answer WS-Discovery, not our query: a socket of its own per adapter
    QVector<pollfd> onvifFds;
    QVector<sockaddr_in> onvifDests;
    QByteArray probe, probeId;
    if (onvif) {
        // the multicast group on a LAN; tests name loopback addresses (comma-separated)
        for (const QString &host : settings.text("search/onvif_address").split(',', Qt::SkipEmptyParts)) {
            sockaddr_in a{};
            if (resolveIpv4(host.trimmed().toLatin1(), settings.number("search/onvif_port"), &a))
                onvifDests << a;
            else
                DevkoraCore::log(1, "ONVIF search destination %s is not an IPv4 address", qPrintable(host));
        }
        if (!onvifDests.isEmpty()) {
            probe = onvif_discovery::probe(&probeId);
            for (const QString &ip : localIps) {
                const int fd = openUdp(ip.toLatin1(), hopLimit > 0 ? hopLimit : 1);
                if (fd < 0)
                    continue;
                in_addr local{};
                if (!ip.isEmpty() && inet_pton(AF_INET, ip.toLatin1().constData(), &local) == 1)
                    setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &local, sizeof local);
                onvifFds.push_back(pollfd{fd, POLLIN, 0});
            }
        }
    }
    const int lanFds = fds.size();
    fds += onvifFds;
    LinkSearchQuery q;
    q.passId = passId;
    q.testMode = uint8_t(m_testMode.load() ? 1 : 0);
    const QByteArray query = LinkEncoder::frame(LinkType::SearchQuery, passId, LinkEncoder::encode(q));
    const int64_t start = SocketIo::nowMs();
    int64_t nextSend = start;
    char buf[65536];
    while (!m_stop && !fds.isEmpty()) {
        const int64_t now = SocketIo::nowMs();
        if (now - start >= duration)
            break;
        if (now >= nextSend) {
            for (int i = 0; i < fds.size(); ++i) {
                if (i < lanFds)
                    sendto(fds[i].fd, query.constData(), size_t(query.size()), 0,
                           reinterpret_cast<sockaddr *>(&dest), sizeof dest);
                else
                    for (const sockaddr_in &d : onvifDests)
                        sendto(fds[i].fd, probe.constData(), size_t(probe.size()), 0,
                               reinterpret_cast<const sockaddr *>(&d), sizeof d);
            }
            nextSend = now + 1000;
        }
        if (poll(fds.data(), nfds_t(fds.size()), 50) <= 0)
            continue;
        for (int i = 0; i < fds.size(); ++i) {
            pollfd &p = fds[i];
            if (!(p.revents & POLLIN))
                continue;
            if (i >= lanFds) {
                if (!onProbeMatch(p.fd, probeId, cap))
                    ++dropped;
                continue;
            }
            const ssize_t n = recv(p.fd, buf, sizeof buf, 0);
            if (n <= 0)
                continue;
            LinkFrame frame;
            LinkSearchAnswer answer;
            if (!LinkDecoder::decodeDatagram(QByteArray(buf, int(n)), frame) ||
                frame.type != LinkType::SearchAnswer || !LinkDecoder::decode(frame.payload, answer)) {
                DevkoraCore::log(3, "search: ignored a malformed datagram of %zd bytes", n);
                continue;
            }
            if (answer.passId != passId)
                continue;
            if (!onAnswer(answer, cap))
                ++dropped;
        }
    }
    if (dropped > 0)
        DevkoraCore::log(1, "search: the list holds its limit of %d devices; %d answers naming further devices were dropped in this pass",
                         cap, dropped);
    for (const pollfd &p : fds)
        ::close(p.fd);
    m_running = false;
}

bool LanSearch::onProbeMatch(int fd, const QByteArray &probeId, int cap)
{
    static thread_local char buf[onvif_discovery::kMaxDatagram + 1];
    sockaddr_in from{};
    socklen_t fromLen = sizeof from;
    const ssize_t n = recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr *>(&from), &fromLen);
    if (n <= 0)
        return true;
    char sender[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &from.sin_addr, sender, sizeof sender);
    if (n > onvif_discovery::kMaxDatagram) {
        DevkoraCore::log(1, "ONVIF search: a datagram of more than %d bytes from %s refused",
                         onvif_discovery::kMaxDatagram, sender);
        return true;
    }
    QVector<LinkSearchAnswer> answers;
    QStringList refused;
    QString error;
    if (!onvif_discovery::readMatches(QByteArray(buf, int(n)), sender, probeId, &answers, &refused, &error)) {
        DevkoraCore::log(2, "ONVIF search: ignored a datagram from %s: %s", sender, qPrintable(error));
        return true;
    }
    for (const QString &r : refused)
        DevkoraCore::log(1, "ONVIF search: refused %s", qPrintable(r));
    bool allTaken = true;
    for (const LinkSearchAnswer &a : answers)
        allTaken = onAnswer(a, cap) && allTaken;
    return allTaken;
}

bool LanSearch::onAnswer(const LinkSearchAnswer &answer, int cap)
{
    QByteArray key = usableSerial(answer.serial)
                         ? answer.serial
                         : answer.ip + ":" + QByteArray::number(answer.cmdPort);
    __NetSDK_IPC_ENTRYV2 entry;
    int index = -1;
    bool changed = false;
    {
        std::lock_guard<std::mutex> lock(m_resultsMutex);
        index = m_index.value(key, -1);
        if (index < 0) {
            // devices already listed keep being updated; only new ones are turned away
            if (m_results.size() >= cap)
                return false;
            Result r;
            r.key = key;
            std::memset(&r.entry, 0, sizeof r.entry);
            fillEntry(answer, &r.entry);
            m_results.push_back(r);
            index = m_results.size() - 1;
            m_index.insert(key, index);
            changed = true;
        } else {
            __NetSDK_IPC_ENTRYV2 updated = m_results[index].entry;
            fillEntry(answer, &updated);
            changed = std::memcmp(&updated, &m_results[index].entry, sizeof updated) != 0;
            m_results[index].entry = updated;
        }
        entry = m_results[index].entry;
    }
    if (!changed)
        return true;
    DevkoraCore::instance().searchSlot.invoke([&](DVK_SearchCallBack cb, void *user) {
        cb(0, index, &entry, user);
    });
    return true;
}

int LanSearch::count() const
{
    std::lock_guard<std::mutex> lock(m_resultsMutex);
    return m_results.size();
}

int LanSearch::result(int index, __NetSDK_IPC_ENTRYV2 *entry) const
{
    if (!entry)
        return DVK_ERR_FAILED;
    std::lock_guard<std::mutex> lock(m_resultsMutex);
    if (index < 0 || index >= m_results.size())
        return DVK_ERR_NOT_FOUND;
    *entry = m_results[index].entry;
    return 0;
}

int LanSearch::request(const QByteArray &address, LinkType type, const QByteArray &payload,
                       uint32_t requestId)
{
    sockaddr_in dest{};
    if (!resolveIpv4(address, DevkoraSettings::instance().number("search/port"), &dest))
        return DVK_ERR_INVALID_ADDR;
    const int fd = openUdp({}, 0);
    if (fd < 0)
        return DVK_ERR_NETWORK;
    const QByteArray datagram = LinkEncoder::frame(type, requestId, payload);
    const int64_t start = SocketIo::nowMs();
    int64_t nextSend = start;
    int status = DVK_ERR_RSP_TIMEOUT;
    char buf[2048];
    while (SocketIo::nowMs() - start < 3000) {
        if (SocketIo::nowMs() >= nextSend) {
            sendto(fd, datagram.constData(), size_t(datagram.size()), 0,
                   reinterpret_cast<sockaddr *>(&dest), sizeof dest);
            nextSend += 1000;
        }
        if (SocketIo::waitReadable(fd, 50) <= 0)
            continue;
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        const ssize_t n = recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr *>(&from), &fromLen);
        if (n <= 0)
            continue;
        // only the device it was sent to may answer it
        if (from.sin_addr.s_addr != dest.sin_addr.s_addr)
            continue;
        LinkFrame frame;
        LinkOpResult r;
        if (LinkDecoder::decodeDatagram(QByteArray(buf, int(n)), frame) &&
            frame.type == LinkType::OpResult && LinkDecoder::decode(frame.payload, r) &&
            r.requestId == requestId) {
            status = r.status;
            break;
        }
    }
    ::close(fd);
    return status < 0 || status == 0 ? status : DVK_ERR_FAILED;
}

int LanSearch::modifyNetParam(int index, const __NetSDK_IPC_ENTRYV2 *entry)
{
    if (!entry)
        return DVK_ERR_FAILED;
    QByteArray serial, address;
    {
        std::lock_guard<std::mutex> lock(m_resultsMutex);
        if (index < 0 || index >= m_results.size())
            return DVK_ERR_NOT_FOUND;
        serial = fieldText(m_results[index].entry.szSerial);
        address = fieldText(m_results[index].entry.szIp);
        if (fieldText(m_results[index].entry.szModel) == "ONVIF_IPNC") {
            // an ONVIF camera does not speak our search protocol: nothing is sent to it
            DevkoraCore::log(1, "search entry %d is an ONVIF camera: its network settings cannot be changed here", index);
            return DVK_ERR_NOT_SUPPORTED;
        }
    }
    LinkNetParam p;
    p.requestId = ++m_requestId;
    p.serial = serial;
    p.oldIp = address;
    p.dhcp = entry->iDhcp;
    p.ip = fieldText(entry->szIp);
    p.mask = fieldText(entry->szMask);
    p.gateway = fieldText(entry->szGateway);
    p.dns1 = fieldText(entry->szDns1);
    p.dns2 = fieldText(entry->szDns2);
    p.fullNetcom = entry->iFullNetcomCap == DVK_FULL_NETCOM_SUPPORTED ? entry->iFullNetcom : -1;
    const int rc = request(address, LinkType::NetParamSet, LinkEncoder::encode(p), p.requestId);
    if (rc == 0) {
        std::lock_guard<std::mutex> lock(m_resultsMutex);
        if (index < m_results.size()) {
            auto &e = m_results[index].entry;
            e.iDhcp = p.dhcp;
            copyText(e.szIp, p.ip);
            copyText(e.szMask, p.mask);
            copyText(e.szGateway, p.gateway);
            copyText(e.szDns1, p.dns1);
            copyText(e.szDns2, p.dns2);
            if (p.fullNetcom >= 0)
                e.iFullNetcom = p.fullNetcom;
        }
    }
    return rc;
}

int LanSearch::restore(int index)
{
    LinkDeviceOp op;
    {
        std::lock_guard<std::mutex> lock(m_resultsMutex);
        if (index < 0 || index >= m_results.size())
            return DVK_ERR_NOT_FOUND;
        op.serial = fieldText(m_results[index].entry.szSerial);
        op.ip = fieldText(m_results[index].entry.szIp);
        if (fieldText(m_results[index].entry.szModel) == "ONVIF_IPNC") {
            DevkoraCore::log(1, "search entry %d is an ONVIF camera: it cannot be restored here", index);
            return DVK_ERR_NOT_SUPPORTED;
        }
    }
    op.requestId = ++m_requestId;
    return request(op.ip, LinkType::FactoryReset, LinkEncoder::encode(op), op.requestId);
}

int LanSearch::productionTest(const QByteArray &address)
{
    LinkDeviceOp op;
    op.requestId = ++m_requestId;
    op.ip = address;
    return request(address, LinkType::ProductionTest, LinkEncoder::encode(op), op.requestId);
}
