/*
 * Keeps items in a left-leaning red-black tree: red nodes are left children, no red node has a red
 * child, and every path down passes the same number of black nodes. Insertion and removal recurse
 * to the place, then repair colours, shape and sizes on the way back up, so each recursive step
 * returns the subtree's new root for its caller to link in. Removal also carries a red node down
 * with it, so that deleting a node leaves the black heights equal. The iterator only reads nodes,
 * through its own stack.
 */
#include "foundation/containers/rb_tree.h"

#include <functional>

namespace {

using Node = RbTreeCore::Node;

bool IsRed(const Node* x) { return x && x->red; }
int SizeOf(const Node* x) { return x ? x->size : 0; }
void Resize(Node* h) { h->size = 1 + SizeOf(h->left) + SizeOf(h->right); }

// x takes h's colour and h turns red, so black heights stay as they were. h is resized first
// because x's size now includes it.
Node* RotateLeft(Node* h) {
    Node* x = h->right;
    h->right = x->left;
    x->left = h;
    x->red = h->red;
    h->red = true;
    Resize(h);
    Resize(x);
    return x;
}

Node* RotateRight(Node* h) {
    Node* x = h->left;
    h->left = x->right;
    x->right = h;
    x->red = h->red;
    h->red = true;
    Resize(h);
    Resize(x);
    return x;
}

void FlipColours(Node* h) {
    h->red = !h->red;
    h->left->red = !h->left->red;
    h->right->red = !h->right->red;
}

// The order matters, as each step can set up the next. Adding 1, 2, 3 in turn hangs a red 3 to the
// right of 2; the left rotation gives 3 over 2 over 1, the right rotation lifts 2 to the top, and
// the flip blackens 1 and 3.
Node* FixUp(Node* h) {
    if (IsRed(h->right)) h = RotateLeft(h);
    if (IsRed(h->left) && IsRed(h->left->left)) h = RotateRight(h);
    if (IsRed(h->left) && IsRed(h->right)) FlipColours(h);
    Resize(h);
    return h;
}

// Expects h red, with h->left and its left child black. The flip reddens both children; if the
// right one already had a red left child, that makes two reds in a row, so the rotations pass a
// node over to the left side.
Node* MoveRedLeft(Node* h) {
    FlipColours(h);
    if (IsRed(h->right->left)) {
        h->right = RotateRight(h->right);
        h = RotateLeft(h);
        FlipColours(h);
    }
    return h;
}

Node* MoveRedRight(Node* h) {
    FlipColours(h);
    if (IsRed(h->left->left)) {
        h = RotateRight(h);
        FlipColours(h);
    }
    return h;
}

Node* MinNode(Node* h) {
    while (h && h->left) h = h->left;
    return h;
}

}  // namespace

int RbTreeCore::CompareItems(const void* key, const void* item) const {
    if (compare_) return compare_(key, item);
    // std::less orders unrelated pointers consistently, which a plain < does not promise.
    return std::less<const void*>()(key, item) ? -1 : std::less<const void*>()(item, key) ? 1 : 0;
}

void* RbTreeCore::Find(const void* key) const {
    if (!key) return nullptr;
    for (const Node* h = root_; h;) {
        int c = CompareItems(key, h->item);
        if (c == 0) return h->item;
        h = c < 0 ? h->left : h->right;
    }
    return nullptr;
}

bool RbTreeCore::Insert(void* item) {
    if (!item) return false;
    int before = count_;
    root_ = Insert(root_, item);
    root_->red = false;
    return count_ > before;
}

Node* RbTreeCore::Insert(Node* h, void* item) {
    if (!h) {
        ++count_;
        // Red, so the new node adds nothing to the black height of its path.
        return new Node{item, true, nullptr, nullptr, 1};
    }
    int c = CompareItems(item, h->item);
    if (c == 0) return h;
    if (c < 0)
        h->left = Insert(h->left, item);
    else
        h->right = Insert(h->right, item);
    return FixUp(h);
}

bool RbTreeCore::Remove(const void* key) {
    // The descent below assumes the key is present; an absent key must not reshape the tree.
    if (!Find(key)) return false;
    // The descent needs a red node to carry down; with two black children the root itself must
    // supply it.
    if (!IsRed(root_->left) && !IsRed(root_->right)) root_->red = true;
    root_ = Remove(root_, key);
    if (root_) root_->red = false;
    return true;
}

