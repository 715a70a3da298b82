// The tree behind the editor's tree view: where nodes go, what it refuses, what a removal takes
// with it, and the order in which a view hears about it.

#include "database/node_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vexo::database {
namespace {

// A null pointer stands for the top level, because a root has no parent. Events about roots
// therefore show "<top>" where a parent's label would be.
std::string nameOf(const Node* node) {
    return node ? node->label() : std::string("<top>");
}

// Writes down every call together with what the tree looked like at that moment, so that
// "before" and "after" can be checked.
class RecordingObserver : public NodeObserver {
  public:
    // Only a reference is kept, so the tree has to outlive the observer. The tree is needed for
    // what a node cannot tell: the number of roots and the current selection.
    explicit RecordingObserver(const NodeTree& tree) : tree_(tree) {}

    // The child count is read during the call, so it must still be the old one. "row 2 of 2" is an
    // append behind two existing children.
    void aboutToInsert(Node* parent, std::size_t row) override {
        events.push_back("aboutToInsert " + nameOf(parent) + " row " + std::to_string(row) +
                         " of " + std::to_string(childCount(parent)));
    }
    // By now the node is linked in: its own row and its parent's count are read from it. The
    // append above then reads "row 2 of 3".
    void inserted(Node* node) override {
        events.push_back("inserted " + nameOf(node) + " row " + std::to_string(node->row()) +
                         " of " + std::to_string(childCount(node->parent())));
    }
    // The node must still be in place here, since its label and its parent are read and the count
    // still includes it.
    void aboutToRemove(Node* node) override {
        events.push_back("aboutToRemove " + nameOf(node) + " of " +
                         std::to_string(childCount(node->parent())));
    }
    // The place is given as parent and former row, not as the node, and the count is already one
    // smaller than in aboutToRemove.
    void removed(Node* parent, std::size_t row) override {
        events.push_back("removed " + nameOf(parent) + " row " + std::to_string(row) + " of " +
                         std::to_string(childCount(parent)));
    }
    // The image is written as the number behind the enumerator, so the expected strings depend on
    // those values: 1 for Normal and 3 for Compressed.
    void changed(Node* node) override {
        events.push_back("changed " + nameOf(node) + (node->expanded() ? " expanded" : "") +
                         " image " + std::to_string(static_cast<int>(node->image())));
    }
    // The tree must have stored the new selection before it calls. If selected() still gave the
    // old node, the suffix would be added and the comparison with the expected events would fail.
    void selectionChanged(Node* node) override {
        events.push_back("selectionChanged " + (node ? node->label() : std::string("none")) +
                         (tree_.selected() == node ? "" : " (tree disagrees)"));
    }

    std::vector<std::string> events;

  private:
    // Roots have no parent node to ask, so a null parent takes the count from the tree itself.
    std::size_t childCount(const Node* parent) const {
        return parent ? parent->childCount() : tree_.rootCount();
    }
    const NodeTree& tree_;
};

class NodeTreeTest : public ::testing::Test {
  protected:
    // Returns whatever insert returns, which is null when the tree refuses the node. The refusal
    // tests depend on that, so the result is not checked here.
    Node* add(Node* parent, const std::string& label, Place place = Place::last()) {
        return tree.insert(parent, place, NodeTag{}, label, NodeImage::Normal);
    }

    // A null parent lists the roots, so the same comparison serves both levels.
    std::vector<std::string> labelsUnder(const Node* parent) const {
        std::vector<std::string> out;
        const std::size_t n = parent ? parent->childCount() : tree.rootCount();
        for (std::size_t i = 0; i < n; ++i)
            out.push_back(parent ? parent->child(i)->label() : tree.root(i)->label());
        return out;
    }

