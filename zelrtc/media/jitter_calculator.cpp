#include "jitter_calculator.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace zelrtc {

void JitterCalculatorRFC3550::UpdatePacket(int clock_rate, double rtp_timestamp, double arrival_s)
{
    if (last_arrival_s_ >= 0 && last_timestamp_ >= 0 && clock_rate > 0) {
        const double d_ts = rtp_timestamp >= last_timestamp_
                                ? rtp_timestamp - last_timestamp_
                                : 4294967295.0 - last_timestamp_ + rtp_timestamp + 1;
        const double D = (arrival_s - last_arrival_s_) - d_ts / clock_rate;
        jitter_s_ += (std::fabs(D) - jitter_s_) / 16.0;
    }
    last_arrival_s_ = arrival_s;
    last_timestamp_ = rtp_timestamp;
}

void JitterCalculatorRFC3550::Reset()
{
    last_arrival_s_ = -1.0;
    last_timestamp_ = -1.0;
    jitter_s_ = 0.0;
}

void StatisticalJitterCalculator::UpdatePacket(double arrival_s)
{
    if (last_arrival_s_ >= 0) {
        intervals_.push_back(arrival_s - last_arrival_s_);
        while ((int)intervals_.size() > window_size_ && !intervals_.empty())
            intervals_.pop_front();
    }
    last_arrival_s_ = arrival_s;
}

void StatisticalJitterCalculator::GetJitterMetrics(double &std_dev_ms, double &mean_ms,
                                                   double &range_ms, double &median_ms)
{
    std_dev_ms = mean_ms = range_ms = median_ms = 0;
    const size_t n = intervals_.size();
    if (n <= 1)
        return;
    double sum = 0;
    for (double x : intervals_)
        sum += x;
    const double mean = sum / (double)n;
    double sq = 0;
    for (double x : intervals_)
        sq += (x - mean) * (x - mean);
    std::vector<double> sorted(intervals_.begin(), intervals_.end());
    std::sort(sorted.begin(), sorted.end());
    const size_t mid = std::min(n - 1, (size_t)((double)n * 0.5));
    std_dev_ms = std::sqrt(sq / (double)n) * 1000;
    mean_ms = mean * 1000;
    range_ms = (sorted.back() - sorted.front()) * 1000;
    median_ms = sorted[mid] * 1000;
}

double StatisticalJitterCalculator::CalculateRequiredBufferMs() const
{
    const size_t n = intervals_.size();
    if (n < 2)
        return 0;
    double sum = 0, sq = 0;
    for (double x : intervals_) {
        sum += x;
        sq += x * x;
    }
    const double m = sum / (double)n;
    const double var = sq / (double)n - m * m;
    const double s = var > 0 ? std::sqrt(var) : 0;   // rounding can make it slightly negative
    return (m + 4 * s) * 1000;
}

void StatisticalJitterCalculator::Reset()
{
    intervals_.clear();
    last_arrival_s_ = -1.0;
}

double RollingJitterMonitor::SystemTick() const
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const uint64_t ms = (uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u;
    return (double)(uint32_t)ms;
}

void RollingJitterMonitor::AddSample(double value, double time)
{
    if (time < 0)
        time = SystemTick();
    values_.push_back(value);
    times_.push_back(time);
    CleanupOldSamples(time);
}

void RollingJitterMonitor::CleanupOldSamples(double now)
{
    size_t keep = 0;
    for (size_t i = 0; i < times_.size(); ++i) {
        if (times_[i] >= now - window_) {
            values_[keep] = values_[i];
            times_[keep] = times_[i];
            ++keep;
        }
    }
    values_.resize(keep);
    times_.resize(keep);
}

double RollingJitterMonitor::CalculateTrend() const
{
    if (values_.size() < 10)
        return 0;
    const size_t base = values_.size() - 10;
    double sxy = 0, sy = 0;
    for (int i = 0; i < 10; ++i) {
        sxy += i * values_[base + (size_t)i];
        sy += values_[base + (size_t)i];
    }
    return (10 * sxy - 45 * sy) / 825;
}

void RollingJitterMonitor::GetRollingMetrics(double &current, double &mean, double &max,
                                             double &min, int &trend)
{
    current = mean = max = min = 0;
    trend = 0;
    if (values_.empty())
        return;
    current = values_.back();
    double sum = 0;
    max = min = values_.front();
    for (double v : values_) {
        sum += v;
        max = std::max(max, v);
        min = std::min(min, v);
    }
    mean = sum / (double)values_.size();
    const double slope = CalculateTrend();
    trend = slope > 1.0 ? 1 : slope < -1.0 ? -1 : 0;
}

void RollingJitterMonitor::Reset()
{
    std::vector<double>().swap(values_);
    std::vector<double>().swap(times_);
}

JitterQualityAssessor::QualityLevel JitterQualityAssessor::AssessJitterQuality(double j) const
{
    if (j <= excellent_threshold_)
        return EXCELLENT;
    if (j <= good_threshold_)
        return GOOD;
    if (j <= fair_threshold_)
        return FAIR;
    if (j <= poor_threshold_)
        return POOR;
    return UNACCEPTABLE;   // also a value that is not a number
}

std::string JitterQualityAssessor::GetQualityDescription(QualityLevel level) const
{
    switch (level) {
    case EXCELLENT: return "Almost no jitter";
    case GOOD: return "Slight jitter";
    case FAIR: return "Moderate jitter";
    case POOR: return "Severe jitter";
    case UNACCEPTABLE: return "Extreme jitter";
    }
    return "Unknown quality level";
}

double JitterQualityAssessor::CalculateQualityScore(double j) const
{
    switch (AssessJitterQuality(j)) {
    case EXCELLENT: return 100;
    case GOOD: return 80;
    case FAIR: return 60;
    case POOR: return 40;
    default: break;
    }
    if (!(j == j))
        return 20;
    const double penalty = std::min(20.0, (j - 100) / 10);
    return 20 - penalty;
}

double GetTickCount()
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

double CalculateStdDev(const std::vector<double> &v)
{
    if (v.empty())
        return 0;
    double sum = 0, sq = 0;
    for (double x : v) {
        sum += x;
        sq += x * x;
    }
    const double m = sum / (double)v.size();
    const double var = sq / (double)v.size() - m * m;
    return var > 0 ? std::sqrt(var) : 0;
}

double CalculatePercentile(const std::vector<double> &v, double percent)
{
    if (v.empty())
        return 0;
    std::vector<double> s(v);
    std::sort(s.begin(), s.end());
    const double at = (double)s.size() * percent / 100;
    if (!(at >= 0))
        return s.front();
    const size_t i = (size_t)at;
    return i >= s.size() ? s.back() : s[i];
}

} // namespace zelrtc
