#pragma once
// The editor's tree of the database: SDB roots with their folders, LNBs, satellites, carriers and
// favourite groups, and the "Box Infos" root with the UBIs. It knows no toolkit; the GUI shows it
// through a model that listens to its changes.

#include "database/records.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace vexo::database {

enum class NodeKind : std::uint8_t {
    AllServices = 1,
    LnbFolder = 2,
    SatelliteFolder = 3,
    Lnb = 4,
    Satellite = 5,
    Carrier = 6,
    Ubi = 7,
    AllLnbs = 8,
    AllSatellites = 9,
    AllCarriers = 10,
    Sdb = 11,
    BoxInfos = 12,
    TvFavourites = 13,
    RadioFavourites = 14,
    TvGroup = 15,
    RadioGroup = 16,
};

using NodeRecord = std::variant<std::monostate, LnbRecord*, SatelliteRecord*, CarrierRecord*,
                                UserBoxInfo*, FavouriteGroup*>;

struct NodeTag {
    std::uint8_t sdbSlot = 0;
    NodeKind kind = NodeKind::Sdb;
    std::uint32_t index = 0; // 1-based within the parent, or the SDB's position among the roots
    NodeRecord record;
};

// The images shared by the tree and the record list.
enum class NodeImage : std::uint8_t {
    FactoryDefault = 0, // satellite or carrier as it came from the factory
    Normal = 1,     // edited satellite or carrier, folders, LNBs, groups, UBIs, uncompressed roots
    Scrambled = 2,  // scrambled service row
    Compressed = 3, // SDB or "Box Infos" root that is compressed on save
};

class Node {
  public:
    const NodeTag& tag() const { return tag_; }
    NodeTag& tag() { return tag_; }
    const std::string& label() const { return label_; }
    NodeImage image() const { return image_; }
    bool expanded() const { return expanded_; }
    // The parent node; nothing for a root.
    Node* parent() const { return parent_; }
    std::size_t row() const { return row_; }
    std::size_t childCount() const { return children_.size(); }
    Node* child(std::size_t i) const { return i < children_.size() ? children_[i].get() : nullptr; }

  private:
    friend class NodeTree;
    NodeTag tag_;
    std::string label_;
    NodeImage image_ = NodeImage::Normal;
    bool expanded_ = false;
    Node* parent_ = nullptr;
    std::size_t row_ = 0;
    std::vector<std::unique_ptr<Node>> children_;
};

// Where a new node goes among its siblings.
struct Place {
    enum class Kind { First, Last, After };
    Kind kind = Kind::Last;
    const Node* sibling = nullptr;
    static Place first() { return {Kind::First, nullptr}; }
    static Place last() { return {Kind::Last, nullptr}; }
    static Place after(const Node* s) { return {Kind::After, s}; }
};

// Told about every change, in the order a view needs: before and after an insertion or removal.
class NodeObserver {
  public:
    virtual ~NodeObserver() = default;
    virtual void aboutToInsert(Node* /*parent*/, std::size_t /*row*/) {}
    virtual void inserted(Node* /*node*/) {}
    virtual void aboutToRemove(Node* /*node*/) {}
    virtual void removed(Node* /*parent*/, std::size_t /*row*/) {}
    virtual void changed(Node* /*node*/) {}
    virtual void selectionChanged(Node* /*node*/) {}
};

class NodeTree {
  public:
    NodeTree();

    // Inserts a node under `parent` (nothing: at the root level). Nothing is inserted and nothing
    // returned when the tree is full or the sibling is not a child of `parent`.
    Node* insert(Node* parent, Place place, NodeTag tag, std::string label, NodeImage image);
    // Removes the node with its whole subtree.
    void remove(Node* node);
    void clear();

    void setLabel(Node* node, std::string label);
    void setImage(Node* node, NodeImage image);
    void setExpanded(Node* node, bool expanded);

    Node* selected() const { return selected_; }
    void select(Node* node);

    std::size_t rootCount() const { return top_.childCount(); }
    Node* root(std::size_t i) const { return top_.child(i); }
    std::size_t nodeCount() const { return nodeCount_; }

    // A tree view holds a bounded number of items; past the limit insertions are refused.
    void setNodeLimit(std::size_t limit) { nodeLimit_ = limit; }

    void setObserver(NodeObserver* observer) { observer_ = observer; }

  private:
    std::vector<std::unique_ptr<Node>>& childrenOf(Node* parent);
    static std::size_t subtreeSize(const Node& node);
    bool contains(const Node* ancestor, const Node* node) const;

    Node top_;
    Node* selected_ = nullptr;
    std::size_t nodeCount_ = 0;
    std::size_t nodeLimit_ = std::numeric_limits<std::size_t>::max();
    NodeObserver* observer_ = nullptr;
};

} // namespace vexo::database
