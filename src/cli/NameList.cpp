#include "NameList.h"

#include <cerrno>
#include <climits>

#include "ByteFile.h"
#include "DatFormat.h"
#include "Failure.h"
#include "Notice.h"

namespace vorlen::cli {

namespace {

constexpr const char* kNulInLines =
    "Erro! A lista de arquivos tem um byte NUL; use --null para listas separadas por NUL.";

// Adds one finished name; false when the list holds more than an archive can.
bool take(std::string& name, bool nulSeparated, NameList& list) {
    if (!nulSeparated && name.ends_with('\r')) name.pop_back();
    if (name.empty()) return true;
    if (list.names.size() == static_cast<std::size_t>(dat::kMaxEntries)) {
        list.refusal = msg::kTooManyEntries;
        return false;
    }
    list.names.push_back(std::move(name));
    name.clear();
    return true;
}

}  // namespace

NameList readNameList(const std::string& path, bool nulSeparated) {
    ByteFile file = path == "-" ? ByteFile::duplicateOf(0, path) : ByteFile::openStream(path);
    const char separator = nulSeparated ? '\0' : '\n';
    NameList list;
    std::string name;
    char buffer[64 << 10];
    while (const std::size_t got = file.readSome(buffer, sizeof buffer)) {
        for (std::size_t i = 0; i < got; ++i) {
            const char c = buffer[i];
            if (c == separator) {
                if (!take(name, nulSeparated, list)) return list;
            } else if (c == '\0') {
                list.refusal = kNulInLines;
                return list;
            } else {
                // No file has a longer name; an endless line (/dev/zero) ends here.
                if (name.size() == PATH_MAX) throw ioFailureFromErrno(ENAMETOOLONG, path);
                name += c;
            }
        }
    }
    take(name, nulSeparated, list);
    return list;
}

}  // namespace vorlen::cli
