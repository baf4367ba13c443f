#include "paced_sender.h"

#include "rtp-packet.h"
#include "zelrtc_config.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace zelrtc {

static_assert(sizeof(ZELRTC_StreamQos) == 72, "the QoS record is 72 bytes");
static_assert(offsetof(ZELRTC_StreamQos, bandwidthKbps) == 64, "bandwidth at 64");
static_assert(offsetof(ZELRTC_StreamQos, lossPercent) == 8 &&
                  offsetof(ZELRTC_StreamQos, jitterMs) == 16 &&
                  offsetof(ZELRTC_StreamQos, relayDelayMs) == 24 &&
                  offsetof(ZELRTC_StreamQos, peerLossPercent) == 32 &&
                  offsetof(ZELRTC_StreamQos, peerJitterMs) == 40 &&
                  offsetof(ZELRTC_StreamQos, stallingRate) == 48 &&
                  offsetof(ZELRTC_StreamQos, stallingFreq) == 56,
              "the QoS record's fields where the host reads them");

namespace {
void pacerTick(void *arg) { static_cast<PacedSender *>(arg)->TimeoutHandler(); }
} // namespace

PacedSender::PacedSender()
{
    memset(&m_qos, 0, sizeof(m_qos));
    tmr_init(&m_timer);
    m_bandwidth = (uint32_t)(Config::Instance()->GetBaselineBandwidth() * 1.25);
}

PacedSender::~PacedSender()
{
    tmr_cancel(&m_timer);
    Release();
    dbg_printf(DBG_INFO, "PACER: Destructor ended\n");
}

void PacedSender::InitialBandwidth(uint32_t kbps)
{
    if (kbps == 0)
        return;
    m_bandwidth = kbps;
    m_qos.bandwidthKbps = kbps;
    dbg_printf(DBG_INFO, "PACER: Baseline bandwidth: %u kbps\n", kbps);
    if (Config::Instance()->EnableRtpPacer() && !tmr_isrunning(&m_timer)) {
        dbg_printf(DBG_INFO, "PACER: Starting RTP pacer\n");
        tmr_start(&m_timer, 5, pacerTick, this);
    }
}

bool PacedSender::IsPacerRunning() const { return tmr_isrunning(&m_timer); }

bool PacedSender::PacerQueueFull() const
{
    return (double)m_queue.size() > 0.9 * Config::Instance()->GetRtpPacerQueueThreshold();
}

void PacedSender::EnqueuePacket(Packet *packet)
{
    if (!packet)
        return;
    if (packet->retransmission)
        m_queue.push_front(packet);
    else
        m_queue.push_back(packet);
}

void PacedSender::RemovePacket(uint8_t pt, uint16_t seq, uint32_t wantTimestamp,
                               uint32_t &maxTimestamp)
{
    for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
        Packet *p = *it;
        if (p->size < RTP_FIXED_HEADER)
            continue;
        const uint8_t *d = p->data.data();
        if ((d[1] & 0x7f) != pt || rtp_read_u16(d + 2) != seq)
            continue;
        if (wantTimestamp != 0) {
            const uint32_t ts = rtp_read_u32(d + 4);
            if (ts > maxTimestamp)
                maxTimestamp = ts;
        }
        delete p;
        m_queue.erase(it);
        return;
    }
}

void PacedSender::AddDelaySample(uint32_t ms)
{
    m_qos.delayMs = ms;
    m_delayHistory.push_back(ms);
    while (m_delayHistory.size() > m_window)
        m_delayHistory.pop_front();
    if (m_delayHistory.size() >= 2) {
        const size_t n = m_delayHistory.size();
        m_delayGradients.push_back((int32_t)(m_delayHistory[n - 1] - m_delayHistory[n - 2]));
        while (m_delayGradients.size() > m_window)
            m_delayGradients.pop_front();
    }
}

void PacedSender::Release()
{
    for (Packet *p : m_queue)
        delete p;
    m_queue.clear();
    m_delayHistory.clear();
}

void PacedSender::TimeoutHandler()
{
    SenderHandler(tmr_jiffies());
    tmr_start(&m_timer, 5, pacerTick, this);
}