    // Every node's row is its place among its siblings and its parent is the node above it; the
    // node count is the number of nodes reachable.
    void expectConsistent() const {
        // Nodes are counted by walking down from the roots. Comparing that with nodeCount() finds
        // a counter that missed part of a removed subtree, even when the remaining rows are right.
        std::size_t reachable = 0;
        for (std::size_t i = 0; i < tree.rootCount(); ++i) {
            const Node* root = tree.root(i);
            EXPECT_EQ(root->row(), i) << root->label();
            EXPECT_EQ(root->parent(), nullptr) << root->label();
            reachable += expectConsistentBelow(root);
        }
        EXPECT_EQ(tree.nodeCount(), reachable);
    }

    // Returns the size of the subtree including the node itself, so a leaf gives 1 and the caller
    // can simply add up the results.
    std::size_t expectConsistentBelow(const Node* node) const {
        std::size_t n = 1;
        for (std::size_t i = 0; i < node->childCount(); ++i) {
            const Node* c = node->child(i);
            EXPECT_EQ(c->row(), i) << c->label();
            EXPECT_EQ(c->parent(), node) << c->label();
            n += expectConsistentBelow(c);
        }
        return n;
    }

    NodeTree tree;
};

TEST_F(NodeTreeTest, InsertsFirstLastAndAfterASibling) {
    Node* p = add(nullptr, "P");
    ASSERT_NE(p, nullptr);
    Node* a = add(p, "A");
    add(p, "B");
    add(p, "C", Place::first());
    Node* d = add(p, "D", Place::after(a));
    add(p, "E", Place::after(d));
    // B was not kept when it was added, so it is fetched by row. The order has grown from A B to C
    // A B, then C A D B, then C A D E B, which puts B in row 4.
    Node* b = p->child(4);
    add(p, "F", Place::after(b)); // after the last one: at the end
    EXPECT_EQ(labelsUnder(p), (std::vector<std::string>{"C", "A", "D", "E", "B", "F"}));
    expectConsistent();
}

// With a null parent the sibling has to be a root. The list goes from A B to First A B, and then
// AfterA lands between A and B.
TEST_F(NodeTreeTest, RootsFollowTheSameRules) {
    Node* a = add(nullptr, "A");
    add(nullptr, "B");
    add(nullptr, "First", Place::first());
    add(nullptr, "AfterA", Place::after(a));
    EXPECT_EQ(labelsUnder(nullptr), (std::vector<std::string>{"First", "A", "AfterA", "B"}));
    EXPECT_EQ(tree.rootCount(), 4u);
    expectConsistent();
}

TEST_F(NodeTreeTest, NewNodeCarriesTagLabelAndImage) {
    SatelliteRecord sat;
    Node* n = tree.insert(nullptr, Place::last(), NodeTag{7, NodeKind::Satellite, 42, &sat},
                          "[ 42 ] Astra", NodeImage::FactoryDefault);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->tag().sdbSlot, 7);
    EXPECT_EQ(n->tag().kind, NodeKind::Satellite);
    EXPECT_EQ(n->tag().index, 42u);
    // This has to be an ASSERT: std::get on the next line throws if the variant holds another
    // type. The pointer itself is compared, so the tag must refer to the caller's record and not
    // to a copy.
    ASSERT_TRUE(std::holds_alternative<SatelliteRecord*>(n->tag().record));
    EXPECT_EQ(std::get<SatelliteRecord*>(n->tag().record), &sat);
    EXPECT_EQ(n->label(), "[ 42 ] Astra");
    EXPECT_EQ(n->image(), NodeImage::FactoryDefault);
    EXPECT_FALSE(n->expanded());
    EXPECT_EQ(n->childCount(), 0u);
    // Asking for a child past the end gives null, which also covers a node without children.
    EXPECT_EQ(n->child(0), nullptr);
}

