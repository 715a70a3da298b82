/*
 * Turns a JSON description of an ECF configuration file into structures and those structures into
 * the bytes of the file. Parsing walks down from manufacturers to products, configurations and
 * their tables, passing along a path text so that an error can name the exact place. Limits that
 * tie values together or depend on the file's fields are checked in one separate pass, which runs
 * after parsing and again before writing. The writer then appends records depth first to one
 * growing buffer, and goes back to fill in each record's "next" offset once all that belongs to it
 * has been appended. Failures are reported by throwing EcfDescriptionError.
 */
#include "app/ecf_description.h"

#include "database/bits.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <limits>
#include <set>

namespace vexo::app {

namespace {

using nlohmann::json;

// The eight bytes of urtParams follow the partition records inside their block.
constexpr std::string_view kUrtParamsNeedPartitions =
    "a configuration without partitions cannot hold them";

// Does not return, so callers use it as the last word on a bad value and go on without an else. An
// empty `where` stands for the root object, whose messages carry no path prefix.
[[noreturn]] void fail(const std::string& where, std::string_view what) {
    throw EcfDescriptionError(where.empty() ? std::string(what) : where + ": " + std::string(what));
}

// Extends a path by a key. With the index form below it builds texts such as
// "manufacturers[0].products[2].name"; at the root the key stands alone, without a leading dot.
std::string at(const std::string& where, std::string_view key) {
    return where.empty() ? std::string(key) : where + '.' + std::string(key);
}

// Extends a path by a list position, counted from 0 as in the JSON list.
std::string at(const std::string& where, std::size_t index) {
    return where + '[' + std::to_string(index) + ']';
}

// Every object may carry "comment" (a text or a list of texts) for the reader of the
// description; anything else must be a key the object knows, so a misspelt key is not silently
// dropped.
void checkKeys(const json& object, const std::string& where,
               std::initializer_list<std::string_view> known) {
    // Must come first: the object type is settled here, and the lookups that callers make
    // afterwards rely on it.
    if (!object.is_object())
        fail(where, "expected an object");
    // Only the names of keys are judged here, apart from "comment". Missing keys and wrong value
    // types are left to the functions that read each value.
    for (const auto& [key, value] : object.items()) {
        if (key == "comment") {
            const bool text =
                value.is_string() ||
                (value.is_array() && std::all_of(value.begin(), value.end(), [](const json& line) {
                     return line.is_string();
                 }));
            // An empty list passes as a comment, because all_of holds for no elements.
            if (!text)
                fail(at(where, key), "expected a text or a list of texts");
            continue;
        }
        if (std::find(known.begin(), known.end(), key) == known.end())
            fail(where, "unknown key \"" + key + "\"");
    }
}

// Returns null for an absent key, which lets callers tell "absent" from "present but empty or
// zero". The pointer refers into `object` and is good only while that object lives unchanged.
const json* find(const json& object, std::string_view key) {
    const auto it = object.find(std::string(key));
    return it == object.end() ? nullptr : &*it;
}

// The reference points into `object`, as with find(); an absent key ends in an exception, so there
// is no null case for callers to handle.
const json& require(const json& object, const std::string& where, std::string_view key) {
    const json* value = find(object, key);
    if (!value)
        fail(where, "missing key \"" + std::string(key) + "\"");
    return *value;
}

// A number is a JSON integer or, for addresses and tags that read better so, a text "0x..." in
// hexadecimal.
std::uint64_t number(const json& value, const std::string& where, std::uint64_t max) {
    std::uint64_t n = 0;
    // Unsigned is tested first because values above the signed 64-bit maximum fit only that type.
    // The next branch is left with integers stored as signed, which are refused when negative
    // before the cast could turn them into huge numbers.
    if (value.is_number_unsigned()) {
        n = value.get<std::uint64_t>();
    } else if (value.is_number_integer()) {
        const std::int64_t signedValue = value.get<std::int64_t>();
        if (signedValue < 0)
            fail(where, std::to_string(signedValue) + " is out of range 0.." + std::to_string(max));
        n = static_cast<std::uint64_t>(signedValue);
    } else if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        // At least one digit and at most 16 after the prefix: 16 hexadecimal digits fill 64 bits
        // exactly, so the stoull below can neither fail nor overflow. "0x" alone is refused, and
        // so is a sign or a blank, which stoull by itself would accept.
        if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X') ||
            text.size() > 2 + 16 || !std::all_of(text.begin() + 2, text.end(), [](char c) {
                return std::isxdigit(static_cast<unsigned char>(c));
            }))
            fail(where, "expected a number or a hexadecimal text \"0x...\", not \"" + text + "\"");
        // The prefix is cut off first, so "0x1F" is read as "1F" and gives 31.
        n = std::stoull(text.substr(2), nullptr, 16);
    } else {
        // Fractions such as 1.5, booleans and null end up here; nothing is rounded or converted.
        fail(where, "expected a number, not " + value.dump());
    }
    // One limit check for all notations, so 256 and "0x100" are both refused for a byte.
    if (n > max)
        fail(where, std::to_string(n) + " is out of range 0.." + std::to_string(max));
    return n;
}