void PacedSender::SenderHandler(uint64_t now)
{
    if (m_queue.empty() || m_lastSendTime == 0) {
        m_lastSendTime = now;
        return;
    }
    const Config *cfg = Config::Instance();
    uint64_t rate;
    double factor;
    if (cfg->GetExplicitBandwidth() != 0) {
        rate = (uint64_t)cfg->GetExplicitBandwidth();
        factor = 1.25;
    } else {
        if (m_lastEstimateTime == 0)
            m_lastEstimateTime = now;
        if (now - m_lastEstimateTime > 999) {
            BandwidthEstimation();
            m_lastEstimateTime = now;
        }
        rate = m_bandwidth;
        if (rate > (uint64_t)cfg->GetMaxBandwidth())
            rate = (uint64_t)cfg->GetMaxBandwidth();
        if (rate <= (uint64_t)cfg->GetMinBandwidth())
            rate = (uint64_t)cfg->GetMinBandwidth();
        factor = 1.0;
    }
    // kbps of 1024 bit/s over elapsed ms: bytes = ms x rate x 1024 / 8 / 1000
    const uint64_t elapsed = now - m_lastSendTime;
    int64_t budget = (int64_t)((double)((elapsed * rate * 16) / 125) * factor);
    if (budget == 0) {
        m_lastSendTime = now;
        return;
    }
    bool sent = false;
    while (!m_queue.empty()) {
        Packet *p = m_queue.front();
        if ((int64_t)p->size > budget) {
            if (!sent)
                return;   // the elapsed time keeps growing until it fits
            break;
        }
        m_queue.pop_front();
        budget -= p->size;
        sent = true;
        if (PacedSend(p) != 0)
            delete p;
        if (budget == 0)
            break;
    }
    m_lastSendTime = now;
}

int PacedSender::DetectOveruse()
{
    const size_t n = m_delayGradients.size();
    if (n < 2)
        return 0;
    double sum = 0, weights = 0;
    for (size_t i = 0; i < n; ++i) {
        sum += (double)(i + 1) * m_delayGradients[i];
        weights += (double)(i + 1);
    }
    const double m = sum / weights;
    if (std::fabs(m) > m_threshold)
        m_threshold = std::max(6.0, m_threshold * 0.961);
    else
        m_threshold = std::min(600.0, m_threshold + 0.0087);
    if (m > m_threshold)
        return 1;
    if (m < -m_threshold)
        return 2;
    return 0;
}

void PacedSender::BandwidthEstimation()
{
    const Config *cfg = Config::Instance();
    const double L = m_qos.lossPercent / 100.0;
    const uint32_t B = m_bandwidth;
    const int s = DetectOveruse();
    uint64_t nb = B;
    if (L < 0.02) {
        if (s == 1) {
            m_state = 1;
            nb = B < 160 ? B + 8 : B + B / 20;
        } else if (s == 2) {
            m_state = 0;
        } else if (m_state == 2) {
            m_state = 0;
        } else if (m_state == 0) {
            m_state = 1;
        } else {
            nb = B < 400 ? B + 4 : B + B / 100;
        }
    } else if (L < 0.1) {
        if (s != 0)
            m_state = 0;
    } else {
        m_state = 2;
        nb = s == 2 ? (uint64_t)(B * 0.9) : (uint64_t)(B * std::max(0.5, 1.0 - L * 0.5));
    }
    if (nb > (uint64_t)cfg->GetMaxBandwidth())
        nb = (uint64_t)cfg->GetMaxBandwidth();
    if (nb <= (uint64_t)cfg->GetMinBandwidth())
        nb = (uint64_t)cfg->GetMinBandwidth();
    if (nb != B) {
        dbg_printf(DBG_DEBUG,
                   "PACER: BWE: %u -> %u kbps (loss=%.2f%%, delay=%ums, signal=%d, state=%d)\n",
                   B, (uint32_t)nb, m_qos.lossPercent, m_qos.delayMs, s, m_state);
        m_bandwidth = (uint32_t)nb;
        m_qos.bandwidthKbps = (uint32_t)nb;
    }
}

} // namespace zelrtc
