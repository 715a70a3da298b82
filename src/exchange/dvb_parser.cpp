#include "exchange/dvb_parser.h"

#include "database/bits.h"
#include "database/database.h"
#include "database/file_source.h"
#include "database/text_format.h"
#include "exchange/import_bin.h"
#include "exchange/sdx_parser.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

namespace vexo::exchange {

namespace {

using database::DefaultRecords;
using database::formatText;
using database::kNoPid;

constexpr std::size_t kRecordSize = 64;
using RawRecord = std::array<std::uint8_t, kRecordSize>;

constexpr std::size_t kTextOffset = 32;
constexpr std::size_t kServiceNameSize = 18;
constexpr std::uint8_t kDegreeSign = 0xB0;

std::uint32_t be16(const RawRecord& r, std::size_t offset) {
    return static_cast<std::uint32_t>(r[offset]) << 8 | r[offset + 1];
}

// A PID of 0 means the service has no such stream.
std::uint32_t pidAt(const RawRecord& r, std::size_t offset) {
    const std::uint32_t pid = be16(r, offset) & 0x3FFF;
    return pid == 0 ? kNoPid : pid;
}

// The file's FEC codes; whatever it does not know is Auto. Result: 0 Auto, 1 1/2, 2 2/3, 3 3/4,
// 4 5/6, 5 7/8.
std::uint32_t fecOf(std::uint8_t code) {
    switch (code) {
    case 2:
        return 1;
    case 3:
        return 2;
    case 4:
        return 3;
    case 6:
        return 4;
    case 7:
        return 5;
    default:
        return 0;
    }
}

// A record without frequency, symbol rate and PIDs names a satellite; every other record is a
// service that also describes its transponder.
bool isSatelliteRecord(const RawRecord& r) {
    const auto zero = [&](std::size_t from, std::size_t to) {
        return std::all_of(r.begin() + static_cast<std::ptrdiff_t>(from),
                           r.begin() + static_cast<std::ptrdiff_t>(to),
                           [](std::uint8_t b) { return b == 0; });
    };
    return zero(8, 12) && zero(16, 22);
}

struct SatelliteText {
    std::string name;
    std::uint32_t angle = 0;
    bool east = true;
};

// "Astra-192\xB0E": the name up to the "-", the angle in 0.1 degree right after it and the
// direction letter right after the degree sign. The text may run past the 18 bytes of a service
// name, so the whole rest of the record is read, and never more: a record without "-" is all
// name and lies at 0.0 degrees, one without a degree sign (or with nothing after it) is east.
SatelliteText satelliteText(const RawRecord& r) {
    SatelliteText out;
    std::size_t i = kTextOffset;
    for (; i < kRecordSize && r[i] != 0 && r[i] != '-'; ++i)
        out.name += static_cast<char>(r[i]);
    if (i == kRecordSize || r[i] != '-')
        return out;
    for (++i; i < kRecordSize && r[i] >= '0' && r[i] <= '9'; ++i)
        out.angle = (out.angle * 10 + (r[i] - '0')) % 4096;
    for (; i < kRecordSize && r[i] != kDegreeSign; ++i) {
    }
    if (i + 1 < kRecordSize)
        out.east = r[i + 1] != 'W';
    return out;
}

std::string serviceName(const RawRecord& r) {
    std::string name;
    for (std::size_t i = kTextOffset; i < kTextOffset + kServiceNameSize && r[i] != 0; ++i)
        name += static_cast<char>(r[i]);
    return name;
}

class DvbParser {
  public:
    DvbParser(const ImportRun& run, const DefaultRecords& defaults)
        : run_(run), defaults_(defaults) {}

    bool create() {
        return satellites_.create(run_.satelliteFile(), ImportSatelliteRecord::kFileSize) &&
               carriers_.create(run_.carrierFile(), ImportCarrierRecord::kFileSize) &&
               services_.create(run_.serviceFile(), ImportServiceRecord::kFileSize);
    }

    // False when the record would take the SDB beyond one of its limits; nothing of it is
    // written then.
    bool record(const RawRecord& r) { return isSatelliteRecord(r) ? satellite(r) : service(r); }

    // The satellite and carrier still growing get their final counts.
    void finish() {
        if (satelliteCount_ > 0) {
            satellite_.setCarrierCount(carriersOfSatellite_);
            satellites_.rewrite(satelliteCount_ - 1, satellite_);
        }
        if (carrierCount_ > 0)
            carriers_.rewrite(carrierCount_ - 1, carrier_);
    }

  private:
    bool satellite(const RawRecord& r) {
        if (satelliteCount_ >= database::kMaxSatellites)
            return false;
        if (satelliteCount_ > 0) {
            satellite_.setCarrierCount(carriersOfSatellite_);
            satellites_.rewrite(satelliteCount_ - 1, satellite_);
        }
        const SatelliteText text = satelliteText(r);
        ImportSatelliteRecord sat = ImportSatelliteRecord::fromDefault(defaults_.satellite);
        database::setBits(sat.w[1], 9, 7, 0);
        sat.setName(text.name);
        sat.setAngle(text.angle);
        sat.setEast(text.east ? 1 : 0);
        // The file has no motor position: it comes from the default satellite, as for a
        // satellite added by hand.
        sat.setPosition(defaults_.satellite.position());
        sat.setFirstCarrier(carrierCount_);
        sat.setCarrierCount(0);
        sat.setMarker(1);
        satellites_.append(sat);
        satellite_ = sat;
        ++satelliteCount_;
        carriersOfSatellite_ = 0;
        return true;
    }

