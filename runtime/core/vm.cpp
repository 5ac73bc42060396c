// Calls, frames and codeblock evaluation (see vm.h).
#include "vm.h"

#include <cstdio>

#include "error.h"
#include "memvar.h"

namespace tarvel {

namespace {
bool knowsNoName(Symbol*, Value*, int, Value&) { return false; }
}  // namespace

constinit UndefinedFunctionHandler g_undefinedHandler = knowsNoName;

const Value& Args::nil() {
  static const Value n;
  return n;
}

void Args::setRef(int i, Value v) const {
  if (isRef(i)) values_[i - 1].asRef()->value = std::move(v);
}

Value Args::toArray() const {
  if (count_ == 0) return Value();  // an error raised by a call without arguments has args NIL
  auto* a = make<Array>();
  Value result = Value::array(a);
  a->items.reserve(static_cast<size_t>(count_));
  for (int i = 1; i <= count_; ++i) a->items.push_back((*this)[i]);
  return result;
}

// Constant-initialised, so that code running before main (function registration) finds it ready.
constinit Vm g_vm;

const Frame* Vm::callerFrame(int level) const {
  // frames.back() is the native function asking; level 0 is the one below it.
  if (level < 0) return nullptr;
  size_t depth = static_cast<size_t>(level) + 2;
  if (depth > frames.size()) return nullptr;
  return &frames[frames.size() - depth];
}

// Runaway recursion must end in an error the script can see (the same one the macro compiler
// raises when nested evaluation runs out of stack), not in a crash of the process.
void Vm::slowPush(Symbol* sym) {
  if (frames.pendingBlock_) {
    frames.writePending();
    if (frames.size_ < kMaxCallDepth) return;
  }
  if (!frames.allocated()) {
    frames.allocate();
    frames.pushLimit_ = kMaxCallDepth;
    if (frames.size() < kMaxCallDepth) return;
  }
  if (frames.size() >= kHardCallDepth) {
    std::fprintf(stderr, "Unrecoverable error: call stack overflow in %s\n", sym ? sym->name.c_str() : "");
    errorLevel = 1;
    throw QuitException{};
  }
  static bool raising = false;  // the error block's own frames must not raise it again
  if (frames.size() == kMaxCallDepth && !raising) {
    raising = true;
    struct Reset {
      ~Reset() { raising = false; }
    } reset;
    ErrorInfo info;
    info.genCode = EG_LIMIT;
    info.subCode = 0;
    info.description = "Recursion too deep";
    info.operation = sym ? sym->name : "";
    launchError(makeError(info));
  }
}

// A pending frame is written exactly as Eval would have pushed it. Nothing was pushed since its
// block began, so the slot is the one the frame would have had and the depth limit was checked for
// it then. Whatever wanted the frame may run any code next, which could let go of the block's last
// holder: the block is held from here to its end.
void FrameStack::writePending() const {
  Block* blk = pendingBlock_;
  FrameStack& self = const_cast<FrameStack&>(*this);  // the one stack, g_vm's, is never const
  self.pendingBlock_ = nullptr;
  self.pushLimit_ = Vm::kMaxCallDepth;
  g_vm.pushFrame(blk->owner, pendingArgv_, pendingArgc_, true);
  blk->retain();
}

void Vm::endWrittenBlockFrame(Block* blk) {
  popFrame();
  blk->release();
}

void setUndefinedFunctionHandler(UndefinedFunctionHandler h) { g_undefinedHandler = h ? h : knowsNoName; }

Value callNative(Symbol* fn, Value* args, int argc) {
  if (g_finalizerFailed) [[unlikely]]
    rethrowFinalizerError();
  FrameGuard frame(fn, args, argc);
  Args a(args, argc);
  return fn->function(a);
}

[[gnu::noinline]] Value unknownFunction(Symbol* fn, Value* args, int argc) {
  Args a(args, argc);
  return raiseSubst(EG_NOFUNC, 1001, fn->name, a.toArray());
}

Value callFunction(std::string_view name, std::vector<Value> args) {
  return callFunction(intern(name), args.data(), static_cast<int>(args.size()));
}

namespace {
[[gnu::noinline]] Value notABlock(const Value& b, Value* args, int argc) {
  Value all = Value::array(make<Array>());
  all.asArray()->items.push_back(b);
  for (int i = 0; i < argc; ++i) all.asArray()->items.push_back(args[i].deref());
  return raiseSubst(EG_NOMETHOD, 1004, "EVAL", all);
}

// The block's frame and the block itself, held while it runs (whatever it does to its holders) and
// let go however it ends.
struct BlockRun {
  Block& blk;
  ~BlockRun() {
    g_vm.popFrame();
    blk.release();
  }
};
}  // namespace

Value evalBlockFramed(Block& blk, Args& a) {
  g_vm.pushFrame(blk.owner, a.data(), a.count(), true);
  blk.retain();
  BlockRun running{blk};
  return blk.code->run(blk, a);
}

Value evalBlockFramed(Block& blk, Value* args, int argc) {
  Args a(args, argc);
  return evalBlockFramed(blk, a);
}

Value BlockCode::enterHeld(const BlockCode& code, Block& blk, Value* args, int argc) {
  if (!g_vm.deferBlockFrame(&blk, args, argc)) [[unlikely]]
    return evalBlockFramed(blk, args, argc);
  DeferredBlockFrame<true> held(blk);  // nothing is known of what the code does
  Args a(args, argc);
  return code.run(blk, a);
}

Value BlockCode::runPlain(const BlockCode& code, Block& blk) {
  Args none(nullptr, 0);
  return code.run(blk, none);
}

void BlockCode::execPlain(const BlockCode& code, Block& blk) {
  Args none(nullptr, 0);
  code.exec(blk, none);
}

Value evalOtherBlock(const Value& block, Value* args, int argc) {
  const Value& b = block.isRef() ? block.deref() : block;
  if (!b.isBlock()) [[unlikely]]
    return notABlock(b, args, argc);
  Block& blk = *b.asBlock();
  const BlockCode& code = *blk.code;
  if (code.frameless) return code.enterFrameless(code, blk, args, argc);
  return evalBlockFramed(blk, args, argc);
}

Value evalBlock(const Value& block, std::initializer_list<Value> args) {
  std::vector<Value> v(args);
  return evalBlock(block, v.data(), static_cast<int>(v.size()));
}

}  // namespace tarvel