// Reads an optional number, with 0 for an absent key. The limit passed on is the maximum of T,
// which makes the narrowing cast lossless: for a one-byte T, 255 passes and 256 throws.
template <typename T>
T numberAt(const json& object, const std::string& where, std::string_view key) {
    const json* value = find(object, key);
    return value ? static_cast<T>(number(*value, at(where, key), std::numeric_limits<T>::max()))
                 : T{};
}

// Same range rule as numberAt(), but an absent key is an error instead of 0.
template <typename T>
T requiredNumber(const json& object, const std::string& where, std::string_view key) {
    return static_cast<T>(
        number(require(object, where, key), at(where, key), std::numeric_limits<T>::max()));
}

std::string text(const json& value, const std::string& where) {
    if (!value.is_string())
        fail(where, "expected a text, not " + value.dump());
    return value.get<std::string>();
}

// An absent key and an empty text give the same result. A key that is present with another type,
// null included, still throws.
std::string textAt(const json& object, const std::string& where, std::string_view key) {
    const json* value = find(object, key);
    return value ? text(*value, at(where, key)) : std::string();
}

std::string requiredText(const json& object, const std::string& where, std::string_view key) {
    return text(require(object, where, key), at(where, key));
}

// Passes its argument through after the type check, so it can wrap a value right where it is used.
// An empty list is accepted.
const json& array(const json& value, const std::string& where) {
    if (!value.is_array())
        fail(where, "expected a list");
    return value;
}

// Opaque bytes as hexadecimal digits; spaces between them are allowed for reading.
template <std::size_t N>
std::array<std::uint8_t, N> hexBytes(const json& value, const std::string& where) {
    if (!value.is_string())
        fail(where, "expected a text of hexadecimal digits");
    // Digits are gathered first and paired afterwards, so spaces may stand anywhere, even inside a
    // pair: "0A 1B" and "0 A1B" both give the bytes 0x0A and 0x1B.
    std::string digits;
    for (char c : value.get_ref<const std::string&>()) {
        if (c == ' ')
            continue;
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            fail(where, "\"" + std::string(1, c) + "\" is not a hexadecimal digit");
        digits += c;
    }
    // The length must match exactly; short input is not padded. This also guarantees that each
    // substr below finds two digits.
    if (digits.size() != 2 * N)
        fail(where, "expected " + std::to_string(N) + " bytes (" + std::to_string(2 * N) +
                        " hexadecimal digits), not " + std::to_string(digits.size()) + " digits");
    std::array<std::uint8_t, N> bytes{};
    for (std::size_t i = 0; i < N; ++i)
        bytes[i] = static_cast<std::uint8_t>(std::stoul(digits.substr(2 * i, 2), nullptr, 16));
    return bytes;
}

