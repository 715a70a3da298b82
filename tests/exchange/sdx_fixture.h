/*
 * Supplies the parser tests with input and with a way to read the output back. SdxLine renders one
 * record as text, sdxFile joins records into a list, and SdxFixture writes the list to disk, runs
 * readSdxFile on it and loads the three intermediate files into sats, cars and sers. A test may
 * change defaults before it calls parse, and looks at the vectors, prompt and progress afterwards.
 */
#pragma once
// SDX lists written field by field at their column offsets, an import run in a fresh temporary
// directory, and the intermediate files read back.

#include "database/default_records.h"
#include "exchange/import_records.h"
#include "exchange/parse_progress.h"
#include "exchange/sdx_parser.h"
#include "platform/temp_dir.h"
#include "support/recording_prompt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vexo::exchange::test {

// One SDX record of 127 characters. Columns that no field names are filled with "_", as the
// published lists fill them.
struct SdxLine {
    // With "03" the satellite name is read from offset 10 and the service name is continued at
    // offset 115.
    std::string version = "03";
    std::string satellite = "Astra 1 (19.2E)"; // extended layout, offset 10
    char type = 'T';
    std::string frequency = "011303";
    char polarization = '1';
    std::string name = "ORF1 HD ";
    std::string position = "0192";
    std::string symbolRate = "22000";
    char fec = '0';
    // Underscores stand for an absent PID.
    std::string videoPid = "____";
    std::string audioPid = "____";
    std::string pcrPid = "____";
    std::string serviceId = "04911";
    std::string access = "____";
    std::string extension = "            "; // offset 115: name extension or basic satellite name

    std::string text() const {
        std::string t(127, '_');
        // Cuts or pads the value to exactly its width, so the record stays 127 characters long and
        // later offsets hold. "Astra 1 (19.2E)" has 15 characters and gets three blanks.
        auto put = [&](std::size_t offset, std::size_t width, const std::string& v) {
            std::string field = v.substr(0, width);
            field.resize(width, ' ');
            t.replace(offset, width, field);
        };
        put(0, 8, "SATCODX1");
        put(8, 2, version);
        put(10, 18, satellite);
        t[28] = type;
        put(29, 4, "MPG2");
        put(33, 6, frequency);
        t[42] = polarization;
        put(43, 8, name);
        put(51, 4, position);
        put(69, 5, symbolRate);
        t[74] = fec;
        put(75, 4, videoPid);
        put(79, 4, audioPid);
        put(83, 4, pcrPid);
        put(87, 5, serviceId);
        put(111, 4, access);
        // The last field ends at 115 + 12 = 127, the end of the record.
        put(115, 12, extension);
        return t;
    }
};

// The separator also follows the last record.
inline std::string sdxFile(const std::vector<SdxLine>& lines, const std::string& separator = "\n") {
    std::string out;
    for (const SdxLine& l : lines)
        out += l.text() + separator;
    return out;
}

// A file that cannot be opened yields an empty vector just as an empty file does, so a test that
// cares about existence must check it separately.
template <class Record> std::vector<Record> loadRecords(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.size() % Record::kFileSize, 0u) << path;
    std::vector<Record> out;
    // An incomplete record at the end is reported by the check above and then left out, so load
    // never reads past the buffer.
    for (std::size_t at = 0; at + Record::kFileSize <= bytes.size(); at += Record::kFileSize) {
        Record r;
        r.load(reinterpret_cast<const std::uint8_t*>(bytes.data() + at));
        out.push_back(r);
    }
    return out;
}

// Returns the raw bytes, for checks that must not go through the record accessors.
inline std::vector<std::uint8_t> fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class CountingProgress final : public ParseProgress {
  public:
    void setRange(std::uint64_t records) override { ranges.push_back(records); }
    void step() override { ++steps; }
    // One entry per setRange call, so a call that never came differs from a range of 0.
    std::vector<std::uint64_t> ranges;
    std::uint64_t steps = 0;
};

class SdxFixture : public ::testing::Test {
  protected:
    SdxFixture()
        : files(*platform::TempDir::create()), temp(*platform::TempDir::create()),
          run(temp.path()) {
        database::initDefaultRecords(defaults);
    }

    // Binary mode keeps line ends, NULs and 0x1A as the test gave them. The stream closes at the
    // end of its statement, so the parser finds the complete file.
    std::filesystem::path writeSource(const std::string& bytes,
                                      const std::string& name = "list.sdx") {
        const auto path = files.file(name);
        std::ofstream(path, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // Parses the bytes as the import command would, in filter mode unless told otherwise so that
    // only the intermediate files are written.
    int parse(const std::string& bytes, bool filterMode = true) {
        run.sourcePath = writeSource(bytes);
        run.filterMode = filterMode;
        // The vectors below are replaced on each call, so a test can parse several lists in turn,
        // while the counts in progress add up over the calls.
        const int result = readSdxFile(run, defaults, prompt, progress);
        sats = loadRecords<ImportSatelliteRecord>(run.satelliteFile());
        cars = loadRecords<ImportCarrierRecord>(run.carrierFile());
        sers = loadRecords<ImportServiceRecord>(run.serviceFile());
        return result;
    }
    int parse(const std::vector<SdxLine>& lines, bool filterMode = true) {
        return parse(sdxFile(lines), filterMode);
    }

    std::vector<std::string> serviceNames() const {
        std::vector<std::string> out;
        for (const auto& s : sers)
            out.push_back(s.name());
        return out;
    }
    std::vector<std::uint32_t> programNumbers() const {
        std::vector<std::uint32_t> out;
        for (const auto& s : sers)
            out.push_back(s.programNumber());
        return out;
    }

    platform::TempDir files;
    // Must stay declared before run, whose initializer takes its path, because members are
    // initialized in order of declaration.
    platform::TempDir temp;
    ImportRun run;
    database::DefaultRecords defaults;
    testsupport::RecordingPrompt prompt;
    CountingProgress progress;
    std::vector<ImportSatelliteRecord> sats;
    std::vector<ImportCarrierRecord> cars;
    std::vector<ImportServiceRecord> sers;
};

// A service line of the given frequency and video PID, everything else as SdxLine has it.
inline SdxLine service(const std::string& frequency, const std::string& videoPid,
                       const std::string& serviceId = "00001") {
    SdxLine l;
    l.frequency = frequency;
    l.videoPid = videoPid;
    l.serviceId = serviceId;
    return l;
}

} // namespace vexo::exchange::test
