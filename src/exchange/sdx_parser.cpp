#include "exchange/sdx_parser.h"

#include "database/database.h"
#include "database/file_source.h"
#include "database/text_format.h"
#include "exchange/import_bin.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace vexo::exchange {

namespace {

using database::DefaultRecords;
using database::formatText;
using database::kNoPid;

// Of every record only the first 127 bytes carry fields.
constexpr std::size_t kRecordUsed = 127;
using RawRecord = std::array<char, kRecordUsed>;

constexpr char kMagic[] = "SATCODX";
constexpr std::size_t kMagicSize = sizeof kMagic - 1;

bool isLineEnd(int c) {
    return c == '\n' || c == '\r';
}

// Byte-wise reading of the source through a buffer of its own: lines are scanned one byte at a
// time and the file may be large, so the per-byte cost has to stay a compare and an increment.
class ByteStream {
  public:
    ~ByteStream() {
        if (file_)
            std::fclose(file_);
    }
    bool open(const std::filesystem::path& path) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec))
            return false;
        file_ = database::openFile(path, "rb");
        if (!file_)
            return false;
        const auto size = std::filesystem::file_size(path, ec);
        size_ = ec ? 0 : size;
        buffer_.resize(1u << 16);
        return true;
    }
    std::uint64_t size() const { return size_; }
    void rewind() {
        if (file_)
            std::fseek(file_, 0, SEEK_SET);
        pos_ = len_ = 0;
    }
    int get() {
        if (pos_ == len_ && !refill())
            return -1;
        return buffer_[pos_++];
    }
    int peek() {
        if (pos_ == len_ && !refill())
            return -1;
        return buffer_[pos_];
    }
    // Copies the bytes up to the next line end, which stays unread, into `dest` (at most `cap`
    // of them) and gives how many the line had. Scans the buffer directly: this is the loop
    // every byte of a list goes through, twice.
    std::size_t takeLine(char* dest, std::size_t cap) {
        std::size_t n = 0;
        for (;;) {
            if (pos_ == len_ && !refill())
                return n;
            const std::uint8_t* begin = buffer_.data() + pos_;
            const std::uint8_t* end = buffer_.data() + len_;
            const std::uint8_t* stop = begin;
            while (stop != end && !isLineEnd(*stop))
                ++stop;
            const auto take = static_cast<std::size_t>(stop - begin);
            if (n < cap)
                std::memcpy(dest + n, begin, std::min(take, cap - n));
            n += take;
            pos_ += take;
            if (stop != end)
                return n;
        }
    }
    std::size_t read(char* dest, std::size_t n) {
        std::size_t got = 0;
        while (got < n) {
            if (pos_ == len_ && !refill())
                break;
            const std::size_t take = std::min(n - got, len_ - pos_);
            std::memcpy(dest + got, buffer_.data() + pos_, take);
            pos_ += take;
            got += take;
        }
        return got;
    }
    void skip(std::size_t n) {
        while (n > 0) {
            if (pos_ == len_ && !refill())
                return;
            const std::size_t take = std::min(n, len_ - pos_);
            pos_ += take;
            n -= take;
        }
    }

  private:
    bool refill() {
        if (!file_)
            return false;
        len_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
        pos_ = 0;
        return len_ > 0;
    }

    std::FILE* file_ = nullptr;
    std::uint64_t size_ = 0;
    std::vector<std::uint8_t> buffer_;
    std::size_t pos_ = 0, len_ = 0;
};

// The records of an SDX file, one after another.
//
// Lists that end their lines are framed by the line ends: published lists come with lines of
// other lengths than 127 (the protocol 1.05 lists have 132 characters), and counting fixed
// lengths through them would slide every record after the first. A line shorter than 127
// characters is read as if blanks filled it up, which is what editors that strip trailing blanks
// leave of a record. A line that does not begin with "SATCODX" is no record: blank lines and
// trailers of padding are passed over.
//
// A file without line ends is a run of fixed-length records: 128 bytes when the byte at offset
// 128 is "S", else 129. A last record of at least 127 bytes counts even when its separator
// bytes are missing, so that a file of just one record is read as that record.
class SdxRecords {
  public:
    bool open(const std::filesystem::path& path) {
        if (!in_.open(path))
            return false;
        lines_ = hasLineEnds();
        in_.rewind();
        if (lines_) {
            RawRecord raw;
            while (nextLine(raw))
                ++count_;
            in_.rewind();
        } else {
            std::uint64_t length = 128;
            if (in_.size() > 128) {
                in_.skip(128);
                length = in_.get() == 'S' ? 128 : 129;
                in_.rewind();
            }
            length_ = length;
            count_ = in_.size() / length + (in_.size() % length >= kRecordUsed ? 1 : 0);
        }
        return true;
    }

