#pragma once
// Builds BIN files byte by byte from the file format, for tests. Nothing here uses the program's
// own records or writer, so a reader test cannot agree with a writer on a shared mistake. Every
// field is packed here by hand; counts are taken from the contents unless a test overrides them
// to make a broken file.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vexo::testsupport {

using Bytes = std::vector<std::uint8_t>;

class ByteWriter {
  public:
    ByteWriter& u8(std::uint32_t v);
    ByteWriter& u16(std::uint32_t v);
    ByteWriter& u32(std::uint32_t v);
    ByteWriter& raw(const Bytes& b);
    // A fixed-size text field: the text, then `fill` bytes up to `size` (a NUL first when
    // `terminate` is set and there is room).
    ByteWriter& text(const std::string& s, std::size_t size, std::uint8_t fill = 0);
    void patchU32(std::size_t offset, std::uint32_t v);
    void patchU16(std::size_t offset, std::uint32_t v);
    std::size_t size() const { return bytes.size(); }
    Bytes bytes;
};

struct Lnb {
    std::uint32_t freq1 = 9750, freq2 = 10600, lnbType = 2, power = 1;
    std::uint32_t diseqcInput = 0, switchInput = 0, toneBurstInput = 0, tone22k = 2;
    std::uint32_t switchType = 0, mount = 0;
    std::uint32_t w0bit31 = 0, w1low2 = 0, w1mid = 0, w1high = 0; // unused bits, kept by readers
    Bytes bytes() const;
};

struct Satellite {
    std::string name = "Astra";
    std::uint32_t carrierCount = 0, lnbIndex = 0, position = 0;
    std::uint32_t notFactoryDefault = 0, east = 1, angle = 192, w1high = 0;
    Bytes bytes() const;
};

struct Carrier {
    std::string name = "TP";
    std::uint32_t frequency = 11362, symbolRate = 22000, lnbIndex = 0;
    std::uint32_t firstService = 0, serviceCount = 0, satelliteIndex = 0;
    std::uint32_t polarization = 0, fec = 0, notFactoryDefault = 0, w2high = 0;
    Bytes bytes() const;
};

struct Service {
    std::string name = "Service";
    std::uint32_t programNumber = 1, carrierIndex = 0;
    std::uint32_t videoPid = 0x2000, audioPid = 0x2000, receiverFlags = 0xF;
    std::uint32_t pcrPid = 0x2000, serviceType = 1, freeToAir = 1, favouriteMask = 0;
    std::uint32_t unlocked = 1, notFactoryDefault = 0, nameFlag = 1, pidFlag = 1, w2high = 0;
    Bytes bytes() const;
};

struct Group {
    std::string tvName, radioName;
    std::uint32_t tvActive = 0, radioActive = 0, tvLocked = 0, radioLocked = 0, high4 = 0;
    std::vector<std::uint16_t> tvMembers, radioMembers;
    std::optional<std::uint32_t> tvCount, radioCount; // override the counts of the word
    // The 44 bytes and the member lists with their pad.
    Bytes bytes() const;
};

struct Ubi {
    std::uint32_t settings = 0;
    std::string osdLanguage = "ENG";
    std::string audioLanguages[4] = {"ENG", "GER", "FRE", "ITA"};
    std::uint32_t parentalCode = 1234;
    // 28 bytes, or 24 for the older record without the parental code.
    Bytes bytes(std::size_t recordSize = 28) const;
};

// "Favourite1" .. "Favourite8" groups with no members.
std::vector<Group> defaultGroups();

// One SDB image. Services are listed grouped by carrier, as the file holds them.
struct Image {
    std::uint16_t formatVersion = 6;
    std::string initials = "XYZ";
    std::uint8_t versionMajor = 1, versionMinor = 0;
    std::vector<Lnb> lnbs;
    std::vector<Satellite> satellites;
    std::vector<Carrier> carriers;
    std::vector<Service> services;
    std::optional<std::vector<std::uint16_t>> order; // default 0, 1, 2, ...
    std::vector<Group> groups = defaultGroups();
    bool withOrderList = true;  // false: the image ends right after the "OSL" header
    bool withFavourites = true; // the "FGLblk" block (format 6)
    std::optional<std::uint32_t> lnbBlockCount, satelliteBlockCount, carrierBlockCount,
        serviceBlockCount;
    Bytes bytes() const;
};

// A block header: name, record size, 0xFFFF, count, 0xFFFF.
Bytes blockHeader(const std::string& name, std::uint32_t recordSize, std::uint32_t count);

// zlib stream of `data`, made with zlib itself.
Bytes zlibCompress(const Bytes& data, int level = 6);

struct UbiBlock {
    std::uint32_t recordSize = 28;
    std::vector<std::pair<std::string, Ubi>> ubis;
    bool compressed = false;
    Bytes bytes() const; // header and records, uncompressed
};

struct Entry {
    std::string name;
    Image image;
    bool compressed = false;
    std::optional<Bytes> imageBytes;                            // raw bytes instead of `image`
    std::optional<std::uint32_t> offset, storedSize, imageSize; // overrides for broken files
};

inline Entry entry(std::string name, Image image, bool compressed = false) {
    Entry e;
    e.name = std::move(name);
    e.image = std::move(image);
    e.compressed = compressed;
    return e;
}

struct Container {
    std::uint8_t versionMajor = 1, versionMinor = 0, fileVersion = 0;
    std::string initials = "XYZ";
    bool compressedWhole = false;
    std::vector<Entry> sdbs;
    std::optional<UbiBlock> ubis;
    std::optional<std::uint32_t> ubiCountOverride;
    std::optional<std::uint32_t> payloadSizeOverride, storedSizeOverride;
    Bytes bytes() const;
};

// An image of `satellites` satellites with `carriersPerSatellite` carriers each and
// `servicesPerCarrier` services per carrier, padded to 16 LNBs and 85 satellites the way saved
// files are.
Image sampleImage(std::size_t satellites, std::size_t carriersPerSatellite,
                  std::size_t servicesPerCarrier);

void writeFile(const std::filesystem::path& path, const Bytes& bytes);

} // namespace vexo::testsupport
