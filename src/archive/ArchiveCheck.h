#pragma once

// Reads an archive and its listing without changing either and lists every
// way they stray from the layout that Open and Save rely on. Open stops at
// the first such fault; this goes on, so that one run shows them all.

#include <cstdint>
#include <string>
#include <vector>

namespace vorlen {

struct CheckProblem {
    enum class Kind {
        BadMagic,            // the first 10 bytes are not the magic
        EndsInHeader,        // fewer than the 14 bytes of the fixed header
        EndsInTable,         // fewer than 14 + 5n bytes
        TooLarge,            // more than 2,147,483,647 bytes
        FirstOffset,         // entry 0 does not begin right after the table
        OffsetDescends,      // an offset below the one before it
        OffsetOutside,       // an offset before the start or beyond the end of the file
        UnknownTypeCode,     // a type code above 4
        ListingMissing,      // no listing file, not even in other letter case
        ListingUnreadable,   // the listing exists but cannot be read
        LineCount,           // the listing has another number of lines
        LfLineEnds,          // lines of the listing end in LF alone, which ends no line
        RepeatedIdentifier,  // an identifier on more than one line
        NotCIdentifier,      // strict: a line a C compiler would not take as a name
        CKeyword,            // strict: a keyword of C
        CHeaderName,         // strict: a name a standard C header defines (EOF, NULL, EINVAL...)
        InterruptedSave,     // a save died part way; the next program that opens the pair finishes it
        LeftoverTemporary    // a temporary file a dead writer of the pair left behind
    };

    Kind kind = Kind::BadMagic;
    std::int64_t entry = -1;            // the entry (row k) it concerns, or -1
    std::int64_t value = 0;             // the offending value: offset, code, size, line count...
    std::int64_t limit = 0;             // what it was measured against
    std::string detail;                 // the identifier (Windows-1252), the listing's or a file's path
    std::string failure;                // why the listing could not be read
    std::vector<std::int64_t> entries;  // every entry of a repeated identifier
};

struct CheckReport {
    bool busy = false;         // a writer kept the archive beyond the lock's patience: nothing checked
    std::int64_t entries = 0;  // the count the header gives (0 when it cannot be read)
    std::string listingPath;   // the listing file read, or the one looked for
    std::vector<CheckProblem> problems;
};

// File failures of the archive itself (missing, unreadable) are thrown as
// Failure; everything after it has been opened is reported as a problem.
// `strict` also reports, after all the rest, each listing line that a game's
// sources could not use as a name: anything but ASCII letters, digits and
// "_", a leading digit, or nothing at all; a keyword of C; a name that the
// standard C headers define.
CheckReport checkArchive(const std::string& path, bool strict = false);

// The problem in words, in UTF-8 (identifiers converted from Windows-1252),
// for a front to show. Identifiers come from outside and may hold control
// characters: a front that writes to a terminal must make them harmless.
std::string problemText(const CheckProblem& problem);

}  // namespace vorlen
