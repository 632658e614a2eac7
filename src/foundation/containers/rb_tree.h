#pragma once
// RbTree<T>: an ordered set of pointers kept in a left-leaning red-black tree with subtree sizes,
// so that it also finds the item of a given rank. The tree owns its nodes, never its items. Items
// are unique by the compare callback compare(key, item) (negative, 0, positive); without one they
// are ordered by address. The tree must not change while an iterator walks it.
#include <functional>
#include <vector>

// The untyped tree under RbTree<T>.
class RbTreeCore {
  public:
    using Compare = std::function<int(const void* key, const void* item)>;
    struct Node {
        void* item;
        bool red;
        Node* left;
        Node* right;
        int size;
    };

    RbTreeCore() = default;
    RbTreeCore(const RbTreeCore&) = delete;
    RbTreeCore& operator=(const RbTreeCore&) = delete;
    ~RbTreeCore() { Clear(); }

    // Sets the order; call before the first insertion.
    void SetCompare(Compare compare) { compare_ = std::move(compare); }
    bool IsEmpty() const noexcept { return root_ == nullptr; }
    int Count() const noexcept { return count_; }
    void* Find(const void* key) const;
    // False when item is null or an equal item is already present (that one is kept).
    bool Insert(void* item);
    // False when key is null or no item equals it. The item itself is not freed.
    bool Remove(const void* key);
    // Removes and returns the smallest or largest item; null when empty.
    void* RemoveMin();
    void* RemoveMax();
    // The item of rank index (0 = smallest), or null.
    void* ItemAt(int index) const;
    void* MinItem() const;
    // Frees every node (not the items).
    void Clear() noexcept;
    // True when the red-black rules, the sizes and the order hold (for checks and tests).
    bool Validate() const;
    const Node* Root() const noexcept { return root_; }

  private:
    int CompareItems(const void* key, const void* item) const;
    Node* Insert(Node* h, void* item);
    Node* Remove(Node* h, const void* key);
    Node* RemoveMin(Node* h);
    Node* RemoveMax(Node* h);
    static void FreeNodes(Node* h) noexcept;
    int ValidateNode(const Node* h, const void* low, const void* high, bool& ok) const;

    Compare compare_;
    Node* root_ = nullptr;
    int count_ = 0;
};

// Walks an RbTreeCore in order with an explicit stack.
class RbTreeCoreIterator {
  public:
    RbTreeCoreIterator() = default;
    explicit RbTreeCoreIterator(const RbTreeCore& tree) { Start(tree); }
    // Restarts at the smallest item of tree.
    void Start(const RbTreeCore& tree);
    bool Valid() const noexcept { return !stack_.empty(); }
    bool AtEnd() const noexcept { return stack_.empty(); }
    void* Item() const noexcept { return stack_.empty() ? nullptr : stack_.back()->item; }
    void Next();

  private:
    void PushLeftSpine(const RbTreeCore::Node* node);

    std::vector<const RbTreeCore::Node*> stack_;
};

template <typename T>
class RbTreeIterator;

template <typename T>
class RbTree {
  public:
    using Iterator = RbTreeIterator<T>;
    using Compare = std::function<int(const T* key, const T* item)>;

    RbTree() = default;
    explicit RbTree(Compare compare) { SetCompare(std::move(compare)); }

    void SetCompare(Compare compare) {
        core_.SetCompare([compare = std::move(compare)](const void* key, const void* item) {
            return compare(static_cast<const T*>(key), static_cast<const T*>(item));
        });
    }
    bool IsEmpty() const noexcept { return core_.IsEmpty(); }
    int Count() const noexcept { return core_.Count(); }
    T* Find(const T* key) const { return static_cast<T*>(core_.Find(key)); }
    bool Insert(T* item) { return core_.Insert(item); }
    bool Remove(const T* key) { return core_.Remove(key); }
    T* RemoveMin() { return static_cast<T*>(core_.RemoveMin()); }
    T* RemoveMax() { return static_cast<T*>(core_.RemoveMax()); }
    T* ItemAt(int index) const { return static_cast<T*>(core_.ItemAt(index)); }
    T* MinItem() const { return static_cast<T*>(core_.MinItem()); }
    void Clear() noexcept { core_.Clear(); }
    bool Validate() const { return core_.Validate(); }

  private:
    friend class RbTreeIterator<T>;
    RbTreeCore core_;
};

// Walks an RbTree<T> in order, smallest item first.
template <typename T>
class RbTreeIterator {
  public:
    RbTreeIterator() = default;
    explicit RbTreeIterator(const RbTree<T>& tree) : walk_(tree.core_) {}
    // Restarts at the smallest item of tree.
    void Start(const RbTree<T>& tree) { walk_.Start(tree.core_); }
    bool Valid() const noexcept { return walk_.Valid(); }
    bool AtEnd() const noexcept { return walk_.AtEnd(); }
    // The current item; null at the end.
    T* Item() const noexcept { return static_cast<T*>(walk_.Item()); }
    void Next() { walk_.Next(); }

  private:
    RbTreeCoreIterator walk_;
};
