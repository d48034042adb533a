/*
 * Drives a progress bar with made-up times, so no sleeping is needed, and checks the exact bytes
 * it writes to a pipe.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "ProgressBar.h"

namespace vorlen::cli {
namespace {

TEST(ProgressBarTest, QuietForHalfASecondThenDrawsAndClears) {
    int pipeFds[2];
    // Non-blocking, because the write end stays open here and reading an empty pipe would
    // otherwise hang; the read fails instead and becomes an empty string.
    ASSERT_EQ(::pipe2(pipeFds, O_NONBLOCK), 0);
    const auto start = ProgressBar::Clock::now();
    const auto read = [&] {
        char buffer[512];
        const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
        return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
    };
    {
        ProgressBar bar(pipeFds[1], true, start);
        bar.update(10, 100, start + std::chrono::milliseconds(400));
        EXPECT_EQ(read(), "");
        bar.update(50, 100, start + std::chrono::milliseconds(600));
        const std::string drawn = read();
        EXPECT_EQ(drawn.front(), '\r');
        EXPECT_NE(drawn.find("] 50%"), std::string::npos) << drawn;
    }
    EXPECT_EQ(read(), "\r\033[K");  // cleared when it goes

    // Five seconds is well past the quiet time, so only the false flag can explain the silence.
    ProgressBar off(pipeFds[1], false, start);
    off.update(50, 100, start + std::chrono::seconds(5));
    off.finish();
    EXPECT_EQ(read(), "");
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}

}  // namespace
}  // namespace vorlen::cli
