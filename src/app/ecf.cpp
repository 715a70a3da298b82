#include "app/ecf.h"

#include "database/bits.h"
#include "database/file_source.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <new>
#include <optional>
#include <string_view>

namespace vexo::app {

namespace {

using database::loadU16;
using database::loadU32;
using platform::Icon;

constexpr std::size_t kHeaderSize = 24;
constexpr std::size_t kManufacturerSize = 8;
constexpr std::size_t kProductSize = 48;
constexpr std::size_t kConfigurationSize = 148;
constexpr std::size_t kBlockHeaderSize = 16;
constexpr std::size_t kBlockCountByte = 9;
constexpr std::size_t kPartitionSize = 96;
constexpr std::size_t kUrtParamsSize = 8;
constexpr std::size_t kE2pRegionRecordSize = 16;
constexpr std::size_t kExtraBlockSize = kBlockHeaderSize + 8;
constexpr std::size_t kLanguageHeaderSize = 8;
constexpr std::size_t kLanguageEntrySize = 36;
constexpr std::size_t kProductEntrySize = 20;
constexpr std::size_t kGroupHeaderSize = 8;

// One message for every file whose records do not hold together: offsets outside the file or
// back into records already read, counts the file cannot hold, names without their NUL.
constexpr std::string_view kDamaged = "Configuration file is damaged.";

// A NUL-terminated text in a fixed field; nothing when the field holds no NUL.
std::optional<std::string> fieldText(const std::uint8_t* field, std::size_t size) {
    const void* nul = std::memchr(field, 0, size);
    if (!nul)
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(field),
                       static_cast<const std::uint8_t*>(nul) - field);
}

// The open ECF with the records of the walk so far. Every record read through `readRecord` is
// remembered, and one that would overlap it (or the header) is refused: a "next" offset that
// points to its own record or back into the chain would otherwise read the same records again
// and again. With no overlaps the walk cannot read more records than the file has room for.
class EcfFile {
  public:
    enum class Opened { Yes, CannotOpen, NotEcf };

    Opened open(const std::string& path) {
        if (!source_.open(path))
            return Opened::CannotOpen;
        std::array<std::uint8_t, kHeaderSize> header{};
        if (source_.read(header.data(), header.size()) != header.size() || header[0] != 'K' ||
            header[1] != 'C')
            return Opened::NotEcf;
        manufacturerCount_ = loadU16(header.data() + 14);
        claimed_.emplace(0, kHeaderSize);
        return Opened::Yes;
    }

    std::uint16_t manufacturerCount() const { return manufacturerCount_; }

    bool readRecord(std::uint64_t offset, std::uint8_t* dest, std::size_t size) {
        const std::uint64_t end = offset + size;
        if (end > source_.size())
            return false;
        const auto after = claimed_.upper_bound(offset);
        if (after != claimed_.end() && after->first < end)
            return false;
        if (after != claimed_.begin() && std::prev(after)->second > offset)
            return false;
        claimed_.emplace(offset, end);
        return readAt(offset, dest, size);
    }

    bool readAt(std::uint64_t offset, std::uint8_t* dest, std::size_t size) {
        return seek(offset) && read(dest, size);
    }
    bool seek(std::uint64_t offset) { return source_.seek(offset); }
    // The data blocks of a configuration follow one another; false when the file ends first.
    bool read(std::uint8_t* dest, std::size_t size) { return source_.read(dest, size) == size; }

