// zelrtc_peer: one side of a peer connection for the tests, in a process of its own (the
// engine and its configuration are one per process). It includes only zelrtc.h and links
// only libzelrtc.so. Commands come on standard input, one per line; everything the
// library reports goes to standard output, one line each, after the milliseconds since
// start:
//   <ms> event <event> <code> <data>       host event (data as text, or "-")
//   <ms> data <kind> <stream or -> <len> <data as text>
//   <ms> signal <type> <peer> <json>       a signalling message for the test to carry
//   <ms> incoming <peer>                   an offer asked for a connection
//   <ms> log <level> <line>                a library log line (after "logs 1")
//   <ms> rc <command> <value>              the result of a command
// Commands:
//   prop ID VALUE | iotprop ID VALUE | startup | init | cleanup | logs 0|1
//   connect PEER|- MODE OPERATOR RELAYLIST|- TOKEN|- KEY [BLOCKS,SIZE,THRESHOLD]
//   offer JSON | answer JSON | candidates JSON | turn JSON
//   reject 0|1 (answer offers with no connection) | disconnect | find
//   send FLAG TEXT | mode | relay | interval MS | change CHOICE | transport TCP WITHPEER
//   update LIST TOKEN KEY | resources | quit

#include "zelrtc.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

std::mutex g_out;
std::chrono::steady_clock::time_point g_start;
ZELRTC_Handle g_handle = nullptr;
bool g_logs = false;
bool g_reject = false;

long long now()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now() - g_start)
        .count();
}

std::string printable(const uint8_t *data, unsigned len)
{
    if (!data || !len)
        return "-";
    std::string out;
    bool text = true;
    for (unsigned i = 0; i < len; ++i)
        if (data[i] < 0x20 || data[i] > 0x7e)
            text = false;
    if (text)
        return std::string(reinterpret_cast<const char *>(data), len);
    static const char *hex = "0123456789abcdef";
    out = "hex:";
    for (unsigned i = 0; i < len; ++i) {
        out += hex[data[i] >> 4];
        out += hex[data[i] & 15];
    }
    return out;
}

void emit(const std::string &line)
{
    std::lock_guard<std::mutex> lock(g_out);
    std::printf("%lld %s\n", now(), line.c_str());
    std::fflush(stdout);
}

void onLog(int level, const char *line, int length, void *)
{
    if (!g_logs)
        return;
    std::string l(line, (size_t)(length > 0 ? length : 0));
    while (!l.empty() && (l.back() == '\n' || l.back() == '\r'))
        l.pop_back();
    for (char &c : l)
        if (c == '\n')
            c = ' ';
    emit("log " + std::to_string(level) + " " + l);
}

void onEvent(ZELRTC_Handle, int event, int code, const uint8_t *data, unsigned length, void *)
{
    emit("event " + std::to_string(event) + " " + std::to_string(code) + " " +
         printable(data, length));
}

void onData(ZELRTC_Handle, const char *streamId, int kind, const uint8_t *data, unsigned length,
            void *)
{
    emit("data " + std::to_string(kind) + " " + (streamId && *streamId ? streamId : "-") + " " +
         std::to_string(length) + " " + printable(data, length));
}

ZELRTC_Handle onIncoming(const char *peerId, const char *, int, void *)
{
    emit(std::string("incoming ") + (peerId ? peerId : ""));
    if (g_reject)
        return nullptr;
    g_handle = ZELRTC_AnswerPeer(onEvent, onData, nullptr, nullptr, 0, nullptr);
    return g_handle;
}

void onSignal(ZELRTC_Handle, uint8_t type, const char *json, unsigned length, const char *peerId,
              const char *, void *)
{
    emit("signal " + std::to_string(type) + " " + (peerId ? peerId : "-") + " " +
         std::string(json, length));
}

int countEntries(const char *dir)
{
    DIR *d = opendir(dir);
    if (!d)
        return -1;
    int n = 0;
    while (struct dirent *e = readdir(d))
        if (e->d_name[0] != '.')
            ++n;
    closedir(d);
    return n;
}

const char *orNull(const std::string &s)
{
    return s == "-" ? nullptr : s.c_str();
}

std::string rest(std::istringstream &in)
{
    std::string r;
    std::getline(in, r);
    const size_t p = r.find_first_not_of(' ');
    return p == std::string::npos ? std::string() : r.substr(p);
}

} // namespace

