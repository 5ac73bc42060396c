// Calls and the call stack.
//
// Every call, native or not, pushes a Frame: the function's symbol, its arguments, the current
// line and the base of the PRIVATE variables it declares. That one stack answers PCount(),
// ProcName(), ProcLine() and ProcFile(), and returning from a frame releases its PRIVATEs.
// Arguments are Values held by the caller; an argument passed with @ is a Ref Value pointing at the
// caller's variable cell, which Args reads through and can write back to.
//
// Most codeblocks that Eval runs read a variable or two and return: nothing in them ever looks at
// the call stack, so the frame that Eval owes them is left pending instead of written (see
// FrameStack). Whatever reads the stack first (a call or an error handler pushing above the block,
// ProcName(), a PRIVATE being declared) writes the frame out where it belongs, so nobody ever sees
// the stack without it.
#pragma once

#include <string>
#include <vector>

#include "heap.h"
#include "memvar.h"
#include "symbol.h"
#include "value.h"

namespace tarvel {

// The arguments of the current call, 1-based as xBase counts them. A missing argument reads as NIL.
class Args {
 public:
  Args(Value* values, int count) : values_(values), count_(count) {}
  int count() const { return count_; }
  const Value& operator[](int i) const {  // 1-based, references read through
    return (i >= 1 && i <= count_) ? values_[i - 1].deref() : nil();
  }
  const Value& raw(int i) const { return (i >= 1 && i <= count_) ? values_[i - 1] : nil(); }
  bool isRef(int i) const { return i >= 1 && i <= count_ && values_[i - 1].isRef(); }
  // Writes back to an argument passed by reference; does nothing for one passed by value.
  void setRef(int i, Value v) const;
  Value* data() const { return values_; }

  // Typed readers with the usual xBase defaults for missing or mistyped arguments.
  bool isString(int i) const { return (*this)[i].isString(); }
  bool isNumeric(int i) const { return (*this)[i].isNumeric(); }
  int64_t integer(int i, int64_t dflt = 0) const {
    const Value& v = (*this)[i];
    return v.isNumeric() ? v.asInteger() : dflt;
  }
  double number(int i, double dflt = 0) const {
    const Value& v = (*this)[i];
    return v.isNumeric() ? v.asDouble() : dflt;
  }
  bool logical(int i, bool dflt = false) const {
    const Value& v = (*this)[i];
    return v.isLogical() ? v.asLogical() : dflt;
  }
  std::string_view string(int i) const {
    const Value& v = (*this)[i];
    return v.isString() ? v.asString() : std::string_view();
  }
  // The arguments as a fresh array, for an error's `args`; NIL when there are none, as the
  // reference's errors carry it.
  Value toArray() const;

  static const Value& nil();

 private:
  Value* values_;
  int count_;
};

// The counts lie between the symbol and the arguments: filled side by side, those two would be
// paired in a vector register first, which costs more than the two stores.
struct Frame {
  Symbol* symbol = nullptr;  // the running function (a block frame has its owner's symbol)
  int argc = 0;
  int line = 0;              // current line, kept up to date by interpreters
  Value* args = nullptr;
  const char* file = "";     // module name for ProcFile(), may be ""
  size_t privateBase = 0;    // PRIVATE stack height at entry
  bool isBlock = false;
  Value self;                // the object of a method call, NIL otherwise
};

// The call stack. Its depth is bounded (see Vm::kHardCallDepth), so the frames live in one array,
// allocated by the first push: a push fills the next slot, and a pop clears only the one member that
// can hold a counted value. A free slot always has a NIL self, and is no block's and has no file,
// as most frames are: a push writes those two only for a frame that differs, and its pop puts them
// back.
//
// The stack may also hold one pending frame: a codeblock's, whose evaluation began without writing
// it (Vm::deferBlockFrame). Every accessor here writes a pending frame out before it answers, so to
// anyone reading the stack the frame is simply there; only Vm's own push and pop, which know that
// nothing is pending when they run, go to the slots directly.
class FrameStack {
 public:
  static constexpr size_t kCapacity = 2304;

