#pragma once

#include <string>
#include <utility>

#include "Notice.h"

namespace vorlen {

// What a command of the core came to, and the text the user reads about it.
// The kind is what a front decides on (an exit code, a dialog, an errno);
// the notice is what it shows, exactly as the command worded it:
//
//   Done     the command did what it says; the notice is its information
//            box ("Arquivo extraído com sucesso!"), or none
//   Refused  nothing was done; the notice is the warning that says why
//   Busy     another program holds the archive's lock beyond the patience
//            ("... está em uso por outro programa!"); nothing was done
//   Changed  the archive or listing on disk is no longer the pair the table
//            describes ("... foi alterado por outro programa!"); nothing done
//   Failed   a file operation failed, with the failure's own text
//
// Busy and Changed are never merged: a wait that ran out is no change.
// The commands themselves still throw a failed file operation as Failure,
// the one failure type, and leave the catching to the fronts (the window's
// handler guard, the command line's run); failed() gives such a failure
// this shape where a front gathers the ends of several commands.
class Outcome {
public:
    enum class Kind { Done, Refused, Busy, Changed, Failed };

    Outcome() = default;
    // A command's notice as it always was: a warning is a refusal, anything
    // else is done. Busy and Changed come only from busy() and changed().
    Outcome(Notice notice)  // NOLINT(google-explicit-constructor): a notice reads as its outcome
        : kind_(notice.kind == Notice::Kind::Warning ? Kind::Refused : Kind::Done),
          notice_(std::move(notice)) {}

    static Outcome done(Notice information = {}) { return {Kind::Done, std::move(information)}; }
    static Outcome refused(std::string warning) {
        return {Kind::Refused, Notice::warning(std::move(warning))};
    }
    static Outcome busy() { return {Kind::Busy, Notice::warning(msg::kArchiveBusy)}; }
    static Outcome changed() { return {Kind::Changed, Notice::warning(msg::kArchiveChanged)}; }
    static Outcome failed(std::string text) { return {Kind::Failed, Notice::warning(std::move(text))}; }

    Kind kind() const noexcept { return kind_; }
    const Notice& notice() const noexcept { return notice_; }

    // A front that only shows the notice reads an outcome as it read the
    // notice before: true when there is something to show.
    operator const Notice&() const noexcept { return notice_; }  // NOLINT(google-explicit-constructor)
    explicit operator bool() const noexcept { return static_cast<bool>(notice_); }

private:
    Outcome(Kind kind, Notice notice) : kind_(kind), notice_(std::move(notice)) {}

    Kind kind_ = Kind::Done;
    Notice notice_;
};

}  // namespace vorlen
