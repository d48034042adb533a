#pragma once

#include <chrono>
#include <cstdint>

namespace vorlen::cli {

// A one-line bar on a terminal for work that lasts. It stays hidden when the
// descriptor is no terminal (scripts, logs) and for the first half second,
// so quick commands print nothing; finish() clears the line it drew.
class ProgressBar {
public:
    using Clock = std::chrono::steady_clock;

    explicit ProgressBar(int fd = 2);
    ProgressBar(int fd, bool enabled, Clock::time_point start);
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;
    ~ProgressBar() { finish(); }

    void update(std::int64_t done, std::int64_t total) { update(done, total, Clock::now()); }
    void update(std::int64_t done, std::int64_t total, Clock::time_point now);
    void finish();

private:
    int fd_;
    bool enabled_;
    bool drawn_ = false;
    int shownPercent_ = -1;
    Clock::time_point start_;
    Clock::time_point lastDraw_{};
};

}  // namespace vorlen::cli
