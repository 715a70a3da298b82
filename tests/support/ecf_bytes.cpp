/*
 * Builds a file of manufacturers, products and configurations chained by file offsets, for tests
 * of a reader. File::bytes hands the tree to Layout, which works in two passes: it first writes
 * the records with empty links and notes where each one landed, then patches the links once the
 * positions are known. The record() and blocks() methods produce the bytes of one piece and know
 * nothing of its place in the file. Counts come from the contents unless an override is set, and
 * an override leaves the data itself unchanged.
 */
#include "support/ecf_bytes.h"

#include <algorithm>
#include <functional>

namespace vexo::testsupport::ecf {

namespace {

// Bytes the reader skips; a pattern rather than zeros so that a misplaced read shows.
void filler(ByteWriter& w, std::size_t n, std::uint8_t value = 0xA5) {
    for (std::size_t i = 0; i < n; ++i)
        w.u8(value);
}

// Text fields carry '#' after their NUL, so a reader must stop at the NUL.
constexpr std::uint8_t kTextFill = '#';

// self wins over to, and makes a record point at itself, a chain without an end. With neither set
// the link is the normal one.
std::uint32_t linkOr(const Link& link, std::uint32_t self, std::uint32_t normal) {
    if (link.self)
        return self;
    return link.to.value_or(normal);
}

// Lays the sections out. The first manufacturer follows the header, the first product its
// manufacturer record, the first configuration its product record, the data blocks their
// configuration record; each product's table lies right before the next product record (or, for
// the last product, wherever its "next" offset points). Everything else may go anywhere.
class Layout {
  public:
    // Keeps references only, so both the file and placed must outlive the layout.
    Layout(const File& file, Placed& placed) : file_(file), placed_(placed) {}

    Bytes run() {
        const auto& ms = file_.manufacturers;
        // The header is 2 + 12 + 2 + 8 = 24 bytes, so the first manufacturer starts at offset 24.
        w_.u8(file_.magic[0]).u8(file_.magic[1]);
        filler(w_, 12, 0x11);
        w_.u16(file_.manufacturerCount.value_or(static_cast<std::uint16_t>(ms.size())));
        filler(w_, 8, 0x22);

        // Sized in full before anything is written, because scattered sections fill in their
        // positions by index and out of order.
        placed_ = {};
        placed_.manufacturers.resize(ms.size());
        placed_.products.resize(ms.size());
        placed_.configurations.resize(ms.size());
        placed_.tables.resize(ms.size());
        tableEnds_.resize(ms.size());
        for (std::size_t k = 0; k < ms.size(); ++k) {
            const auto& ps = ms[k].products;
            placed_.products[k].resize(ps.size());
            placed_.configurations[k].resize(ps.size());
            placed_.tables[k].resize(ps.size());
            tableEnds_[k].resize(ps.size());
            for (std::size_t j = 0; j < ps.size(); ++j)
                placed_.configurations[k][j].resize(ps[j].configurations.size());
        }

        for (std::size_t k = 0; k < ms.size(); ++k) {
            if (k == 0)
                manufacturer(0);
            else
                schedule([this, k] { manufacturer(k); });
        }
        // Takes the newest section first, so scattered parts land out of order: of three
        // manufacturers, the third comes before the second. A section may schedule more while it
        // runs, hence it is moved out and popped before the call, and the loop goes on until none
        // is left.
        while (!deferred_.empty()) {
            auto next = std::move(deferred_.back());
            deferred_.pop_back();
            // The gap keeps a scattered section from directly following the one before it.
            filler(w_, 3, 0xEE);
            next();
        }
        patchLinks();
        return w_.bytes;
    }

  private:
    // Unless the placement is scattered the section runs at once, which yields plain file order. A
    // deferred one runs after its caller has returned, so the lambdas capture their indexes by
    // value.
    void schedule(std::function<void()> section) {
        if (file_.placement == Placement::Scattered)
            deferred_.push_back(std::move(section));
        else
            section();
    }

    std::uint32_t here() const { return static_cast<std::uint32_t>(w_.size()); }

    void manufacturer(std::size_t k) {
        const Manufacturer& m = file_.manufacturers[k];
        placed_.manufacturers[k] = here();
        w_.raw(m.record(0));
        for (std::size_t j = 0; j < m.products.size(); ++j) {
            if (j == 0)
                product(k, 0);
            else
                schedule([this, k, j] {
                    // Table and next product are one section, so the end of the table is also the
                    // start of that product.
                    table(k, j - 1);
                    product(k, j);
                });
        }
        // The last product has no successor to bring its table along, so the table goes alone. The
        // check keeps size() - 1 from wrapping around when there are no products.
        if (!m.products.empty())
            schedule([this, k, last = m.products.size() - 1] { table(k, last); });
    }

