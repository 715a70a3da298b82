#include "exchange/dat_parser.h"

#include "database/bits.h"
#include "database/database.h"
#include "database/file_source.h"
#include "database/text_format.h"
#include "exchange/import_bin.h"
#include "exchange/sdx_parser.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace vexo::exchange {

namespace {

using database::DefaultRecords;
using database::formatText;
using database::kNoPid;

constexpr std::size_t kChunkSize = 1u << 16;

// The source in chunks: the lines are scanned byte by byte, and the file may be large.
class Chunks {
  public:
    explicit Chunks(database::FileSource& in) : in_(in), buffer_(kChunkSize) {}
    // -1 at the end of the file.
    int get() {
        if (pos_ == len_) {
            len_ = in_.read(buffer_.data(), buffer_.size());
            pos_ = 0;
            if (len_ == 0)
                return -1;
        }
        return buffer_[pos_++];
    }

  private:
    database::FileSource& in_;
    std::vector<std::uint8_t> buffer_;
    std::size_t pos_ = 0, len_ = 0;
};

struct SourceCounts {
    std::uint64_t colons = 0;
    std::uint64_t lines = 0;
};

// One pass over the file: its ":" count is the progress range, its line count is what the user
// is told when a list has to be cut.
SourceCounts countSource(database::FileSource& in) {
    SourceCounts counts;
    Chunks chunks(in);
    int last = '\n';
    for (int c = chunks.get(); c >= 0; c = chunks.get()) {
        if (c == ':')
            ++counts.colons;
        else if (c == '\n')
            ++counts.lines;
        last = c;
    }
    if (last != '\n')
        ++counts.lines; // a last line without its line end is a line all the same
    return counts;
}

// The lines of the file. A line ends at a line feed, or at the end of the file; a carriage
// return before the line feed is not part of it. Of a longer line only the first
// kDatLineLength characters are kept: the rest is read over, so that it cannot pass for a line
// of its own.
class Lines {
  public:
    explicit Lines(database::FileSource& in) : chunks_(in) {}

    bool next(std::string_view& line) {
        int c = chunks_.get();
        if (c < 0)
            return false;
        std::size_t n = 0, length = 0;
        for (; c >= 0 && c != '\n'; c = chunks_.get(), ++length)
            if (n < text_.size())
                text_[n++] = static_cast<char>(c);
        if (length == n && n > 0 && text_[n - 1] == '\r')
            --n;
        line = std::string_view(text_.data(), n);
        return true;
    }

  private:
    Chunks chunks_;
    std::array<char, kDatLineLength> text_{};
};

// The text up to the next blank; `rest` moves past that blank.
std::string_view token(std::string_view& rest) {
    const std::size_t blank = rest.find(' ');
    const std::string_view t = rest.substr(0, blank);
    rest = blank == std::string_view::npos ? std::string_view{} : rest.substr(blank + 1);
    return t;
}

// The text between double quotes at the start of `rest`, which then stands after the closing
// quote and its blank. Without a closing quote the name runs to the end of the line and no
// field follows it.
std::string_view quoted(std::string_view& rest) {
    if (!rest.empty() && rest.front() == '"')
        rest.remove_prefix(1);
    const std::size_t close = rest.find('"');
    const std::string_view name = rest.substr(0, close);
    if (close == std::string_view::npos) {
        rest = {};
    } else {
        rest.remove_prefix(close + 1);
        if (!rest.empty() && rest.front() == ' ')
            rest.remove_prefix(1);
    }
    return name;
}

std::string_view withoutTrailingBlanks(std::string_view s) {
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

// At most 19 characters and no blank at the end.
void setListName(NameField& field, std::string_view text) {
    database::setFieldText(field.data(), field.size(),
                           withoutTrailingBlanks(text.substr(0, field.size() - 1)));
}

// Leading digits as a decimal number, 0 without any; the value stops growing at the largest u32.
std::uint32_t decimal(std::string_view s) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        value = std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(s[i] - '0'),
                                        std::numeric_limits<std::uint32_t>::max());
    return static_cast<std::uint32_t>(value);
}

// Leading digits, modulo 2^16 as a program number is stored.
std::uint32_t programNumberOf(std::string_view s) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        value = (value * 10 + static_cast<std::uint32_t>(s[i] - '0')) % 65536;
    return value;
}

// "19.2" is 192 tenths of a degree and "5" is 50: the whole degrees and the first decimal,
// counted exactly so that no rounding of a binary fraction takes a tenth away; modulo 4096.
std::uint32_t angleOf(std::string_view s) {
    std::uint32_t whole = 0;
    std::size_t i = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        whole = (whole * 10 + static_cast<std::uint32_t>(s[i] - '0')) % 4096;
    std::uint32_t tenth = 0;
    if (i + 1 < s.size() && s[i] == '.' && s[i + 1] >= '0' && s[i + 1] <= '9')
        tenth = static_cast<std::uint32_t>(s[i + 1] - '0');
    return (whole * 10 + tenth) % 4096;
}

