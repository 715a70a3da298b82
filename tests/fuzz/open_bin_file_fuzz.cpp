// libFuzzer target: any bytes as a BIN file. Besides the sanitizers' own checks, every call must
// leave a database whose links and indices hold, and no working file behind.

#include "database/bin_reader.h"
#include "database/database.h"
#include "platform/prompt.h"
#include "platform/temp_dir.h"
#include "support/silent_prompt.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

using namespace vexo;

// Aborts instead of returning an error, because libFuzzer records an input as a failure when the
// process dies on it; unlike assert, this also works with NDEBUG defined.
void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "broken database after reading: %s\n", what);
        std::abort();
    }
}

// Checks the links from both ends: each list entry must point back to its owner, and the list
// lengths must add up to the SDB's totals, so a record missing from the lists shows up even when
// every listed one is sound.
void checkSdb(const database::StaticDatabase& sdb) {
    require(sdb.lnbCount <= database::kMaxLnbs, "LNB count");
    require(sdb.satelliteCount() <= database::kMaxSatellites, "satellite count");
    require(sdb.carrierCount() <= database::kMaxCarriers, "carrier count");
    require(sdb.serviceCount() <= database::kMaxServices, "service count");
    std::size_t listed = 0;
    for (const auto& sat : sdb.satellites) {
        require(sat->lnbIndex() < database::kMaxLnbs, "satellite LNB index");
        require(sat->carrierCount() == sat->carrierList.size(), "satellite carrier count");
        for (const database::CarrierRecord* c : sat->carrierList)
            require(c && c->satellite == sat.get(), "carrier list link");
        listed += sat->carrierList.size();
    }
    require(listed == sdb.carrierCount(), "every carrier in one satellite list");
    std::size_t services = 0;
    for (const auto& c : sdb.carriers) {
        require(c->serviceCount() == c->serviceList.size(), "carrier service count");
        for (const database::ServiceRecord* s : c->serviceList)
            require(s && s->carrier == c.get(), "service list link");
        services += c->serviceList.size();
    }
    require(services == sdb.serviceCount(), "every service in one carrier list");
    // With the length equal to the service count, every index in range and none seen twice, each
    // service must occur exactly once. For three services 2, 0, 1 passes, while 0, 0, 2 stops at
    // the second 0. The range test comes first so that seen is not read past its end.
    std::vector<bool> seen(sdb.serviceCount(), false);
    require(sdb.serviceOrder.size() == sdb.serviceCount(), "order list length");
    for (std::uint16_t i : sdb.serviceOrder) {
        require(i < seen.size() && !seen[i], "order list is a permutation");
        seen[i] = true;
    }
    for (const auto& g : sdb.favourites) {
        require(g.tvMembers.size() <= database::kMaxTvMembers, "TV members");
        require(g.radioMembers.size() <= database::kMaxRadioMembers, "radio members");
        // The counts kept in the group must match the lists, since code may go by either.
        require(g.tvCount() == g.tvMembers.size() && g.radioCount() == g.radioMembers.size(),
                "group counts");
        for (std::uint16_t m : g.tvMembers)
            require(m < sdb.serviceCount(), "TV member index");
        for (std::uint16_t m : g.radioMembers)
            require(m < sdb.serviceCount(), "radio member index");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // libFuzzer calls this function many times in one process, so the directories are made once
    // and reused. The input has its own directory, which lets the check below demand that the
    // reader's one is empty.
    static platform::TempDir inputs = *platform::TempDir::create();
    static platform::TempDir temp = *platform::TempDir::create();
    const auto path = inputs.file("input.bin");
    {
        // The inner scope closes the stream, so the bytes are on file before the reader opens it.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    testsupport::SilentPrompt prompt;
    database::Database db(32, 16);
    // The result is ignored on purpose: refusing arbitrary bytes is a valid outcome, and the
    // checks below must hold after a refusal as well.
    database::openBinFile(db, prompt, temp, path);

    require(std::filesystem::is_empty(temp.path()), "working files left behind");
    std::size_t roots = 0;
    for (std::uint8_t slot = 0; slot < database::kMaxSdbSlots; ++slot)
        if (db.slotInUse(slot)) {
            checkSdb(db.sdbSlots[slot]);
            require(database::sdbRootOfSlot(db, slot) != nullptr, "root of an open slot");
        }
    // Together with the root lookup for each slot, the equal totals rule out a root left in the
    // tree without an open SDB.
    roots = database::sdbRootsInTreeOrder(db).size();
    require(roots == db.sdbCount(), "one root per open SDB");
    return 0;
}