    // In plain order the product's configurations come next and its table after them; when
    // scattered, only the first configuration is sure to follow directly.
    void product(std::size_t k, std::size_t j) {
        const Product& p = file_.manufacturers[k].products[j];
        placed_.products[k][j] = here();
        w_.raw(p.record(0));
        for (std::size_t c = 0; c < p.configurations.size(); ++c) {
            if (c == 0)
                configuration(k, j, 0);
            else
                schedule([this, k, j, c] { configuration(k, j, c); });
        }
    }

    void table(std::size_t k, std::size_t j) {
        placed_.tables[k][j] = here();
        w_.raw(file_.manufacturers[k].products[j].table());
        // The product's link will point here, just past its table.
        tableEnds_[k][j] = here();
    }

    void configuration(std::size_t k, std::size_t j, std::size_t c) {
        const Config& cfg = file_.manufacturers[k].products[j].configurations[c];
        placed_.configurations[k][j][c] = here();
        w_.raw(cfg.record(0));
        w_.raw(cfg.blocks());
    }

    // Must run after the last section is written, as a link may lead to a record placed later. The
    // offsets 4, 44 and 144 are where the three record() methods write nextOffset.
    void patchLinks() {
        const auto& ms = file_.manufacturers;
        for (std::size_t k = 0; k < ms.size(); ++k) {
            const std::uint32_t at = placed_.manufacturers[k];
            // 0 ends the chain of manufacturers, as it does for configurations below.
            const std::uint32_t following = k + 1 < ms.size() ? placed_.manufacturers[k + 1] : 0;
            w_.patchU32(at + 4, linkOr(ms[k].next, at, following));
            for (std::size_t j = 0; j < ms[k].products.size(); ++j) {
                const Product& p = ms[k].products[j];
                const std::uint32_t pat = placed_.products[k][j];
                // Unlike the other two chains this one does not end in 0: the last product's link
                // still gives the end of its table.
                w_.patchU32(pat + 44, linkOr(p.next, pat, tableEnds_[k][j]));
                const auto& cs = p.configurations;
                for (std::size_t c = 0; c < cs.size(); ++c) {
                    const std::uint32_t cat = placed_.configurations[k][j][c];
                    const std::uint32_t after =
                        c + 1 < cs.size() ? placed_.configurations[k][j][c + 1] : 0;
                    w_.patchU32(cat + 144, linkOr(cs[c].next, cat, after));
                }
            }
        }
    }

