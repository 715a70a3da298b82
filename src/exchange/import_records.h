#pragma once
// The intermediate files of an import run. Every parser writes the same three files of
// fixed-size records (satellites, carriers, services); the import wizard narrows them down in
// place and buildImportBin turns what is left into the import BIN file. The files have no header:
// a record's index is its position in the file. Every file of a run lives in the run's private
// temporary directory and is gone again when the run ends.

#include "database/bits.h"
#include "database/default_records.h"
#include "database/records.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace vexo::exchange {

inline constexpr std::string_view kSatelliteFileName = "~001sat.bin";
inline constexpr std::string_view kCarrierFileName = "~001car.bin";
inline constexpr std::string_view kServiceFileName = "~001ser.bin";
inline constexpr std::string_view kScratchFileName = "~001del.tmp";
inline constexpr std::string_view kImportBinFileName = "~001sdx.bin";

using database::NameField;

#define VEXO_IMPORT_FIELD(getter, setter, word, first, width)                                      \
    std::uint32_t getter() const {                                                                 \
        return database::bits(word, first, width);                                                 \
    }                                                                                              \
    void setter(std::uint32_t v) {                                                                 \
        database::setBits(word, first, width, v);                                                  \
    }

struct ImportSatelliteRecord {
    static constexpr std::size_t kFileSize = 28;
    std::array<std::uint32_t, 2> w{};
    NameField nameField{};

    VEXO_IMPORT_FIELD(firstCarrier, setFirstCarrier, w[0], 0, 16)
    VEXO_IMPORT_FIELD(carrierCount, setCarrierCount, w[0], 16, 16)
    VEXO_IMPORT_FIELD(position, setPosition, w[1], 0, 8)
    VEXO_IMPORT_FIELD(marker, setMarker, w[1], 8, 1) // 1 in every record written
    VEXO_IMPORT_FIELD(selected, setSelected, w[1], 9, 1)
    VEXO_IMPORT_FIELD(filterFlags, setFilterFlags, w[1], 10, 5) // the wizard's step-2 boxes
    VEXO_IMPORT_FIELD(east, setEast, w[1], 16, 1)
    VEXO_IMPORT_FIELD(angle, setAngle, w[1], 17, 12)

    std::string name() const { return database::fieldText(nameField.data(), nameField.size()); }
    void setName(std::string_view t) {
        database::setFieldText(nameField.data(), nameField.size(), t);
    }

    // The default satellite's 28 file bytes: the fields set afterwards overwrite what they name.
    static ImportSatelliteRecord fromDefault(const database::SatelliteRecord& defaults);
    void load(const std::uint8_t* p);
    void store(std::uint8_t* p) const;
};

struct ImportCarrierRecord {
    static constexpr std::size_t kFileSize = 36;
    std::array<std::uint32_t, 3> w{};
    NameField nameField{};
    std::uint32_t frequency = 0; // MHz

    VEXO_IMPORT_FIELD(symbolRate, setSymbolRate, w[0], 0, 24)
    VEXO_IMPORT_FIELD(lnbIndex, setLnbIndex, w[0], 24, 8) // the default carrier's, kept as it is
    VEXO_IMPORT_FIELD(firstService, setFirstService, w[1], 0, 16)
    VEXO_IMPORT_FIELD(serviceCount, setServiceCount, w[1], 16, 16)
    VEXO_IMPORT_FIELD(satelliteIndex, setSatelliteIndex, w[2], 0, 10)
    VEXO_IMPORT_FIELD(polarization, setPolarization, w[2], 10, 2)
    VEXO_IMPORT_FIELD(fec, setFec, w[2], 14, 3)
    VEXO_IMPORT_FIELD(marker, setMarker, w[2], 17, 1) // 1 in every record written
    VEXO_IMPORT_FIELD(selected, setSelected, w[2], 18, 1)
    VEXO_IMPORT_FIELD(filterFlags, setFilterFlags, w[2], 19, 5) // the wizard's step-3 boxes

    std::string name() const { return database::fieldText(nameField.data(), nameField.size()); }
    void setName(std::string_view t) {
        database::setFieldText(nameField.data(), nameField.size(), t);
    }

    static ImportCarrierRecord fromDefault(const database::CarrierRecord& defaults);
    void load(const std::uint8_t* p);
    void store(std::uint8_t* p) const;
};

struct ImportServiceRecord {
    static constexpr std::size_t kFileSize = 32;
    std::array<std::uint32_t, 2> w{};
    NameField nameField{};
    std::uint32_t w7 = 0;

