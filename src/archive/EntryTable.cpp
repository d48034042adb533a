#include "EntryTable.h"

#include "DatFormat.h"
#include "Failure.h"

namespace vorlen {

int EntryTable::diskRowOf(int entry) const {
    if (entry < 0 || static_cast<std::size_t>(entry) >= diskRows.size() ||
        diskRows[static_cast<std::size_t>(entry)] < 0)
        throw listIndexFailure(entry);
    return diskRows[static_cast<std::size_t>(entry)];
}

void EntryTable::Limpa() {
    ListDAT.clear();
    ListTipo.clear();
    ListTamanho.clear();
    ListNomes.clear();
    ListLido.clear();
    ListLidoTamanho.clear();
    diskRows.clear();
    addedCodes.clear();
    archiveStamp.reset();
    listingStamp.reset();
    SemNome = true;
}

void EntryTable::Novo() {
    Limpa();
    SemNome = true;
}

void EntryTable::appendAdded(const std::string& path, std::string identifier, std::string typeText,
                             std::int64_t size) {
    ListNomes.append(path);
    ListDAT.append(std::move(identifier));
    ListTipo.append(std::move(typeText));
    ListTamanho.append(std::to_string(size));
    diskRows.push_back(-1);
    addedCodes.push_back(-1);
}

void EntryTable::appendAddedWithCode(const std::string& path, std::string identifier, std::uint8_t code,
                                     std::int64_t size) {
    appendAdded(path, std::move(identifier), std::string(dat::typeTextForCode(code)), size);
    addedCodes.back() = code;
}

void EntryTable::deleteEntry(int entry) {
    ListDAT.at(entry);  // the list failure, before any list changes
    ListTipo.deleteAt(entry);
    ListTamanho.deleteAt(entry);
    ListNomes.deleteAt(entry);
    diskRows.erase(diskRows.begin() + entry);
    addedCodes.erase(addedCodes.begin() + entry);
    ListDAT.deleteAt(entry);
}

}  // namespace vorlen
