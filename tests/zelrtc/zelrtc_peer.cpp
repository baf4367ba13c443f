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
//   nat (local NAT type as the result, then "natpeer N") | pnp (1 on a private-network path)
//   update LIST TOKEN KEY | resources | cpu (CPU time of the process, us) | quit
// Media (stream ids without blanks; codecs H264|H265|- and PCMA|PCMU|AAC|-):
//   open ID VCODEC ACODEC [SSRC [AUDIOFREQ]]   a sending channel (direction 1)
//   changed ID VCODEC ACODEC [SSRC [AUDIOFREQ]] | close ID | control ID CMD | meta DIR
//   stream ID VIDEOFILE|- AUDIOFILE|- FPS [SLICES [REPEAT]]
//       sends the Annex B file's access units (kind 1 key, 2 other) and the audio file
//       (G.711 in 40 ms pieces, or ADTS frames for AAC, kind 4) at real-time pace; every
//       unit taken is reported "sent KIND N LEN crc:CRC us:T" (T: monotonic clock before
//       the send call; received frames carry the same clock); a unit refused with 16 is
//       retried after 2 ms and counted; the end is "streamed N busy B"
//   unit ID KIND TS EXTRALEN LEN SLICE [FROM TO]  bytes FROM..TO of a pattern unit
//       (i*7+3, with 00 00 00 01 65 after the extra block)
//   burst ID COUNT LEN                 units of kind 2 as fast as the ring takes them;
//       reports "burst taken T busy B full F" (F: refusals while the ring said it had no
//       room for the unit)
//   sendtag FLAG TAG TEXT | record PATH (received video frames appended to the file)
//   keyframe (the running stream sends its next key frame at once, skipping P frames)
//   threads N COUNT LEN (N host threads write streams t0.. and data at once, see below)
// Received media frames (kind 0, binary) are reported as crc:CRC instead of their bytes.
// Live sessions (the send commands above then go to the live session):
//   live HOST PORT TOKEN KEY TCPONLY MAPPING | liveurl new|cur URL | closelive
//   publish ID VCODEC ACODEC SSRC AUDIOFREQ [USER PASS [PROFILE]] | unpublish ID
//   subscribe ID [USER PASS] | unsubscribe ID KEEP | redirect HOST PORT TOKEN KEY TCPONLY MAPPING
//   livedata LABEL|- TEXT|- | autokey 0|1 (a key-frame request, kind 3, skips to a key frame)

#include "zelrtc.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <dirent.h>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/resource.h>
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

FILE *g_record = nullptr;
std::mutex g_recordLock;
std::vector<std::thread> g_threads;
std::atomic<bool> g_quit{false};
std::atomic<bool> g_keyWanted{false};
std::atomic<bool> g_live{false};
std::atomic<bool> g_autoKey{false};

// The host send calls of the session kind in use.
int sendMedia(const char *id, const uint8_t *data, int len, uint16_t extra, int kind,
              uint32_t ts, uint8_t slice)
{
    return g_live ? ZELRTC_MulticastSendMediaPacket(g_handle, id, data, len, extra, 0, kind, ts, slice)
                  : ZELRTC_SendMediaPacket(g_handle, id, data, len, extra, 0, kind, ts, slice);
}

int bufferFull(uint32_t *freeBytes)
{
    return g_live ? ZELRTC_MulticastIsBufferFull(g_handle, freeBytes)
                  : ZELRTC_IsBufferFull(g_handle, freeBytes);
}

uint32_t crc32(const uint8_t *data, size_t len)
{
    uint32_t c = 0xffffffffu;
    for (size_t i = 0; i < len; ++i) {
        c ^= data[i];
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1)));
    }
    return ~c;
}

// Microseconds of the system's monotonic clock: comparable between processes.
std::string usText()
{
    return "us:" + std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(
                                      std::chrono::steady_clock::now().time_since_epoch())
                                      .count());
}