  private:
    database::FileSource source_;
    std::uint16_t manufacturerCount_ = 0;
    std::map<std::uint64_t, std::uint64_t> claimed_; // start -> end of each record read
};

struct ManufacturerRecord {
    std::uint64_t offset = 0;
    std::uint8_t id = 0;
    std::uint16_t productCount = 0;
    std::uint32_t next = 0;
};

struct ProductRecord {
    std::uint64_t offset = 0;
    std::uint8_t productByte = 0;
    std::string name;
    std::uint8_t configurationCount = 0;
    std::uint8_t switchFieldLevel = 0;
    std::uint8_t entryCount = 0;       // n
    std::uint8_t secondGroupCount = 0; // m
    std::uint32_t next = 0;
};

struct ConfigurationRecord {
    std::uint64_t offset = 0;
    std::string name;
    std::uint8_t byte128 = 0;
    std::uint8_t byte129 = 0;
    std::uint8_t extraFlag = 0;
    std::uint8_t e2pCount = 0;
    std::uint8_t partitionCount = 0;
    std::uint8_t languageBlockCount = 0;
    std::uint32_t next = 0;
};

bool readManufacturer(EcfFile& file, std::uint64_t offset, ManufacturerRecord& rec) {
    std::array<std::uint8_t, kManufacturerSize> b{};
    if (!file.readRecord(offset, b.data(), b.size()))
        return false;
    rec.offset = offset;
    rec.id = b[0];
    rec.productCount = loadU16(&b[2]);
    rec.next = loadU32(&b[4]);
    return true;
}

bool readProduct(EcfFile& file, std::uint64_t offset, ProductRecord& rec) {
    std::array<std::uint8_t, kProductSize> b{};
    if (!file.readRecord(offset, b.data(), b.size()))
        return false;
    auto name = fieldText(&b[4], 33);
    if (!name)
        return false;
    rec.offset = offset;
    rec.productByte = b[3];
    rec.name = std::move(*name);
    rec.configurationCount = b[37];
    rec.switchFieldLevel = b[38];
    rec.entryCount = b[39];
    rec.secondGroupCount = b[42];
    rec.next = loadU32(&b[44]);
    return true;
}

bool readConfiguration(EcfFile& file, std::uint64_t offset, ConfigurationRecord& rec) {
    std::array<std::uint8_t, kConfigurationSize> b{};
    if (!file.readRecord(offset, b.data(), b.size()))
        return false;
    auto name = fieldText(&b[0], 128);
    if (!name)
        return false;
    rec.offset = offset;
    rec.name = std::move(*name);
    rec.byte128 = b[128];
    rec.byte129 = b[129];
    rec.extraFlag = b[132];
    rec.e2pCount = b[133];
    rec.partitionCount = b[134];
    rec.languageBlockCount = b[135];
    rec.next = loadU32(&b[144]);
    return true;
}

// What a visitor wants after looking at a record.
enum class Next {
    Skip,    // go on with the next record of this level without looking inside this one
    Enter,   // walk the records within this one, then go on with the next
    Leave,   // no further record of this level is needed
    Finish,  // the walk has what it came for
    Damaged, // the file does not hold what its records say
    Refused, // the visitor rejected the file and has told the user why
};

enum class WalkEnd { Complete, Damaged, Refused };

// The three readers of the file differ only in what they take from the records; the walk from
// record to record through the "next" offsets is this one. The first manufacturer follows the
// header, the first product its manufacturer record, the first configuration its product record.
class EcfVisitor {
  public:
    virtual ~EcfVisitor() = default;
    virtual Next manufacturer(std::size_t /*position*/, const ManufacturerRecord&) {
        return Next::Skip;
    }
    virtual Next product(std::size_t /*position*/, const ProductRecord&) { return Next::Skip; }
    // The file stands right after the record, where its data blocks begin.
    virtual Next configuration(std::size_t /*position*/, const ConfigurationRecord&, EcfFile&) {
        return Next::Skip;
    }
    // After the configurations of an entered product.
    virtual Next productDone(const ProductRecord&, EcfFile&) { return Next::Skip; }
};

bool endsWalk(Next n) {
    return n == Next::Finish || n == Next::Damaged || n == Next::Refused;
}

Next walkConfigurations(EcfFile& file, EcfVisitor& visitor, const ProductRecord& product) {
    std::uint64_t offset = product.offset + kProductSize;
    for (std::size_t c = 0; c < product.configurationCount; ++c) {
        ConfigurationRecord rec;
        if (!readConfiguration(file, offset, rec))
            return Next::Damaged;
        const Next n = visitor.configuration(c, rec, file);
        if (endsWalk(n))
            return n;
        if (n == Next::Leave)
            break;
        offset = rec.next;
    }
    return visitor.productDone(product, file);
}

Next walkProducts(EcfFile& file, EcfVisitor& visitor, const ManufacturerRecord& manufacturer) {
    std::uint64_t offset = manufacturer.offset + kManufacturerSize;
    for (std::size_t j = 0; j < manufacturer.productCount; ++j) {
        ProductRecord rec;
        if (!readProduct(file, offset, rec))
            return Next::Damaged;
        Next n = visitor.product(j, rec);
        if (n == Next::Enter)
            n = walkConfigurations(file, visitor, rec);
        if (endsWalk(n))
            return n;
        if (n == Next::Leave)
            break;
        offset = rec.next;
    }
    return Next::Skip;
}

WalkEnd walkEcf(EcfFile& file, EcfVisitor& visitor) {
    std::uint64_t offset = kHeaderSize;
    Next n = Next::Skip;
    for (std::size_t i = 0; i < file.manufacturerCount(); ++i) {
        ManufacturerRecord rec;
        if (!readManufacturer(file, offset, rec)) {
            n = Next::Damaged;
            break;
        }
        n = visitor.manufacturer(i, rec);
        if (n == Next::Enter)
            n = walkProducts(file, visitor, rec);
        if (endsWalk(n) || n == Next::Leave)
            break;
        offset = rec.next;
    }
    if (n == Next::Damaged)
        return WalkEnd::Damaged;
    if (n == Next::Refused)
        return WalkEnd::Refused;
    return WalkEnd::Complete;
}

// InitConfig: the chosen manufacturer, product and configuration into the settings and tables.
class ConfigurationReader final : public EcfVisitor {
  public:
    ConfigurationReader(Configuration& config, platform::Prompt& prompt)
        : settings_(config.settings), tables_(config.tables), prompt_(prompt) {}