    std::uint64_t count() const { return count_; }

    bool next(RawRecord& raw) {
        if (index_ >= count_)
            return false;
        ++index_;
        if (lines_)
            return nextLine(raw);
        in_.read(raw.data(), raw.size());
        in_.skip(length_ - kRecordUsed);
        return true;
    }

  private:
    bool hasLineEnds() {
        for (int c = in_.get(); c >= 0; c = in_.get())
            if (isLineEnd(c))
                return true;
        return false;
    }

    bool nextLine(RawRecord& raw) {
        for (;;) {
            raw.fill(' ');
            int c = in_.peek();
            for (; c >= 0 && isLineEnd(c); c = in_.peek())
                in_.get();
            if (c < 0)
                return false;
            in_.takeLine(raw.data(), raw.size());
            if (std::memcmp(raw.data(), kMagic, kMagicSize) == 0)
                return true;
        }
    }

    ByteStream in_;
    bool lines_ = false;
    std::uint64_t length_ = 128;
    std::uint64_t count_ = 0;
    std::uint64_t index_ = 0;
};

// Field access within one record.
struct Fields {
    const RawRecord& raw;

    std::string_view text(std::size_t offset, std::size_t width) const {
        return {raw.data() + offset, width};
    }
    // A field made only of "_" is empty.
    bool empty(std::size_t offset, std::size_t width) const {
        const std::string_view t = text(offset, width);
        return std::all_of(t.begin(), t.end(), [](char c) { return c == '_'; });
    }
    // Leading blanks skipped, digits up to the first other character; no digits read as 0.
    std::uint32_t number(std::size_t offset, std::size_t width) const {
        const std::string_view t = text(offset, width);
        std::size_t i = 0;
        while (i < t.size() && t[i] == ' ')
            ++i;
        std::uint32_t value = 0;
        for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i)
            value = value * 10 + static_cast<std::uint32_t>(t[i] - '0');
        return value;
    }
    std::uint32_t pid(std::size_t offset) const {
        return empty(offset, 4) ? kNoPid : number(offset, 4) % 16384;
    }
};

// "0" Vertical, "1" Horizontal, "2" Left, "3" Right, any other digit the default carrier's; a
// character that is no digit counts as "0".
std::uint32_t polarizationOf(char c, const DefaultRecords& defaults) {
    switch (c) {
    case '1':
        return 0;
    case '2':
        return 2;
    case '3':
        return 3;
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
        return defaults.carrier.polarization();
    default:
        return 1;
    }
}

// "_" keeps the default carrier's FEC, any other character that is no digit is Auto.
std::uint32_t fecOf(char c, const DefaultRecords& defaults) {
    // 0 Auto, 1 1/2, 2 2/3, 3 3/4, 4 5/6, 5 7/8.
    constexpr std::uint32_t kByDigit[10] = {0, 1, 2, 3, 4, 4, 0, 5, 0, 1};
    if (c >= '0' && c <= '9')
        return kByDigit[c - '0'];
    return c == '_' ? defaults.carrier.fec() : 0;
}

bool equalNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char ch) {
                   return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
               };
               return lower(x) == lower(y);
           });
}

// Up to the first "_" of the field.
std::string_view beforeUnderscore(std::string_view field) {
    return field.substr(0, std::min(field.find('_'), field.size()));
}

// Up to 20 characters into the name field, then cut at two blanks in a row or else to 19.
void setTrimmedName(NameField& field, std::string_view text) {
    field.fill('\0');
    std::copy_n(text.begin(), std::min(text.size(), field.size()), field.begin());
    if (!trimAtDoubleSpace(field))
        field.back() = '\0';
}

std::string format(const char* pattern, std::uint32_t a) {
    return formatText(pattern, static_cast<int>(a));
}

class SdxParser {
  public:
    SdxParser(const ImportRun& run, const DefaultRecords& defaults)
        : run_(run), defaults_(defaults) {}

