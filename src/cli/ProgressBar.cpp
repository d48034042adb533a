/*
 * Draws a percentage bar by rewriting one terminal line. update() drops calls that come too early,
 * too soon after the last drawing or without a new percentage, so callers may report often;
 * finish() erases the line and lets the next update draw at once.
 */
#include "ProgressBar.h"

#include <unistd.h>

#include <string>

#include "ByteFile.h"
#include "Failure.h"

namespace vorlen::cli {

namespace {

constexpr auto kQuietTime = std::chrono::milliseconds(500);
constexpr auto kRedrawTime = std::chrono::milliseconds(100);
constexpr int kWidth = 40;

void writeAll(int fd, const std::string& text) {
    try {
        vorlen::writeAll(fd, text.data(), text.size(), {});
    } catch (const Failure&) {
        // The bar is a courtesy: never a failure of the command.
    }
}

}  // namespace

ProgressBar::ProgressBar(int fd) : ProgressBar(fd, ::isatty(fd) == 1, Clock::now()) {}

ProgressBar::ProgressBar(int fd, bool enabled, Clock::time_point start)
    : fd_(fd), enabled_(enabled), start_(start) {}

void ProgressBar::update(std::int64_t done, std::int64_t total, Clock::time_point now) {
    if (!enabled_ || total <= 0 || now - start_ < kQuietTime) return;
    // Needs done within 0..total, which keeps the percentage in 0..100 and the filled part in
    // 0..40: 1 of 3 gives 33 and 13 marks.
    const int percent = static_cast<int>(done * 100 / total);
    if (drawn_ && (percent == shownPercent_ || now - lastDraw_ < kRedrawTime)) return;
    const int filled = percent * kWidth / 100;
    std::string line = "\r[" + std::string(static_cast<std::size_t>(filled), '#') +
                       std::string(static_cast<std::size_t>(kWidth - filled), ' ') + "] " +
                       std::to_string(percent) + "%";
    writeAll(fd_, line);
    drawn_ = true;
    shownPercent_ = percent;
    lastDraw_ = now;
}

void ProgressBar::finish() {
    if (!drawn_) return;
    // Back to the first column, then erase to the end of the line.
    writeAll(fd_, "\r\033[K");
    drawn_ = false;
}

}  // namespace vorlen::cli
