// Executable code: what a compiled text runs as.
//
// The code generator turns the syntax tree into a tree of Nodes, each a small object whose eval()
// does one thing with every name already resolved: a memory variable is its Symbol, a function
// is its Symbol, a block parameter is a slot index. Running a text is then a walk of virtual calls
// with no lookups by string, no allocation of its own and no parsing.
//
// A codeblock's parameters live in a slot array on the C++ stack of Code::run. When a parameter
// is passed on by reference (@x) or used by a nested codeblock, its slot is turned into a Ref to a
// heap cell at that moment; reads see through the Ref, writes go into the cell, and the nested
// block keeps the cell in Block::captured, so it lives on after the outer block returned.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "../core/heap.h"
#include "../core/vm.h"
#include "macro.h"

namespace tarvel::macro {

struct EvalContext {
  Value* slots;  // the running block's parameters: a value, or a Ref to the parameter's cell
  Block* block;  // the running block (its captured cells); nullptr for a bare expression
};

// The context of a macro text evaluated on its own: it sees no block parameters.
extern const EvalContext kTopLevel;

struct Operand;

class Node {
 public:
  virtual ~Node() = default;
  // A literal, a name or a parameter says where an operator finds its value (see Operand); any
  // other node leaves `out` as it is, to be evaluated.
  virtual void describe(Operand& out) const { (void)out; }
  virtual Value eval(const EvalContext& cx) const = 0;
  // Evaluates for the effect alone (a statement, an item of a list but the last): a node whose
  // value costs something to hand back can spare it.
  virtual void exec(const EvalContext& cx) const { eval(cx); }
  // Sets the entries of code whose root is this node: how Eval enters it as a frameless block,
  // holding the block or not (BlockCode::enterFrameless), and how a statement runs it
  // (runStatement, execStatement). Node classes derived through NodeOf (below) set entries made for
  // their own class; any other sets ones that call eval() and exec() through the table.
  virtual void setEntries(BlockCode& code, bool hold) const;
};
using NodePtr = std::unique_ptr<Node>;

class Code;
class Target;

// The operands that name the place an assignment writes to, evaluated once, so that a[f()] += 1
// calls f() once.
struct Place {
  Value a, b;
  std::shared_ptr<const Code> code;  // a macro target: the compiled text ...
  const Target* inner = nullptr;     // ... its assignable root ...
  std::unique_ptr<Place> innerPlace; // ... and that root's place
};

// Something assignable: names, elements, messages, aliased fields, macros.
class Target : public Node {
 public:
  virtual void locate(const EvalContext&, Place&) const {}
  virtual Value load(const EvalContext& cx, Place& p) const = 0;
  // Writes and answers the value of the assignment expression.
  virtual Value store(const EvalContext& cx, Place& p, Value v) const = 0;
  // @target: a Ref to the variable's cell.
  virtual Value reference(const EvalContext& cx) const;
  Value eval(const EvalContext& cx) const override {
    Place p;
    locate(cx, p);
    return load(cx, p);
  }
};

// A compiled text, or the body of a codeblock literal inside one.
class Code final : public BlockCode {
 public:
  NodePtr root;
  const Target* target = nullptr;  // root, when the text can be assigned to
  bool blockLiteral = false;       // the text is one codeblock literal: {|...| ...}
  std::vector<Symbol*> calls;      // functions the text calls by name (for Type())
  // Running the code may let go of a value held elsewhere (it assigns, sends a message, runs a
  // macro, selects a work area) before anything looks at the call stack; such a value may be the
  // running block itself, so Eval of a frameless block holds it from the start. Code that only
  // reads gets its hold when its frame is written, before any code that could let go of it runs.
  bool letsGo = true;

  Value run(Block& block, Args& args) const override;
  void exec(Block& block, Args& args) const override;
  // Chooses how Eval and a statement enter the code from its root's shape, its parameters and
  // letsGo. The maker calls it once the code is complete.
  void chooseEntry() { root->setEntries(*this, letsGo); }
  // Evaluates a top-level text in the current frame.
  Value evaluate() const;
};

// Compiles text to code; throws SyntaxError.
std::shared_ptr<Code> compileText(std::string_view text);

// The code of a text that & evaluates at run time, from a cache of recent texts. Invalid text
// raises BASE/1449 and answers nullptr, with the error block's answer in *substitute.
std::shared_ptr<const Code> macroCode(std::string_view text, Value* substitute);

// Raises the syntax error of a macro text (BASE/1449, operation "&", args { text }).
Value raiseSyntaxError(std::string_view text);

// The work-area hooks, read directly on the hot path.
extern FieldAccess g_fieldAccess;

// Which functions compiled text may call by name; nullptr allows every one. A sandbox that runs
// untrusted text (the fuzzer) narrows it; a refused call raises BASE/1001 as an unknown one does.
using CallGate = bool (*)(Symbol* fn);
extern CallGate g_callGate;

// Guards the C++ stack against runaway recursion through codeblocks and macros: measures how deep
// the stack is below the outermost evaluation and refuses to go on past a limit. Every evaluation
// of a block passes here, so the measure is inline, and each check puts back on leaving the floor
// it found (none, outside every evaluation) instead of counting evaluations up and down: one load
// and one store, where a counter would be read and written twice. The floor is the lowest position
// allowed, which the outermost evaluation works out from its own, so that each one inside measures
// with one comparison.
class StackCheck {
 public:
  StackCheck() : StackCheck(position()) {}
  // Measures at `at`, a position in the caller's own frame (see position()).
  explicit StackCheck(uintptr_t at) : saved_(floor_) {
    if (!saved_) floor_ = floorBelow(at);
    // How far above the floor, negative past the limit. A floor that wrapped around below zero (a
    // base nearer the stack's end than the allowance) gives the same answer, and so does a position
    // above the base (another stack), neither of which is past it.
    exceeded_ = saved_ && static_cast<intptr_t>(at - saved_) < 0;
  }
  ~StackCheck() { floor_ = saved_; }
  StackCheck(const StackCheck&) = delete;
  StackCheck& operator=(const StackCheck&) = delete;
  bool exceeded() const { return exceeded_; }
  // Raises the run time's error for it and answers the substituted value.
  static Value fail(const char* operation);