int main()
{
    g_start = std::chrono::steady_clock::now();
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string cmd;
        in >> cmd;
        int rc = 0;
        if (cmd == "prop" || cmd == "iotprop") {
            unsigned id = 0;
            in >> id;
            const std::string v = rest(in);
            rc = cmd == "prop" ? ZELRTC_SetProperties(id, v.c_str())
                               : ZELIOT_SetProperties(id, v.c_str());
        } else if (cmd == "logs") {
            int on = 0;
            in >> on;
            g_logs = on != 0;
        } else if (cmd == "reject") {
            int on = 0;
            in >> on;
            g_reject = on != 0;
        } else if (cmd == "startup") {
            rc = ZELRTC_Startup(nullptr, onLog, nullptr, 0, 0);
        } else if (cmd == "init") {
            rc = ZELRTC_Init(onIncoming, onSignal, nullptr, nullptr, nullptr);
        } else if (cmd == "cleanup") {
            ZELRTC_Cleanup();
        } else if (cmd == "connect") {
            std::string peer, list, token;
            int mode = 2, op = 0, key = 0;
            std::string ringText;
            in >> peer >> mode >> op >> list >> token >> key >> ringText;
            ZELRTC_ConnectOptions o{};
            o.networkMode = mode;
            o.peerNetworkOperator = op;
            ZELRTC_RingbufferConfig ring{};
            const bool withRing = !ringText.empty() &&
                                  std::sscanf(ringText.c_str(), "%u,%u,%u", &ring.blockCount,
                                              &ring.blockSize, &ring.spaceThreshold) == 3;
            g_handle = ZELRTC_ConnectPeer(orNull(peer), "gw", onEvent, onData, orNull(list),
                                          orNull(token), key, nullptr, nullptr, 0, &o,
                                          withRing ? &ring : nullptr);
            rc = g_handle ? 0 : -1;
        } else if (cmd == "offer" || cmd == "answer" || cmd == "candidates" || cmd == "turn") {
            const std::string j = rest(in);
            if (cmd == "offer")
                rc = ZELRTC_ParseOffer(nullptr, j.c_str(), (int)j.size(), "gw", 0);
            else if (cmd == "answer")
                rc = ZELRTC_ParseAnswer(nullptr, j.c_str(), (int)j.size());
            else if (cmd == "candidates")
                rc = ZELRTC_ParseCandidates(nullptr, j.c_str(), (int)j.size());
            else
                rc = ZELRTC_ParseTURN(nullptr, j.c_str(), (int)j.size(), 0);
        } else if (cmd == "disconnect") {
            rc = ZELRTC_DisconnectPeer(g_handle);
        } else if (cmd == "find") {
            rc = ZELRTC_FindConnection(g_handle);
        } else if (cmd == "send") {
            int flag = 0;
            in >> flag;
            const std::string t = rest(in);
            rc = ZELRTC_SendData(g_handle, reinterpret_cast<const uint8_t *>(t.data()),
                                 (int)t.size(), (uint8_t)flag, "note");
        } else if (cmd == "mode") {
            rc = ZELRTC_GetCurrentNetworkMode(g_handle);
        } else if (cmd == "relay") {
            char host[64] = {0};
            uint16_t port = 0;
            int network = 0;
            rc = ZELRTC_GetRelayServer(g_handle, host, sizeof(host), &port, &network);
            if (rc == 0)
                emit(std::string("relay ") + host + " " + std::to_string(port) + " " +
                     std::to_string(network));
        } else if (cmd == "interval") {
            int ms = 0;
            in >> ms;
            rc = ZELRTC_SetAsyncIOInterval(g_handle, ms);
        } else if (cmd == "change") {
            int choice = 0;
            in >> choice;
            rc = ZELRTC_ChangeRelayConnection(g_handle, choice);
        } else if (cmd == "transport") {
            int a = 0, b = 0;
            in >> a >> b;
            rc = ZELRTC_SetRelayMediaTransport(g_handle, a, b);
        } else if (cmd == "update") {
            std::string list, token;
            int key = 0;
            in >> list >> token >> key;
            rc = ZELRTC_UpdateRelayServers(g_handle, list.c_str(), token.c_str(), key);
        } else if (cmd == "resources") {
            emit("resources threads " + std::to_string(countEntries("/proc/self/task")) +
                 " fds " + std::to_string(countEntries("/proc/self/fd")));
        } else if (cmd == "quit") {
            break;
        } else if (cmd.empty()) {
            continue;
        } else {
            rc = -100;
        }
        emit("rc " + cmd + " " + std::to_string(rc));
    }
    ZELRTC_Cleanup();
    return 0;
}