// Only the record name is mandatory; the other fields become empty or 0. How the two addresses
// relate is checked later, in checkConfiguration(), when both are known.
EcfPartitionDescription parsePartition(const json& o, const std::string& where) {
    checkKeys(o, where,
              {"recordName", "label", "compressed", "imageType", "targetCode", "startAddress",
               "endAddress", "extraAddress"});
    EcfPartitionDescription p;
    p.recordName = requiredText(o, where, "recordName");
    p.label = textAt(o, where, "label");
    p.compressed = numberAt<std::uint8_t>(o, where, "compressed");
    p.imageType = numberAt<std::uint8_t>(o, where, "imageType");
    p.targetCode = numberAt<std::uint8_t>(o, where, "targetCode");
    p.startAddress = numberAt<std::uint32_t>(o, where, "startAddress");
    p.endAddress = numberAt<std::uint32_t>(o, where, "endAddress");
    p.extraAddress = numberAt<std::uint32_t>(o, where, "extraAddress");
    return p;
}

// All four fields are optional, so an empty object gives the same values as leaving the whole key
// out.
EcfUrtParamsDescription parseUrtParams(const json& o, const std::string& where) {
    checkKeys(o, where, {"headerTag", "dataTag", "sectionKb", "packetSize"});
    EcfUrtParamsDescription u;
    u.headerTag = numberAt<std::uint8_t>(o, where, "headerTag");
    u.dataTag = numberAt<std::uint16_t>(o, where, "dataTag");
    u.sectionKb = numberAt<std::uint16_t>(o, where, "sectionKb");
    u.packetSize = numberAt<std::uint16_t>(o, where, "packetSize");
    return u;
}

// The id and the size must be given, since a silent 0 could not be told from a real value; the
// remaining fields default to 0.
EcfE2pRegionDescription parseE2pRegion(const json& o, const std::string& where) {
    checkKeys(o, where, {"id", "rounding", "bitCount", "start", "size"});
    EcfE2pRegionDescription r;
    r.id = requiredNumber<std::uint8_t>(o, where, "id");
    r.rounding = numberAt<std::uint8_t>(o, where, "rounding");
    r.bitCount = numberAt<std::uint8_t>(o, where, "bitCount");
    r.start = numberAt<std::uint32_t>(o, where, "start");
    r.size = requiredNumber<std::uint32_t>(o, where, "size");
    return r;
}

// Both texts are required in each entry. An empty list gives an empty table, which the caller
// keeps apart from an absent one.
std::vector<EcfLanguageDescription> parseLanguages(const json& value, const std::string& where) {
    std::vector<EcfLanguageDescription> table;
    const json& list = array(value, where);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string w = at(where, i);
        checkKeys(list[i], w, {"code", "label"});
        table.push_back({requiredText(list[i], w, "code"), requiredText(list[i], w, "label")});
    }
    return table;
}

