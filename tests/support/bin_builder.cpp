/*
 * Turns the test structs into the little-endian bytes of a BIN file. Each struct packs its own
 * record with a ByteWriter; Image::bytes joins the records under block headers, and
 * Container::bytes puts the images, compressed or not, behind a header and a directory. Bit fields
 * are shifted and OR-ed together without masking, so a caller has to keep each value within its
 * field's width. Count and size overrides change only the number written, not the data that
 * follows, which is how a test gets a file that contradicts itself. sampleImage supplies an image
 * whose indexes and counts agree.
 */
#include "support/bin_builder.h"

#include <zlib.h>

#include <fstream>
#include <stdexcept>

namespace vexo::testsupport {

// Keeps the low 8 bits and drops the rest, which lets u16 and u32 pass shifted values without
// masking them.
ByteWriter& ByteWriter::u8(std::uint32_t v) {
    bytes.push_back(static_cast<std::uint8_t>(v));
    return *this;
}
// Low byte first: 0x1234 is written as 34 12.
ByteWriter& ByteWriter::u16(std::uint32_t v) {
    return u8(v).u8(v >> 8);
}
ByteWriter& ByteWriter::u32(std::uint32_t v) {
    return u16(v).u16(v >> 16);
}
ByteWriter& ByteWriter::raw(const Bytes& b) {
    bytes.insert(bytes.end(), b.begin(), b.end());
    return *this;
}
// Writes exactly size bytes. "ENG" in a field of 4 gives the three letters and a NUL; "Astra" in 8
// with fill '#' gives Astra, NUL, ##. Text as long as the field or longer is cut and gets no NUL.
ByteWriter& ByteWriter::text(const std::string& s, std::size_t size, std::uint8_t fill) {
    for (std::size_t i = 0; i < size; ++i)
        bytes.push_back(i < s.size() ? static_cast<std::uint8_t>(s[i]) : i == s.size() ? 0 : fill);
    return *this;
}
// Overwrites bytes that are already there and does not grow the buffer; at() throws if the offset
// lies beyond the end.
void ByteWriter::patchU32(std::size_t offset, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        bytes.at(offset + i) = static_cast<std::uint8_t>(v >> (8 * i));
}
void ByteWriter::patchU16(std::size_t offset, std::uint32_t v) {
    bytes.at(offset) = static_cast<std::uint8_t>(v);
    bytes.at(offset + 1) = static_cast<std::uint8_t>(v >> 8);
}

Bytes Lnb::bytes() const {
    ByteWriter w;
    // Bits 0-13 and 14-27 hold the two frequencies, so each may be at most 16383; the type has two
    // bits, and power and the top bit one each.
    w.u32(freq1 | freq2 << 14 | lnbType << 28 | power << 30 | w0bit31 << 31);
    // From bit 0 up the widths are 2, 3, 5, 2, 3, 2, 2, 1 and 12 bits.
    w.u32(w1low2 | diseqcInput << 2 | switchInput << 5 | toneBurstInput << 10 | w1mid << 12 |
          tone22k << 15 | switchType << 17 | mount << 19 | w1high << 20);
    return w.bytes;
}

// 28 bytes, two words and the name, matching the record size that Image::bytes puts in the block
// header.
Bytes Satellite::bytes() const {
    ByteWriter w;
    w.u32(carrierCount | lnbIndex << 16 | position << 24);
    // The angle has 12 bits, from 2 to 13. The defaults, east 1 and angle 192, give 2 + 768 = 770.
    w.u32(notFactoryDefault | east << 1 | angle << 2 | w1high << 14);
    w.text(name, 20);
    return w.bytes;
}

// 36 bytes: three words, the 20-byte name, then the frequency in a word of its own after the name.
Bytes Carrier::bytes() const {
    ByteWriter w;
    w.u32(symbolRate | lnbIndex << 24);
    w.u32(firstService | serviceCount << 16);
    // The satellite index has 10 bits, the polarization 2, the fec 3 and the flag 1, which leaves
    // the upper half for w2high.
    w.u32(satelliteIndex | polarization << 10 | fec << 12 | notFactoryDefault << 15 | w2high << 16);
    w.text(name, 20);
    w.u32(frequency);
    return w.bytes;
}

// 32 bytes: three words and the name.
Bytes Service::bytes() const {
    ByteWriter w;
    w.u32(programNumber | carrierIndex << 16);
    // The PID fields are 14 bits wide; the default 0x2000 sets bit 13 and would not fit in fewer.
    w.u32(videoPid | audioPid << 14 | receiverFlags << 28);
    w.u32(pcrPid | serviceType << 14 | freeToAir << 16 | favouriteMask << 17 | unlocked << 25 |
          notFactoryDefault << 26 | nameFlag << 27 | pidFlag << 28 | w2high << 29);
    w.text(name, 20);
    return w.bytes;
}

Bytes Group::bytes() const {
    ByteWriter w;
    // An override changes the count in the word only; the member lists below are written in full
    // regardless. Each count has 12 bits.
    const std::uint32_t tv = tvCount.value_or(static_cast<std::uint32_t>(tvMembers.size()));
    const std::uint32_t radio =
        radioCount.value_or(static_cast<std::uint32_t>(radioMembers.size()));
    w.u32(tvActive | radioActive << 1 | tvLocked << 2 | radioLocked << 3 | tv << 4 | radio << 16 |
          high4 << 28);
    w.text(tvName, 20);
    w.text(radioName, 20);
    for (auto m : tvMembers)
        w.u16(m);
    for (auto m : radioMembers)
        w.u16(m);
    // Members take two bytes each, so an odd total is padded to a multiple of four: two TV and one
    // radio member make 6 bytes plus 2 of padding.
    if ((tvMembers.size() + radioMembers.size()) % 2 == 1)
        w.u16(0xFFFF);
    return w.bytes;
}

// The settings word and five 4-byte languages make 24 bytes, and the code brings them to 28. A
// larger recordSize is filled up with zeros, while one below 24 still yields 24 bytes.
Bytes Ubi::bytes(std::size_t recordSize) const {
    ByteWriter w;
    w.u32(settings);
    w.text(osdLanguage, 4);
    for (const auto& a : audioLanguages)
        w.text(a, 4);
    if (recordSize >= 28)
        w.u32(parentalCode);
    while (w.size() < recordSize)
        w.u8(0);
    return w.bytes;
}

std::vector<Group> defaultGroups() {
    std::vector<Group> groups(8);
    for (int g = 0; g < 8; ++g)
        groups[g].tvName = groups[g].radioName = "Favourite" + std::to_string(g + 1);
    return groups;
}

// 16 bytes in all. The name field takes seven characters and a NUL, or eight characters without
// one.
Bytes blockHeader(const std::string& name, std::uint32_t recordSize, std::uint32_t count) {
    ByteWriter w;
    w.text(name, 8);
    w.u16(recordSize).u16(0xFFFF).u16(count).u16(0xFFFF);
    return w.bytes;
}

Bytes Image::bytes() const {
    ByteWriter w;
    // The image header comes to 24 bytes: 8 up to the format version, 8 zeros, and 8 for initials
    // and version.
    w.u8('K').u8('v').u8(2).u8(0).u16(0).u16(formatVersion);
    for (int i = 0; i < 8; ++i)
        w.u8(0);
    w.text(initials, 3).u8(0).u8(versionMajor).u8(versionMinor).u8(0xFF).u8(0);

    w.raw(blockHeader("lnb", 8, lnbBlockCount.value_or(static_cast<std::uint32_t>(lnbs.size()))));
    for (const auto& l : lnbs)
        w.raw(l.bytes());
    w.raw(blockHeader("Satelli", 28,
                      satelliteBlockCount.value_or(static_cast<std::uint32_t>(satellites.size()))));
    for (const auto& s : satellites)
        w.raw(s.bytes());
    w.raw(blockHeader("Carrier", 36,
                      carrierBlockCount.value_or(static_cast<std::uint32_t>(carriers.size()))));
    for (const auto& c : carriers)
        w.raw(c.bytes());
    // The Service and OSL headers share this number, so an override changes both.
    const auto serviceCount =
        serviceBlockCount.value_or(static_cast<std::uint32_t>(services.size()));
    w.raw(blockHeader("Service", 32, serviceCount));
    for (const auto& s : services)
        w.raw(s.bytes());
    w.raw(blockHeader("OSL", 2, serviceCount));
    // Leaving here also drops the favourites, whatever withFavourites says.
    if (!withOrderList)
        return w.bytes;
    std::vector<std::uint16_t> list;
    // A given order is written as it stands; its length is not compared with the count in the OSL
    // header.
    if (order) {
        list = *order;
    } else {
        for (std::size_t i = 0; i < services.size(); ++i)
            list.push_back(static_cast<std::uint16_t>(i));
    }
    for (auto v : list)
        w.u16(v);
    // Pads the 16-bit entries to a multiple of four bytes: three entries take 8 bytes, not 6.
    if (list.size() % 2 == 1)
        w.u16(0xFFFF);
    if (formatVersion == 6 && withFavourites) {
        // The record size is 0, as a group's length varies with its members; the counts in its
        // first word tell where the next one starts.
        w.raw(blockHeader("FGLblk", 0, static_cast<std::uint32_t>(groups.size())));
        for (const auto& g : groups)
            w.raw(g.bytes());
    }
    return w.bytes;
}

Bytes zlibCompress(const Bytes& data, int level) {
    // compress2 takes the buffer's capacity in size and leaves the real length there, so the
    // buffer starts at the worst case and is cut down afterwards.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), level) != Z_OK)
        throw std::runtime_error("zlib compress2 failed");
    out.resize(size);
    return out;
}

Bytes UbiBlock::bytes() const {
    ByteWriter w;
    w.text("UserBox", 8);
    // The separators are 0x00FF here, so blockHeader(), which writes 0xFFFF, does not serve. Two
    // records of 28 bytes give 16 + 2 * (8 + 28) = 88 bytes.
    w.u16(recordSize).u16(0x00FF).u16(static_cast<std::uint32_t>(ubis.size())).u16(0x00FF);
    for (const auto& [name, ubi] : ubis) {
        w.text(name, 8);
        w.raw(ubi.bytes(recordSize));
    }
    return w.bytes;
}

Bytes Container::bytes() const {
    ByteWriter w;
    const bool hasUbis = ubis.has_value();
    // All UBIs together take one directory entry, placed after those of the SDBs.
    const std::size_t entries = sdbs.size() + (hasUbis ? 1 : 0);
    // Header and directory first; the sizes and offsets are patched once the parts are laid out.
    w.u8('K').u8('v').u8(versionMajor).u8(versionMinor).u8(0x10).u8(fileVersion).u8(0).u8(0xFF);
    // The two zero words land at offsets 12 and 16, where the payload and stored sizes are patched
    // in at the end.
    w.text(initials, 3).u8(compressedWhole ? 1 : 0).u32(0).u32(0);
    w.u16(static_cast<std::uint32_t>(sdbs.size()));
    w.u16(ubiCountOverride.value_or(hasUbis ? static_cast<std::uint32_t>(ubis->ubis.size()) : 0));
    // The header ends here, at 24, the same number that splits off the payload below.
    const std::size_t directory = w.size();
    for (std::size_t i = 0; i < entries; ++i)
        for (int b = 0; b < 28; ++b)
            w.u8(0);

    for (std::size_t i = 0; i < sdbs.size(); ++i) {
        const Entry& e = sdbs[i];
        // Raw bytes replace the image in the file, but the carrier and service counts below still
        // come from e.image.
        const Bytes image = e.imageBytes ? *e.imageBytes : e.image.bytes();
        const Bytes stored = e.compressed ? zlibCompress(image) : image;
        const std::size_t at = directory + 28 * i;
        // The name has seven bytes, since byte 7 is the compression flag; a name of seven or more
        // characters gets no NUL.
        for (std::size_t c = 0; c < 7; ++c)
            w.bytes[at + c] = c < e.name.size() ? static_cast<std::uint8_t>(e.name[c]) : 0;
        w.bytes[at + 7] = e.compressed ? 1 : 0;
        w.patchU32(at + 8, e.imageSize.value_or(static_cast<std::uint32_t>(image.size())));
        w.patchU32(at + 12, e.storedSize.value_or(static_cast<std::uint32_t>(stored.size())));
        // Taken before the data is appended, so it is the position where the data starts, counted
        // from the start of the file. A single SDB without UBIs lies at 24 + 28 = 52.
        w.patchU32(at + 16, e.offset.value_or(static_cast<std::uint32_t>(w.size())));
        // Fixed numbers, not taken from the image; they equal the 16 LNBs and 85 satellites of
        // sampleImage.
        w.patchU16(at + 20, 16);
        w.patchU16(at + 22, 85);
        w.patchU16(at + 24, static_cast<std::uint32_t>(e.image.carriers.size()));
        w.patchU16(at + 26, static_cast<std::uint32_t>(e.image.services.size()));
        w.raw(stored);
    }
    if (hasUbis) {
        const Bytes block = ubis->bytes();
        const Bytes stored = ubis->compressed ? zlibCompress(block) : block;
        // The last directory entry; its bytes 20 to 27 stay zero.
        const std::size_t at = directory + 28 * sdbs.size();
        const char name[7] = {'U', 'B', 'I', 'b', 'l', 'k', 0};
        for (std::size_t c = 0; c < 7; ++c)
            w.bytes[at + c] = static_cast<std::uint8_t>(name[c]);
        w.bytes[at + 7] = ubis->compressed ? 1 : 0;
        w.patchU32(at + 8, static_cast<std::uint32_t>(block.size()));
        w.patchU32(at + 12, static_cast<std::uint32_t>(stored.size()));
        w.patchU32(at + 16, static_cast<std::uint32_t>(w.size()));
        w.raw(stored);
    }

    // The payload is all that follows the header, so the directory belongs to it and is compressed
    // with it.
    const Bytes payload(w.bytes.begin() + 24, w.bytes.end());
    w.patchU32(12, payloadSizeOverride.value_or(static_cast<std::uint32_t>(payload.size())));
    if (!compressedWhole) {
        w.patchU32(16, storedSizeOverride.value_or(static_cast<std::uint32_t>(payload.size())));
        return w.bytes;
    }
    // The header stays readable and only the payload is packed. The directory offsets were set
    // before this, so they count in the unpacked layout, and a part that was compressed itself is
    // now compressed twice.
    const Bytes packed = zlibCompress(payload);
    w.patchU32(16, storedSizeOverride.value_or(static_cast<std::uint32_t>(packed.size())));
    w.bytes.resize(24);
    w.raw(packed);
    return w.bytes;
}

Image sampleImage(std::size_t satelliteCount, std::size_t carriersPerSatellite,
                  std::size_t servicesPerCarrier) {
    Image image;
    for (std::uint32_t i = 0; i < 16; ++i) {
        Lnb l;
        l.freq1 = 9750 + i;
        l.freq2 = 10600 + i;
        image.lnbs.push_back(l);
    }
    // Runs on across all carriers, so it is the index of the next service: with 4 services per
    // carrier, the third carrier gets firstService 8.
    std::uint32_t serviceNumber = 0;
    for (std::size_t s = 0; s < satelliteCount; ++s) {
        Satellite sat;
        sat.name = "Sat " + std::to_string(s + 1);
        sat.carrierCount = static_cast<std::uint32_t>(carriersPerSatellite);
        sat.lnbIndex = static_cast<std::uint32_t>(s % 16);
        sat.angle = static_cast<std::uint32_t>(10 + s);
        sat.notFactoryDefault = s % 2;
        image.satellites.push_back(sat);
        for (std::size_t c = 0; c < carriersPerSatellite; ++c) {
            Carrier car;
            car.name = "TP " + std::to_string(s + 1) + "." + std::to_string(c + 1);
            car.frequency = static_cast<std::uint32_t>(10700 + c % 2000);
            car.satelliteIndex = static_cast<std::uint32_t>(s);
            car.lnbIndex = sat.lnbIndex;
            car.serviceCount = static_cast<std::uint32_t>(servicesPerCarrier);
            car.firstService = serviceNumber;
            car.polarization = c % 2;
            // The size before push_back is the index the new carrier will have.
            const auto carrierIndex = static_cast<std::uint32_t>(image.carriers.size());
            image.carriers.push_back(car);
            for (std::size_t v = 0; v < servicesPerCarrier; ++v) {
                Service svc;
                svc.name = "Svc " + std::to_string(serviceNumber + 1);
                svc.programNumber = static_cast<std::uint32_t>(v + 1);
                svc.carrierIndex = carrierIndex;
                // Every fourth service of a carrier gets type 2 and, below, 0x2000 in place of a
                // video PID.
                svc.serviceType = v % 4 == 3 ? 2 : 1;
                svc.videoPid = svc.serviceType == 1 ? 100 + static_cast<std::uint32_t>(v) : 0x2000;
                svc.audioPid = 200 + static_cast<std::uint32_t>(v);
                svc.freeToAir = v % 3 == 0 ? 0 : 1;
                image.services.push_back(svc);
                ++serviceNumber;
            }
        }
    }
    // Fillers go after the real satellites, so the carriers' satellite indexes stay right. With 85
    // or more real ones none is added.
    for (std::size_t s = satelliteCount; s < 85; ++s) {
        Satellite filler;
        filler.name = "NewSat " + std::to_string(s - satelliteCount + 1);
        image.satellites.push_back(filler);
    }
    return image;
}

void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in a failed state too, so one check covers opening and
    // writing.
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

} // namespace vexo::testsupport