TEST_F(NodeTreeTest, RowsStayRightAfterChangesInTheMiddle) {
    Node* p = add(nullptr, "P");
    std::vector<Node*> kids;
    for (const char* l : {"0", "1", "2", "3", "4", "5"})
        kids.push_back(add(p, l));

    // The siblings behind the removed node move up by one, so "3" goes from row 3 to row 2. The
    // removed pointers, kids[2] here and kids[0] later, are not used again.
    tree.remove(kids[2]);
    expectConsistent();
    EXPECT_EQ(labelsUnder(p), (std::vector<std::string>{"0", "1", "3", "4", "5"}));

    add(p, "x", Place::after(kids[1]));
    expectConsistent();
    tree.remove(kids[0]);
    expectConsistent();
    add(p, "y", Place::after(kids[4]));
    expectConsistent();
    EXPECT_EQ(labelsUnder(p), (std::vector<std::string>{"1", "x", "3", "4", "y", "5"}));

    // Inserting after a node whose row changed must use its new place.
    add(p, "z", Place::after(kids[5]));
    EXPECT_EQ(labelsUnder(p), (std::vector<std::string>{"1", "x", "3", "4", "y", "5", "z"}));
    // Removing "3" moves "4" from row 3 to row 2. "w" must therefore go to row 3; a row remembered
    // from before would put it one place too far down.
    tree.remove(kids[3]);
    add(p, "w", Place::after(kids[4]));
    EXPECT_EQ(labelsUnder(p), (std::vector<std::string>{"1", "x", "4", "w", "y", "5", "z"}));
    expectConsistent();
}

