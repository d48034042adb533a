/*
 * Reads a list of file names in chunks and splits it at LF or NUL, under limits that also stop
 * endless input. readNameList feeds each chunk to a ListReader, which keeps the unfinished name
 * between chunks, and finish() hands over the result. The first refusal stops the reading; names
 * taken before it stay in the list, so callers must look at the refusal first.
 */
#include "NameList.h"

#include "ByteFile.h"

namespace vorlen::cli {

namespace {

constexpr const char* kNulInLines =
    "Erro! A lista de arquivos tem um byte NUL; use --null para listas separadas por NUL.";

std::string tooManyNames(const NameListLimits& limits) {
    return "Erro! A lista de arquivos tem mais de " + std::to_string(limits.names) +
           " nomes (os vazios também contam)!";
}

std::string nameTooLong(const NameListLimits& limits) {
    return "Erro! A lista de arquivos tem um nome com mais de " + std::to_string(limits.nameBytes) +
           " bytes!";
}

std::string tooManyBytes(const NameListLimits& limits) {
    return "Erro! A lista de arquivos tem mais de " + std::to_string(limits.listBytes) + " bytes (" +
           std::to_string(limits.names) + " nomes de " + std::to_string(limits.nameBytes) + " bytes)!";
}

class ListReader {
public:
    ListReader(bool nulSeparated, const NameListLimits& limits)
        : nulSeparated_(nulSeparated), limits_(limits) {}

    // Takes one chunk of the list; false once the list is refused.
    bool read(const char* bytes, std::size_t count) {
        listBytes_ += count;
        // Counted before the chunk is looked at, separators included, so a list past the bound is
        // refused whatever it holds.
        if (listBytes_ > limits_.listBytes) return refuse(tooManyBytes(limits_));
        const char separator = nulSeparated_ ? '\0' : '\n';
        for (std::size_t i = 0; i < count; ++i) {
            const char c = bytes[i];
            if (c == separator) {
                if (!take()) return false;
            } else if (c == '\0') {
                return refuse(kNulInLines);
            } else if (name_.size() > limits_.nameBytes) {
                // One byte over is a line's CR yet; an endless name ends here.
                return refuse(nameTooLong(limits_));
            } else {
                // With a limit of 4, "abcd" and a CR are both stored, five bytes in all; a sixth
                // byte would be refused above.
                name_ += c;
            }
        }
        return true;
    }

    NameList finish() {
        // The last name may lack its separator. After a refusal the offending name can still be in
        // name_, so it must not be taken.
        if (list_.refusal.empty() && !name_.empty()) take();
        return std::move(list_);
    }

private:
    bool refuse(std::string why) {
        list_.refusal = std::move(why);
        return false;
    }

    // Ends the name read so far.
    bool take() {
        // The CR goes before the length is checked, so a name of exactly the limit passes with a
        // Windows line end.
        if (!nulSeparated_ && name_.ends_with('\r')) name_.pop_back();
        if (name_.size() > limits_.nameBytes) return refuse(nameTooLong(limits_));
        if (++names_ > limits_.names) return refuse(tooManyNames(limits_));
        if (!name_.empty()) list_.names.push_back(std::move(name_));
        // A moved-from string has no promised content, so it is emptied before the next name is
        // gathered.
        name_.clear();
        return true;
    }

    bool nulSeparated_;
    NameListLimits limits_;
    NameList list_;
    std::string name_;
    std::size_t names_ = 0;  // empty ones too
    std::size_t listBytes_ = 0;
};

}  // namespace

NameList readNameList(const std::string& path, bool nulSeparated, const NameListLimits& limits) {
    ByteFile file = path == "-" ? ByteFile::duplicateOf(0, path) : ByteFile::openStream(path);
    ListReader reader(nulSeparated, limits);
    char buffer[64 << 10];
    while (const std::size_t got = file.readSome(buffer, sizeof buffer))
        if (!reader.read(buffer, got)) break;
    return reader.finish();
}

}  // namespace vorlen::cli