    // False when a limit of the SDB stopped the parse before the end of the file.
    bool parse(SdxRecords& records, platform::Prompt& owner, ParseProgress& progress) {
        satellites_.create(run_.satelliteFile(), ImportSatelliteRecord::kFileSize);
        carriers_.create(run_.carrierFile(), ImportCarrierRecord::kFileSize);
        services_.create(run_.serviceFile(), ImportServiceRecord::kFileSize);
        if (records.count() == 0)
            return true;

        progress.setRange(records.count());
        platform::BusyCursor busy(owner);
        RawRecord raw;
        bool complete = true;
        for (bool first = true; records.next(raw); first = false) {
            if (first) {
                // Protocols 1.02 and 1.03 have the extended fields, and so do the 1.05
                // lists: their satellite name, too, stands at offset 10.
                const std::string_view version(raw.data() + 8, 2);
                extended_ = version == "02" || version == "03" || version == "05";
            }
            ++recordNumber_;
            if (!record(Fields{raw})) {
                complete = false;
                break;
            }
            progress.step();
        }
        if (satelliteCount_ > 0) {
            satellite_.setCarrierCount(carriersOfSatellite_);
            satellites_.rewrite(satelliteCount_ - 1, satellite_);
        }
        if (carrierCount_ > 0)
            carriers_.rewrite(carrierCount_ - 1, carrier_);
        return complete;
    }

    std::uint64_t recordNumber() const { return recordNumber_; }

  private:
    // False when the record would take the SDB beyond one of its limits.
    bool record(const Fields& f) {
        if (!satellitePart(f))
            return false;
        if (f.text(69, 5) == "_____" || f.text(69, 5) == "00000")
            return true;
        const char type = f.raw[28];
        if (type == '_')
            return carrierOnly(f);
        return service(f, type);
    }

    bool satellitePart(const Fields& f) {
        ImportSatelliteRecord sat = ImportSatelliteRecord::fromDefault(defaults_.satellite);
        database::setBits(sat.w[1], 9, 7, 0);
        const std::size_t offset = extended_ ? 10 : 115;
        const std::size_t width = extended_ ? 18 : 12;
        if (f.empty(offset, width))
            sat.setName(format("Satellite%d", satelliteCount_));
        else
            sat.setName(f.text(offset, width));
        sat.setAngle(f.number(51, 4) % 4096);

        const bool opens = satelliteCount_ == 0 ||
                           (sat.angle() != 0 ? sat.angle() != satellite_.angle()
                                             : !equalNoCase(sat.name(), satellite_.name()));
        if (!opens)
            return true;
        if (satelliteCount_ >= database::kMaxSatellites)
            return false;
        if (satelliteCount_ > 0) {
            satellite_.setCarrierCount(carriersOfSatellite_);
            satellites_.rewrite(satelliteCount_ - 1, satellite_);
        }
        sat.setFirstCarrier(carrierCount_);
        sat.setCarrierCount(0);
        sat.setMarker(1);
        // The list says nothing of the motor position or the side of the sky: both come from
        // the default satellite, as for a satellite added by hand.
        sat.setPosition(defaults_.satellite.position());
        sat.setEast(defaults_.satellite.east());
        satellites_.append(sat);
        satellite_ = sat;
        ++satelliteCount_;
        carriersOfSatellite_ = 0;
        return true;
    }

    ImportCarrierRecord newCarrier(const Fields& f) const {
        ImportCarrierRecord c = ImportCarrierRecord::fromDefault(defaults_.carrier);
        database::setBits(c.w[2], 18, 6, 0);
        c.setSatelliteIndex(satelliteCount_ - 1);
        c.setFirstService(serviceCount_);
        c.setServiceCount(0);
        c.setSymbolRate(f.number(69, 5));
        c.setPolarization(polarizationOf(f.raw[42], defaults_));
        c.frequency = f.number(33, 6);
        c.setFec(fecOf(f.raw[74], defaults_));
        c.setMarker(1);
        return c;
    }

    bool openCarrier(const ImportCarrierRecord& c) {
        if (carrierCount_ >= database::kMaxCarriers)
            return false;
        if (carrierCount_ > 0)
            carriers_.rewrite(carrierCount_ - 1, carrier_);
        carriers_.append(c);
        carrier_ = c;
        ++carriersOfSatellite_;
        ++carrierCount_;
        previousService_ = ImportServiceRecord{};
        previousNumberAsRead_ = 0;
        programNumbers_.clear();
        return true;
    }

    bool carrierOnly(const Fields& f) {
        ImportCarrierRecord c = newCarrier(f);
        std::string name(f.text(43, 8));
        if (extended_)
            name += f.text(115, 12);
        setTrimmedName(c.nameField, name);
        return openCarrier(c);
    }

