// Memory variables: PUBLIC and PRIVATE, found by name through their symbol.
//
// A symbol's `memvar` is its visible binding, a RefCell. PUBLIC creates a binding that lives until
// released. PRIVATE pushes a new binding onto the private stack, remembering the one it hides and
// the frame that owns it; when that frame returns, its bindings are popped and the hidden ones
// uncovered. Script variables are exactly this, so reading one is a pointer chase.
#pragma once

#include <cstring>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "heap.h"
#include "symbol.h"

namespace tarvel {

namespace memvar_detail {
// One binding the private stack hides and gives back when its owner returns. Padded to a power of
// two, so that indexing the stack is a shift.
//
// A name whose cell nothing but the name holds (no reference to it is out) is rebound in place:
// the cell takes the new value and the entry keeps the hidden one (`hidden` is then the cell
// itself). Nothing can tell the difference, since nothing else reaches that cell, and a recursive
// function that declares the same PRIVATE at every level makes no cell per call. Should a reference
// to the variable still be out when its owner returns, the reference keeps the cell and the name
// gets a new one with the hidden value.
//
// The owner lies between the two pointers: filled side by side, they would be paired in a vector
// register first, which costs more than the two stores.
struct alignas(64) PrivateEntry {
  PrivateEntry(Symbol* s, RefCell* h, uint32_t owner, Value&& v)
      : symbol(s), hiddenOwner(owner), hidden(h), hiddenValue(std::move(v)) {}
  Symbol* symbol;
  uint32_t hiddenOwner;
  RefCell* hidden;       // the binding this one covers, or nullptr
  Value hiddenValue;     // the covered value, when `hidden` is the name's own cell rebound
};

// The private stack: a vector whose growing is out of line and takes nothing from the push, so that
// an inline push is one check and the stores, with nothing of its caller's kept in memory for it.
class PrivateStack {
 public:
  constexpr PrivateStack() = default;
  ~PrivateStack();
  PrivateStack(const PrivateStack&) = delete;
  PrivateStack& operator=(const PrivateStack&) = delete;

  // Kept as a count beside the pointers: the height is read at every frame push and pop, and at
  // every statement of a script, far more often than it changes.
  size_t size() const { return size_; }
  PrivateEntry& back() { return end_[-1]; }
  PrivateEntry* begin() { return begin_; }
  PrivateEntry* end() { return end_; }
  // Nothing given may lie in the stack, which may move first.
  template <class... Args>
  void emplace_back(Args&&... args) {
    if (end_ == capacity_) [[unlikely]]
      grow();
    new (end_) PrivateEntry(std::forward<Args>(args)...);
    ++end_;
    ++size_;
  }
  void push_back(PrivateEntry&& e) { emplace_back(std::move(e)); }
  void pop_back() {
    --end_;
    --size_;
    end_->~PrivateEntry();
  }
  // pop_back for an entry whose hidden value has been moved out word for word: nothing in it is
  // left to let go of.
  void discard_back() {
    --end_;
    --size_;
  }

 private:
  [[gnu::noinline]] void grow();
  PrivateEntry* begin_ = nullptr;
  PrivateEntry* end_ = nullptr;
  PrivateEntry* capacity_ = nullptr;
  size_t size_ = 0;
};
extern PrivateStack g_privateStack;
}  // namespace memvar_detail

class Memvars {
 public:
  // PUBLIC: creates the variable with .F. unless it already exists, in which case nothing changes.
  static void declarePublic(Symbol* sym);
  // PRIVATE: a new binding owned by the current frame with value NIL (or `value`). A PRIVATE of the
  // same name already declared by the current frame is reused.
  static void declarePrivate(Symbol* sym, Value value = Value());

  static bool exists(Symbol* sym) { return sym->memvar != nullptr; }
  // The visible value; raises BASE/1003 "Variable does not exist" when there is none.
  static Value get(Symbol* sym);
  // Assigns; an undeclared name becomes a PRIVATE of the current frame.
  static void put(Symbol* sym, Value value);
  // The cell behind the name, created as a PRIVATE when `create` is set; for @var.
  static RefCell* cell(Symbol* sym, bool create);

  // RELEASE name (__MVXRELEASE): a PRIVATE is set to NIL (what it hides comes back when its frame
  // returns); a PUBLIC is removed.
  static void release(Symbol* sym);
  // RELEASE ALL [LIKE|EXCEPT mask]: NIL to the current frame's PRIVATEs that match (or do not).
  static void releaseMatching(std::string_view mask, bool include);