// Reads one configuration, with only the name mandatory. The partitions have to be read before
// urtParams, because the test there looks at the list filled just above it.
EcfConfigurationDescription parseConfiguration(const json& o, const std::string& where) {
    checkKeys(o, where,
              {"name", "byte128", "byte129", "partitions", "urtParams", "e2pRegions", "extraBlock",
               "osdLanguages", "audioLanguages"});
    EcfConfigurationDescription c;
    c.name = requiredText(o, where, "name");
    c.byte128 = numberAt<std::uint8_t>(o, where, "byte128");
    c.byte129 = numberAt<std::uint8_t>(o, where, "byte129");
    if (const json* list = find(o, "partitions")) {
        const std::string w = at(where, "partitions");
        // array() in the loop condition runs before the first element is touched, so a value that
        // is not a list fails with its path instead of being indexed. The other loops of this form
        // rely on the same order.
        for (std::size_t i = 0; i < array(*list, w).size(); ++i)
            c.partitions.push_back(parsePartition((*list)[i], at(w, i)));
    }
    if (const json* params = find(o, "urtParams")) {
        // The mere presence of the key is refused here, even if all its values are 0.
        // checkConfiguration() sees only the parsed numbers and can object only to nonzero ones.
        if (c.partitions.empty())
            fail(at(where, "urtParams"), kUrtParamsNeedPartitions);
        c.urtParams = parseUrtParams(*params, at(where, "urtParams"));
    }
    if (const json* list = find(o, "e2pRegions")) {
        const std::string w = at(where, "e2pRegions");
        for (std::size_t i = 0; i < array(*list, w).size(); ++i)
            c.e2pRegions.push_back(parseE2pRegion((*list)[i], at(w, i)));
    }
    // The value stays unset when the key is absent, and that decides whether the block is written
    // at all. Sixteen zeros or any other all-zero content would still count as a block.
    if (const json* extra = find(o, "extraBlock"))
        c.extraBlock = hexBytes<kEcfExtraDataSize>(*extra, at(where, "extraBlock"));
    // An empty list still sets the table, so the file gets a language block with a count of 0,
    // whereas an absent key gives no block.
    if (const json* list = find(o, "osdLanguages"))
        c.osdLanguages = parseLanguages(*list, at(where, "osdLanguages"));
    if (const json* list = find(o, "audioLanguages"))
        c.audioLanguages = parseLanguages(*list, at(where, "audioLanguages"));
    return c;
}

EcfProductDescription parseProduct(const json& o, const std::string& where) {
    checkKeys(o, where,
              {"name", "productByte", "switchFieldLevel", "entries", "entryCount",
               "secondGroupCount", "configurations"});
    EcfProductDescription p;
    p.name = requiredText(o, where, "name");
    p.productByte = numberAt<std::uint8_t>(o, where, "productByte");
    p.switchFieldLevel = numberAt<std::uint8_t>(o, where, "switchFieldLevel");
    const json* entries = find(o, "entries");
    const json* entryCount = find(o, "entryCount");
    // Both keys determine the length of the same vector, so accepting the two together would leave
    // open which one counts.
    if (entries && entryCount)
        fail(where, "give either \"entries\" or \"entryCount\", not both");
    if (entries) {
        const std::string w = at(where, "entries");
        for (std::size_t i = 0; i < array(*entries, w).size(); ++i)
            p.entries.push_back(hexBytes<kEcfProductEntrySize>((*entries)[i], at(w, i)));
    } else if (entryCount) {
        // Entries the program does not interpret, written as zeros.
        p.entries.resize(numberAt<std::uint8_t>(o, where, "entryCount"));
    }
    // Not compared with the number of entries yet; checkDescription() does that for parsed
    // descriptions and for those built in code alike.
    p.secondGroupCount = numberAt<std::uint8_t>(o, where, "secondGroupCount");
    if (const json* list = find(o, "configurations")) {
        const std::string w = at(where, "configurations");
        for (std::size_t i = 0; i < array(*list, w).size(); ++i)
            p.configurations.push_back(parseConfiguration((*list)[i], at(w, i)));
    }
    return p;
}

// A manufacturer without "products" is valid and ends up as a record with a product count of 0.
EcfManufacturerDescription parseManufacturer(const json& o, const std::string& where) {
    checkKeys(o, where, {"id", "products"});
    EcfManufacturerDescription m;
    m.id = requiredNumber<std::uint8_t>(o, where, "id");
    if (const json* list = find(o, "products")) {
        const std::string w = at(where, "products");
        for (std::size_t i = 0; i < array(*list, w).size(); ++i)
            m.products.push_back(parseProduct((*list)[i], at(w, i)));
    }
    return m;
}

