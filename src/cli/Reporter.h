#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "CopyRange.h"
#include "Failure.h"
#include "Notice.h"
#include "Outcome.h"
#include "ProgressBar.h"

namespace vorlen::cli {

// Everything a command says: its output on standard output, and on standard
// error one line per message after the program's name, with the file or
// identifier it is about in front. A progress bar, when a command shows one,
// is cleared before any message.
class Reporter {
public:
    explicit Reporter(int outFd = 1, int errFd = 2) : out_(outFd), err_(errFd) {}

    // Output of the command; a failure to write it is a Failure.
    void print(std::string_view text);
    // "vorlen-dat: ABOUT: TEXT" (or without ABOUT when it is empty).
    void say(const std::string& about, const std::string& text);
    // A failure as the error box shows it, about the file it names.
    void failed(const Failure& failure);
    // A warning of the core: said, and true, so that the command stops.
    bool refused(const std::string& about, const Notice& notice);
    // A command's outcome: anything but done is said, and true. Refused,
    // busy and changed all end the run with the same failure status; a
    // failed one is said as a failure is.
    bool refused(const std::string& about, const Outcome& outcome);

    // A bar on standard error for work that lasts, fed by the returned
    // progress; cleared by the next message or finishProgress(), it is
    // drawn again by the next update.
    Progress progress();
    void finishProgress();

private:
    int out_;
    int err_;
    std::optional<ProgressBar> bar_;
};

}  // namespace vorlen::cli
