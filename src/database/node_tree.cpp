/*
 * Owns the nodes of the tree and tells one observer about each change. Roots are children of the
 * hidden top_ but carry a null parent, so a null parent means root level throughout. Each node's
 * row_ equals its index among its siblings; insert() and remove() renumber the later ones to keep
 * that true, and both use it to find a node without searching.
 */
#include "database/node_tree.h"

namespace vexo::database {

NodeTree::NodeTree() = default;

std::vector<std::unique_ptr<Node>>& NodeTree::childrenOf(Node* parent) {
    return parent ? parent->children_ : top_.children_;
}

Node* NodeTree::insert(Node* parent, Place place, NodeTag tag, std::string label, NodeImage image) {
    // Counts nodes at every depth, not just the siblings.
    if (nodeCount_ >= nodeLimit_)
        return nullptr;
    auto& siblings = childrenOf(parent);
    std::size_t row = siblings.size();
    switch (place.kind) {
    case Place::Kind::First:
        row = 0;
        break;
    case Place::Kind::Last:
        break;
    case Place::Kind::After:
        // The sibling is dereferenced, so it must still be alive. After a sibling in row 2, the
        // new node gets row 3.
        if (place.sibling == nullptr || place.sibling->parent_ != parent ||
            place.sibling->row_ >= siblings.size() ||
            siblings[place.sibling->row_].get() != place.sibling)
            return nullptr;
        row = place.sibling->row_ + 1;
        break;
    }

    auto node = std::make_unique<Node>();
    node->tag_ = std::move(tag);
    node->label_ = std::move(label);
    node->image_ = image;
    node->parent_ = parent;
    node->row_ = row;
    Node* raw = node.get();

    // All refusals lie above this point, so each aboutToInsert is followed by its inserted.
    if (observer_)
        observer_->aboutToInsert(parent, row);
    siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(row), std::move(node));
    for (std::size_t i = row + 1; i < siblings.size(); ++i)
        siblings[i]->row_ = i;
    ++nodeCount_;
    if (observer_)
        observer_->inserted(raw);
    return raw;
}

std::size_t NodeTree::subtreeSize(const Node& node) {
    std::size_t n = 1;
    for (const auto& c : node.children_)
        n += subtreeSize(*c);
    return n;
}

bool NodeTree::contains(const Node* ancestor, const Node* node) const {
    // Climbs the parent links, so a node counts as its own ancestor and the cost is the depth.
    for (; node; node = node->parent_)
        if (node == ancestor)
            return true;
    return false;
}

void NodeTree::remove(Node* node) {
    if (node == nullptr)
        return;
    Node* parent = node->parent_;
    auto& siblings = childrenOf(parent);
    const std::size_t row = node->row_;
    if (row >= siblings.size() || siblings[row].get() != node)
        return;
    // The selection is dropped while the subtree still exists, otherwise selected_ would dangle
    // and the observer would hear of it too late.
    if (selected_ && contains(node, selected_))
        select(nullptr);
    if (observer_)
        observer_->aboutToRemove(node);
    // Must precede the erase, which destroys the node and its descendants.
    nodeCount_ -= subtreeSize(*node);
    siblings.erase(siblings.begin() + static_cast<std::ptrdiff_t>(row));
    for (std::size_t i = row; i < siblings.size(); ++i)
        siblings[i]->row_ = i;
    if (observer_)
        observer_->removed(parent, row);
}

void NodeTree::clear() {
    // Taking the last root first means no remaining root needs renumbering.
    while (rootCount() > 0)
        remove(root(rootCount() - 1));
}

void NodeTree::setLabel(Node* node, std::string label) {
    node->label_ = std::move(label);
    if (observer_)
        observer_->changed(node);
}

void NodeTree::setImage(Node* node, NodeImage image) {
    node->image_ = image;
    if (observer_)
        observer_->changed(node);
}

void NodeTree::setExpanded(Node* node, bool expanded) {
    node->expanded_ = expanded;
    if (observer_)
        observer_->changed(node);
}

void NodeTree::select(Node* node) {
    if (selected_ == node)
        return;
    selected_ = node;
    if (observer_)
        observer_->selectionChanged(node);
}

} // namespace vexo::database