// What the file can hold, checked on the parsed description and again before writing one that
// was put together in code: a text must fit its field with its NUL, a count its byte.
void checkText(const std::string& s, const std::string& where, std::size_t maxBytes) {
    // Texts are stored byte for byte and NUL-terminated, so the limit counts bytes and a NUL
    // cannot be part of one.
    if (s.find('\0') != std::string::npos)
        fail(where, "a text cannot hold a NUL character");
    // The size leaves out the terminating NUL, so `maxBytes` has to be the field width less one
    // where a NUL must follow. Characters outside ASCII take several bytes in UTF-8 and use up the
    // limit faster.
    if (s.size() > maxBytes)
        fail(where, "\"" + s + "\" is longer than " + std::to_string(maxBytes) + " bytes");
}

// Guards the later narrowing of list sizes: 256 records in a one-byte count would be stored as 0.
void checkCount(std::size_t count, const std::string& where, std::size_t max) {
    if (count > max)
        fail(where, std::to_string(count) + " entries, more than the " + std::to_string(max) +
                        " the file can count");
}

void checkRange(std::uint64_t value, const std::string& where, std::uint64_t max) {
    if (value > max)
        fail(where, std::to_string(value) + " is out of range 0.." + std::to_string(max));
}

void checkLanguages(const std::vector<EcfLanguageDescription>& table, const std::string& where) {
    checkCount(table.size(), where, 255);
    for (std::size_t i = 0; i < table.size(); ++i) {
        checkText(table[i].code, at(at(where, i), "code"), kEcfLanguageCodeMax);
        checkText(table[i].label, at(at(where, i), "label"), kEcfLanguageLabelMax);
    }
}

// Checks one configuration regardless of where it came from. The parser has already enforced some
// of this, but a description put together in code passes through here alone.
void checkConfiguration(const EcfConfigurationDescription& c, const std::string& where) {
    checkText(c.name, at(where, "name"), kEcfConfigNameMax);
    const std::string partitions = at(where, "partitions");
    checkCount(c.partitions.size(), partitions, 255);
    for (std::size_t i = 0; i < c.partitions.size(); ++i) {
        const EcfPartitionDescription& p = c.partitions[i];
        const std::string w = at(partitions, i);
        checkText(p.recordName, at(w, "recordName"), kEcfRecordNameMax);
        checkText(p.label, at(w, "label"), kEcfLabelMax);
        // The field is a whole byte, so the parser lets 0 to 255 through; only 0 and 1 are
        // accepted from here on.
        checkRange(p.compressed, at(w, "compressed"), 1);
        // The image is padded to endAddress - startAddress; a region that ends before it
        // starts has no size.
        if (p.endAddress < p.startAddress)
            fail(w, "endAddress is below startAddress");
    }
    const EcfUrtParamsDescription& u = c.urtParams;
    // The urtParams are a plain member with no mark for "not given", so a nonzero field is the
    // sign that they were set. Without this check they would be lost, as writeConfiguration()
    // skips them when there are no partitions.
    if (c.partitions.empty() &&
        (u.headerTag != 0 || u.dataTag != 0 || u.sectionKb != 0 || u.packetSize != 0))
        fail(at(where, "urtParams"), kUrtParamsNeedPartitions);
    const std::string regions = at(where, "e2pRegions");
    checkCount(c.e2pRegions.size(), regions, 255);
    // Starts fresh for each configuration, so the same region id may appear again in another one.
    std::set<std::uint8_t> ids;
    for (std::size_t i = 0; i < c.e2pRegions.size(); ++i) {
        const EcfE2pRegionDescription& r = c.e2pRegions[i];
        checkRange(r.rounding, at(at(regions, i), "rounding"), 1);
        // The reader keeps one size per id; a second record would silently replace the first.
        if (!ids.insert(r.id).second)
            fail(at(regions, i), "region id " + std::to_string(r.id) + " is already described");
    }
    if (c.osdLanguages)
        checkLanguages(*c.osdLanguages, at(where, "osdLanguages"));
    if (c.audioLanguages)
        checkLanguages(*c.audioLanguages, at(where, "audioLanguages"));
}