// The token without its last character; when that exceeds `limit`, without its last two. The
// lists write frequencies and symbol rates with one or two digits more than MHz and kS/s.
std::uint32_t scaledNumber(std::string_view t, std::uint32_t limit) {
    const std::uint32_t value = decimal(t.substr(0, t.empty() ? 0 : t.size() - 1));
    if (value <= limit)
        return value;
    return decimal(t.substr(0, t.size() - 2));
}

std::uint32_t polarizationOf(std::string_view t) {
    const char c = t.empty() ? '\0' : t.front();
    return c == 'H' ? 0 : c == 'V' ? 1 : c == 'L' ? 2 : 3;
}

// 0 Auto, 1 1/2, 2 2/3, 3 3/4, 4 5/6, 5 7/8; any other text is Auto.
std::uint32_t fecOf(std::string_view text) {
    constexpr std::array<std::string_view, 6> kNames{"Auto", "1/2", "2/3", "3/4", "5/6", "7/8"};
    const auto at = std::find(kNames.begin(), kNames.end(), text);
    return at == kNames.end() ? 0 : static_cast<std::uint32_t>(at - kNames.begin());
}

enum class LineKind { Other, Satellite, Carrier, Service };

LineKind kindOf(std::string_view line) {
    if (line.size() < 4 || (line.size() > 4 && line[4] != ' '))
        return LineKind::Other;
    const std::string_view tag = line.substr(0, 4);
    if (tag == ":SAT")
        return LineKind::Satellite;
    if (tag == ":TRP")
        return LineKind::Carrier;
    if (tag == ":CHN")
        return LineKind::Service;
    return LineKind::Other;
}

class DatParser {
  public:
    DatParser(const ImportRun& run, const DefaultRecords& defaults)
        : run_(run), defaults_(defaults) {}

    bool create() {
        return satellites_.create(run_.satelliteFile(), ImportSatelliteRecord::kFileSize) &&
               carriers_.create(run_.carrierFile(), ImportCarrierRecord::kFileSize) &&
               services_.create(run_.serviceFile(), ImportServiceRecord::kFileSize);
    }

    // False when the line would take the SDB beyond one of its limits; nothing of it is
    // written then.
    bool line(std::string_view text) {
        const LineKind kind = kindOf(text);
        std::string_view rest = text.size() > 5 ? text.substr(5) : std::string_view{};
        switch (kind) {
        case LineKind::Satellite:
            return satellite(rest);
        case LineKind::Carrier:
            return carrier(rest);
        case LineKind::Service:
            return service(rest);
        case LineKind::Other:
            break;
        }
        return true;
    }

    void finish() {
        if (satelliteCount_ > 0) {
            satellite_.setCarrierCount(carriersOfSatellite_);
            satellites_.rewrite(satelliteCount_ - 1, satellite_);
        }
        if (carrierCount_ > 0)
            carriers_.rewrite(carrierCount_ - 1, carrier_);
    }