  size_t size() const {
    settle();
    return size_;
  }
  bool empty() const {
    settle();
    return size_ == 0;
  }
  Frame& back() {
    settle();
    return slots_[size_ - 1];
  }
  const Frame& back() const {
    settle();
    return slots_[size_ - 1];
  }
  Frame& operator[](size_t i) {
    settle();
    return slots_[i];
  }
  const Frame& operator[](size_t i) const {
    settle();
    return slots_[i];
  }
  void push_back(Frame&& f) {
    settle();
    slots_[size_++] = std::move(f);
  }
  void pop_back() {
    settle();
    dropTop();
  }

  bool allocated() const { return slots_ != nullptr; }
  void allocate() { slots_ = new Frame[kCapacity]; }  // for the life of the process

  // Whether a codeblock's frame is pending (for tests and debugging; reading it writes nothing).
  bool hasPending() const { return pendingBlock_ != nullptr; }

 private:
  friend class Vm;
  void settle() const {
    if (pendingBlock_) [[unlikely]]
      writePending();
  }
  // Writes the pending frame into the next slot. The stack every reader sees already includes
  // it, so this is no change of state for them, and the readers above may be const.
  void writePending() const;
  void dropTop() {
    Frame& f = slots_[--size_];
    f.isBlock = false;
    f.file = "";
    if (!f.self.isNil()) [[unlikely]]
      f.self = Value();
  }

  Frame* slots_ = nullptr;
  size_t size_ = 0;
  // The depth at which a push leaves the fast path: 0 until the slots exist and while a frame is
  // pending, Vm::kMaxCallDepth otherwise. One comparison thus sends every push that has more to do
  // than fill a slot (allocate, write a pending frame out, raise the error of a stack too deep) off
  // the path.
  size_t pushLimit_ = 0;
  // The block whose frame is pending (nullptr when none is), and its arguments.
  Block* pendingBlock_ = nullptr;
  Value* pendingArgv_ = nullptr;
  int pendingArgc_ = 0;
};

// The interpreter's state: one per process, as the system has one thread.
class Vm {
 public:
  static Vm& get();

  FrameStack frames;

  Frame& top() { return frames.back(); }
  // The frame `level` calls up from the caller of the running native function (level 0 is the
  // function that called it), as ProcName() and friends count; nullptr beyond the bottom.
  const Frame* callerFrame(int level) const;

  // Every call and every Eval pushes a frame, so both ends are inline and the rare cases (a call
  // stack deep enough to raise an error, a pending frame to write out first, PRIVATEs to release)
  // leave the path.
  Frame& pushFrame(Symbol* sym, Value* args, int argc, bool isBlock = false, const char* file = "") {
    if (frames.size_ >= frames.pushLimit_) [[unlikely]]
      slowPush(sym);
    if (frames.pendingBlock_) __builtin_unreachable();  // written out by now, if there was one
    size_t privates = Memvars::privateHeight();
    Frame& f = frames.slots_[frames.size_++];  // filled where it lies, with no temporary on the way
    f.symbol = sym;
    f.argc = argc;
    f.line = 0;
    f.args = args;
    f.privateBase = privates;
    if (isBlock) f.isBlock = true;  // the free slot says no block and no file already
    if (file && *file) f.file = file;
    return f;
  }
  void popFrame() { popFrameAs<false>(); }  // releases the frame's PRIVATEs
  // popFrame for a frame pushed as no block's and with no file, which leaves those as it found them.
  void popPlainFrame() { popFrameAs<true>(); }

