/*
 * Builds an ordered JSON tree from a loaded database. dumpDatabase takes the SDB roots in tree
 * order and then the UBI table, and puts together what the functions for single records return.
 * Links between records are pointers in memory; sdbJson turns them into indices into the arrays of
 * the same SDB, so that a script can follow them. LNB, satellite, carrier, service and UBI objects
 * carry a "words" list beside the decoded fields, and text passes through latin1ToUtf8 before it
 * is stored.
 */
#include "cli/json_dump.h"

#include <unordered_map>

namespace vexo::cli {

using nlohmann::ordered_json;
namespace db = vexo::database;

// Latin-1 byte values equal the first 256 Unicode code points, so a byte below 0x80 stays as it is
// and a higher one becomes two bytes. For 0xE9 the lead byte is 0xC0 | 3 = 0xC3 and the second is
// 0x80 | 0x29 = 0xA9.
std::string latin1ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // The bytes are taken as unsigned: where char is signed, 0xE9 would be negative, pass the test
    // against 0x80 and be copied without conversion.
    for (unsigned char c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

namespace {

// The array is created explicitly, so that the result is an empty list and not null when there is
// nothing to add.
template <std::size_t N> ordered_json words(const std::array<std::uint32_t, N>& w) {
    ordered_json list = ordered_json::array();
    for (std::uint32_t v : w)
        list.push_back(v);
    return list;
}

} // namespace

ordered_json lnbJson(const db::LnbRecord& l) {
    return {{"words", words(l.w)},
            {"freq1", l.freq1()},
            {"freq2", l.freq2()},
            {"lnbType", l.lnbType()},
            {"power", l.power()},
            {"diseqcInput", l.diseqcInput()},
            {"switchInput", l.switchInput()},
            {"toneBurstInput", l.toneBurstInput()},
            {"tone22k", l.tone22k()},
            {"switchType", l.switchType()},
            {"mount", l.mount()}};
}

// The record itself holds its carriers as pointers, which mean nothing in JSON; the caller passes
// them already resolved to indices. The list is taken by value so that it can be moved into the
// object.
ordered_json satelliteJson(const db::SatelliteRecord& s, ordered_json carrierList) {
    return {{"words", words(s.w)},
            {"name", latin1ToUtf8(s.name())},
            {"carrierCount", s.carrierCount()},
            {"lnbIndex", s.lnbIndex()},
            {"position", s.position()},
            {"notFactoryDefault", s.notFactoryDefault()},
            {"east", s.east()},
            {"angle", s.angle()},
            {"carrierList", std::move(carrierList)}};
}

ordered_json carrierJson(const db::CarrierRecord& c, ordered_json serviceList) {
    return {{"words", words(c.w)},
            {"name", latin1ToUtf8(c.name())},
            {"frequency", c.frequency},
            {"symbolRate", c.symbolRate()},
            {"lnbIndex", c.lnbIndex()},
            {"firstService", c.firstService()},
            {"serviceCount", c.serviceCount()},
            {"satelliteIndex", c.satelliteIndex()},
            {"polarization", c.polarization()},
            {"fec", c.fec()},
            {"notFactoryDefault", c.notFactoryDefault()},
            {"serviceList", std::move(serviceList)}};
}

ordered_json serviceJson(const db::ServiceRecord& s) {
    return {{"words", words(s.w)},
            {"name", latin1ToUtf8(s.name())},
            {"programNumber", s.programNumber()},
            {"carrierIndex", s.carrierIndex()},
            {"videoPid", s.videoPid()},
            {"audioPid", s.audioPid()},
            {"pcrPid", s.pcrPid()},
            {"serviceType", s.serviceType()},
            {"freeToAir", s.freeToAir()},
            {"favouriteMask", s.favouriteMask()},
            {"unlocked", s.unlocked()},
            {"notFactoryDefault", s.notFactoryDefault()},
            {"nameFlag", s.nameFlag()},
            {"pidFlag", s.pidFlag()},
            {"carrierPosition", s.carrierPosition}};
}

namespace {

// The root's tag names the slot whose data is written. The two maps must be complete before the
// satellites and carriers are written, because their lists are resolved through them.
ordered_json sdbJson(const db::Database& database, const db::Node& root) {
    const db::StaticDatabase& sdb = database.sdbSlots[root.tag().sdbSlot];
    // Maps a record's address to its place in the carriers array. Looking each link up here avoids
    // a search through up to 65534 carriers for every entry of a satellite's list.
    std::unordered_map<const db::CarrierRecord*, std::size_t> carrierIndex;
    for (std::size_t i = 0; i < sdb.carriers.size(); ++i)
        carrierIndex.emplace(sdb.carriers[i].get(), i);
    std::unordered_map<const db::ServiceRecord*, std::size_t> serviceIndex;
    for (std::size_t i = 0; i < sdb.services.size(); ++i)
        serviceIndex.emplace(sdb.services[i].get(), i);

    ordered_json lnbs = ordered_json::array();
    // Goes by lnbCount and not by the size of the table, so that unused entries stay out of the
    // dump.
    for (std::size_t i = 0; i < sdb.lnbCount; ++i)
        lnbs.push_back(lnbJson(sdb.lnbs[i]));

    ordered_json satellites = ordered_json::array();
    for (const auto& s : sdb.satellites) {
        ordered_json list = ordered_json::array();
        // at() throws when a list names a carrier that this SDB does not own, so a broken link
        // cannot come out as a plausible index.
        for (const db::CarrierRecord* c : s->carrierList)
            list.push_back(carrierIndex.at(c));
        satellites.push_back(satelliteJson(*s, std::move(list)));
    }

    ordered_json carriers = ordered_json::array();
    for (const auto& c : sdb.carriers) {
        ordered_json list = ordered_json::array();
        for (const db::ServiceRecord* s : c->serviceList)
            list.push_back(serviceIndex.at(s));
        carriers.push_back(carrierJson(*c, std::move(list)));
    }

    ordered_json services = ordered_json::array();
    for (const auto& s : sdb.services)
        services.push_back(serviceJson(*s));

    ordered_json favourites = ordered_json::array();
    // The member lists already are indices into the services of the SDB, so they go out as stored,
    // without the lookup that the pointer lists need.
    for (const db::FavouriteGroup& g : sdb.favourites)
        favourites.push_back({{"word", g.w[0]},
                              {"tvName", latin1ToUtf8(g.tvName())},
                              {"radioName", latin1ToUtf8(g.radioName())},
                              {"tvActive", g.tvActive()},
                              {"radioActive", g.radioActive()},
                              {"tvLocked", g.tvLocked()},
                              {"radioLocked", g.radioLocked()},
                              {"tvMembers", g.tvMembers},
                              {"radioMembers", g.radioMembers}});

    // The slot is the place in sdbSlots and the position comes from the root's tag. Both are given
    // because the array order need not be the tree order.
    return {{"name", latin1ToUtf8(root.label())},
            {"slot", root.tag().sdbSlot},
            {"position", root.tag().index},
            {"compressOnSave", sdb.compressOnSave},
            {"lnbs", std::move(lnbs)},
            {"satellites", std::move(satellites)},
            {"carriers", std::move(carriers)},
            {"services", std::move(services)},
            {"serviceOrder", sdb.serviceOrder},
            {"favourites", std::move(favourites)}};
}

} // namespace

ordered_json ubiJson(const db::UserBoxInfo& u, const std::string& name) {
    // The words are taken from the stored form of the record, so they show what a save would write
    // and not how the fields lie in memory. The loop reads four bytes at a time and relies on
    // kFileSize being a multiple of four; 28 bytes give seven words.
    std::array<std::uint8_t, db::UserBoxInfo::kFileSize> raw{};
    u.store(raw.data());
    ordered_json wordList = ordered_json::array();
    for (std::size_t i = 0; i < raw.size(); i += 4)
        wordList.push_back(db::loadU32(raw.data() + i));
    ordered_json audio = ordered_json::array();
    for (const auto& language : u.audioLanguages)
        audio.push_back(latin1ToUtf8(db::UserBoxInfo::languageText(language)));
    return {{"name", latin1ToUtf8(name)},
            {"words", std::move(wordList)},
            {"summerTime", u.summerTime()},
            {"tzPositive", u.tzPositive()},
            {"tzHalfHours", u.tzHalfHours()},
            {"screenAspect", u.screenAspect()},
            {"arConversion", u.arConversion()},
            {"videoOutput", u.videoOutput()},
            {"tvType", u.tvType()},
            {"uhfStandard", u.uhfStandard()},
            {"uhfChannel", u.uhfChannel()},
            {"osdTransparency", u.osdTransparency()},
            {"osdLanguage", latin1ToUtf8(db::UserBoxInfo::languageText(u.osdLanguage))},
            {"audioLanguages", std::move(audio)},
            {"parentalCode", u.parentalCode}};
}

ordered_json dumpDatabase(const db::Database& database) {
    ordered_json sdbs = ordered_json::array();
    for (const db::Node* root : db::sdbRootsInTreeOrder(database))
        sdbs.push_back(sdbJson(database, *root));

    // A UBI's name is the label of its node.
    std::unordered_map<const db::UserBoxInfo*, std::string> names;
    // Without a Box Infos root the map stays empty. Children whose tag holds another kind of
    // record are passed over.
    if (const db::Node* box = db::boxInfosRoot(database))
        for (std::size_t i = 0; i < box->childCount(); ++i)
            if (auto* const* ubi = std::get_if<db::UserBoxInfo*>(&box->child(i)->tag().record))
                names.emplace(*ubi, box->child(i)->label());
    ordered_json ubis = ordered_json::array();
    // The UBIs are written in table order, not in tree order. operator[] gives an empty name for a
    // UBI that no node refers to, so it is still part of the dump.
    for (const auto& ubi : database.ubiTable)
        ubis.push_back(ubiJson(*ubi, names[ubi.get()]));

    return {{"compressWholeFile", database.compressWholeFile},
            {"ubiCompressOnSave", database.ubiCompressOnSave},
            {"sdbVersionMajor", database.sdbVersionMajor},
            {"sdbVersionMinor", database.sdbVersionMinor},
            {"userInitials", latin1ToUtf8(db::fieldText(database.userInitials.data(),
                                                        database.userInitials.size()))},
            {"sdbs", std::move(sdbs)},
            {"ubis", std::move(ubis)}};
}

} // namespace vexo::cli
