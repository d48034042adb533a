#include "EntryTable.h"

#include <algorithm>
#include <numeric>

#include "DatFormat.h"
#include "Failure.h"

namespace vorlen {

namespace {

// Item `from` becomes item `to`, as RowList::move moves a row.
void moveItem(std::vector<int>& items, int from, int to) {
    const int item = items[static_cast<std::size_t>(from)];
    items.erase(items.begin() + from);
    items.insert(items.begin() + to, item);
}

}  // namespace

int EntryTable::diskRowOf(int entry) const {
    if (entry < 0 || static_cast<std::size_t>(entry) >= diskRows_.size() ||
        diskRows_[static_cast<std::size_t>(entry)] < 0)
        throw listIndexFailure(entry);
    return diskRows_[static_cast<std::size_t>(entry)];
}

void EntryTable::Limpa() {
    ListDAT_.clear();
    ListTipo_.clear();
    ListTamanho_.clear();
    ListNomes_.clear();
    ListLido_.clear();
    ListLidoTamanho_.clear();
    diskRows_.clear();
    addedCodes_.clear();
    describedPair_.reset();
    SemNome_ = true;
}

void EntryTable::Novo() {
    Limpa();
    SemNome_ = true;
}

void EntryTable::startUnnamed() {
    Limpa();
    ArquivoAtual_ = kNoArchive;
}

void EntryTable::adoptOpened(const std::string& path, std::vector<std::string> identifiers,
                             std::vector<std::string> typeTexts, std::vector<std::string> sizeTexts,
                             const PairRecord& pair) {
    const std::size_t n = identifiers.size();
    if (typeTexts.size() != n || sizeTexts.size() != n)
        throw listIndexFailure(static_cast<int>(std::min({n, typeTexts.size(), sizeTexts.size()})));
    diskRows_.resize(n);
    std::iota(diskRows_.begin(), diskRows_.end(), 0);
    addedCodes_.assign(n, -1);
    ListLido_.assign(identifiers);
    ListLidoTamanho_.assign(sizeTexts);
    ListNomes_.assign(std::vector<std::string>(n, kArchiveOrigin));
    ListTipo_.assign(std::move(typeTexts));
    ListTamanho_.assign(std::move(sizeTexts));
    ListDAT_.assign(std::move(identifiers));
    describedPair_ = pair;
    ArquivoAtual_ = path;
    SemNome_ = false;
}

void EntryTable::adoptSaved(const std::string& target, const std::vector<std::int64_t>& sizes,
                            const PairRecord& pair) {
    const int n = count();
    if (sizes.size() != static_cast<std::size_t>(n))
        throw listIndexFailure(std::min(n, static_cast<int>(sizes.size())));
    std::vector<std::string> sizeTexts;
    sizeTexts.reserve(sizes.size());
    for (int i = 0; i < n; ++i) {
        sizeTexts.push_back(std::to_string(sizes[static_cast<std::size_t>(i)]));
        // Only the rows that changed, so that a view redraws no more.
        if (ListTamanho_.at(i) != sizeTexts.back()) ListTamanho_.set(i, sizeTexts.back());
    }
    ListNomes_.assign(std::vector<std::string>(static_cast<std::size_t>(n), kArchiveOrigin));
    ListLido_.assign(ListDAT_.rows());
    ListLidoTamanho_.assign(std::move(sizeTexts));
    diskRows_.resize(static_cast<std::size_t>(n));
    std::iota(diskRows_.begin(), diskRows_.end(), 0);
    // Every entry now comes from the archive, which holds its code.
    addedCodes_.assign(static_cast<std::size_t>(n), -1);
    describedPair_ = pair;
    ArquivoAtual_ = target;
    SemNome_ = false;
}

void EntryTable::restamp(const PairRecord& pair) {
    describedPair_ = pair;
}

void EntryTable::appendAdded(const std::string& path, std::string identifier, std::string typeText,
                             std::int64_t size) {
    ListNomes_.append(path);
    ListDAT_.append(std::move(identifier));
    ListTipo_.append(std::move(typeText));
    ListTamanho_.append(std::to_string(size));
    diskRows_.push_back(-1);
    addedCodes_.push_back(-1);
}

void EntryTable::appendAddedWithCode(const std::string& path, std::string identifier, std::uint8_t code,
                                     std::int64_t size) {
    appendAdded(path, std::move(identifier), std::string(dat::typeTextForCode(code)), size);
    addedCodes_.back() = code;
}

void EntryTable::deleteEntry(int entry) {
    ListDAT_.at(entry);  // the list failure, before any list changes
    ListTipo_.deleteAt(entry);
    ListTamanho_.deleteAt(entry);
    ListNomes_.deleteAt(entry);
    diskRows_.erase(diskRows_.begin() + entry);
    addedCodes_.erase(addedCodes_.begin() + entry);
    ListDAT_.deleteAt(entry);
}

void EntryTable::replaceEntry(int entry, const std::string& path, std::uint8_t code, std::int64_t size) {
    ListDAT_.at(entry);  // the list failure, before any list changes
    ListNomes_.set(entry, path);
    ListTipo_.set(entry, std::string(dat::typeTextForCode(code)));
    ListTamanho_.set(entry, std::to_string(size));
    diskRows_[static_cast<std::size_t>(entry)] = -1;
    addedCodes_[static_cast<std::size_t>(entry)] = code;
}

void EntryTable::renameEntry(int entry, std::string identifier) {
    ListDAT_.set(entry, std::move(identifier));
}

void EntryTable::moveEntry(int from, int to) {
    ListDAT_.at(from);  // the list failures, before any list changes
    ListDAT_.at(to);
    ListTipo_.move(from, to);
    ListTamanho_.move(from, to);
    ListNomes_.move(from, to);
    moveItem(diskRows_, from, to);
    moveItem(addedCodes_, from, to);
    ListDAT_.move(from, to);
}

}  // namespace vorlen