TEST_F(NodeTreeTest, RefusesASiblingThatIsNotAChildOfTheParent) {
    Node* p = add(nullptr, "P");
    Node* q = add(nullptr, "Q");
    Node* q1 = add(q, "q1");
    Node* p1 = add(p, "p1");
    Node* p1a = add(p1, "p1a");

    RecordingObserver observer(tree);
    tree.setObserver(&observer);
    const std::size_t before = tree.nodeCount();

    struct Case {
        const char* what;
        Node* parent;
        const Node* sibling;
    };
    // Each sibling except the last is a real node of this tree, just not a direct child of the
    // given parent. A null parent means the top level, so there only a root would do.
    const Case cases[] = {
        {"child of another parent", p, q1},
        {"grandchild", p, p1a},
        {"the parent itself", p, p},
        {"a root under a parent", p, q},
        {"a child at the root level", nullptr, q1},
        {"no sibling at all", p, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(
            tree.insert(c.parent, Place::after(c.sibling), NodeTag{}, "new", NodeImage::Normal),
            nullptr);
    }
    EXPECT_EQ(tree.nodeCount(), before);
    EXPECT_EQ(labelsUnder(p), std::vector<std::string>{"p1"});
    EXPECT_EQ(labelsUnder(q), std::vector<std::string>{"q1"});
    EXPECT_EQ(tree.rootCount(), 2u);
    // The sibling has to be checked before aboutToInsert is sent. Otherwise a view would prepare
    // for a row that does not come.
    EXPECT_TRUE(observer.events.empty());
    // The observer is a local variable and is destroyed before the fixture's tree. Detaching it
    // keeps the tree from holding a pointer to a dead object.
    tree.setObserver(nullptr);
}

TEST_F(NodeTreeTest, RefusesInsertionsPastTheNodeLimit) {
    tree.setNodeLimit(3);
    Node* p = add(nullptr, "P");
    Node* a = add(p, "a");
    ASSERT_NE(add(a, "b"), nullptr);
    // The limit counts nodes at all depths: P, a and b fill it, although P has one child and there
    // is one root.
    EXPECT_EQ(tree.nodeCount(), 3u);

    RecordingObserver observer(tree);
    tree.setObserver(&observer);
    EXPECT_EQ(add(p, "c"), nullptr);
    EXPECT_EQ(add(nullptr, "R", Place::first()), nullptr);
    EXPECT_EQ(tree.nodeCount(), 3u);
    EXPECT_EQ(tree.rootCount(), 1u);
    EXPECT_EQ(p->childCount(), 1u);
    EXPECT_TRUE(observer.events.empty());

    // Room made by a removal can be used again.
    tree.remove(a);
    // Removing a takes b with it, so the count drops from 3 to 1. That leaves room for c and d,
    // and e is refused again.
    EXPECT_EQ(tree.nodeCount(), 1u);
    EXPECT_NE(add(p, "c"), nullptr);
    EXPECT_NE(add(p, "d"), nullptr);
    EXPECT_EQ(add(p, "e"), nullptr);
    tree.setObserver(nullptr);
    expectConsistent();
}

TEST_F(NodeTreeTest, RemovingANodeTakesItsWholeSubtree) {
    Node* r1 = add(nullptr, "R1");
    Node* r2 = add(nullptr, "R2");
    Node* a = add(r1, "a");
    add(r1, "b");
    Node* a1 = add(a, "a1");
    add(a1, "a1x");
    add(a1, "a1y");
    add(a, "a2");
    add(r2, "c");
    ASSERT_EQ(tree.nodeCount(), 9u);

    tree.remove(a); // a, a1, a1x, a1y, a2
    EXPECT_EQ(tree.nodeCount(), 4u);
    EXPECT_EQ(labelsUnder(r1), std::vector<std::string>{"b"});
    expectConsistent();

    // Takes R1 and its remaining child b, which leaves R2 and c.
    tree.remove(r1);
    EXPECT_EQ(tree.nodeCount(), 2u);
    EXPECT_EQ(labelsUnder(nullptr), std::vector<std::string>{"R2"});
    expectConsistent();

    tree.remove(nullptr); // nothing to do
    EXPECT_EQ(tree.nodeCount(), 2u);

    tree.clear();
    EXPECT_EQ(tree.rootCount(), 0u);
    EXPECT_EQ(tree.nodeCount(), 0u);
}

TEST(NodeTreeSelectionTest, RemovalClearsASelectionInsideTheRemovedSubtree) {
    // The values are used as indices into the array choice below, so both must keep the same
    // order.
    enum Which { Removed, Deep, Sibling, Parent };
    struct Case {
        const char* what;
        Which selected;
        bool cleared;
    };
    const Case cases[] = {
        {"the removed node", Removed, true},
        {"a node deep inside", Deep, true},
        {"a sibling", Sibling, false},
        {"the parent", Parent, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new tree, because the removal uses up the old one.
        NodeTree t;
        Node* r = t.insert(nullptr, Place::last(), {}, "R", NodeImage::Normal);
        Node* a = t.insert(r, Place::last(), {}, "a", NodeImage::Normal);
        Node* a1 = t.insert(a, Place::last(), {}, "a1", NodeImage::Normal);
        Node* deep = t.insert(a1, Place::last(), {}, "a1x", NodeImage::Normal);
        Node* b = t.insert(r, Place::last(), {}, "b", NodeImage::Normal);
        Node* const choice[] = {a, deep, b, r};
        Node* const selected = choice[c.selected];
        // Selecting before the observer is attached keeps this selection out of the recorded
        // events.
        t.select(selected);

        RecordingObserver observer(t);
        t.setObserver(&observer);
        t.remove(a);
        t.setObserver(nullptr);

        // Of the five nodes, a, a1 and a1x go; R and b stay.
        EXPECT_EQ(t.nodeCount(), 2u);
        EXPECT_EQ(t.selected(), c.cleared ? nullptr : selected);
        // The view hears that the selection is gone before the rows are gone, so it never
        // holds on to a removed node.
        std::vector<std::string> expected = {"aboutToRemove a of 2", "removed R row 0 of 1"};
        // A copy, because the selection event is taken out below before the rest is compared.
        auto events = observer.events;
        if (c.cleared) {
            // If the event is missing, find returns end(), and erasing end() is undefined. The
            // ASSERT stops the test before that can happen.
            const auto at = std::find(events.begin(), events.end(), "selectionChanged none");
            ASSERT_NE(at, events.end());
            EXPECT_LT(at - events.begin(),
                      std::find(events.begin(), events.end(), expected[1]) - events.begin());
            // With this event removed, the same expected list fits both kinds of case. Its
            // position relative to aboutToRemove is left open. When nothing is cleared, the exact
            // comparison also proves that no selection event was sent.
            events.erase(at);
        }
        EXPECT_EQ(events, expected);
    }
}

TEST_F(NodeTreeTest, ObserverHearsInsertionsBeforeAndAfter) {
    RecordingObserver observer(tree);
    tree.setObserver(&observer);
    Node* r = add(nullptr, "R");
    Node* a = add(r, "a");
    add(r, "b", Place::first());
    add(r, "c", Place::after(a));
    EXPECT_EQ(observer.events, (std::vector<std::string>{
                                   "aboutToInsert <top> row 0 of 0",
                                   "inserted R row 0 of 1",
                                   "aboutToInsert R row 0 of 0",
                                   "inserted a row 0 of 1",
                                   "aboutToInsert R row 0 of 1",
                                   "inserted b row 0 of 2",
                                   "aboutToInsert R row 2 of 2",
                                   "inserted c row 2 of 3",
                               }));
    tree.setObserver(nullptr);
}

TEST_F(NodeTreeTest, ObserverHearsRemovalsBeforeAndAfter) {
    Node* r = add(nullptr, "R");
    add(r, "a");
    Node* b = add(r, "b");
    add(b, "b1");
    add(r, "c");
    Node* s = add(nullptr, "S");

    RecordingObserver observer(tree);
    tree.setObserver(&observer);
    tree.remove(b);
    tree.remove(s);
    // b still has its child b1, but only b is reported: one pair of calls stands for the whole
    // subtree. Removing the root S gives the same pair with "<top>" as the parent.
    EXPECT_EQ(observer.events, (std::vector<std::string>{
                                   "aboutToRemove b of 3",
                                   "removed R row 1 of 2",
                                   "aboutToRemove S of 2",
                                   "removed <top> row 1 of 1",
                               }));
    tree.setObserver(nullptr);
}

TEST_F(NodeTreeTest, ObserverHearsChangesAndSelection) {
    Node* r = add(nullptr, "R");
    Node* a = add(r, "a");

    RecordingObserver observer(tree);
    tree.setObserver(&observer);
    tree.setLabel(a, "renamed");
    tree.setImage(a, NodeImage::Compressed);
    tree.setExpanded(r, true);
    tree.select(a);
    tree.select(a); // no change, nothing to tell
    tree.select(r);
    tree.select(nullptr);
    tree.setExpanded(r, false);
    // The first event already shows the new label, so changes are reported after they are made.
    // Collapsing sends a changed event just as expanding does.
    EXPECT_EQ(observer.events, (std::vector<std::string>{
                                   "changed renamed image 1",
                                   "changed renamed image 3",
                                   "changed R expanded image 1",
                                   "selectionChanged renamed",
                                   "selectionChanged R",
                                   "selectionChanged none",
                                   "changed R image 1",
                               }));
    EXPECT_EQ(a->label(), "renamed");
    EXPECT_EQ(a->image(), NodeImage::Compressed);
    EXPECT_FALSE(r->expanded());
    EXPECT_EQ(tree.selected(), nullptr);
    tree.setObserver(nullptr);
}

TEST_F(NodeTreeTest, ClearTellsTheObserverAboutEveryRootAndDropsTheSelection) {
    Node* r = add(nullptr, "R");
    add(nullptr, "S");
    Node* a = add(r, "a");
    tree.select(a);

    RecordingObserver observer(tree);
    tree.setObserver(&observer);
    tree.clear();
    tree.setObserver(nullptr);

    EXPECT_EQ(tree.selected(), nullptr);
    EXPECT_EQ(tree.nodeCount(), 0u);
    int removals = 0;
    bool selectionCleared = false;
    // Only the number of root removals and the cleared selection are checked. The order in which
    // the roots go is left open.
    for (const auto& e : observer.events) {
        // rfind with position 0 matches only at the start of the string, and the bool adds 0 or 1
        // to the count.
        removals += e.rfind("removed <top>", 0) == 0;
        selectionCleared = selectionCleared || e == "selectionChanged none";
    }
    EXPECT_EQ(removals, 2);
    EXPECT_TRUE(selectionCleared);
}

} // namespace
} // namespace vexo::database
