#include "ArchiveDiff.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "ArchiveCore_private.h"
#include "DatFormat.h"
#include "Failure.h"
#include "TextLines.h"

namespace vorlen {

namespace {

// Large enough that a read costs little beside its bytes, small enough that
// both halves of a comparison stay in the processor's cache.
constexpr std::size_t kChunk = std::size_t{256} << 10;

using Buffer = std::unique_ptr<char[]>;

// The partner in B of each entry of A (nothing when it has none), and the
// occurrence of each entry's identifier in its own archive.
struct Matching {
    std::vector<std::optional<std::size_t>> partnerOfA;
    std::vector<bool> matchedInB;
    std::vector<std::int64_t> occurrenceInA;
    std::vector<std::int64_t> occurrenceInB;
};

std::vector<std::int64_t> occurrences(const std::vector<std::string>& identifiers) {
    std::unordered_map<std::string_view, std::int64_t> seen;
    std::vector<std::int64_t> result;
    result.reserve(identifiers.size());
    for (const auto& id : identifiers) result.push_back(++seen[id]);
    return result;
}

Matching match(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    Matching m;
    m.occurrenceInA = occurrences(a);
    m.occurrenceInB = occurrences(b);
    std::unordered_map<std::string_view, std::vector<std::size_t>> entriesInB;
    for (std::size_t j = 0; j < b.size(); ++j) entriesInB[b[j]].push_back(j);
    m.partnerOfA.resize(a.size());
    m.matchedInB.assign(b.size(), false);
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto found = entriesInB.find(a[i]);
        const auto n = static_cast<std::size_t>(m.occurrenceInA[i]);
        if (found == entriesInB.end() || n > found->second.size()) continue;
        const std::size_t j = found->second[n - 1];
        m.partnerOfA[i] = j;
        m.matchedInB[j] = true;
    }
    return m;
}

// Which elements of `sequence` belong to one of its longest increasing
// subsequences: the entries that kept their order, the others having moved.
std::vector<bool> keptOrder(const std::vector<std::size_t>& sequence) {
    const std::size_t n = sequence.size();
    std::vector<std::size_t> tails;  // index of the smallest end of each length
    std::vector<std::size_t> before(n, n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto at =
            std::lower_bound(tails.begin(), tails.end(), sequence[i],
                             [&](std::size_t t, std::size_t value) { return sequence[t] < value; });
        if (at != tails.begin()) before[i] = *(at - 1);
        if (at == tails.end()) {
            tails.push_back(i);
        } else {
            *at = i;
        }
    }
    std::vector<bool> kept(n, false);
    for (std::size_t i = tails.empty() ? n : tails.back(); i < n; i = before[i]) kept[i] = true;
    return kept;
}

// Compares byte ranges of one length chunk by chunk, stopping at the first
// that differs, through two buffers made at the first need.
class ByteComparer {
public:
    bool same(ByteFile& fileA, std::int64_t offsetA, ByteFile& fileB, std::int64_t offsetB,
              std::int64_t size) {
        if (size > 0 && !a_) {
            a_ = std::make_unique<char[]>(kChunk);
            b_ = std::make_unique<char[]>(kChunk);
        }
        for (std::int64_t done = 0; done < size;) {
            const auto n = static_cast<std::size_t>(std::min<std::int64_t>(size - done, kChunk));
            fileA.readExactAt(a_.get(), n, offsetA + done);
            fileB.readExactAt(b_.get(), n, offsetB + done);
            if (std::memcmp(a_.get(), b_.get(), n) != 0) return false;
            done += static_cast<std::int64_t>(n);
        }
        return true;
    }

private:
    Buffer a_, b_;
};

DiffSide sideOf(const ArchiveImage& image, std::size_t k) {
    return {static_cast<std::int64_t>(k), image.codes[k], image.sizes[k]};
}

// Each entry of an archive whose layout Open accepts, with its bytes' hash.
std::vector<HashedEntry> hashEntries(ByteFile& archive, const dat::Header& header) {
    const std::vector<std::int32_t> sizes = dat::sizesFromOffsets(header.rows, header.fileSize());
    auto buffer = std::make_unique<char[]>(kChunk);
    XXH3_state_t state;
    std::vector<HashedEntry> entries;
    entries.reserve(header.count);
    for (std::size_t k = 0; k < header.count; ++k) {
        XXH3_64bits_reset(&state);
        for (std::int64_t done = 0; done < sizes[k];) {
            const auto n = static_cast<std::size_t>(std::min<std::int64_t>(sizes[k] - done, kChunk));
            archive.readExactAt(buffer.get(), n, header.rows[k].offset + done);
            XXH3_64bits_update(&state, buffer.get(), n);
            done += static_cast<std::int64_t>(n);
        }
        entries.push_back({header.rows[k].code, sizes[k], XXH3_64bits_digest(&state)});
    }
    return entries;
}

// Whether Open refuses the header: no magic, or offsets that describe no
// layout, or a file too short for its magic or its table.
bool refusedByOpen(const dat::Header& header, const std::string& path) {
    try {
        return static_cast<bool>(layoutRefusal(header, path));
    } catch (const Failure&) {
        return true;  // "Read beyond end of file", the only failure it reports
    }
}

// All of a file's bytes, to its end, with their hash.
WholeFile hashWhole(ByteFile& file, bool damaged) {
    auto buffer = std::make_unique<char[]>(kChunk);
    XXH3_state_t state;
    XXH3_64bits_reset(&state);
    WholeFile whole{damaged, 0, 0};
    while (const std::size_t n = file.readSomeAt(buffer.get(), kChunk, whole.size)) {
        XXH3_64bits_update(&state, buffer.get(), n);
        whole.size += static_cast<std::int64_t>(n);
    }
    whole.hash = XXH3_64bits_digest(&state);
    return whole;
}

}  // namespace