  // Begins the evaluation of a block whose frame may stay pending (BlockCode::frameless): records
  // what the frame would hold and answers true, or answers false when the frame must be pushed now
  // (another frame is pending, or the stack is deep enough for a push to raise its error). A true
  // answer must be matched by endBlockFrame() however the evaluation ends. Writing the frame out
  // also takes a hold on the block, since what asked for the frame may go on to run any code.
  bool deferBlockFrame(Block* blk, Value* args, int argc) {
    if (frames.size_ >= frames.pushLimit_) [[unlikely]]
      return false;
    frames.pushLimit_ = 0;
    frames.pendingBlock_ = blk;
    frames.pendingArgv_ = args;
    frames.pendingArgc_ = argc;
    return true;
  }
  // Ends it: forgets the frame if it is still pending, or pops it and lets go of the hold that
  // writing it took. The second is rare for the blocks that defer their frame, and is kept out of
  // line so that each entry of code that defers stays small.
  void endBlockFrame(Block* blk) {
    if (frames.pendingBlock_) [[likely]] {
      frames.pendingBlock_ = nullptr;
      frames.pushLimit_ = kMaxCallDepth;
      return;
    }
    endWrittenBlockFrame(blk);
  }

  int errorLevel = 0;

  // At this many frames a call raises an error (the error block itself still has room to run); a
  // program that goes on recursing past kHardCallDepth is stopped.
  static constexpr size_t kMaxCallDepth = 2000;
  static constexpr size_t kHardCallDepth = kMaxCallDepth + 200;
  static_assert(kHardCallDepth < FrameStack::kCapacity, "a push past the hard depth stops the program first");

 private:
  // A push off the fast path: writes out a pending frame, allocates the frames, raises the error of
  // a stack too deep.
  void slowPush(Symbol* sym);
  [[gnu::cold]] void endWrittenBlockFrame(Block* blk);
  template <bool kPlain>
  void popFrameAs() {
    // A frame pending above this one would belong to a block still running: none can be. The
    // slots never move, so the frame found here is still the top once its PRIVATEs are gone.
    Frame& f = frames.slots_[frames.size_ - 1];
    if (Memvars::privateHeight() > f.privateBase) [[unlikely]]
      Memvars::popPrivates(f.privateBase);
    --frames.size_;
    if (!kPlain) {
      f.isBlock = false;
      f.file = "";
    }
    if (!f.self.isNil()) [[unlikely]]
      f.self = Value();
  }
};

extern Vm g_vm;
inline Vm& Vm::get() { return g_vm; }

inline uint32_t Memvars::currentOwner() { return static_cast<uint32_t>(g_vm.frames.size()) + 1; }

inline ScopedPrivate::ScopedPrivate(Symbol* sym, RefCell* cell, const Value& value)
    : sym_(sym), cell_(cell), prev_(sym->memvar), prevOwner_(sym->memvarOwner), prevValue_(std::move(cell->value)) {
  // The cell's value is kept even when another binding hides the cell: an outer scope still owns it.
  if (prev_ != cell_) {
    cell_->retain();  // the binding's reference; the one to prev_ stays with this scope
    sym_->memvar = cell_;
  }
  cell_->value = value;
  sym_->memvarOwner = Memvars::currentOwner();
}

inline ScopedPrivate::~ScopedPrivate() {
  cell_->value = std::move(prevValue_);
  if (prev_ == cell_) {
    if (sym_->memvar == cell_) sym_->memvarOwner = prevOwner_;
    return;
  }
  if (sym_->memvar != cell_) {  // CLEAR MEMORY ran inside the scope and took the binding
    if (prev_) prev_->release();
    return;
  }
  sym_->memvar = prev_;
  sym_->memvarOwner = prevOwner_;
  cell_->release();
}

// Pushes a frame for the duration of a scope.
class FrameGuard {
 public:
  FrameGuard(Symbol* sym, Value* args, int argc, bool isBlock = false, const char* file = "")
      : frame_(Vm::get().pushFrame(sym, args, argc, isBlock, file)), plain_(!isBlock && !(file && *file)) {}
  ~FrameGuard() {
    if (plain_)
      Vm::get().popPlainFrame();
    else
      Vm::get().popFrame();
  }
  FrameGuard(const FrameGuard&) = delete;
  FrameGuard& operator=(const FrameGuard&) = delete;
  Frame& frame() const { return frame_; }  // the frame pushed, which stays where it is until popped