    Next manufacturer(std::size_t position, const ManufacturerRecord& rec) override {
        if (position != settings_.manufacturerIndex)
            return Next::Skip;
        settings_.manufacturerId = rec.id;
        return Next::Enter;
    }

    Next product(std::size_t position, const ProductRecord& rec) override {
        if (position != settings_.productIndex)
            return Next::Skip;
        settings_.productByte = rec.productByte;
        settings_.productName = rec.name;
        tables_.switchFieldLevel = rec.switchFieldLevel;
        return Next::Enter;
    }

    Next configuration(std::size_t position, const ConfigurationRecord& rec,
                       EcfFile& file) override {
        if (position != settings_.configIndex)
            return Next::Skip;
        settings_.eepromBlockCount = rec.e2pCount;
        settings_.configByte128 = rec.byte128;
        settings_.configByte129 = rec.byte129;
        settings_.configName = rec.name;
        settings_.partitionCount = rec.partitionCount;
        return readDataBlocks(rec, file);
    }

    // The product's table lies right before the next product record, wherever that is; its
    // size says where it starts.
    Next productDone(const ProductRecord& rec, EcfFile& file) override {
        tables_.productEntryCount = rec.entryCount;
        const std::size_t size = rec.entryCount * kProductEntrySize + kGroupHeaderSize +
                                 (rec.secondGroupCount != 0 ? kGroupHeaderSize : 0);
        if (rec.next < size)
            return Next::Damaged;
        std::vector<std::uint8_t> table(size);
        if (!file.readAt(rec.next - size, table.data(), table.size()))
            return Next::Damaged;
        tables_.productTable = std::move(table);
        return Next::Skip;
    }

  private:
    // A block header carries its record count in byte 9; a count that disagrees with the
    // configuration record leaves no way to tell where the next block starts.
    static bool readBlockHeader(EcfFile& file, std::uint8_t count) {
        std::array<std::uint8_t, kBlockHeaderSize> header{};
        return file.read(header.data(), header.size()) && header[kBlockCountByte] == count;
    }