  // Whether the calling frame lies past the floor of an evaluation under way: one comparison, and
  // nothing to put back. For entries whose callers have made sure that one is (a check of their
  // own in scope): with none, there is no floor and the answer is no.
  [[gnu::always_inline]] static bool exceededWithin() {
    return floor_ != 0 && static_cast<intptr_t>(position() - floor_) < 0;
  }
  // The floor an evaluation that begins at `at` measures against.
  static uintptr_t floorBelow(uintptr_t at) { return at - allowance_; }

  // The stack position of the calling function's frame.
  [[gnu::always_inline]] static uintptr_t position() {
#if defined(__GNUC__) && defined(__x86_64__)
    uintptr_t sp;
    asm("mov %%rsp, %0" : "=r"(sp));
    return sp;
#elif defined(__GNUC__) && defined(__i386__)
    uintptr_t sp;
    asm("mov %%esp, %0" : "=r"(sp));
    return sp;
#else
    return reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
#endif
  }

  // How much stack evaluation may use; the handler of an exceeded limit gets more room. Set it
  // outside every evaluation (at start-up): the ones running keep the floors they measure against.
  static void setLimit(size_t bytes);

 private:
  static void setHandling(bool handling);
  // The lowest stack position allowed while an evaluation runs; 0 outside them. Positions are
  // multiples of 4, and the allowance is one less than a multiple of 4 (see setHandling), so that
  // no floor is 0. Kept where macro.h shows it (evaluationUnderWay).
  static constexpr uintptr_t& floor_ = macro_detail::g_evalFloor;
  static size_t allowance_;  // the limit, plus the handler's room while it runs
  uintptr_t saved_;          // floor_ as this check found it
  bool exceeded_;
};

// A block with parameters: they live in slots on this function's stack (see above).
Value runWithSlots(const Node& root, Block& block, Value* args, int argc, int n);

// Eval of a frameless block whose root node is an N: the frame left pending, the block held if the
// code may let go of it, the stack measured and the root run, all in one body. N is the root's own
// final class, so its eval() is called directly, and inlined where its body is in sight.
template <class N, bool kHold>
Value enterBlock(const BlockCode& base, Block& block, Value* args, int argc) {
  const Code& code = static_cast<const Code&>(base);
  if (!Vm::get().deferBlockFrame(&block, args, argc)) [[unlikely]]
    return evalBlockFramed(block, args, argc);
  DeferredBlockFrame<kHold> held(block);
  StackCheck check;
  if (check.exceeded()) [[unlikely]]
    return StackCheck::fail("EVAL");
  const N& root = static_cast<const N&>(*code.root);
  if (code.paramCount == 0) [[likely]]
    return root.eval(EvalContext{nullptr, &block});
  return runWithSlots(root, block, args, argc, code.paramCount);
}

// How a statement entry runs its root: through the body its class gives to be inlined there
// (evalInline), where eval() alone would be left out of line for its size.
template <class N>
[[gnu::always_inline]] inline Value evalRoot(const N& root, const EvalContext& cx) {
  if constexpr (requires { root.evalInline(cx); })
    return root.evalInline(cx);
  else
    return root.eval(cx);
}

// A statement whose code's root node is an N: the stack measured and the root run in the current
// frame, N::eval or N::exec called directly. Only code without parameters gets these entries (see
// setEntriesOf). Whoever runs statements does so inside a StackCheck of its own, so that an entry
// measures against the floor already set (StackCheck::exceededWithin) and leaves nothing to put
// back: the root's call is then the entry's last step.
template <class N>
Value runStatementOf(const BlockCode& base, Block& block) {
  const Code& code = static_cast<const Code&>(base);
  if (StackCheck::exceededWithin()) [[unlikely]]
    return StackCheck::fail("EVAL");
  return evalRoot(static_cast<const N&>(*code.root), EvalContext{nullptr, &block});
}

template <class N>
void execStatementOf(const BlockCode& base, Block& block) {
  const Code& code = static_cast<const Code&>(base);
  if (StackCheck::exceededWithin()) [[unlikely]] {
    StackCheck::fail("EVAL");
    return;
  }
  static_cast<const N&>(*code.root).exec(EvalContext{nullptr, &block});
}

// The entries above made for code whose root node is an N. Code with parameters (a block a script
// put in a statement) runs as a statement through Code::run, which gives them their slots; the
// count is known by now, so the statement entries need not ask.
template <class N>
void setEntriesOf(BlockCode& code, bool hold) {
  code.enterFrameless = hold ? &enterBlock<N, true> : &enterBlock<N, false>;
  if (code.paramCount != 0) {
    code.runStatement = &BlockCode::runPlain;
    code.execStatement = &BlockCode::execPlain;
    return;
  }
  code.runStatement = &runStatementOf<N>;
  code.execStatement = &execStatementOf<N>;
}

// The base of a node class Self (final) that gives Eval and statements entries of their own: code
// whose root is one such node then runs it from the entry's body, with Self::eval inlined where the
// class's table is emitted (next to its first out-of-line virtual function, or where a template is
// used).
template <class Self, class Base = Node>
class NodeOf : public Base {
 public:
  void setEntries(BlockCode& code, bool hold) const final { setEntriesOf<Self>(code, hold); }
};

}  // namespace tarvel::macro
