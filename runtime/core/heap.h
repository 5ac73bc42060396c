// The shared heap objects behind arrays, hashes, codeblocks, objects and reference cells.
//
// Every one of them is reference counted, which frees almost everything the moment it is no longer
// used. What counting cannot free are cycles (a form and its controls point at each other, an array
// can hold itself), so every heap object is also threaded on one list that the cycle collector
// walks. The collector uses trial deletion: it subtracts the references that heap objects hold on
// each other; whatever still has references left is held from outside (a C++ frame, a variable, a
// class) and, with everything reachable from it, survives. C++ code therefore never registers roots.
#pragma once

#include <exception>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "value.h"

namespace tarvel {

// Allocates a heap object; the caller's first Value takes the first reference.
template <class T, class... A>
T* make(A&&... args) {
  return new T(std::forward<A>(args)...);
}

class Array final : public HeapObject {
 public:
  Array() = default;
  explicit Array(size_t n) : items(n) {}
  std::vector<Value> items;  // 1-based access is the caller's arithmetic

  size_t size() const { return items.size(); }
  void visitChildren(const std::function<void(const Value&)>& visit) const override;
  void clearChildren() override { items.clear(); }
};

// ---- codeblocks ----

class Block;
class Args;

// What a codeblock runs. The macro compiler gives compiled expression trees; C++ code can give a
// callable (see nativeBlock()).
class BlockCode {
 public:
  virtual ~BlockCode() = default;
  virtual Value run(Block& block, Args& args) const = 0;
  // Runs the code for its effect alone, as a statement whose value nobody reads.
  virtual void exec(Block& block, Args& args) const { run(block, args); }
  // How Eval enters a block whose code is frameless (below): the frame left pending, the block
  // held and the code run, all in one call. A plain pointer rather than a virtual function, so that
  // a maker can give each shape of code an entry of its own that runs it in the same breath, and
  // Eval reaches it in one indirect call. The default does what evalBlock does for any other block,
  // with the frame left pending and the block held throughout.
  using Entry = Value (*)(const BlockCode& code, Block& block, Value* args, int argc);
  static Value enterHeld(const BlockCode& code, Block& block, Value* args, int argc);
  Entry enterFrameless = &enterHeld;
  // How a caller that runs the code as a statement of its own enters it: in the running frame, with
  // no arguments, for its value or for its effect alone, inside an evaluation the caller has begun
  // (a macro::StackCheck of its own in scope, which the entries measure against). Plain pointers
  // for the same reason; the defaults call run and exec.
  using Statement = Value (*)(const BlockCode& code, Block& block);
  using Effect = void (*)(const BlockCode& code, Block& block);
  static Value runPlain(const BlockCode& code, Block& block);
  static void execPlain(const BlockCode& code, Block& block);
  Statement runStatement = &runPlain;
  Effect execStatement = &execPlain;
  int paramCount = 0;
  // Eval may leave the block's frame pending (see FrameStack in vm.h): set by a maker that knows
  // the code usually runs without looking at the call stack, so that writing the frame would be
  // wasted. Only a question of speed: whatever the code does, the frame is there for anyone who
  // looks.
  bool frameless = false;
  // Who made the code, for a layer that must recognise its own blocks on a hot path without asking
  // the type system; nullptr for the macro compiler's and native blocks.
  const void* maker = nullptr;
};

class Block final : public HeapObject {
 public:
  Block(std::shared_ptr<const BlockCode> code, Symbol* owner) : code(std::move(code)), owner(owner) {}
  std::shared_ptr<const BlockCode> code;
  Symbol* owner;                // the function the block was made in, for ProcName()
  std::vector<Value> captured;  // cells of enclosing blocks' parameters it uses (detached locals)
  void visitChildren(const std::function<void(const Value&)>& visit) const override;
  void clearChildren() override { captured.clear(); }
};

// A codeblock whose body is C++: how the framework hands callbacks to scripts.
Value nativeBlock(std::function<Value(Args&)> fn, int paramCount = 0);

// ---- objects ----

class Class;

class Object final : public HeapObject {
 public:
  explicit Object(Class* cls, size_t dataCount) : cls(cls), data(dataCount) {}
  Class* cls;
  std::vector<Value> data;  // instance variables, indexed by the class's layout
  void visitChildren(const std::function<void(const Value&)>& visit) const override;
  void clearChildren() override { data.clear(); }
};

// Variable cells come from a pool of cells given back when PRIVATE variables went out of scope, so
// that a call declaring its variables allocates nothing in the usual case. A pooled cell is no live
// heap object: it is off the collector's list until newCell hands it out again.
RefCell* newCell(Value v);  // the caller's first Value or retain() takes the first reference
// Gives back a cell whose only reference the caller holds (refCount() == 1); its value is dropped.
void recycleCell(RefCell* cell);

// Destructors. The class system installs the function that runs an object's destructor; it is
// called with the object alive (its count raised for the call) when the last reference goes or the
// collector finds the object in a dead cycle. A destructor that stores Self somewhere keeps the
// object alive; it is not run a second time.
using Finalizer = void (*)(Object* o);
void setFinalizer(Finalizer f);
// What escapes a destructor (a BREAK out of the error block, QUIT) cannot leave through the release
// that freed the object, which may sit in a C++ destructor: it is kept and thrown again by the next
// call of a native function.
void deferFinalizerError(std::exception_ptr e);
extern bool g_finalizerFailed;
[[noreturn]] void rethrowFinalizerError();

// Cycle collection over every live heap object. Returns how many objects it freed.
size_t collectGarbage();
size_t liveHeapObjects();

}  // namespace tarvel