  static int scope(Symbol* sym);  // __MVSCOPE's numbers

  // Owner tag of PRIVATEs declared now: the frame depth plus one (0 marks PUBLIC). Inline in vm.h,
  // which knows the frame stack.
  static inline uint32_t currentOwner();

  // Private stack height; frames record it and pop back to it.
  static size_t privateHeight() { return memvar_detail::g_privateStack.size(); }
  static void popPrivates(size_t height);

  // declarePrivate and popPrivates with their usual case inline, for code that declares a few
  // PRIVATEs at every one of many calls (the script engine's parameters): a name whose cell nothing
  // else holds, bound by another frame, is rebound in place and given back. `owner` is
  // currentOwner(). Anything else goes the general way.
  // Both are always inline: a call of either costs as much as its usual case.
  [[gnu::always_inline]] static void declarePrivateQuick(Symbol* sym, const Value& value, uint32_t owner) {
    RefCell* bound = sym->memvar;
    auto& stack = memvar_detail::g_privateStack;
    if (bound && sym->memvarOwner != owner && bound->refCount() == 1) [[likely]] {
      // emplace_back sees to a full stack itself: nothing it is given lies in the stack.
      stack.emplace_back(sym, bound, sym->memvarOwner, std::move(bound->value));
      new (&bound->value) Value(value);  // over the NIL the move left, which holds nothing
      sym->memvarOwner = owner;
      return;
    }
    declarePrivateElsewise(sym, value);
  }
  [[gnu::always_inline]] static void popPrivatesQuick(size_t height) {
    auto& stack = memvar_detail::g_privateStack;
    while (stack.size() > height) {
      memvar_detail::PrivateEntry& e = stack.back();
      RefCell* c = e.symbol->memvar;
      if (!c || c != e.hidden || c->refCount() != 1) [[unlikely]] {
        popPrivates(height);
        return;
      }
      e.symbol->memvarOwner = e.hiddenOwner;
      Value last(std::move(c->value));  // let go of once the hidden value is back
      // The hidden value goes back word for word, which leaves the entry nothing to let go of.
      std::memcpy(static_cast<void*>(&c->value), static_cast<const void*>(&e.hiddenValue), sizeof(Value));
      stack.discard_back();
    }
  }
  // Every visible variable with its scope, oldest first (for debuggers and __MVDBGINFO).
  static std::vector<Symbol*> visiblePrivates();
  static void clearPrivates();  // pops every PRIVATE (a fresh interpreter)
  static void clearAll();       // CLEAR MEMORY: every PRIVATE and every PUBLIC

 private:
  // declarePrivate, out of the way of the quick form's callers, which need not copy the value for it.
  [[gnu::noinline, gnu::cold]] static void declarePrivateElsewise(Symbol* sym, const Value& value);
};

// A PRIVATE that a caller declares in every one of many nested calls, made cheap by shallow binding:
// the name stays bound to one cell, which takes the new value for the scope and gives back the old
// one (and the old binding, if the name was bound elsewhere) when the scope ends. It is found and
// scoped like any PRIVATE of the current frame; it is not on the private stack, so releasing a
// frame's PRIVATEs by mask does not touch it. Scopes must nest. Its members are inline in vm.h.
class ScopedPrivate {
 public:
  ScopedPrivate(Symbol* sym, RefCell* cell, const Value& value);
  ~ScopedPrivate();
  ScopedPrivate(const ScopedPrivate&) = delete;
  ScopedPrivate& operator=(const ScopedPrivate&) = delete;

 private:
  Symbol* sym_;
  RefCell* cell_;    // the shared cell, held by whoever made it
  RefCell* prev_;    // the binding before the scope (its reference is kept here when it was another)
  uint32_t prevOwner_;
  Value prevValue_;  // the shared cell's value before the scope
};

// __MVSCOPE answers
constexpr int HB_MV_NOT_FOUND = -2;
constexpr int HB_MV_UNKNOWN = -1;
constexpr int HB_MV_ERROR = 0;
constexpr int HB_MV_PUBLIC = 1;
constexpr int HB_MV_PRIVATE_GLOBAL = 2;
constexpr int HB_MV_PRIVATE_LOCAL = 4;
constexpr int HB_MV_PRIVATE = 6;

}  // namespace tarvel
