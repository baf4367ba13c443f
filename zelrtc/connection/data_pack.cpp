#include "data_pack.h"

#include "p2p_connection.h"
#include "p2p_transport.h"
#include "re_engine.h"
#include "relay_connection.h"
#include "rtc_connection.h"

#include <cmath>
#include <cstring>

namespace zelrtc {

namespace {

uint64_t (*g_clock)() = nullptr;

void put16(uint8_t *p, uint16_t v)
{
    p[0] = (uint8_t)(v >> 8);
    p[1] = (uint8_t)v;
}

void put32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

uint16_t get16(const uint8_t *p)
{
    return (uint16_t)(p[0] << 8 | p[1]);
}

uint32_t get32(const uint8_t *p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

} // namespace

void DataPack::SetClock(uint64_t (*clock)())
{
    g_clock = clock;
}

uint64_t DataPack::now()
{
    return g_clock ? g_clock() : tmr_jiffies();
}

DataPack::DataPack(RtcConnection *connection, P2PConnection *p2p, uint32_t bufferSize)
    : connection_(connection), p2p_connection_(p2p), buffer_size_(bufferSize)
{
}

DataPack::~DataPack() = default;

static unsigned connId(RtcConnection *c)
{
    return c ? c->GetConnID() : 0;
}

int DataPack::Input(const uint8_t *data, uint32_t length, P2PTransport *transport)
{
    if (!data || length == 0)
        return -1;
    if (send_buffer_.empty()) {
        if (buffer_size_ == 0) {
            dbg_printf(DBG_DEBUG, "P2P_PACK: [%u] Not enough space for %u bytes\n",
                       connId(connection_), length);
            return 16;
        }
        send_buffer_.assign(buffer_size_, 0);
        dbg_printf(DBG_INFO, "P2P_PACK: [%u] Create buffer(%d) for UDP pack\n", connId(connection_),
                   (int)buffer_size_);
    }
    const uint32_t n = (uint32_t)std::ceil((float)length / (float)kMaxPayload);
    if (!pending_.empty() || (uint64_t)buffer_size_ < (uint64_t)n * (kSlotOverhead + kMaxPayload)) {
        dbg_printf(DBG_DEBUG, "P2P_PACK: [%u] Not enough space for %u bytes\n", connId(connection_),
                   length);
        return 16;
    }
    uint32_t sent = 0, pos = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t len = std::min(kMaxPayload, length - sent);
        uint8_t *slot = &send_buffer_[pos];
        const uint64_t t = now();
        memcpy(slot, &t, 8);
        uint8_t *h = slot + 8;
        h[0] = n == 1 ? 0x0D : i == 0 ? 0x0C : i == n - 1 ? 0x0F : 0x08;
        put16(h + 1, (uint16_t)len);
        put32(h + 3, sent);
        put16(h + 7, (uint16_t)n);
        put32(h + 9, length);
        put32(h + 13, message_index_);
        put16(h + 17, next_seq_);
        memcpy(h + kHeaderSize, data + sent, len);
        pending_[next_seq_] = pos;
        if (transport)
            transport->SendFrame(3, h, kHeaderSize + len);
        ++next_seq_;
        sent += len;
        pos += len + kSlotOverhead;
    }
    ++message_index_;
    return 0;
}

void DataPack::Remove(uint16_t seq)
{
    pending_.erase(seq);
}

void DataPack::Feedback(const uint8_t *ack, uint32_t length)
{
    if (!ack || length < kHeaderSize)
        return;
    if (get16(ack + 1) == 0) {
        Remove(get16(ack + 17));
        return;
    }
    for (uint32_t off = kHeaderSize; off + 6 <= length; off += 6) {
        const uint16_t s = get16(ack + off);
        const uint32_t bits = get32(ack + off + 2);
        Remove(s);
        for (unsigned i = 0; i < 32; ++i)
            if (bits & (1u << i))
                Remove((uint16_t)(s + i + 1));
    }
}

bool DataPack::privatePath() const
{
    return p2p_connection_ && p2p_connection_->IsPNP();
}

bool DataPack::MaybeRetransmitImmediately(uint64_t ageMs) const
{
    const uint64_t limit = (!privatePath() && rtt_ms_ > 7) ? 3ull * rtt_ms_ : 20;
    return ageMs > limit;
}

void DataPack::Retransmit(P2PTransport *transport)
{
    if (pending_.empty() || send_buffer_.empty())
        return;
    const uint64_t t = now();
    for (const auto &e : pending_) {
        uint8_t *slot = &send_buffer_[e.second];
        uint64_t sentAt = 0;
        memcpy(&sentAt, slot, 8);
        if (!MaybeRetransmitImmediately(t - sentAt))
            continue;
        const uint8_t *h = slot + 8;
        if (transport)
            transport->SendFrame(3, h, kHeaderSize + get16(h + 1));
        memcpy(slot, &t, 8);
    }
}

void DataPack::UpdateRTT(uint32_t avgRttMs)
{
    if (avgRttMs < 50)
        rtt_ms_ = avgRttMs;
}

void DataPack::TaskHandover()
{
    if (pending_.empty() || send_buffer_.empty() || !connection_)
        return;
    RelayConnection *relay = connection_->GetActiveRelayConnection();
    if (!relay)
        return;
    const std::string &peer = connection_->GetRelayPeerId();
    for (const auto &e : pending_) {
        const uint8_t *h = &send_buffer_[e.second] + 8;
        relay->ProxySendData(1, peer, h, kHeaderSize + get16(h + 1));
    }
    pending_.clear();
}

} // namespace zelrtc