    bool service(const Fields& f, char type) {
        ImportCarrierRecord c = newCarrier(f);
        // Services before any carrier has been written have none to join, whatever their values.
        const bool sameCarrier = carrierCount_ > 0 && c.symbolRate() == carrier_.symbolRate() &&
                                 c.frequency == carrier_.frequency &&
                                 c.polarization() == carrier_.polarization();
        if (!sameCarrier) {
            c.setName(formatText("Carrier%d_S%d", static_cast<int>(carriersOfSatellite_ + 1),
                                 static_cast<int>(satelliteCount_)));
            if (!openCarrier(c))
                return false;
        }

        ImportServiceRecord s = ImportServiceRecord::fromDefault(defaults_.service);
        database::setBits(s.w[1], 22, 1, 0);
        std::string name(beforeUnderscore(f.text(43, 8)));
        if (extended_)
            name += beforeUnderscore(f.text(115, 12));
        setTrimmedName(s.nameField, name);
        s.setCarrierIndex(carrierCount_ - 1);
        s.setPcrPid(f.pid(83));
        s.setVideoPid(f.pid(75));
        s.setAudioPid(f.pid(79));
        const std::uint32_t numberAsRead =
            f.empty(87, 5) ? serviceCount_ % 65536 : f.number(87, 5) % 65536;
        const std::uint32_t number = uniqueProgramNumber(programNumbers_, numberAsRead);
        s.setProgramNumber(number);
        s.setServiceType(type == 'T'   ? database::ServiceRecord::kTv
                         : type == 'R' ? database::ServiceRecord::kRadio
                                       : 0);
        s.setFreeToAir(f.empty(111, 4) ? 1 : 0);
        s.setMarker(1);
        s.setMarker7(1);

        if (s.serviceType() == 0 || isDuplicate(s, numberAsRead))
            return true;
        if (serviceCount_ >= database::kMaxServices)
            return false;
        services_.append(s);
        carrier_.setServiceCount(carrier_.serviceCount() + 1);
        ++serviceCount_;
        previousService_ = s;
        previousNumberAsRead_ = numberAsRead;
        programNumbers_.insert(static_cast<std::uint16_t>(number));
        return true;
    }

    // A list repeats a service on the same carrier with the same video PID (or, for a service
    // without video, the same audio PID). A list that gives no PIDs at all tells its services
    // apart only by their program numbers, so there only a repeated number makes a repetition.
    bool isDuplicate(const ImportServiceRecord& s, std::uint32_t numberAsRead) const {
        const ImportServiceRecord& p = previousService_;
        if (serviceCount_ == 0 || s.videoPid() != p.videoPid() ||
            s.carrierIndex() != p.carrierIndex())
            return false;
        if (p.videoPid() == kNoPid && s.audioPid() != p.audioPid())
            return false;
        if (s.videoPid() == kNoPid && s.audioPid() == kNoPid)
            return numberAsRead == previousNumberAsRead_;
        return true;
    }

    const ImportRun& run_;
    const DefaultRecords& defaults_;
    ImportFileWriter satellites_, carriers_, services_;
    bool extended_ = false;
    std::uint64_t recordNumber_ = 0;
    std::uint32_t satelliteCount_ = 0;      // S
    std::uint32_t carrierCount_ = 0;        // K
    std::uint32_t carriersOfSatellite_ = 0; // k
    std::uint32_t serviceCount_ = 0;        // V
    ImportSatelliteRecord satellite_{};     // the previous (current) satellite
    ImportCarrierRecord carrier_{};         // the previous (current) carrier
    ImportServiceRecord previousService_{};
    std::uint32_t previousNumberAsRead_ = 0;
    std::unordered_set<std::uint16_t> programNumbers_; // of the current carrier
};

} // namespace

int readSdxFile(ImportRun& run, const DefaultRecords& defaults, platform::Prompt& owner,
                ParseProgress& progress) {
    SdxRecords records;
    records.open(run.sourcePath);
    bool complete = true;
    std::uint64_t stoppedAt = 0;
    {
        SdxParser parser(run, defaults);
        complete = parser.parse(records, owner, progress);
        stoppedAt = parser.recordNumber();
    }
    finishImportRun(run, defaults, owner, complete ? 0 : stoppedAt, records.count());
    return 1;
}

} // namespace vexo::exchange
