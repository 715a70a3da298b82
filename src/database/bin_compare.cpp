/*
 * Decides whether two container files match by comparing their headers, then their directory
 * entries one pair at a time. Each Side holds the header of its file and hides whether later reads
 * come from the file or from its inflated copy. The order of calls matters: open fills the header
 * that compressed and inflate rely on, and entry gives the offsets that stored needs. The first
 * difference or failed read ends the comparison with 0.
 */
#include "database/bin_compare.h"

#include "database/bin_format.h"
#include "database/bits.h"
#include "database/working_file.h"

#include <array>
#include <optional>
#include <vector>

namespace vexo::database {

namespace fs = std::filesystem;

namespace {

// One side of the comparison: the file, or its inflated copy when the file is compressed.
class Side {
  public:
    explicit Side(fs::path copyPath) : copyPath_(std::move(copyPath)) {}

    // The header of the file; false when it cannot be opened (the caller tells the user).
    bool open(const fs::path& path) {
        // A file shorter than the 24 header bytes counts as one that cannot be opened. The file is
        // left just behind the header, where inflate continues.
        return file_.open(path) && file_.read(header.data(), header.size()) == header.size();
    }

    bool compressed() const { return header[binfmt::kHdrCompressed] != 0; }

    // The header is handed over to stand in front of the inflated payload, so that directory
    // entries and offsets are found at the same places as in an uncompressed file. The original
    // can be closed then, since in() switches to the copy.
    bool inflate(platform::Prompt& prompt) {
        copy_.emplace(copyPath_);
        if (!copy_->load(prompt, file_, loadU32(header.data() + binfmt::kHdrStoredSize),
                         loadU32(header.data() + binfmt::kHdrPayloadSize), binfmt::kMaxPayloadBytes,
                         header.data(), header.size()))
            return false;
        file_.close();
        return true;
    }

    FileSource& in() { return copy_ ? copy_->source() : file_; }

    // Directory entry k, or nothing when the file is too short for it.
    std::optional<std::array<std::uint8_t, binfmt::kDirectoryEntrySize>> entry(std::size_t k) {
        // With k = 2 the entry starts at 24 + 28 * 2 = 80. The index just past the last SDB
        // reaches the entry of the UBI block.
        std::array<std::uint8_t, binfmt::kDirectoryEntrySize> e{};
        if (!in().seek(binfmt::kContainerHeaderSize + binfmt::kDirectoryEntrySize * k) ||
            in().read(e.data(), e.size()) != e.size())
            return std::nullopt;
        return e;
    }

    // The stored bytes of an entry, or nothing when they are not all there.
    std::optional<std::vector<std::uint8_t>>
    stored(const std::array<std::uint8_t, binfmt::kDirectoryEntrySize>& e) {
        const std::uint32_t offset = loadU32(e.data() + binfmt::kEntryOffset);
        const std::uint32_t size = loadU32(e.data() + binfmt::kEntryStoredSize);
        // The size comes from the file and can claim up to 4 GB, so it is checked against what is
        // left before any memory is taken for it.
        if (!in().seek(offset) || in().remaining() < size)
            return std::nullopt;
        std::vector<std::uint8_t> bytes(size);
        if (in().read(bytes.data(), bytes.size()) != bytes.size())
            return std::nullopt;
        return bytes;
    }

    std::array<std::uint8_t, binfmt::kContainerHeaderSize> header{};

  private:
    fs::path copyPath_;
    FileSource file_;
    std::optional<InflatedCopy> copy_;
};

} // namespace

int binFilesAreSame(platform::Prompt& prompt, const platform::TempDir& temp, const fs::path& a,
                    const fs::path& b) {
    using namespace binfmt;
    // Both copies exist at the same time while the entries are compared, so they need different
    // names.
    Side left(temp.file("~00tmp.bin"));
    Side right(temp.file("~01tmp.bin"));
    if (!left.open(a) || !right.open(b)) {
        prompt.show("Error No: -3 \n File Access Error!!!", platform::Icon::Error);
        return 0;
    }
    const std::uint16_t sdbs = loadU16(left.header.data() + kHdrSdbCount);
    const bool hasUbis = loadU16(left.header.data() + kHdrUbiCount) != 0;
    // These tests need only the headers and come before any inflating. A compressed and an
    // uncompressed file count as different even when their contents agree.
    if (sdbs != loadU16(right.header.data() + kHdrSdbCount) ||
        loadU16(left.header.data() + kHdrUbiCount) != loadU16(right.header.data() + kHdrUbiCount) ||
        left.compressed() != right.compressed())
        return 0;
    if (left.compressed() && (!left.inflate(prompt) || !right.inflate(prompt)))
        return 0;

    // Offsets are read separately for each side and not compared, so equal images match even when
    // they lie at different places in the two files.
    auto sameStored = [&](std::size_t k, bool withCounts) {
        const auto l = left.entry(k);
        const auto r = right.entry(k);
        if (!l || !r) {
            prompt.show(kInvalidFormatMessage, platform::Icon::Error);
            return false;
        }
        // The LNB, satellite, carrier and service counts at the end of the entries.
        if (withCounts &&
            !std::equal(l->begin() + kEntryLnbCount, l->end(), r->begin() + kEntryLnbCount))
            return false;
        const auto lb = left.stored(*l);
        const auto rb = right.stored(*r);
        if (!lb || !rb) {
            prompt.show(kInvalidFormatMessage, platform::Icon::Error);
            return false;
        }
        return *lb == *rb;
    };
    for (std::size_t k = 0; k < sdbs; ++k)
        if (!sameStored(k, true))
            return 0;
    // The single UBI entry follows those of the SDBs, at index sdbs. It is compared without the
    // counts, which describe SDB records.
    if (hasUbis && !sameStored(sdbs, false))
        return 0;
    return 1;
}

} // namespace vexo::database