std::string crcText(const uint8_t *data, size_t len)
{
    char b[20];
    std::snprintf(b, sizeof(b), "crc:%08x", crc32(data, len));
    return b;
}

bool startsWithStartCode(const uint8_t *d, size_t n)
{
    return (n >= 4 && d[0] == 0 && d[1] == 0 && d[2] == 0 && d[3] == 1) ||
           (n >= 3 && d[0] == 0 && d[1] == 0 && d[2] == 1);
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
    if (kind == 3 && g_autoKey)
        g_keyWanted = true;
    if (kind == 0 && data && length && printable(data, std::min(length, 64u)).rfind("hex:", 0) == 0) {
        if (g_record && startsWithStartCode(data, length)) {
            std::lock_guard<std::mutex> lock(g_recordLock);
            std::fwrite(data, 1, length, g_record);
            std::fflush(g_record);
        }
        emit("data 0 " + std::string(streamId && *streamId ? streamId : "-") + " " +
             std::to_string(length) + " " + crcText(data, length) + " " + usText());
        return;
    }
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

bool readFile(const std::string &path, std::vector<uint8_t> &out)
{
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return false;
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

// Access units of an Annex B stream, each starting with a four-byte start code.
std::vector<std::vector<uint8_t>> accessUnits(const std::vector<uint8_t> &s, bool h265,
                                              std::vector<bool> &keys)
{
    std::vector<size_t> starts;   // positions of NAL headers
    for (size_t i = 0; i + 3 <= s.size(); ++i)
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
            starts.push_back(i + 3);
            i += 2;
        }
    std::vector<std::vector<uint8_t>> units;
    std::vector<uint8_t> cur;
    bool vcl = false, key = false;
    auto flush = [&] {
        if (!cur.empty()) {
            units.push_back(cur);
            keys.push_back(key);
        }
        cur.clear();
        vcl = key = false;
    };
    for (size_t n = 0; n < starts.size(); ++n) {
        const size_t h = starts[n];
        size_t end = n + 1 < starts.size() ? starts[n + 1] - 3 : s.size();
        while (end > h && s[end - 1] == 0)
            --end;
        if (h >= s.size())
            break;
        const int type = h265 ? (s[h] >> 1) & 0x3f : s[h] & 0x1f;
        const bool isVcl = h265 ? type < 32 : (type >= 1 && type <= 5);
        const size_t first = h + (h265 ? 2 : 1);
        const bool firstSlice = isVcl && first < s.size() && (s[first] & 0x80);
        if ((isVcl && firstSlice && vcl) || (!isVcl && vcl))
            flush();
        static const uint8_t sc[4] = {0, 0, 0, 1};
        cur.insert(cur.end(), sc + (cur.empty() ? 0 : 1), sc + 4);
        cur.insert(cur.end(), s.begin() + (long)h, s.begin() + (long)end);
        if (isVcl)
            vcl = true;
        if (h265 ? (type >= 16 && type <= 21) : type == 5)
            key = true;
    }
    flush();
    return units;
}

std::vector<std::vector<uint8_t>> adtsFrames(const std::vector<uint8_t> &s)
{
    std::vector<std::vector<uint8_t>> out;
    size_t i = 0;
    while (i + 7 <= s.size() && s[i] == 0xff && (s[i + 1] & 0xf0) == 0xf0) {
        const size_t len = ((size_t)(s[i + 3] & 3) << 11) | ((size_t)s[i + 4] << 3) | (s[i + 5] >> 5);
        if (len < 7 || i + len > s.size())
            break;
        out.emplace_back(s.begin() + (long)i, s.begin() + (long)(i + len));
        i += len;
    }
    return out;
}

// Sends one unit, retrying while the ring is full; false when refused otherwise.
bool sendUnit(const std::string &id, const std::vector<uint8_t> &u, int kind, uint32_t ts,
              int slices, long long &busy)
{
    const int parts = std::max(1, slices);
    const size_t step = (u.size() + parts - 1) / parts;
    for (int p = 0; p < parts; ++p) {
        const size_t off = std::min(u.size(), p * step);
        const size_t len = std::min(step, u.size() - off);
        const uint8_t mark = parts == 1 ? 0 : p == 0 ? 1 : p == parts - 1 ? 3 : 2;
        for (;;) {
            const int rc = sendMedia(id.c_str(), u.data() + off, (int)len, 0, kind, ts, mark);
            if (rc == 0)
                break;
            if (rc != 16 || g_quit)
                return false;
            ++busy;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    return true;
}

void streamFiles(std::string id, std::string videoPath, std::string audioPath, int fps,
                 int slices, int repeat)
{
    std::vector<uint8_t> vbytes, abytes;
    std::vector<std::vector<uint8_t>> video, audio;
    std::vector<bool> keys;
    if (videoPath != "-" && readFile(videoPath, vbytes))
        video = accessUnits(vbytes, videoPath.find("265") != std::string::npos, keys);
    const bool aac = audioPath.find(".aac") != std::string::npos;
    if (audioPath != "-" && readFile(audioPath, abytes)) {
        if (aac) {
            audio = adtsFrames(abytes);
        } else {
            for (size_t i = 0; i < abytes.size(); i += 320)
                audio.emplace_back(abytes.begin() + (long)i,
                                   abytes.begin() + (long)std::min(abytes.size(), i + 320));
        }
    }
    const double audioMs = aac ? 1024.0 * 1000.0 / 48000.0 : 40.0;
    const double videoMs = 1000.0 / std::max(1, fps);
    const auto t0 = std::chrono::steady_clock::now();
    long long busy = 0, n = 0;
    size_t vi = 0, ai = 0;
    const size_t vTotal = video.size() * (size_t)std::max(1, repeat);
    const size_t aTotal = audio.size() * (size_t)std::max(1, repeat);
    while ((vi < vTotal || ai < aTotal) && !g_quit) {
        const double vDue = vi < vTotal ? vi * videoMs : 1e18;
        const double aDue = ai < aTotal ? ai * audioMs : 1e18;
        const double due = std::min(vDue, aDue);
        std::this_thread::sleep_until(t0 + std::chrono::microseconds((long long)(due * 1000)));
        const bool isVideo = vDue <= aDue;
        if (isVideo && g_keyWanted.exchange(false)) {
            // asked for a key frame: the next one of the file goes now
            size_t k = vi;
            while (k < vTotal && !keys[k % video.size()])
                ++k;
            if (k < vTotal && k != vi) {
                emit("skipped " + std::to_string(k - vi));
                vi = k;
            }
        }
        const std::vector<uint8_t> &u = isVideo ? video[vi % video.size()] : audio[ai % audio.size()];
        const int kind = isVideo ? (keys[vi % video.size()] ? 1 : 2) : 4;
        const uint32_t ts = (uint32_t)due;
        const std::string at = usText();
        if (!sendUnit(id, u, kind, ts, isVideo ? slices : 0, busy)) {
            emit("stream-error " + std::to_string(n));
            return;
        }
        emit("sent " + std::to_string(kind) + " " + std::to_string(n) + " " +
             std::to_string(u.size()) + " " + crcText(u.data(), u.size()) + " " + at);
        ++n;
        (isVideo ? vi : ai)++;
    }
    emit("streamed " + std::to_string(n) + " busy " + std::to_string(busy));
}

// Pattern bytes (i * 7 + 3) with an H.264 IDR NAL start after the extra block.
std::vector<uint8_t> patternUnit(int len, int extra)
{
    std::vector<uint8_t> u((size_t)std::max(0, len));
    for (size_t i = 0; i < u.size(); ++i)
        u[i] = (uint8_t)(i * 7 + 3);
    static const uint8_t nal[5] = {0, 0, 0, 1, 0x65};
    for (int i = 0; i < 5 && extra + i < len; ++i)
        u[(size_t)(extra + i)] = nal[i];
    return u;
}

bool makeRecord(std::istringstream &in, ZELRTC_MediaMetadata &m)
{
    std::string id, v, a;
    unsigned ssrc = 1000, freq = 8000;
    in >> id >> v >> a;
    in >> ssrc >> freq;
    if (id.empty() || id.size() > 35)
        return false;
    m = ZELRTC_MediaMetadata{};
    std::snprintf(m.streamId, sizeof(m.streamId), "%s", id.c_str());
    m.direction = 1;
    m.ssrc = ssrc;
    m.streamChannel = 1;
    m.streamType = 1;
    if (v != "-") {
        m.videoEnable = 1;
        m.videoCodec = v == "H265" ? 2 : 1;
        m.videoPt = 96;
        m.videoBitrate = 2000;
    }
    if (a != "-") {
        m.audioEnable = 1;
        m.audioCodec = a == "PCMA" ? 1 : a == "PCMU" ? 2 : 3;
        m.audioPt = a == "PCMA" ? 8 : a == "PCMU" ? 0 : 97;
        m.audioFreq = a == "AAC" ? 48000 : freq;
        m.audioChannels = 1;
        m.audioBitrate = 64;
    }
    return true;
}

void onOpened(const char *streamId, int result, void *)
{
    emit(std::string("opened ") + (streamId ? streamId : "-") + " " + std::to_string(result));
}

void onMetadata(const ZELRTC_MediaMetadata *array, int count, void *)
{
    std::string l = "meta " + std::to_string(count);
    for (int i = 0; i < count; ++i)
        l += std::string(" ") + array[i].streamId + ":" + std::to_string(array[i].direction) +
             ":" + std::to_string(array[i].ssrc);
    emit(l);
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
        } else if (cmd == "nat") {
            // "rc nat LOCAL" and a line with the peer's type
            int peer = 0;
            rc = ZELRTC_GetNatType(g_handle, &peer);
            emit("natpeer " + std::to_string(peer));
        } else if (cmd == "pnp") {
            rc = ZELRTC_IsPNP(g_handle);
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
            rc = g_live ? ZELRTC_MulticastSetAsyncIOInterval(g_handle, ms)
                        : ZELRTC_SetAsyncIOInterval(g_handle, ms);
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
        } else if (cmd == "open" || cmd == "changed") {
            ZELRTC_MediaMetadata m;
            if (!makeRecord(in, m))
                rc = -100;
            else if (cmd == "open")
                rc = ZELRTC_OpenMediaChannel(g_handle, &m, 1, onOpened, nullptr);
            else
                rc = ZELRTC_MediaMetadataChanged(g_handle, &m);
        } else if (cmd == "close") {
            std::string id;
            in >> id;
            rc = ZELRTC_CloseMediaChannel(g_handle, id.c_str());
        } else if (cmd == "control") {
            std::string id;
            int c = 0;
            in >> id >> c;
            rc = ZELRTC_MediaControl(g_handle, id.c_str(), c);
        } else if (cmd == "meta") {
            int dir = 0;
            in >> dir;
            rc = ZELRTC_GetMediaMetadata(g_handle, (ZELRTC_RtpDirection)dir, onMetadata, nullptr);
        } else if (cmd == "stream") {
            std::string id, v, a;
            int fps = 25, slices = 0, repeat = 1;
            in >> id >> v >> a >> fps >> slices >> repeat;
            g_threads.emplace_back(streamFiles, id, v, a, fps, slices, repeat);
        } else if (cmd == "unit") {
            std::string id;
            int kind = 0, extra = 0, len = 0, slice = 0, from = 0, to = -1;
            unsigned ts = 0;
            in >> id >> kind >> ts >> extra >> len >> slice >> from >> to;
            const std::vector<uint8_t> u = patternUnit(len, extra);
            if (to < 0 || to > (int)u.size())
                to = (int)u.size();
            from = std::max(0, std::min(from, to));
            rc = sendMedia(id.c_str(), u.data() + from, to - from, (uint16_t)extra, kind, ts,
                           (uint8_t)slice);
        } else if (cmd == "burst") {
            std::string id;
            int count = 0, len = 0;
            in >> id >> count >> len;
            long long taken = 0, busy = 0, full = 0;
            std::vector<uint8_t> u((size_t)std::max(16, len));
            for (size_t k = 0; k < u.size(); ++k)
                u[k] = (uint8_t)(k * 7 + 3);
            for (int i = 0; i < count; ++i) {
                u[0] = 0; u[1] = 0; u[2] = 0; u[3] = 1; u[4] = 0x41;
                std::memcpy(&u[5], &i, sizeof(i));
                const int r = sendMedia(id.c_str(), u.data(), (int)u.size(), 0, 2,
                                        (uint32_t)(i * 40), 0);
                uint32_t freeBytes = 0;
                const int fullRc = bufferFull(&freeBytes);
                if (r == 16 && (fullRc == 16 || freeBytes < u.size()))
                    ++full;
                if (r == 0) {
                    ++taken;
                    emit("sent 2 " + std::to_string(i) + " " + std::to_string(u.size()) + " " +
                         crcText(u.data(), u.size()));
                } else if (r == 16) {
                    ++busy;
                } else {
                    break;
                }
            }
            emit("burst taken " + std::to_string(taken) + " busy " + std::to_string(busy) +
                 " full " + std::to_string(full));
        } else if (cmd == "sendtag") {
            int flag = 0;
            std::string tag;
            in >> flag >> tag;
            const std::string t = rest(in);
            rc = ZELRTC_SendData(g_handle, reinterpret_cast<const uint8_t *>(t.data()),
                                 (int)t.size(), (uint8_t)flag, tag.c_str());
        } else if (cmd == "threads") {
            // THREADS streams "t0".. "tN-1" (opened by the caller), each written by its own
            // thread: COUNT units of LEN bytes (a key unit first) with a data unit tagged
            // "dK" after every tenth; a refused unit is retried. Ends "threads-done T B".
            int n = 4, count = 200, len = 3000;
            in >> n >> count >> len;
            std::vector<std::thread> writers;
            std::atomic<long long> busyAll{0}, takenAll{0};
            for (int t = 0; t < n; ++t)
                writers.emplace_back([t, count, len, &busyAll, &takenAll] {
                    const std::string id = "t" + std::to_string(t);
                    const std::string tag = "d" + std::to_string(t);
                    long long busy = 0;
                    for (int i = 0; i < count && !g_quit; ++i) {
                        std::vector<uint8_t> u = patternUnit(len, 0);
                        if (i > 0)
                            u[4] = 0x41;
                        std::memcpy(&u[5], &i, sizeof(i));
                        u[9] = (uint8_t)t;
                        if (!sendUnit(id, u, i == 0 ? 1 : 2, (uint32_t)(i * 40), 0, busy))
                            break;
                        emit("sent " + std::to_string(i == 0 ? 1 : 2) + " " + id + " " +
                             std::to_string(u.size()) + " " + crcText(u.data(), u.size()));
                        ++takenAll;
                        if (i % 10 == 9) {
                            const std::string text = id + "-" + std::to_string(i);
                            while (ZELRTC_SendData(g_handle, reinterpret_cast<const uint8_t *>(text.data()),
                                                   (int)text.size(), 0, tag.c_str()) == 16 && !g_quit) {
                                ++busy;
                                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                            }
                        }
                        uint32_t freeBytes = 0;
                        bufferFull(&freeBytes);
                    }
                    busyAll += busy;
                });
            for (std::thread &w : writers)
                w.join();
            emit("threads-done " + std::to_string(takenAll.load()) + " " +
                 std::to_string(busyAll.load()));
        } else if (cmd == "keyframe") {
            g_keyWanted = true;
        } else if (cmd == "record") {
            const std::string path = rest(in);
            std::lock_guard<std::mutex> lock(g_recordLock);
            if (g_record)
                std::fclose(g_record);
            g_record = std::fopen(path.c_str(), "wb");
            rc = g_record ? 0 : -1;
        } else if (cmd == "cpu") {
            struct rusage ru;
            getrusage(RUSAGE_SELF, &ru);
            const long long us = (long long)(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000000 +
                                 ru.ru_utime.tv_usec + ru.ru_stime.tv_usec;
            emit("cpu " + std::to_string(us));
        } else if (cmd == "resources") {
            emit("resources threads " + std::to_string(countEntries("/proc/self/task")) +
                 " fds " + std::to_string(countEntries("/proc/self/fd")));
        } else if (cmd == "live" || cmd == "redirect") {
            std::string host, token;
            int port = 0, key = 0, tcpOnly = 0, mapping = 0;
            in >> host >> port >> token >> key >> tcpOnly >> mapping;
            if (cmd == "live") {
                g_handle = ZELRTC_OpenMulticast(orNull(host), port, orNull(token), key, onEvent,
                                                onData, nullptr, tcpOnly, mapping);
                g_live = g_handle != nullptr;
                rc = g_handle ? 0 : -1;
            } else {
                rc = ZELRTC_RedirectMulticast(g_handle, orNull(host), port, orNull(token), key,
                                              tcpOnly, mapping);
            }
        } else if (cmd == "liveurl") {
            std::string which;
            in >> which;
            const std::string url = rest(in);
            ZELRTC_Handle h = ZELRTC_SubscribeWithURL(which == "cur" ? g_handle : nullptr,
                                                      url == "-" ? nullptr : url.c_str(), onEvent,
                                                      onData, nullptr);
            if (h && which != "cur") {
                g_handle = h;
                g_live = true;
            }
            rc = h ? 0 : -1;
        } else if (cmd == "closelive") {
            rc = ZELRTC_CloseMulticast(g_handle);
        } else if (cmd == "publish") {
            ZELRTC_MediaMetadata m;
            std::string user, pass, profile;
            if (!makeRecord(in, m)) {
                rc = -100;
            } else {
                in >> user >> pass >> profile;
                rc = ZELRTC_Publish(g_handle, &m, profile.empty() ? nullptr : profile.c_str(),
                                    user.empty() ? nullptr : user.c_str(),
                                    pass.empty() ? nullptr : pass.c_str());
            }
        } else if (cmd == "unpublish") {
            std::string id;
            in >> id;
            rc = ZELRTC_Unpublish(g_handle, id.c_str());
        } else if (cmd == "subscribe") {
            std::string id, user, pass;
            in >> id >> user >> pass;
            rc = ZELRTC_Subscribe(g_handle, id.c_str(), user.c_str(), pass.c_str());
        } else if (cmd == "unsubscribe") {
            std::string id;
            int keep = 0;
            in >> id >> keep;
            rc = ZELRTC_Unsubscribe(g_handle, id.c_str(), keep);
        } else if (cmd == "livedata") {
            std::string label;
            in >> label;
            const std::string t = rest(in);
            rc = ZELRTC_MulticastSendData(g_handle, reinterpret_cast<const uint8_t *>(t.data()),
                                          t == "-" ? 0 : (int)t.size(), orNull(label));
        } else if (cmd == "autokey") {
            int on = 0;
            in >> on;
            g_autoKey = on != 0;
        } else if (cmd == "quit") {
            break;
        } else if (cmd.empty()) {
            continue;
        } else {
            rc = -100;
        }
        emit("rc " + cmd + " " + std::to_string(rc));
    }
    g_quit = true;
    for (std::thread &t : g_threads)
        t.join();
    ZELRTC_Cleanup();
    if (g_record)
        std::fclose(g_record);
    return 0;
}
