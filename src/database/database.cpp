/*
 * Keeps the SDB slots, the UBI table and the editor's tree in step as parts of the database are
 * opened, shown, looked up and closed. An SDB is known by two numbers: its slot, which indexes
 * sdbSlots and the bits of sdbSlotMask, and its 1-based position among the tree roots. The usual
 * order is claimSdbSlot, then registerSdb to build the root and its folders, then the add
 * functions that hang record nodes below them. Node tags refer to the records themselves, so nodes
 * are taken out of the tree before their records are freed.
 */
#include "database/database.h"

#include "database/text_format.h"

#include <cstdio>
#include <string>

namespace vexo::database {

namespace {

// Shared exit for a failed insertion: it returns null so that callers can report and leave in one
// statement.
Node* refused(platform::Prompt& prompt) {
    prompt.show(kCannotAddNodeMessage, platform::Icon::Error);
    return nullptr;
}

// Gives the memory back, not just the elements.
template <typename Vector> void releaseAll(Vector& v) {
    // Swapping with an empty temporary hands the old storage to that temporary, which frees it at
    // once; clear() would keep the capacity.
    Vector().swap(v);
}

NodeImage recordImage(std::uint32_t notFactoryDefault) {
    return notFactoryDefault ? NodeImage::Normal : NodeImage::FactoryDefault;
}

// The order here is the order of the folders under each SDB root. Lookups go by kind, so they do
// not depend on it.
constexpr NodeKind kSdbFolders[] = {
    NodeKind::AllLnbs,      NodeKind::AllSatellites,   NodeKind::AllCarriers,
    NodeKind::AllServices,  NodeKind::LnbFolder,       NodeKind::SatelliteFolder,
    NodeKind::TvFavourites, NodeKind::RadioFavourites,
};

const char* folderLabel(NodeKind kind) {
    switch (kind) {
    case NodeKind::AllLnbs:
        return "All LNB(s)";
    case NodeKind::AllSatellites:
        return "All Satellite(s)";
    case NodeKind::AllCarriers:
        return "All Carrier(s)";
    case NodeKind::AllServices:
        return "All Service(s)";
    case NodeKind::LnbFolder:
        return "LNB Information";
    case NodeKind::SatelliteFolder:
        return "Satellite Information";
    case NodeKind::TvFavourites:
        return "TV Favourite";
    case NodeKind::RadioFavourites:
        return "Radio Favourite";
    default:
        return "";
    }
}

// Both names of a group restart from the same text, "Favourite1" for index 0, and both member
// lists give up their storage.
void resetFavourites(StaticDatabase& sdb) {
    for (std::size_t g = 0; g < sdb.favourites.size(); ++g) {
        FavouriteGroup& group = sdb.favourites[g];
        setBits(group.w[0], 0, 28, 0);
        const std::string name = formatText("Favourite%d", static_cast<unsigned>(g + 1));
        group.setTvName(name);
        group.setRadioName(name);
        releaseAll(group.tvMembers);
        releaseAll(group.radioMembers);
    }
}

} // namespace

// maxSdbs is capped at 32 because each slot needs an element of sdbSlots and a bit of the 32-bit
// mask. All slots are reset, whatever the cap, which gives their favourite groups the default
// names.
Database::Database(std::uint8_t maxSdbs_, std::uint8_t maxUbis_)
    : maxSdbs(maxSdbs_ > kMaxSdbSlots ? static_cast<std::uint8_t>(kMaxSdbSlots) : maxSdbs_),
      maxUbis(maxUbis_) {
    setFieldText(userInitials.data(), userInitials.size(), kDefaultUserInitials);
    initDefaultRecords(defaults);
    initDefaultUbi(defaults);
    for (auto& sdb : sdbSlots)
        resetSdb(sdb);
}

// Only lnbCount is cleared for the LNBs: they sit in a fixed array, and entries at or beyond the
// count do not belong to the SDB.
void resetSdb(StaticDatabase& sdb) {
    sdb.lnbCount = 0;
    releaseAll(sdb.satellites);
    releaseAll(sdb.carriers);
    releaseAll(sdb.services);
    releaseAll(sdb.serviceOrder);
    sdb.compressOnSave = 0;
    resetFavourites(sdb);
}

// Unlike resetSdb, this leaves compressOnSave and the favourite names alone. syncCounts follows
// the release of both member lists so that each group's counts match its emptied lists.
void releaseSdb(StaticDatabase& sdb) {
    releaseAll(sdb.serviceOrder);
    releaseAll(sdb.services);
    releaseAll(sdb.carriers);
    releaseAll(sdb.satellites);
    sdb.lnbCount = 0;
    for (auto& group : sdb.favourites) {
        releaseAll(group.tvMembers);
        releaseAll(group.radioMembers);
        group.syncCounts();
    }
}

// Takes the lowest clear bit: with slots 0, 1 and 3 open it returns 2. The slot is not reserved
// here; registerSdb sets the bit, so two claims in a row return the same slot.
std::uint8_t claimSdbSlot(const Database& db) {
    for (std::uint8_t i = 0; i < db.maxSdbs; ++i)
        if (!db.slotInUse(i))
            return i;
    return db.maxSdbs; // no free slot: callers check the count first
}

// Resets the slot, then builds the root, its folders and the favourite group nodes. The slot must
// be below 32. Whatever the slot held before is lost, even if the tree then refuses a node.
Node* registerSdb(Database& db, platform::Prompt& prompt, std::uint8_t slot, std::uint32_t position,
                  std::string_view name, std::uint32_t compress) {
    StaticDatabase& sdb = db.sdbSlots[slot];
    resetSdb(sdb);
    sdb.compressOnSave = compress;

    // The new root goes after the existing SDB roots, before "Box Infos".
    const std::size_t existing = position > 0 ? position - 1 : 0;
    // Position 3 gives existing = 2, so the new root follows root(1), the second one. Positions 0
    // and 1, or a predecessor that is not there, put it first.
    const Place place = existing == 0 || db.tree.root(existing - 1) == nullptr
                            ? Place::first()
                            : Place::after(db.tree.root(existing - 1));
    Node* root =
        db.tree.insert(nullptr, place, NodeTag{slot, NodeKind::Sdb, position, {}},
                       std::string(name), compress ? NodeImage::Compressed : NodeImage::Normal);
    if (!root)
        return refused(prompt);

    // Takes the half-built root out again. The slot's bit is not yet set at this point, so the
    // slot still counts as free.
    auto abandon = [&]() {
        db.tree.remove(root);
        return refused(prompt);
    };
    for (NodeKind kind : kSdbFolders) {
        Node* folder = db.tree.insert(root, Place::last(), NodeTag{slot, kind, position, {}},
                                      folderLabel(kind), NodeImage::Normal);
        if (!folder)
            return abandon();
        if (kind != NodeKind::TvFavourites && kind != NodeKind::RadioFavourites)
            continue;
        const bool tv = kind == NodeKind::TvFavourites;
        for (std::uint32_t g = 1; g <= kFavouriteGroups; ++g) {
            FavouriteGroup& group = sdb.favourites[g - 1];
            // The label is the default name that resetSdb has just given the group. The tag points
            // at the group inside sdbSlots, which stays at the same address as long as the
            // Database does.
            Node* node = db.tree.insert(
                folder, Place::last(),
                NodeTag{slot, tv ? NodeKind::TvGroup : NodeKind::RadioGroup, g, &group},
                tv ? group.tvName() : group.radioName(), NodeImage::Normal);
            if (!node)
                return abandon();
        }
        db.tree.setExpanded(folder, true);
    }

    // Marked as in use only once the whole subtree stands, so sdbCount and slotInUse never see an
    // SDB whose registration failed.
    db.sdbSlotMask |= 1u << slot;
    db.tree.setExpanded(root, true);
    return root;
}

// Goes in as the last root: sdbRootAt turns a position straight into a root index, which works
// only while the SDB roots come first.
Node* registerBoxInfos(Database& db, platform::Prompt& prompt) {
    Node* node =
        db.tree.insert(nullptr, Place::last(), NodeTag{0, NodeKind::BoxInfos, 0, {}}, "Box Infos",
                       db.ubiCompressOnSave ? NodeImage::Compressed : NodeImage::Normal);
    return node ? node : refused(prompt);
}

Node* addUbiNode(Database& db, platform::Prompt& prompt, std::string_view name, UserBoxInfo& ubi) {
    Node* parent = boxInfosRoot(db);
    if (!parent)
        return refused(prompt);
    // The number comes from the table as it stands, so the first UBI gets 1 only if the caller
    // adds it to ubiTable after this call.
    const auto index = static_cast<std::uint32_t>(db.ubiCount() + 1);
    Node* node = db.tree.insert(parent, Place::last(), NodeTag{0, NodeKind::Ubi, index, &ubi},
                                std::string(name), NodeImage::Normal);
    if (!node)
        return refused(prompt);
    db.tree.setExpanded(parent, true);
    return node;
}

// The folder is found through sdbPosition, while slot only goes into the tag, so both must name
// the same SDB. A missing root or folder is reported like a refused insertion.
Node* addLnbNode(Database& db, platform::Prompt& prompt, std::uint8_t slot,
                 std::uint32_t sdbPosition, std::uint32_t number, LnbRecord& lnb, Place place) {
    Node* folder = sdbFolder(sdbRootAt(db, sdbPosition), NodeKind::LnbFolder);
    Node* node = folder ? db.tree.insert(folder, place, NodeTag{slot, NodeKind::Lnb, number, &lnb},
                                         formatText("[ %d ] LNB", number), NodeImage::Normal)
                        : nullptr;
    if (!node)
        return refused(prompt);
    db.tree.setExpanded(folder, true);
    return node;
}

Node* addSatelliteNode(Database& db, platform::Prompt& prompt, std::uint8_t slot,
                       std::uint32_t sdbPosition, std::uint32_t number, SatelliteRecord& sat,
                       Place place) {
    // Checked before the name is filled in, so a missing folder leaves the record unchanged.
    Node* folder = sdbFolder(sdbRootAt(db, sdbPosition), NodeKind::SatelliteFolder);
    if (!folder)
        return refused(prompt);
    // A satellite without a name gets one for good, so the label and the record agree.
    if (sat.name().empty())
        sat.setName(formatText("Satellite%d", number));
    // An unnamed satellite with number 4 is shown as "[ 4 ] Satellite4".
    Node* node = db.tree.insert(folder, place, NodeTag{slot, NodeKind::Satellite, number, &sat},
                                formatText("[ %d ] ", number) + sat.name(),
                                recordImage(sat.notFactoryDefault()));
    if (!node)
        return refused(prompt);
    db.tree.setExpanded(folder, true);
    return node;
}

// Carriers hang directly below their satellite's node, so the caller passes that node instead of
// an SDB position. An empty name stays empty here, unlike a satellite's.
Node* addCarrierNode(Database& db, platform::Prompt& prompt, std::uint8_t slot,
                     std::uint32_t number, CarrierRecord& carrier, Node* satelliteNode,
                     Place place) {
    Node* node = satelliteNode ? db.tree.insert(satelliteNode, place,
                                                NodeTag{slot, NodeKind::Carrier, number, &carrier},
                                                formatText("[ %d ] ", number) + carrier.name(),
                                                recordImage(carrier.notFactoryDefault()))
                               : nullptr;
    if (!node)
        return refused(prompt);
    db.tree.setExpanded(satelliteNode, true);
    return node;
}

Node* sdbRootAt(const Database& db, std::uint32_t position) {
    if (position == 0)
        return nullptr;
    Node* root = db.tree.root(position - 1);
    // The kind check keeps "Box Infos" from passing as an SDB: with two SDBs open, position 3
    // lands on that root and gives null.
    return root && root->tag().kind == NodeKind::Sdb ? root : nullptr;
}

// Slot and position can differ: once slot 0 is freed, the next SDB takes it again even if its root
// goes last. The tags are therefore searched instead of computing an index.
Node* sdbRootOfSlot(const Database& db, std::uint8_t slot) {
    for (std::size_t i = 0; i < db.tree.rootCount(); ++i) {
        Node* root = db.tree.root(i);
        if (root->tag().kind == NodeKind::Sdb && root->tag().sdbSlot == slot)
            return root;
    }
    return nullptr;
}

Node* boxInfosRoot(const Database& db) {
    // Searched from the end, where registerBoxInfos puts this root.
    for (std::size_t i = db.tree.rootCount(); i-- > 0;)
        if (db.tree.root(i)->tag().kind == NodeKind::BoxInfos)
            return db.tree.root(i);
    return nullptr;
}

Node* sdbFolder(Node* sdbRoot, NodeKind kind) {
    if (!sdbRoot)
        return nullptr;
    for (std::size_t i = 0; i < sdbRoot->childCount(); ++i)
        if (sdbRoot->child(i)->tag().kind == kind)
            return sdbRoot->child(i);
    return nullptr;
}

std::vector<Node*> sdbRootsInTreeOrder(const Database& db) {
    std::vector<Node*> roots;
    for (std::size_t i = 0; i < db.tree.rootCount(); ++i)
        if (db.tree.root(i)->tag().kind == NodeKind::Sdb)
            roots.push_back(db.tree.root(i));
    return roots;
}

void selectNode(Database& db, Node* node) {
    db.tree.select(node);
    // "Box Infos" and UBI nodes carry slot 0 in their tags without belonging to an SDB. Without
    // this test, selecting one would make slot 0 current.
    if (node && node->tag().kind != NodeKind::BoxInfos && node->tag().kind != NodeKind::Ubi)
        db.currentSdbSlot = node->tag().sdbSlot;
}

// The root goes first because tags below it point into the records that releaseSdb frees. Clearing
// the bit last makes the slot available to claimSdbSlot again.
void removeSdb(Database& db, std::uint8_t slot) {
    if (Node* root = sdbRootOfSlot(db, slot))
        db.tree.remove(root);
    releaseSdb(db.sdbSlots[slot]);
    db.sdbSlotMask &= ~(1u << slot);
}

// The tree is emptied before the records its tags point to. The mask is cleared only after the
// loop, which needs it to find the open slots. Compression flags, version, initials and default
// records survive for the next database.
void closeDatabase(Database& db) {
    db.tree.clear();
    for (std::uint8_t slot = 0; slot < kMaxSdbSlots; ++slot)
        if (db.slotInUse(slot))
            releaseSdb(db.sdbSlots[slot]);
    db.sdbSlotMask = 0;
    db.currentSdbSlot = 0;
    db.ubiTable.clear();
}

int checkSdbsHaveSatellites(const Database& db, platform::Prompt& prompt) {
    // With no SDB open the answer is also 0, but without a message.
    if (db.sdbCount() == 0)
        return 0;
    std::string empty;
    // The numbers shown are slots counted from 1, not tree positions: an empty SDB in slot 2
    // appears as "3 ".
    for (std::size_t i = 0; i < db.maxSdbs; ++i)
        if (db.slotInUse(i) && db.sdbSlots[i].satelliteCount() == 0)
            empty += formatText("%d ", static_cast<unsigned>(i + 1));
    if (empty.empty())
        return 1;
    prompt.show("Invalid SDB(s) - " + empty +
                    ". \nNOTE: Valid SDB should contain atleast one satellite record.",
                platform::Icon::Information);
    return 0;
}

// Only the records are freed; the tree and the slot mask stay as they were, so tags may point to
// freed records. Nothing should use the database after this call.
void failOutOfMemory(Database& db, platform::Prompt& prompt) {
    // Free what we can first, so that the message box itself has room.
    for (std::uint8_t slot = 0; slot < kMaxSdbSlots; ++slot)
        if (db.slotInUse(slot))
            releaseSdb(db.sdbSlots[slot]);
    prompt.show(kMemoryMessage, platform::Icon::Error, {}, platform::Owner::None);
}

} // namespace vexo::database