    Next readDataBlocks(const ConfigurationRecord& rec, EcfFile& file) {
        // Partitions, URT parameters and region sizes belong to the configuration just chosen,
        // so what an earlier one left goes; a configuration without language blocks keeps the
        // language tables it finds.
        tables_.partitions.clear();
        tables_.urtParams = {};
        tables_.e2pRegionSize.fill(0);

        if (rec.partitionCount != 0) {
            if (!readBlockHeader(file, rec.partitionCount))
                return Next::Damaged;
            std::vector<PartitionRecord> partitions;
            partitions.reserve(rec.partitionCount);
            for (std::size_t i = 0; i < rec.partitionCount; ++i) {
                PartitionRecord p;
                if (!file.read(p.raw.data(), kPartitionSize))
                    return Next::Damaged;
                auto recordName = fieldText(&p.raw[0], 16);
                auto label = fieldText(&p.raw[16], 32);
                if (!recordName || !label)
                    return Next::Damaged;
                p.recordName = std::move(*recordName);
                p.label = std::move(*label);
                p.compressed = p.raw[48];
                p.imageType = p.raw[50];
                p.targetCode = p.raw[51];
                p.startAddress = loadU32(&p.raw[52]);
                p.endAddress = loadU32(&p.raw[56]);
                p.extraAddress = loadU32(&p.raw[60]);
                partitions.push_back(std::move(p));
            }
            std::array<std::uint8_t, kUrtParamsSize> u{};
            if (!file.read(u.data(), u.size()))
                return Next::Damaged;
            tables_.partitions = std::move(partitions);
            tables_.urtParams.headerTag = u[0];
            tables_.urtParams.dataTag = loadU16(&u[2]);
            tables_.urtParams.sectionKb = loadU16(&u[4]);
            tables_.urtParams.packetSize = loadU16(&u[6]);
        }

        if (rec.e2pCount != 0) {
            if (!readBlockHeader(file, rec.e2pCount))
                return Next::Damaged;
            std::array<std::uint32_t, 256> sizes{};
            for (std::size_t i = 0; i < rec.e2pCount; ++i) {
                std::array<std::uint8_t, kE2pRegionRecordSize> r{};
                if (!file.read(r.data(), r.size()))
                    return Next::Damaged;
                std::uint32_t size = loadU32(&r[12]);
                if (r[2] != 0) {
                    // Rounded regions get room for their bit field in whole 32-bit words,
                    // one word more than the bytes strictly need.
                    const std::uint32_t wholeBytes = (r[3] + 7u) / 8u;
                    size += 4u * (wholeBytes / 4u) + 4u;
                }
                sizes[r[0]] = size;
            }
            tables_.e2pRegionSize = sizes;
        }

        if (rec.extraFlag != 0) {
            std::array<std::uint8_t, kExtraBlockSize> extra{};
            if (!file.read(extra.data(), extra.size()))
                return Next::Damaged;
        }

        for (std::size_t k = 0; k < rec.languageBlockCount; ++k) {
            std::array<std::uint8_t, kLanguageHeaderSize> h{};
            if (!file.read(h.data(), h.size()))
                return Next::Damaged;
            if (h[0] != 'L' || h[1] != 'G' || h[2] != 0) {
                prompt_.show("Language block name mismatch - InitConfig", Icon::Error);
                return Next::Refused;
            }
            std::vector<LanguageEntry> entries;
            entries.reserve(h[3]);
            for (std::size_t e = 0; e < h[3]; ++e) {
                std::array<std::uint8_t, kLanguageEntrySize> b{};
                if (!file.read(b.data(), b.size()))
                    return Next::Damaged;
                auto code = fieldText(&b[0], 4);
                auto label = fieldText(&b[4], 32);
                if (!code || !label)
                    return Next::Damaged;
                entries.push_back({std::move(*code), std::move(*label)});
            }
            (h[4] == 0 ? tables_.osdLanguages : tables_.audioLanguages) = std::move(entries);
        }
        return Next::Skip;
    }

    AppSettings& settings_;
    ConfigTables& tables_;
    platform::Prompt& prompt_;
};

// validateConfigFile: some configuration of the product at `productIndex`, in any manufacturer,
// that can serve the transfers.
class UsableConfigurationFinder final : public EcfVisitor {
  public:
    UsableConfigurationFinder(std::size_t productIndex, bool configRequired)
        : productIndex_(productIndex), configRequired_(configRequired) {}

    bool usable = false;

    Next manufacturer(std::size_t, const ManufacturerRecord& rec) override {
        return rec.productCount > productIndex_ ? Next::Enter : Next::Skip;
    }
    Next product(std::size_t position, const ProductRecord&) override {
        return position == productIndex_ ? Next::Enter : Next::Skip;
    }
    Next configuration(std::size_t, const ConfigurationRecord& rec, EcfFile&) override {
        if (rec.partitionCount == 0 || rec.e2pCount == 0 || (configRequired_ && rec.extraFlag == 0))
            return Next::Skip;
        usable = true;
        return Next::Finish;
    }
    Next productDone(const ProductRecord&, EcfFile&) override { return Next::Leave; }

  private:
    std::size_t productIndex_;
    bool configRequired_;
};

std::string hexId(std::uint8_t id) {
    char buf[2];
    const auto res = std::to_chars(buf, buf + sizeof buf, static_cast<unsigned>(id), 16);
    std::string text(buf, res.ptr);
    for (char& ch : text)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return text;
}

// AddConfigurationListToComboBox: the entries of the lists being refilled.
class ListCollector final : public EcfVisitor {
  public:
    ListCollector(std::size_t manufacturer, std::size_t product, bool fillManufacturers,
                  bool fillProducts, bool fillConfigurations)
        : manufacturer_(manufacturer), product_(product), fillManufacturers_(fillManufacturers),
          fillProducts_(fillProducts), fillConfigurations_(fillConfigurations) {}