  private:
    // :SAT "name" angle direction
    bool satellite(std::string_view rest) {
        if (satelliteCount_ >= database::kMaxSatellites)
            return false;
        if (satelliteCount_ > 0) {
            satellite_.setCarrierCount(carriersOfSatellite_);
            satellites_.rewrite(satelliteCount_ - 1, satellite_);
        }
        ImportSatelliteRecord sat = ImportSatelliteRecord::fromDefault(defaults_.satellite);
        database::setBits(sat.w[1], 9, 7, 0);
        setListName(sat.nameField, quoted(rest));
        sat.setAngle(angleOf(token(rest)));
        sat.setEast(token(rest).substr(0, 1) == "W" ? 0 : 1);
        // The list has no motor position: it comes from the default satellite, as for a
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

    // :TRP t1 frequency symbol-rate t4 polarisation t6 FEC
    bool carrier(std::string_view rest) {
        // A transponder before the first satellite line belongs to no satellite; the SDB could
        // only drop it, so it is not imported, and neither are its services.
        if (satelliteCount_ == 0)
            return true;
        if (carrierCount_ >= database::kMaxCarriers)
            return false;
        ImportCarrierRecord c = ImportCarrierRecord::fromDefault(defaults_.carrier);
        database::setBits(c.w[2], 18, 6, 0);
        token(rest);
        c.frequency = scaledNumber(token(rest), 15000);
        c.setSymbolRate(scaledNumber(token(rest), 45000));
        token(rest);
        c.setPolarization(polarizationOf(token(rest)));
        token(rest);
        c.setFec(fecOf(rest));
        c.setMarker(1);
        c.setFirstService(serviceCount_);
        c.setServiceCount(0);
        c.setSatelliteIndex(satelliteCount_ - 1);
        c.setName(formatText("Carrier%d_S%d", static_cast<int>(carriersOfSatellite_ + 1),
                             static_cast<int>(satelliteCount_)));
        if (carrierCount_ > 0)
            carriers_.rewrite(carrierCount_ - 1, carrier_);
        carriers_.append(c);
        carrier_ = c;
        ++carrierCount_;
        ++carriersOfSatellite_;
        programNumbers_.clear();
        return true;
    }

    // :CHN "name" program-number type
    bool service(std::string_view rest) {
        // A service before the first transponder line has no carrier; the SDB would count it to
        // the first carrier that follows, so it is not imported.
        if (carrierCount_ == 0)
            return true;
        ImportServiceRecord s = ImportServiceRecord::fromDefault(defaults_.service);
        database::setBits(s.w[1], 22, 1, 0);
        const std::string_view name = withoutTrailingBlanks(quoted(rest));
        setListName(s.nameField, name);
        const std::uint32_t numberAsRead = programNumberOf(token(rest));
        s.setServiceType(token(rest).substr(0, 1) == "T" ? database::ServiceRecord::kTv
                                                         : database::ServiceRecord::kRadio);
        s.setCarrierIndex(carrierCount_ - 1);
        s.setVideoPid(kNoPid);
        s.setAudioPid(kNoPid);
        s.setPcrPid(kNoPid);
        s.setFreeToAir(1);
        s.setMarker(1);
        s.setMarker7(1);
        const std::uint32_t number = uniqueProgramNumber(programNumbers_, numberAsRead);
        s.setProgramNumber(number);

        // A list repeats a line now and then. Its services carry no PIDs, so only the program
        // number tells two services of one name apart, and names are compared as the list
        // writes them: cut to 19 characters, "Primafila Cinema Sala 1A" and "... 1B" would be
        // one service.
        if (havePrevious_ && s.serviceType() == previous_.serviceType() &&
            s.carrierIndex() == previous_.carrierIndex() && numberAsRead == previousNumber_ &&
            name == previousName_)
            return true;
        if (serviceCount_ >= database::kMaxServices)
            return false;
        services_.append(s);
        carrier_.setServiceCount(carrier_.serviceCount() + 1);
        ++serviceCount_;
        previous_ = s;
        previousName_.assign(name);
        previousNumber_ = numberAsRead;
        havePrevious_ = true;
        programNumbers_.insert(static_cast<std::uint16_t>(number));
        return true;
    }

    const ImportRun& run_;
    const DefaultRecords& defaults_;
    ImportFileWriter satellites_, carriers_, services_;
    std::uint32_t satelliteCount_ = 0;      // S
    std::uint32_t carrierCount_ = 0;        // K
    std::uint32_t carriersOfSatellite_ = 0; // of the current satellite
    std::uint32_t serviceCount_ = 0;        // V
    ImportSatelliteRecord satellite_{};     // the current satellite
    ImportCarrierRecord carrier_{};         // the current carrier
    ImportServiceRecord previous_{};        // the service written last
    std::string previousName_;              // its name and program number as the line has them
    std::uint32_t previousNumber_ = 0;
    bool havePrevious_ = false;
    std::unordered_set<std::uint16_t> programNumbers_; // of the current carrier
};

} // namespace

int readDatFile(ImportRun& run, const DefaultRecords& defaults, platform::Prompt& owner,
                ParseProgress& progress) {
    database::FileSource in;
    if (!in.open(run.sourcePath)) {
        owner.show(kImportOpenError, platform::Icon::Error);
        return 0;
    }
    const SourceCounts counts = countSource(in);
    std::uint64_t stoppedAt = 0;
    {
        DatParser parser(run, defaults);
        if (!parser.create()) {
            owner.show(kImportOpenError, platform::Icon::Error);
            return 0;
        }
        if (counts.colons > 0 && in.seek(0)) {
            progress.setRange(counts.colons);
            platform::BusyCursor busy(owner);
            Lines lines(in);
            std::string_view text;
            for (std::uint64_t number = 1; lines.next(text); ++number) {
                progress.step();
                if (!parser.line(text)) {
                    stoppedAt = number;
                    break;
                }
            }
        }
        parser.finish();
    }
    finishImportRun(run, defaults, owner, stoppedAt, counts.lines);
    return 1;
}

} // namespace vexo::exchange