    const File& file_;
    Placed& placed_;
    ByteWriter w_;
    // These hold the layout's this pointer, so the object must not move while any are pending.
    std::vector<std::function<void()>> deferred_;
    std::vector<std::vector<std::uint32_t>> tableEnds_;
};

} // namespace

// 96 bytes: 48 of text, 4 single bytes, 3 words and 32 of filler.
Bytes Partition::bytes() const {
    ByteWriter w;
    w.text(recordName, 16, kTextFill);
    w.text(label, 32, kTextFill);
    w.u8(compressed);
    filler(w, 1);
    w.u8(imageType).u8(targetCode);
    w.u32(startAddress).u32(endAddress).u32(extraAddress);
    filler(w, 32);
    return w.bytes;
}

Bytes Urt::bytes() const {
    ByteWriter w;
    w.u8(headerTag);
    filler(w, 1);
    w.u16(dataTag).u16(sectionKb).u16(packetSize);
    return w.bytes;
}

Bytes E2pRegion::bytes() const {
    ByteWriter w;
    w.u8(id);
    filler(w, 1);
    w.u8(rounding).u8(bitCount);
    filler(w, 4);
    w.u32(start).u32(size);
    return w.bytes;
}

// An 8-byte header and 36 bytes for each entry, so two entries make 80. A name of three letters
// fills its field and has no NUL.
Bytes LanguageBlock::bytes() const {
    ByteWriter w;
    w.text(name, 3, kTextFill);
    w.u8(count.value_or(static_cast<std::uint8_t>(entries.size())));
    w.u8(kind);
    filler(w, 3);
    for (const auto& e : entries) {
        w.text(e.code, 4, kTextFill);
        w.text(e.label, 32, kTextFill);
    }
    return w.bytes;
}

namespace {
// A 16-byte block header: a name, the record count in byte 9, filler.
Bytes blockHeader(const char (&name)[4], std::uint8_t count) {
    ByteWriter w;
    w.text(name, 4);
    filler(w, 5, 0x33);
    w.u8(count);
    filler(w, 6, 0x44);
    return w.bytes;
}
} // namespace

// 148 bytes, with the link in the last four. The counts here and those in the block headers have
// separate overrides, so a test can make the two disagree.
Bytes Config::record(std::uint32_t nextOffset) const {
    ByteWriter w;
    w.text(name, 128, kTextFill);
    w.u8(byte128).u8(byte129);
    filler(w, 2);
    w.u8(extraFlag.value_or(extra ? 1 : 0));
    w.u8(e2pCount.value_or(static_cast<std::uint8_t>(e2p.size())));
    w.u8(partitionCount.value_or(static_cast<std::uint8_t>(partitions.size())));
    w.u8(languageBlockCount.value_or(static_cast<std::uint8_t>(languages.size())));
    filler(w, 8);
    w.u32(nextOffset);
    return w.bytes;
}

// The order is fixed: partitions, E2P regions, extra block, languages. An empty group leaves out
// its header too, and the URT record appears only together with partitions.
Bytes Config::blocks() const {
    ByteWriter w;
    if (!partitions.empty()) {
        w.raw(blockHeader(
            "PRT", partitionHeaderCount.value_or(static_cast<std::uint8_t>(partitions.size()))));
        for (const auto& p : partitions)
            w.raw(p.bytes());
        w.raw(urt.bytes());
    }
    if (!e2p.empty()) {
        w.raw(blockHeader("E2P", e2pHeaderCount.value_or(static_cast<std::uint8_t>(e2p.size()))));
        for (const auto& r : e2p)
            w.raw(r.bytes());
    }
    if (extra) {
        w.raw(blockHeader("EXT", 1));
        filler(w, 8, 0x5A);
    }
    for (const auto& block : languages)
        w.raw(block.bytes());
    return w.bytes;
}

// 48 bytes, with the link at 44. The secondGroup byte tells how many of the entries belong to the
// second group.
Bytes Product::record(std::uint32_t nextOffset) const {
    ByteWriter w;
    filler(w, 3);
    w.u8(productByte);
    w.text(name, 33, kTextFill);
    w.u8(configurationCount.value_or(static_cast<std::uint8_t>(configurations.size())));
    w.u8(switchFieldLevel);
    w.u8(entryCount.value_or(static_cast<std::uint8_t>(entries.size())));
    filler(w, 2);
    w.u8(secondGroup);
    filler(w, 1);
    w.u32(nextOffset);
    return w.bytes;
}

Bytes Product::table() const {
    ByteWriter w;
    // The second group takes the last entries: with 5 entries and secondGroup 2, first is 3. The
    // min keeps the subtraction from wrapping when secondGroup exceeds the number of entries.
    const std::size_t first = entries.size() - std::min<std::size_t>(secondGroup, entries.size());
    auto header = [&w](std::uint8_t group, std::size_t count) {
        w.u8('G').u8(group).u8(static_cast<std::uint32_t>(count));
        filler(w, 5, 0x66);
    };
    header(1, first);
    for (std::size_t i = 0; i < first; ++i)
        w.raw(Bytes(entries[i].begin(), entries[i].end()));
    // Tests the field and not the entries left over, so a second header with count 0 is written
    // when there are no entries at all.
    if (secondGroup != 0) {
        header(2, entries.size() - first);
        for (std::size_t i = first; i < entries.size(); ++i)
            w.raw(Bytes(entries[i].begin(), entries[i].end()));
    }
    return w.bytes;
}

Bytes Manufacturer::record(std::uint32_t nextOffset) const {
    ByteWriter w;
    w.u8(id);
    filler(w, 1);
    w.u16(productCount.value_or(static_cast<std::uint16_t>(products.size())));
    w.u32(nextOffset);
    return w.bytes;
}

Bytes File::bytes(Placed* placed) const {
    // Stands in when the caller does not ask for the positions, since Layout needs somewhere to
    // note them for patching.
    Placed local;
    return Layout(*this, placed ? *placed : local).run();
}

} // namespace vexo::testsupport::ecf