    std::vector<std::string> manufacturers, products, configurations;

    Next manufacturer(std::size_t position, const ManufacturerRecord& rec) override {
        if (fillManufacturers_)
            manufacturers.push_back(hexId(rec.id));
        return position == manufacturer_ ? Next::Enter : Next::Skip;
    }
    Next product(std::size_t position, const ProductRecord& rec) override {
        if (fillProducts_)
            products.push_back(rec.name);
        return position == product_ ? Next::Enter : Next::Skip;
    }
    Next configuration(std::size_t, const ConfigurationRecord& rec, EcfFile&) override {
        if (fillConfigurations_)
            configurations.push_back(rec.name);
        return Next::Skip;
    }

  private:
    std::size_t manufacturer_, product_;
    bool fillManufacturers_, fillProducts_, fillConfigurations_;
};

} // namespace

int InitConfig(Configuration& config, platform::Prompt& prompt) {
    try {
        EcfFile file;
        switch (file.open(config.configFilePath)) {
        case EcfFile::Opened::CannotOpen:
            prompt.show("File access error - UpdateConfig", Icon::Error);
            return 0;
        case EcfFile::Opened::NotEcf:
            prompt.show("Magic Id mismatch - InitConfig", Icon::Error);
            return 0;
        case EcfFile::Opened::Yes:
            break;
        }
        ConfigurationReader reader(config, prompt);
        switch (walkEcf(file, reader)) {
        case WalkEnd::Complete:
            return 1;
        case WalkEnd::Damaged:
            prompt.show(kDamaged, Icon::Error);
            return 0;
        case WalkEnd::Refused:
            return 0;
        }
        return 0;
    } catch (const std::bad_alloc&) {
        prompt.show("malloc failed - InitConfig", Icon::Error);
        return 0;
    }
}

int validateConfigFile(const Configuration& config, const ProductProfile& profile,
                       platform::Prompt& prompt) {
    EcfFile file;
    switch (file.open(config.configFilePath)) {
    case EcfFile::Opened::CannotOpen:
        return 0;
    case EcfFile::Opened::NotEcf:
        prompt.show("Config magic id mismatch - AddConfigurationListToComboBox", Icon::Error);
        return 0;
    case EcfFile::Opened::Yes:
        break;
    }
    UsableConfigurationFinder finder(config.settings.productIndex, profile.configRequired);
    if (walkEcf(file, finder) == WalkEnd::Damaged) {
        prompt.show(kDamaged, Icon::Error);
        return 0;
    }
    return finder.usable ? 1 : 0;
}

int AddConfigurationListToComboBox(const std::string& configFilePath, ConfigurationLists& lists,
                                   bool refillManufacturers, bool refillProducts,
                                   bool refillConfigurations, platform::Prompt& prompt) {
    if (refillManufacturers) {
        lists.manufacturers.clear();
        lists.manufacturer = 0;
    }
    if (refillProducts) {
        lists.products.clear();
        lists.product = 0;
    }
    if (refillConfigurations) {
        lists.configurations.clear();
        lists.configuration = 0;
    }

    EcfFile file;
    switch (file.open(configFilePath)) {
    case EcfFile::Opened::CannotOpen:
        prompt.show("File access error - AddConfigurationListToComboBox", Icon::Error);
        return 0;
    case EcfFile::Opened::NotEcf:
        prompt.show("Config magic id mismatch - AddConfigurationListToComboBox", Icon::Error);
        return 0;
    case EcfFile::Opened::Yes:
        break;
    }
    // Collected aside, so that a damaged file leaves the refilled lists empty rather than
    // holding the part read before the damage.
    ListCollector collector(lists.manufacturer, lists.product, refillManufacturers, refillProducts,
                            refillConfigurations);
    if (walkEcf(file, collector) != WalkEnd::Complete) {
        prompt.show(kDamaged, Icon::Error);
        return 0;
    }
    if (refillManufacturers)
        lists.manufacturers = std::move(collector.manufacturers);
    if (refillProducts)
        lists.products = std::move(collector.products);
    if (refillConfigurations)
        lists.configurations = std::move(collector.configurations);
    return 1;
}

int setDefaultSettings(Configuration& config, platform::Prompt& prompt) {
    resetAppSettings(config.settings);
    if (InitConfig(config, prompt))
        return 1;
    prompt.show("Cannot read Configuration details.", Icon::Error);
    return 0;
}

} // namespace vexo::app