    bool service(const RawRecord& r) {
        // A service before the first satellite record has no satellite to belong to; the SDB
        // could only drop its carrier, so it is not imported.
        if (satelliteCount_ == 0)
            return true;

        ImportCarrierRecord c = ImportCarrierRecord::fromDefault(defaults_.carrier);
        database::setBits(c.w[2], 18, 6, 0);
        c.frequency = be16(r, 8);
        c.setSymbolRate(be16(r, 10));
        c.setFec(fecOf(r[12]));
        c.setPolarization(r[14] & 3u);
        c.setMarker(1);
        c.setFirstService(serviceCount_);
        c.setServiceCount(0);
        c.setSatelliteIndex(satelliteCount_ - 1);
        const bool sameCarrier =
            carrierCount_ > 0 && c.satelliteIndex() == carrier_.satelliteIndex() &&
            c.symbolRate() == carrier_.symbolRate() &&
            c.polarization() == carrier_.polarization() && c.frequency == carrier_.frequency;

        ImportServiceRecord s = ImportServiceRecord::fromDefault(defaults_.service);
        database::setBits(s.w[1], 22, 1, 0);
        s.setName(serviceName(r));
        s.setVideoPid(pidAt(r, 16));
        s.setAudioPid(pidAt(r, 18));
        s.setPcrPid(pidAt(r, 20));
        s.setServiceType(r[27] & 3u);
        s.setFreeToAir(1);
        s.setMarker(1);
        s.setMarker7(1);

        // Both limits are checked before anything is written, so that a cut leaves no carrier
        // without the service that made it.
        if (!sameCarrier && carrierCount_ >= database::kMaxCarriers)
            return false;
        if (!sameCarrier) {
            c.setName(formatText("Carrier%d_S%d", static_cast<int>(carriersOfSatellite_ + 1),
                                 static_cast<int>(satelliteCount_)));
            if (carrierCount_ > 0)
                carriers_.rewrite(carrierCount_ - 1, carrier_);
            carriers_.append(c);
            carrier_ = c;
            ++carrierCount_;
            ++carriersOfSatellite_;
            programNumbers_.clear();
        }
        s.setCarrierIndex(carrierCount_ - 1);

        const std::uint32_t number = uniqueProgramNumber(programNumbers_, be16(r, 4));
        s.setProgramNumber(number);

        if (isDuplicate(s))
            return true;
        if (serviceCount_ >= database::kMaxServices)
            return false;
        services_.append(s);
        carrier_.setServiceCount(carrier_.serviceCount() + 1);
        ++serviceCount_;
        previous_ = s;
        programNumbers_.insert(static_cast<std::uint16_t>(number));
        return true;
    }

    // The list repeats a service on its carrier with the same video PID (or, for a service
    // without video, the same audio PID).
    bool isDuplicate(const ImportServiceRecord& s) const {
        if (serviceCount_ == 0 || s.videoPid() != previous_.videoPid() ||
            s.carrierIndex() != previous_.carrierIndex())
            return false;
        return previous_.videoPid() != kNoPid || s.audioPid() == previous_.audioPid();
    }

    const ImportRun& run_;
    const DefaultRecords& defaults_;
    ImportFileWriter satellites_, carriers_, services_;
    std::uint32_t satelliteCount_ = 0;                 // S
    std::uint32_t carrierCount_ = 0;                   // K
    std::uint32_t carriersOfSatellite_ = 0;            // of the current satellite
    std::uint32_t serviceCount_ = 0;                   // V
    ImportSatelliteRecord satellite_{};                // the current satellite
    ImportCarrierRecord carrier_{};                    // the current carrier
    ImportServiceRecord previous_{};                   // the service written last
    std::unordered_set<std::uint16_t> programNumbers_; // of the current carrier
};

} // namespace

int readDvbFile(ImportRun& run, const DefaultRecords& defaults, platform::Prompt& owner,
                ParseProgress& progress) {
    database::FileSource in;
    if (!in.open(run.sourcePath)) {
        owner.show(kImportOpenError, platform::Icon::Error);
        return 0;
    }
    const std::uint64_t records = in.size() / kRecordSize;
    std::uint64_t stoppedAt = 0;
    {
        DvbParser parser(run, defaults);
        // A file shorter than one record still leaves empty intermediate files, so that nothing
        // of an earlier run can take their place.
        if (!parser.create()) {
            owner.show(kImportOpenError, platform::Icon::Error);
            return 0;
        }
        if (records > 0) {
            progress.setRange(records);
            platform::BusyCursor busy(owner);
            RawRecord raw{};
            for (std::uint64_t i = 0; i < records; ++i) {
                if (in.read(raw.data(), raw.size()) != raw.size())
                    break; // the file became shorter while it was read
                progress.step();
                if (!parser.record(raw)) {
                    stoppedAt = i + 1;
                    break;
                }
            }
        }
        parser.finish();
    }
    finishImportRun(run, defaults, owner, stoppedAt, records);
    return 1;
}

} // namespace vexo::exchange