Node* RbTreeCore::Remove(Node* h, const void* key) {
    if (CompareItems(key, h->item) < 0) {
        if (!IsRed(h->left) && !IsRed(h->left->left)) h = MoveRedLeft(h);
        h->left = Remove(h->left, key);
    } else {
        if (IsRed(h->left)) h = RotateRight(h);
        // No red left child is left here, so a node without a right child is a leaf and can simply
        // go.
        if (CompareItems(key, h->item) == 0 && !h->right) {
            delete h;
            --count_;
            return nullptr;
        }
        if (!IsRed(h->right) && !IsRed(h->right->left)) h = MoveRedRight(h);
        // Compared again because MoveRedRight may have put another node at h. The matching node
        // stays and takes its successor's item; the successor's node is deleted instead.
        if (CompareItems(key, h->item) == 0) {
            h->item = MinNode(h->right)->item;
            h->right = RemoveMin(h->right);
        } else {
            h->right = Remove(h->right, key);
        }
    }
    return FixUp(h);
}

void* RbTreeCore::RemoveMin() {
    if (!root_) return nullptr;
    void* item = MinNode(root_)->item;
    if (!IsRed(root_->left) && !IsRed(root_->right)) root_->red = true;
    root_ = RemoveMin(root_);
    if (root_) root_->red = false;
    return item;
}

Node* RbTreeCore::RemoveMin(Node* h) {
    // Without a left child there is no right one either: it would have to be red, and red nodes
    // are left children.
    if (!h->left) {
        delete h;
        --count_;
        return nullptr;
    }
    if (!IsRed(h->left) && !IsRed(h->left->left)) h = MoveRedLeft(h);
    h->left = RemoveMin(h->left);
    return FixUp(h);
}

void* RbTreeCore::RemoveMax() {
    if (!root_) return nullptr;
    const Node* max = root_;
    while (max->right) max = max->right;
    void* item = max->item;
    if (!IsRed(root_->left) && !IsRed(root_->right)) root_->red = true;
    root_ = RemoveMax(root_);
    if (root_) root_->red = false;
    return item;
}

Node* RbTreeCore::RemoveMax(Node* h) {
    if (IsRed(h->left)) h = RotateRight(h);
    if (!h->right) {
        delete h;
        --count_;
        return nullptr;
    }
    if (!IsRed(h->right) && !IsRed(h->right->left)) h = MoveRedRight(h);
    h->right = RemoveMax(h->right);
    return FixUp(h);
}

void* RbTreeCore::ItemAt(int index) const {
    if (index < 0 || index >= count_) return nullptr;
    const Node* h = root_;
    while (h) {
        int left = SizeOf(h->left);
        if (index == left) return h->item;
        if (index < left) {
            h = h->left;
        } else {
            // Skips the left subtree and h itself: with 3 items on the left, index 5 becomes index
            // 1 on the right.
            index -= left + 1;
            h = h->right;
        }
    }
    return nullptr;
}

void* RbTreeCore::MinItem() const {
    const Node* h = root_;
    while (h && h->left) h = h->left;
    return h ? h->item : nullptr;
}

void RbTreeCore::FreeNodes(Node* h) noexcept {
    while (h) {
        // Recursion follows only right links, whose nodes are black, so its depth stays within the
        // black height.
        FreeNodes(h->right);
        Node* left = h->left;
        delete h;
        h = left;
    }
}

void RbTreeCore::Clear() noexcept {
    FreeNodes(root_);
    root_ = nullptr;
    count_ = 0;
}

// Black height of the subtree, checking the rules on the way; ok turns false on any breach.
int RbTreeCore::ValidateNode(const Node* h, const void* low, const void* high, bool& ok) const {
    if (!h) return 0;
    if (IsRed(h->right)) ok = false;
    if (IsRed(h) && IsRed(h->left)) ok = false;
    if (h->size != 1 + SizeOf(h->left) + SizeOf(h->right)) ok = false;
    // A null bound is open. Equality fails too, since items are unique.
    if (low && CompareItems(h->item, low) <= 0) ok = false;
    if (high && CompareItems(h->item, high) >= 0) ok = false;
    int left = ValidateNode(h->left, low, h->item, ok);
    int right = ValidateNode(h->right, h->item, high, ok);
    if (left != right) ok = false;
    return left + (h->red ? 0 : 1);
}

bool RbTreeCore::Validate() const {
    bool ok = !IsRed(root_) && SizeOf(root_) == count_;
    ValidateNode(root_, nullptr, nullptr, ok);
    return ok;
}

// The top of the stack is the current node; those below it are the ancestors still to visit,
// nearest first.
void RbTreeCoreIterator::PushLeftSpine(const RbTreeCore::Node* node) {
    for (; node; node = node->left) stack_.push_back(node);
}

void RbTreeCoreIterator::Start(const RbTreeCore& tree) {
    stack_.clear();
    stack_.reserve(8);
    PushLeftSpine(tree.Root());
}

void RbTreeCoreIterator::Next() {
    if (stack_.empty()) return;
    const RbTreeCore::Node* top = stack_.back();
    stack_.pop_back();
    PushLeftSpine(top->right);
}