    VEXO_IMPORT_FIELD(carrierIndex, setCarrierIndex, w[0], 0, 16)
    VEXO_IMPORT_FIELD(videoPid, setVideoPid, w[0], 16, 14)
    VEXO_IMPORT_FIELD(marker, setMarker, w[0], 30, 1) // 1 in every record written
    VEXO_IMPORT_FIELD(programNumber, setProgramNumber, w[1], 0, 16)
    VEXO_IMPORT_FIELD(selected, setSelected, w[1], 22, 1)
    VEXO_IMPORT_FIELD(audioPid, setAudioPid, w7, 0, 14)
    VEXO_IMPORT_FIELD(pcrPid, setPcrPid, w7, 14, 14)
    VEXO_IMPORT_FIELD(freeToAir, setFreeToAir, w7, 28, 1)
    VEXO_IMPORT_FIELD(marker7, setMarker7, w7, 29, 1) // 1 in every record written
    VEXO_IMPORT_FIELD(serviceType, setServiceType, w7, 30, 2)

    std::string name() const { return database::fieldText(nameField.data(), nameField.size()); }
    void setName(std::string_view t) {
        database::setFieldText(nameField.data(), nameField.size(), t);
    }

    static ImportServiceRecord fromDefault(const database::ServiceRecord& defaults);
    void load(const std::uint8_t* p);
    void store(std::uint8_t* p) const;
};

#undef VEXO_IMPORT_FIELD

// One import run: where its files live, the source the import command chose and the state the
// wizard keeps between its steps.
struct ImportRun {
    explicit ImportRun(std::filesystem::path temporaryDirectory)
        : tempDir(std::move(temporaryDirectory)) {}

    std::filesystem::path file(std::string_view name) const { return tempDir / name; }
    std::filesystem::path satelliteFile() const { return file(kSatelliteFileName); }
    std::filesystem::path carrierFile() const { return file(kCarrierFileName); }
    std::filesystem::path serviceFile() const { return file(kServiceFileName); }
    std::filesystem::path scratchFile() const { return file(kScratchFileName); }
    std::filesystem::path importBinFile() const { return file(kImportBinFileName); }

    std::filesystem::path tempDir;
    std::filesystem::path sourcePath;
    bool filterMode = false;
    std::uint8_t allSatellitesFilters = 0;
    std::uint8_t allCarriersFilters = 0;
};

// The program number itself, or the next one up (past 65535 back to 0) that the carrier's
// services do not hold yet: program numbers are unique per carrier.
std::uint32_t uniqueProgramNumber(const std::unordered_set<std::uint16_t>& taken,
                                  std::uint32_t number);

// Removes the five files of the run (a missing one is no error) and clears the wizard state.
void deleteImportFiles(ImportRun& run);

// Cuts the name at the first two blanks in a row and clears the rest of the field: 1 when it did,
// 0 when there were none and the name is as it was. A single trailing blank stays.
int trimAtDoubleSpace(NameField& name);

// A record file being written: records are appended, and the one record still growing (the
// current satellite or carrier) is written again in place when its counts change. The newest
// records are held in a buffer of bounded size until it fills or the file is closed, so those
// rewrites, which come with nearly every record, cost no system call; only a record already
// gone to the file is rewritten there.
class ImportFileWriter {
  public:
    ImportFileWriter() = default;
    ~ImportFileWriter() { close(); }
    ImportFileWriter(const ImportFileWriter&) = delete;
    ImportFileWriter& operator=(const ImportFileWriter&) = delete;

    bool create(const std::filesystem::path& path, std::size_t recordSize);
    void close();
    // Index of the appended record.
    std::uint32_t appendRaw(const std::uint8_t* record);
    void rewriteRaw(std::uint32_t index, const std::uint8_t* record);
    std::uint32_t count() const { return count_; }

    template <class Record> std::uint32_t append(const Record& r) {
        std::array<std::uint8_t, Record::kFileSize> raw{};
        r.store(raw.data());
        return appendRaw(raw.data());
    }
    template <class Record> void rewrite(std::uint32_t index, const Record& r) {
        std::array<std::uint8_t, Record::kFileSize> raw{};
        r.store(raw.data());
        rewriteRaw(index, raw.data());
    }

  private:
    void flush();

    std::FILE* file_ = nullptr;
    std::size_t recordSize_ = 0;
    std::uint32_t count_ = 0;
    std::vector<std::uint8_t> pending_; // records bufferFirst_ .. count_-1, not yet written
    std::uint32_t bufferFirst_ = 0;
};

} // namespace vexo::exchange
