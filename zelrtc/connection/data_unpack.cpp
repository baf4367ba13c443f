#include "data_unpack.h"

#include "p2p_transport.h"
#include "re_engine.h"
#include "rtc_connection.h"

#include <cstring>
#include <new>

namespace zelrtc {

namespace {

constexpr uint32_t kHeader = 19;
constexpr uint32_t kAckStart = 83;
constexpr uint32_t kAckGrow = 64;
constexpr uint32_t kAckMax = 1024;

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

unsigned connId(RtcConnection *c)
{
    return c ? c->GetConnID() : 0;
}

} // namespace

DataUnPack::DataUnPack(RtcConnection *connection, uint32_t maxTotal)
    : connection_(connection), max_total_(maxTotal)
{
}

DataUnPack::~DataUnPack()
{
    ClearBuffer();
}

uint8_t *DataUnPack::AllocBuffer(uint32_t size)
{
    if (size <= capacity_)
        return recv_buffer_.data();
    try {
        recv_buffer_.resize(size);
    } catch (const std::bad_alloc &) {
        dbg_printf(DBG_ERROR, "P2P_UNPACK: [%u] Not enough memory\n", connId(connection_));
        return nullptr;
    }
    capacity_ = size;
    return recv_buffer_.data();
}

void DataUnPack::ClearBuffer()
{
    received_.clear();
    std::vector<uint8_t>().swap(recv_buffer_);
    capacity_ = 0;
    expected_index_ = 0;
    total_ = 0;
    count_ = 0;
    bytes_ = 0;
}

void DataUnPack::resetMessage()
{
    received_.clear();
    total_ = 0;
    count_ = 0;
    bytes_ = 0;
}

int DataUnPack::Input(const uint8_t *data, uint32_t length, P2PTransport *transport)
{
    if (!data || length < kHeader || get16(data + 1) + kHeader != length) {
        dbg_printf(DBG_DEBUG, "P2P_UNPACK: [%u] Message header error\n", connId(connection_));
        return -1;
    }
    const uint32_t payloadLen = get16(data + 1);
    const uint32_t offset = get32(data + 3);
    const uint16_t count = get16(data + 7);
    const uint32_t total = get32(data + 9);
    const uint32_t index = get32(data + 13);
    const uint16_t seq = get16(data + 17);
    if (index != expected_index_) {
        dbg_printf(DBG_DEBUG, "P2P_UNPACK: [%u] Message index error\n", connId(connection_));
        if (transport) {
            uint8_t ack[kHeader] = {0};
            ack[0] = 0x17;
            put32(ack + 13, index);
            put16(ack + 17, seq);
            transport->SendFrame(3, ack, sizeof(ack));
        }
        return -1;
    }
    if (total == 0)
        return -1;
    // A sender never sends more than its buffer holds; a larger total is forged or broken
    // and would make this side allocate whatever the datagram says.
    if (total > max_total_ || count == 0) {
        dbg_printf(DBG_WARN, "P2P_UNPACK: [%u] Message of %u bytes refused\n", connId(connection_),
                   total);
        ++dropped_;
        return -1;
    }
    // Segments of one message that disagree on its size: the message cannot be put
    // together truthfully, so it is given up and begun again from this segment.
    if (!received_.empty() && (total != total_ || count != count_)) {
        dbg_printf(DBG_WARN, "P2P_UNPACK: [%u] Segments disagree on the message, dropped\n",
                   connId(connection_));
        ++dropped_;
        resetMessage();
    }
    if (recv_buffer_.size() < total && !AllocBuffer(total))
        return -1;
    if ((uint64_t)offset + payloadLen > total) {
        dbg_printf(DBG_DEBUG, "P2P_UNPACK: [%u] Data filling failed\n", connId(connection_));
        MakeACK(index, transport);
        return 0;
    }
    if (received_.count(seq)) {
        dbg_printf(DBG_DEBUG, "P2P_UNPACK: [%u] Duplicate data packets\n", connId(connection_));
        MakeACK(index, transport);
        return 0;
    }
    if (received_.empty()) {
        total_ = total;
        count_ = count;
    }
    memcpy(recv_buffer_.data() + offset, data + kHeader, payloadLen);
    received_.insert(seq);
    bytes_ += payloadLen;
    MakeACK(index, transport);
    if (received_.size() >= count_) {
        // Every segment counted, but only a message whose bytes were all received is
        // handed on; otherwise it is dropped rather than delivered with stale bytes.
        if (bytes_ == total_) {
            if (connection_)
                connection_->NotifyReceiveData(recv_buffer_.data(), total_, 0, nullptr);
        } else {
            dbg_printf(DBG_WARN, "P2P_UNPACK: [%u] Segments do not cover the message, dropped\n",
                       connId(connection_));
            ++dropped_;
        }
        ++expected_index_;
        resetMessage();
    }
    return 0;
}

std::vector<uint8_t> DataUnPack::BuildACK(uint32_t messageIndex) const
{
    std::vector<uint8_t> buf;
    if (received_.empty())
        return buf;
    buf.reserve(kAckStart);
    buf.resize(kHeader, 0);
    uint32_t capacity = kAckStart;
    bool open = false;
    uint16_t start = 0;
    uint32_t bits = 0;
    auto close = [&]() -> bool {
        if (buf.size() + 6 > capacity) {
            if (capacity + kAckGrow > kAckMax)
                return false;
            capacity += kAckGrow;
        }
        uint8_t e[6];
        put16(e, start);
        put32(e + 2, bits);
        buf.insert(buf.end(), e, e + 6);
        return true;
    };
    bool full = false;
    for (uint16_t s : received_) {
        if (!open) {
            start = s;
            bits = 0;
            open = true;
            continue;
        }
        const uint16_t d = (uint16_t)(s - start);
        if (d >= 1 && d <= 32) {
            bits |= 1u << (d - 1);
            continue;
        }
        if (!close()) {
            full = true;
            open = false;
            break;
        }
        start = s;
        bits = 0;
    }
    if (open && !full)
        close();
    const uint32_t entries = (uint32_t)buf.size() - kHeader;
    buf[0] = 0x17;
    put16(&buf[1], (uint16_t)entries);
    put32(&buf[3], 0);
    put16(&buf[7], 1);
    put32(&buf[9], entries);
    put32(&buf[13], messageIndex);
    put16(&buf[17], 0);
    return buf;
}

void DataUnPack::MakeACK(uint32_t messageIndex, P2PTransport *transport)
{
    if (received_.empty() || !transport)
        return;
    const std::vector<uint8_t> ack = BuildACK(messageIndex);
    if (ack.empty()) {
        dbg_printf(DBG_WARN, "P2P_UNPACK: Not enough memory for ACK!\n");
        return;
    }
    transport->SendFrame(3, ack.data(), (uint32_t)ack.size());
}

} // namespace zelrtc