// Walks the whole tree and throws at the first violation. The writing functions do no checks of
// their own on counts and texts and depend on this having passed: 0xFFFF matches the two-byte
// counts, 255 the one-byte ones.
void checkDescription(const EcfDescription& d) {
    checkCount(d.manufacturers.size(), "manufacturers", 0xFFFF);
    for (std::size_t i = 0; i < d.manufacturers.size(); ++i) {
        const std::string wm = at("manufacturers", i);
        const auto& products = d.manufacturers[i].products;
        checkCount(products.size(), at(wm, "products"), 0xFFFF);
        for (std::size_t j = 0; j < products.size(); ++j) {
            const EcfProductDescription& p = products[j];
            const std::string wp = at(at(wm, "products"), j);
            checkText(p.name, at(wp, "name"), kEcfProductNameMax);
            // 0: the LNB records hold the switching fields, 1: the satellites, 2: the carriers.
            checkRange(p.switchFieldLevel, at(wp, "switchFieldLevel"), 2);
            checkCount(p.entries.size(), at(wp, "entries"), 255);
            // Keeps the second group within the entries, so that `n - m` in writeProduct() cannot
            // wrap below zero.
            checkRange(p.secondGroupCount, at(wp, "secondGroupCount"), p.entries.size());
            checkCount(p.configurations.size(), at(wp, "configurations"), 255);
            for (std::size_t k = 0; k < p.configurations.size(); ++k)
                checkConfiguration(p.configurations[k], at(at(wp, "configurations"), k));
        }
    }
}

// Appends records to the file image; offsets are positions in it.
class Writer {
  public:
    // Appends `size` zero bytes and returns where they start. Callers keep this offset, not a
    // pointer, because a later reserve() may move the buffer; fields they do not set stay 0.
    std::size_t reserve(std::size_t size) {
        const std::size_t offset = bytes_.size();
        bytes_.resize(offset + size, 0);
        return offset;
    }
    std::size_t size() const { return bytes_.size(); }
    // The pointer is valid only until the next reserve(), so it is used at once and not stored.
    std::uint8_t* at(std::size_t offset) { return bytes_.data() + offset; }
    void u8(std::size_t offset, std::uint8_t v) { bytes_[offset] = v; }
    void u16(std::size_t offset, std::uint16_t v) { database::storeU16(at(offset), v); }
    void u32(std::size_t offset, std::uint32_t v) { database::storeU32(at(offset), v); }
    // Copies without the terminator and without a bounds check: the field must be freshly
    // reserved, and the text must have passed checkText().
    void text(std::size_t offset, const std::string& s) {
        std::copy(s.begin(), s.end(), at(offset)); // the NUL is already there
    }
    template <std::size_t N> void raw(std::size_t offset, const std::array<std::uint8_t, N>& b) {
        std::copy(b.begin(), b.end(), at(offset));
    }
    // The absolute offset that a "next" field points at: where the next record begins.
    std::uint32_t here() const {
        // Offsets are stored in four bytes, so a larger position would be cut to a wrong one by
        // the cast.
        if (bytes_.size() > std::numeric_limits<std::uint32_t>::max())
            throw EcfDescriptionError("the file would be larger than 4 GiB, which its offsets "
                                      "cannot address");
        return static_cast<std::uint32_t>(bytes_.size());
    }
    // Hands the buffer over without copying; the writer is finished after this call.
    std::vector<std::uint8_t> take() { return std::move(bytes_); }

  private:
    std::vector<std::uint8_t> bytes_;
};

// Keeps the low eight bits only, so it relies on checkCount() having limited the size to 255.
std::uint8_t count8(std::size_t n) {
    return static_cast<std::uint8_t>(n);
}

// A 16-byte block header whose byte 9 holds the number of records that follow.
void blockHeader(Writer& w, std::size_t records) {
    const std::size_t h = w.reserve(kEcfBlockHeaderSize);
    w.u8(h + 9, count8(records));
}

