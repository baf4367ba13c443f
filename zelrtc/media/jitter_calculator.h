#pragma once
// Arrival jitter of a received RTP stream: the RFC 3550 estimate, a window of
// inter-arrival intervals with its spread and a suggested buffer depth, a rolling time
// window with its trend, and a five-level grading.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace zelrtc {

class JitterCalculatorRFC3550 {
public:
    JitterCalculatorRFC3550() = default;
    void UpdatePacket(int clock_rate, double rtp_timestamp, double arrival_s);
    double GetJitterMs() const { return 1000.0 * jitter_s_; }
    void Reset();

private:
    double last_arrival_s_ = -1.0;
    double last_timestamp_ = -1.0;
    double jitter_s_ = 0.0;
};

class StatisticalJitterCalculator {
public:
    explicit StatisticalJitterCalculator(int window_size) : window_size_(window_size) {}
    void UpdatePacket(double arrival_s);
    void GetJitterMetrics(double &std_dev_ms, double &mean_ms, double &range_ms,
                          double &median_ms);
    double CalculateRequiredBufferMs() const;
    void Reset();
    size_t IntervalCount() const { return intervals_.size(); }

private:
    int window_size_;
    std::deque<double> intervals_;
    double last_arrival_s_ = -1.0;
};

class RollingJitterMonitor {
public:
    explicit RollingJitterMonitor(int window) : window_(window) {}
    virtual ~RollingJitterMonitor() = default;
    // A negative time stands for now: the system's millisecond tick.
    void AddSample(double value, double time);
    void CleanupOldSamples(double now);
    void GetRollingMetrics(double &current, double &mean, double &max, double &min, int &trend);
    double CalculateTrend() const;
    void Reset();
    size_t SampleCount() const { return values_.size(); }

protected:
    // Milliseconds since start-up as a 32-bit counter (it wraps after 49.7 days).
    virtual double SystemTick() const;

private:
    int window_;
    std::vector<double> values_;
    std::vector<double> times_;
};

class JitterQualityAssessor {
public:
    enum QualityLevel { EXCELLENT = 0, GOOD = 1, FAIR = 2, POOR = 3, UNACCEPTABLE = 4 };
    static constexpr double excellent_threshold_ = 10;
    static constexpr double good_threshold_ = 30;
    static constexpr double fair_threshold_ = 50;
    static constexpr double poor_threshold_ = 100;

    JitterQualityAssessor() = default;
    QualityLevel AssessJitterQuality(double jitter_ms) const;
    std::string GetQualityDescription(QualityLevel level) const;
    double CalculateQualityScore(double jitter_ms) const;
};

// Seconds since 1970-01-01 00:00 UTC, with the sub-second part.
double GetTickCount();
double CalculateStdDev(const std::vector<double> &values);
double CalculatePercentile(const std::vector<double> &values, double percent);

} // namespace zelrtc
