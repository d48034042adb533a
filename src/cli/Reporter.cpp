/*
 * Writes a command's output and its messages, and turns notices and outcomes into a yes or no on
 * whether to stop. Messages pass through say(), which first clears the progress bar, so that text
 * does not land on the bar's line.
 */
#include "Reporter.h"

#include "ByteFile.h"
#include "OutputText.h"

namespace vorlen::cli {

namespace {

constexpr const char* kProgram = "vorlen-dat";

// Standard output and error are named nowhere in the messages.
void writeAll(int fd, std::string_view text) {
    vorlen::writeAll(fd, text.data(), text.size(), {});
}

}  // namespace

void Reporter::print(std::string_view text) {
    writeAll(out_, text);
}

void Reporter::say(const std::string& about, const std::string& text) {
    finishProgress();
    const std::string line = std::string(kProgram) + ": " + (about.empty() ? text : about + ": " + text);
    try {
        // The newline is added after the escaping, which would otherwise turn it into \x0A.
        writeAll(err_, terminalText(line) + "\n");
    } catch (const Failure&) {
        // Nowhere left to report it.
    }
}

void Reporter::failed(const Failure& failure) {
    say(failure.path(), errorBoxText(failure.message()));
}

bool Reporter::refused(const std::string& about, const Notice& notice) {
    // Other kinds of notice are not said here and do not stop the command.
    if (notice.kind != Notice::Kind::Warning) return false;
    say(about, notice.text);
    return true;
}

bool Reporter::refused(const std::string& about, const Outcome& outcome) {
    switch (outcome.kind()) {
        case Outcome::Kind::Done:
            return false;
        case Outcome::Kind::Failed:
            say(about, errorBoxText(outcome.notice().text));
            return true;
        case Outcome::Kind::Refused:
        case Outcome::Kind::Busy:
        case Outcome::Kind::Changed:
            say(about, outcome.notice().text);
            return true;
    }
    // Reached just by a value outside the enumeration, which counts as a refusal.
    return true;
}

Progress Reporter::progress() {
    // Replacing an earlier bar destroys it, which clears its line; the new one starts its own
    // quiet time.
    bar_.emplace(err_);
    // The callback holds this reporter by pointer, so the reporter must outlive it and stay in
    // place.
    return [this](std::int64_t done, std::int64_t total) {
        if (bar_) bar_->update(done, total);
    };
}

void Reporter::finishProgress() {
    if (bar_) bar_->finish();
}

}  // namespace vorlen::cli
