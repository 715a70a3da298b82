/*
 * Converts the intermediate records to and from their file bytes and writes them through a
 * buffered file that allows earlier records to be replaced. A parser starts a record from the
 * database defaults, sets its fields, appends it, and rewrites it by index as its counts grow.
 * ImportFileWriter must be closed before the file is read, because the newest records exist only
 * in its buffer until then. The remaining functions make program numbers unique, shorten names and
 * clear a run's files and wizard state.
 */
#include "exchange/import_records.h"

#include "database/file_source.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace vexo::exchange {

using database::loadU32;
using database::loadWords;
using database::storeU32;
using database::storeWords;

namespace {

// An intermediate record begins as the default record's file bytes, as many as it has.
template <class Import, class Default> Import copyOfDefault(const Default& defaults) {
    // load reads Import::kFileSize bytes from a buffer of the default record's size, so a larger
    // import record would read past its end.
    static_assert(Import::kFileSize <= Default::kFileSize);
    std::array<std::uint8_t, Default::kFileSize> raw{};
    defaults.store(raw.data());
    Import record;
    record.load(raw.data());
    return record;
}

} // namespace

ImportSatelliteRecord ImportSatelliteRecord::fromDefault(const database::SatelliteRecord& d) {
    return copyOfDefault<ImportSatelliteRecord>(d);
}
// Two words (8 bytes) and the 20-character name make the 28 bytes. load and store must keep the
// same offsets.
void ImportSatelliteRecord::load(const std::uint8_t* p) {
    loadWords(w, p);
    database::loadChars(nameField, p + 8);
}
void ImportSatelliteRecord::store(std::uint8_t* p) const {
    storeWords(w, p);
    database::storeChars(nameField, p + 8);
}

ImportCarrierRecord ImportCarrierRecord::fromDefault(const database::CarrierRecord& d) {
    return copyOfDefault<ImportCarrierRecord>(d);
}
// Three words (12 bytes), the name up to byte 32, then the frequency: 36 bytes.
void ImportCarrierRecord::load(const std::uint8_t* p) {
    loadWords(w, p);
    database::loadChars(nameField, p + 12);
    frequency = loadU32(p + 32);
}
void ImportCarrierRecord::store(std::uint8_t* p) const {
    storeWords(w, p);
    database::storeChars(nameField, p + 12);
    storeU32(p + 32, frequency);
}

ImportServiceRecord ImportServiceRecord::fromDefault(const database::ServiceRecord& d) {
    return copyOfDefault<ImportServiceRecord>(d);
}
// The name lies between the words, so w7 is loaded separately from byte 28.
void ImportServiceRecord::load(const std::uint8_t* p) {
    loadWords(w, p);
    database::loadChars(nameField, p + 8);
    w7 = loadU32(p + 28);
}
void ImportServiceRecord::store(std::uint8_t* p) const {
    storeWords(w, p);
    database::storeChars(nameField, p + 8);
    storeU32(p + 28, w7);
}

// With 65535 and 0 taken, 65535 wraps to 0 and ends at 1. At least one number must be free or the
// loop would not end. The result is not added to the set; that is left to the caller.
std::uint32_t uniqueProgramNumber(const std::unordered_set<std::uint16_t>& taken,
                                  std::uint32_t number) {
    number %= 65536;
    while (taken.count(static_cast<std::uint16_t>(number)))
        number = (number + 1) % 65536;
    return number;
}

void deleteImportFiles(ImportRun& run) {
    for (std::string_view name : {kSatelliteFileName, kCarrierFileName, kServiceFileName,
                                  kScratchFileName, kImportBinFileName}) {
        // The error_code overload does not throw on a failed removal. RunCleanup calls this from
        // its destructor, where an escaping exception would end the program.
        std::error_code ec;
        std::filesystem::remove(run.file(name), ec);
    }
    run.filterMode = false;
    run.allSatellitesFilters = 0;
    run.allCarriersFilters = 0;
}

int trimAtDoubleSpace(NameField& name) {
    // The field may be full to its last byte (20 characters, no NUL): the caller cuts it then.
    const auto end = std::find(name.begin(), name.end(), '\0');
    const char pair[] = {' ', ' '};
    // The search stops at the NUL, so blanks behind it do not count. "BBC  One" becomes "BBC", and
    // a name that starts with two blanks becomes empty.
    const auto at = std::search(name.begin(), end, std::begin(pair), std::end(pair));
    if (at == end)
        return 0;
    std::fill(at, name.end(), '\0');
    return 1;
}

namespace {
constexpr std::size_t kPendingBytes = 64 * 1024;
}

bool ImportFileWriter::create(const std::filesystem::path& path, std::size_t recordSize) {
    // Writes out and closes a file still open from an earlier create, while recordSize_ and count_
    // still describe it.
    close();
    file_ = database::openFile(path, "w+b");
    recordSize_ = recordSize;
    count_ = 0;
    bufferFirst_ = 0;
    pending_.clear();
    pending_.reserve(kPendingBytes + recordSize);
    return file_ != nullptr;
}

void ImportFileWriter::flush() {
    if (file_ && !pending_.empty())
        std::fwrite(pending_.data(), 1, pending_.size(), file_);
    pending_.clear();
    // Keeps the rule that pending_ holds exactly the records from bufferFirst_ to count_ - 1;
    // rewriteRaw computes its offsets from it.
    bufferFirst_ = count_;
}

// May be called again, as the destructor does: nothing is pending then and the file is null.
// count() keeps its value.
void ImportFileWriter::close() {
    flush();
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
}

std::uint32_t ImportFileWriter::appendRaw(const std::uint8_t* record) {
    // Flushing before the insert keeps the newest record in memory, where its rewrites are cheap.
    // The buffer can pass the limit by less than one record, which create reserves for: 1821
    // carriers of 36 bytes make 65556 bytes, and the next append flushes them.
    if (pending_.size() >= kPendingBytes)
        flush();
    pending_.insert(pending_.end(), record, record + recordSize_);
    return count_++;
}

void ImportFileWriter::rewriteRaw(std::uint32_t index, const std::uint8_t* record) {
    if (index >= count_)
        return;
    // Still in the buffer: with bufferFirst_ 100 and 28-byte records, index 103 lies at byte 84.
    if (index >= bufferFirst_) {
        std::copy_n(record, recordSize_,
                    pending_.begin() +
                        static_cast<std::ptrdiff_t>((index - bufferFirst_) * recordSize_));
        return;
    }
    if (!file_)
        return;
    // The stream stands at the end of what was written except within this rewrite.
    std::fseek(file_, static_cast<long>(std::uint64_t{index} * recordSize_), SEEK_SET);
    std::fwrite(record, 1, recordSize_, file_);
    // Without this the next flush would overwrite the records that follow the rewritten one.
    std::fseek(file_, 0, SEEK_END);
}

} // namespace vexo::exchange