std::string typeLabel(std::uint8_t code) {
    if (code > 4) return std::to_string(code);
    return std::string(dat::typeTextForCode(code));
}

std::vector<EntryDifference> compareImages(ArchiveImage& a, ArchiveImage& b) {
    const Matching m = match(a.identifiers, b.identifiers);
    std::vector<std::size_t> partners;
    for (const auto& j : m.partnerOfA)
        if (j) partners.push_back(*j);
    const std::vector<bool> kept = keptOrder(partners);

    ByteComparer bytes;
    std::vector<EntryDifference> differences;
    std::size_t matched = 0;
    for (std::size_t i = 0; i < a.identifiers.size(); ++i) {
        EntryDifference d{a.identifiers[i], m.occurrenceInA[i], sideOf(a, i), {}};
        if (const auto j = m.partnerOfA[i]) {
            d.b = sideOf(b, *j);
            d.moved = !kept[matched++];
            d.typeChanged = d.a->code != d.b->code;
            // Only entries of one size can hold the same bytes.
            d.bytesChanged = d.a->size != d.b->size ||
                             !bytes.same(a.archive, a.offsets[i], b.archive, b.offsets[*j], d.a->size);
            if (!d.moved && !d.typeChanged && !d.bytesChanged) continue;
        }
        differences.push_back(std::move(d));
    }
    for (std::size_t j = 0; j < b.identifiers.size(); ++j)
        if (!m.matchedInB[j]) differences.push_back({b.identifiers[j], m.occurrenceInB[j], {}, sideOf(b, j)});
    return differences;
}

ArchiveComparison compareArchives(const std::string& pathA, const std::string& pathB) {
    auto readA = LeArquivo(pathA);
    if (auto* refusal = std::get_if<Outcome>(&readA)) return {std::move(*refusal), pathA, {}};
    auto readB = LeArquivo(pathB);
    if (auto* refusal = std::get_if<Outcome>(&readB)) return {std::move(*refusal), pathB, {}};
    return {{}, {}, compareImages(std::get<ArchiveImage>(readA), std::get<ArchiveImage>(readB))};
}

std::uint64_t contentHash(const void* bytes, std::size_t size) {
    return XXH3_64bits(bytes, size);
}

ArchiveHashes hashArchive(const std::string& path, bool withIdentifiers) {
    ArchiveHashes result;
    auto lock = ArchiveLock::acquireShared(path);
    if (!lock) return {Outcome::busy(), {}, {}, {}};
    const dat::Header header = dat::readHeader(lock->archive());
    if (refusedByOpen(header, path)) {
        ByteFile file = lock->release();
        result.refused = hashWhole(file, header.isArchive());
        return result;
    }
    const auto listing = withIdentifiers ? listingToRead(path) : std::nullopt;
    // An archive named *.inc is its own "listing": it names nothing.
    if (listing && !listingIsArchive(*listing, path)) {
        const auto text = readListingText(*listing);
        if (!text) return {Notice::warning(msg::kListingTooLarge), {}, {}, {}};
        if (const std::size_t lines = countLines(*text); lines != header.count)
            return {Notice::warning(msg::listingLineCount(static_cast<long long>(lines),
                                                          static_cast<long long>(header.count))),
                    {},
                    {},
                    {}};
        result.identifiers = splitLines(*text);
    }
    // The bytes are read from this descriptor, without the lock.
    ByteFile archive = lock->release();
    result.entries = hashEntries(archive, header);
    return result;
}

}  // namespace vorlen