 private:
  Frame& frame_;
  bool plain_;  // pushed as no block's and with no file (known where the guard is made, mostly)
};

// Who answers calls of names that have no native function: the script engine sets this. Returns
// false when it does not know the name either.
using UndefinedFunctionHandler = bool (*)(Symbol* fn, Value* args, int argc, Value& result);
void setUndefinedFunctionHandler(UndefinedFunctionHandler h);
// Read on the call path; set it through the above. Never null: with no handler set it is one that
// knows no name, so that the call path has nothing to test before calling it.
extern UndefinedFunctionHandler g_undefinedHandler;
Value unknownFunction(Symbol* fn, Value* args, int argc);  // raises BASE/1001

Value callNative(Symbol* fn, Value* args, int argc);  // fn->function is set
// fn->function is not set. One result object on every path, so that the handler writes straight
// into the caller's.
inline Value callUndefined(Symbol* fn, Value* args, int argc) {
  Value result;
  if (!g_undefinedHandler(fn, args, argc, result)) [[unlikely]]
    result = unknownFunction(fn, args, argc);
  return result;
}

// Calls a function by symbol. A symbol without a native function goes to the undefined-function
// handler (which the script engine takes over) and, failing that, raises BASE/1001.
// The dispatch is inline, so that each kind of call goes straight to a body made for it alone: a
// call of a script function does not pay for the frame-keeping registers of a native one.
inline Value callFunction(Symbol* fn, Value* args, int argc) {
  if (fn->function) return callNative(fn, args, argc);
  return callUndefined(fn, args, argc);
}
Value callFunction(std::string_view name, std::vector<Value> args = {});

// Evaluates a codeblock with arguments. A value that is no codeblock raises BASE/1004 [EVAL].
// A frameless block goes from here straight to its code's entry, in the caller's own body; every
// other case (a reference to a block, a block whose frame is pushed, no block at all) takes the
// call below.
Value evalOtherBlock(const Value& block, Value* args, int argc);
inline Value evalBlock(const Value& block, Value* args = nullptr, int argc = 0) {
  if (block.isBlock()) [[likely]] {
    Block& blk = *block.asBlock();
    const BlockCode& code = *blk.code;
    if (code.frameless) return code.enterFrameless(code, blk, args, argc);
  }
  return evalOtherBlock(block, args, argc);
}
Value evalBlock(const Value& block, std::initializer_list<Value> args);

// What evalBlock does for a block whose frame cannot stay pending: pushes it, holds the block and
// runs the code. For a BlockCode::enterFrameless that finds it cannot defer the frame.
Value evalBlockFramed(Block& block, Args& args);
Value evalBlockFramed(Block& block, Value* args, int argc);

// Ends the deferred frame of a block (Vm::deferBlockFrame), pending or written, however the scope is
// left; with kHold, also holds the block for the length of the scope, for code that may let go of
// a value (an assignment, a message) without looking at the call stack first. The choice is made
// when the code is compiled, so the guard carries nothing but the block.
template <bool kHold>
class DeferredBlockFrame {
 public:
  explicit DeferredBlockFrame(Block& block) : block_(block) {
    if (kHold) block_.retain();
  }
  // Inlined on the way out by an exception too, or the guard would need a place in memory.
  [[gnu::always_inline]] ~DeferredBlockFrame() {
    Vm::get().endBlockFrame(&block_);
    if (kHold) block_.release();
  }
  DeferredBlockFrame(const DeferredBlockFrame&) = delete;
  DeferredBlockFrame& operator=(const DeferredBlockFrame&) = delete;

 private:
  Block& block_;
};

}  // namespace tarvel