// Writes the header and one fixed-size entry per language. The label begins at byte 4 of an entry,
// so the code and its NUL have the four bytes before it. `kind` tells the two tables apart, as
// their layout is the same.
void writeLanguageBlock(Writer& w, const std::vector<EcfLanguageDescription>& table,
                        std::uint8_t kind) {
    const std::size_t h = w.reserve(kEcfLanguageHeaderSize);
    w.text(h, "LG");
    w.u8(h + 3, count8(table.size()));
    w.u8(h + 4, kind);
    for (const EcfLanguageDescription& language : table) {
        const std::size_t e = w.reserve(kEcfLanguageEntrySize);
        w.text(e, language.code);
        w.text(e + 4, language.label);
    }
}

// Writes the fixed record first and its data blocks after it, in the order partitions, regions,
// extra block, OSD languages, audio languages. Absent blocks leave no gap, so the counts and flags
// in bytes 132 to 135 are what tells which blocks follow.
void writeConfiguration(Writer& w, const EcfConfigurationDescription& c) {
    const std::size_t r = w.reserve(kEcfConfigurationSize);
    // Counts tables that are set, not their entries: two empty tables still give 2, matching the
    // blocks written below.
    const std::size_t languageBlocks = (c.osdLanguages ? 1u : 0u) + (c.audioLanguages ? 1u : 0u);
    w.text(r, c.name);
    w.u8(r + 128, c.byte128);
    w.u8(r + 129, c.byte129);
    w.u8(r + 132, c.extraBlock ? 1 : 0);
    w.u8(r + 133, count8(c.e2pRegions.size()));
    w.u8(r + 134, count8(c.partitions.size()));
    w.u8(r + 135, count8(languageBlocks));

    if (!c.partitions.empty()) {
        blockHeader(w, c.partitions.size());
        for (const EcfPartitionDescription& p : c.partitions) {
            const std::size_t e = w.reserve(kEcfPartitionSize);
            w.text(e, p.recordName);
            w.text(e + 16, p.label);
            w.u8(e + 48, p.compressed);
            w.u8(e + 50, p.imageType);
            w.u8(e + 51, p.targetCode);
            w.u32(e + 52, p.startAddress);
            w.u32(e + 56, p.endAddress);
            w.u32(e + 60, p.extraAddress);
        }
        // Written whenever there is at least one partition, even if all values are 0, so the size
        // of the partition block depends on the record count alone.
        const std::size_t u = w.reserve(kEcfUrtParamsSize);
        w.u8(u, c.urtParams.headerTag);
        w.u16(u + 2, c.urtParams.dataTag);
        w.u16(u + 4, c.urtParams.sectionKb);
        w.u16(u + 6, c.urtParams.packetSize);
    }
    if (!c.e2pRegions.empty()) {
        blockHeader(w, c.e2pRegions.size());
        for (const EcfE2pRegionDescription& region : c.e2pRegions) {
            const std::size_t e = w.reserve(kEcfE2pRegionSize);
            w.u8(e, region.id);
            w.u8(e + 2, region.rounding);
            w.u8(e + 3, region.bitCount);
            w.u32(e + 8, region.start);
            w.u32(e + 12, region.size);
        }
    }
    if (c.extraBlock) {
        // The header stays all zero: unlike the partition and region headers, it carries no record
        // count.
        w.reserve(kEcfBlockHeaderSize);
        // The inner reserve() finishes before raw() asks for an address, so the copy goes into the
        // buffer as it is after any move.
        w.raw(w.reserve(kEcfExtraDataSize), *c.extraBlock);
    }
    if (c.osdLanguages)
        writeLanguageBlock(w, *c.osdLanguages, kEcfOsdLanguageKind);
    if (c.audioLanguages)
        writeLanguageBlock(w, *c.audioLanguages, kEcfAudioLanguageKind);
    // Filled in last, because the end of the blocks is known only now. `r` is still right after
    // all the appending since it is an offset.
    w.u32(r + 144, w.here());
}

// Writes the product record, then its configurations, then the table of entries. The last `m` of
// the `n` entries form the second group: with n = 5 and m = 2, entries 0 to 2 go in the first
// group and 3 and 4 in the second.
void writeProduct(Writer& w, const EcfProductDescription& p) {
    const std::size_t r = w.reserve(kEcfProductSize);
    const std::size_t n = p.entries.size();
    const std::size_t m = p.secondGroupCount;
    w.u8(r + 3, p.productByte);
    w.text(r + 4, p.name);
    w.u8(r + 37, count8(p.configurations.size()));
    w.u8(r + 38, p.switchFieldLevel);
    w.u8(r + 39, count8(n));
    w.u8(r + 42, count8(m));
    for (const EcfConfigurationDescription& c : p.configurations)
        writeConfiguration(w, c);
    // The reader finds the table by counting back from the next product record, so it must end
    // exactly where that record begins.
    w.reserve(kEcfProductGroupHeaderSize);
    // The first group's header above is written even when this loop has nothing to do, as with no
    // entries or with all of them in the second group.
    for (std::size_t i = 0; i < n - m; ++i)
        w.raw(w.reserve(kEcfProductEntrySize), p.entries[i]);
    // An empty second group gets no header either, so the length of the table follows from both
    // counts: n entries plus one or two group headers.
    if (m > 0) {
        w.reserve(kEcfProductGroupHeaderSize);
        for (std::size_t i = n - m; i < n; ++i)
            w.raw(w.reserve(kEcfProductEntrySize), p.entries[i]);
    }
    // Nothing may be appended for this product after this point, or the offset would no longer
    // mark the end of its table.
    w.u32(r + 44, w.here());
}

} // namespace

// The one key "manufacturers" is required but may hold an empty list. The description is returned
// only after the full check, so a caller does not receive a partly valid one.
EcfDescription parseEcfDescription(const nlohmann::json& description) {
    checkKeys(description, "", {"manufacturers"});
    EcfDescription d;
    const json& list = array(require(description, "", "manufacturers"), "manufacturers");
    for (std::size_t i = 0; i < list.size(); ++i)
        d.manufacturers.push_back(parseManufacturer(list[i], at("manufacturers", i)));
    checkDescription(d);
    return d;
}

// Syntax errors are turned into EcfDescriptionError, so callers handle bad JSON and bad content in
// the same way. The parsing of the content stays outside the try block, and its errors keep their
// own path and text.
EcfDescription parseEcfDescriptionText(std::string_view text) {
    json description;
    try {
        description = json::parse(text.begin(), text.end());
    } catch (const json::parse_error& e) {
        throw EcfDescriptionError(std::string("not JSON: ") + e.what());
    }
    return parseEcfDescription(description);
}

std::vector<std::uint8_t> buildEcf(const EcfDescription& description) {
    // Done before the first byte is produced, since the casts and copies below take the limits for
    // granted.
    checkDescription(description);
    Writer w;
    const std::size_t header = w.reserve(kEcfHeaderSize);
    w.u8(header, 'K');
    w.u8(header + 1, 'C');
    // The cast loses nothing, as more than 0xFFFF manufacturers have already been refused; the
    // same goes for the product count below.
    w.u16(header + 14, static_cast<std::uint16_t>(description.manufacturers.size()));
    for (const EcfManufacturerDescription& m : description.manufacturers) {
        const std::size_t r = w.reserve(kEcfManufacturerSize);
        w.u8(r, m.id);
        w.u16(r + 2, static_cast<std::uint16_t>(m.products.size()));
        for (const EcfProductDescription& p : m.products)
            writeProduct(w, p);
        // Set after all products are written, so it skips over them to the next manufacturer.
        // Without products it points just behind this record, and for the last manufacturer it
        // equals the size of the file.
        w.u32(r + 4, w.here());
    }
    return w.take();
}

} // namespace vexo::app
