// The executable nodes the code generator builds (see code.h for the idea).
//
// Operators are one template over the functions of ops.h, so each operator node calls its
// function directly. Names, elements, messages and aliased fields are Targets: they can be read,
// assigned, and (names) passed by reference. The macro forms (&cVar, &( expr ), o:&cMsg ...) join
// their text at run time and compile it through the macro cache.
#pragma once

#include <type_traits>
#include <utility>
#include <vector>

#include "../core/ops.h"
#include "ast.h"
#include "code.h"

namespace tarvel::macro {

using BinaryFn = Value (*)(const Value&, const Value&);
using UnaryFn = Value (*)(const Value&);

// ---- values ----

class LiteralNode final : public NodeOf<LiteralNode> {
 public:
  explicit LiteralNode(Value v) : v_(std::move(v)) {}
  [[gnu::always_inline]] Value eval(const EvalContext&) const override { return v_; }
  void describe(Operand& out) const override;
  const Value& value() const { return v_; }

 private:
  Value v_;
};

class ArrayNode final : public NodeOf<ArrayNode> {
 public:
  std::vector<NodePtr> items;
  Value eval(const EvalContext& cx) const override;
};

class HashNode final : public NodeOf<HashNode> {
 public:
  std::vector<NodePtr> items;  // key, value, key, value ...
  Value eval(const EvalContext& cx) const override;
};

// Where a codeblock literal finds each variable it captures: a parameter slot of the block that
// evaluates the literal, or a cell that block captured itself.
struct Capture {
  bool fromSlot;
  uint32_t index;
};

class BlockNode final : public Node {
 public:
  std::shared_ptr<const Code> code;
  std::vector<Capture> captures;
  Value eval(const EvalContext& cx) const override;
};

class FunctionRefNode final : public NodeOf<FunctionRefNode> {
 public:
  explicit FunctionRefNode(Symbol* s) : sym_(s) {}
  Value eval(const EvalContext&) const override { return Value::symbol(sym_); }

 private:
  Symbol* sym_;
};

// ---- operators ----

// How an operator reads an operand. The commonest operands (a literal, a memory variable, a block
// parameter) are read where they are, without a call and, for a value with no counted payload,
// without a copy; any other operand is evaluated.
struct Operand {
  enum Kind : uint8_t { Evaluated, Literal, Name, Slot } kind = Evaluated;
  uint32_t slot = 0;
  const Value* literal = nullptr;
  Symbol* sym = nullptr;
};
Operand operandOf(const Node& n);
// An undeclared name read as the text reads it: a field when the database layer knows one, else a
// memory variable (BASE/1003 when there is none).
Value readName(Symbol* sym);

// What the code generator knows of an operand's kind: one of Operand's kinds, fixed for the node
// class so that reading the operand is a few instructions with no dispatch, or Dynamic, where the
// node reads the kind from its Operand as it runs (the shapes no node class is made for). Integer
// is a Literal known to be an integer, which the integer case of an operator need not test.
enum class Known : uint8_t { Dynamic, Literal, Name, Slot, Evaluated, Integer };

// The operand's value where it is, when reading it runs nothing and it holds nothing counted
// (nothing can then free it under the operator); nullptr otherwise.
template <Known K = Known::Dynamic>
[[gnu::always_inline]] inline const Value* inPlace(const Operand& o, const EvalContext& cx) {
  if constexpr (K == Known::Literal || K == Known::Integer) {
    return o.literal;
  } else if constexpr (K == Known::Name) {
    if (RefCell* c = o.sym->memvar; c && !g_fieldAccess.get && !c->value.isCounted()) return &c->value;
    return nullptr;
  } else if constexpr (K == Known::Slot) {
    const Value& v = cx.slots[o.slot].deref();
    return v.isCounted() ? nullptr : &v;
  } else if constexpr (K == Known::Evaluated) {
    return nullptr;
  } else {
    switch (o.kind) {
      case Operand::Literal:
        return inPlace<Known::Literal>(o, cx);
      case Operand::Name:
        return inPlace<Known::Name>(o, cx);
      case Operand::Slot:
        return inPlace<Known::Slot>(o, cx);
      case Operand::Evaluated:
        break;
    }
    return nullptr;
  }
}

// The operand's value where it is when it is an integer (an integer holds nothing counted, and
// reading the operand runs nothing); nullptr otherwise. The integer case of an operator asks for
// its operands so, with one test of each one's type.
template <Known K>
[[gnu::always_inline]] inline const Value* integerInPlace(const Operand& o, const EvalContext& cx) {
  if constexpr (K == Known::Integer) {
    // The code generator made the node for a literal that is an integer (see makeBinaryNode).
    if (!o.literal || !o.literal->isInteger()) __builtin_unreachable();
    return o.literal;
  } else if constexpr (K == Known::Literal) {
    return o.literal->isInteger() ? o.literal : nullptr;
  } else if constexpr (K == Known::Name) {
    if (RefCell* c = o.sym->memvar; c && !g_fieldAccess.get && c->value.isInteger()) return &c->value;
    return nullptr;
  } else {
    static_assert(K == Known::Slot);
    const Value& v = cx.slots[o.slot].deref();
    return v.isInteger() ? &v : nullptr;
  }
}

// The operand's value as a Value of its own.
template <Known K = Known::Dynamic>
[[gnu::always_inline]] inline Value operandValue(const Operand& o, const Node& n, const EvalContext& cx) {
  if constexpr (K == Known::Literal || K == Known::Integer) {
    return *o.literal;
  } else if constexpr (K == Known::Name) {
    if (RefCell* c = o.sym->memvar; c && !g_fieldAccess.get) [[likely]]
      return c->value;
    return readName(o.sym);
  } else if constexpr (K == Known::Slot) {
    return cx.slots[o.slot].deref();
  } else if constexpr (K == Known::Evaluated) {
    return n.eval(cx);
  } else {
    switch (o.kind) {
      case Operand::Literal:
        return operandValue<Known::Literal>(o, n, cx);
      case Operand::Name:
        return operandValue<Known::Name>(o, n, cx);
      case Operand::Slot:
        return operandValue<Known::Slot>(o, n, cx);
      case Operand::Evaluated:
        break;
    }
    return n.eval(cx);
  }
}

// A remainder by a literal integer: the divisor's reciprocal, worked out once, turns the division
// into two multiplications (for a dividend and divisor of 32 bits, where it is exact).
class LiteralDivisor {
 public:
  explicit LiteralDivisor(const Operand& divisor) {
#ifdef __SIZEOF_INT128__
    if (divisor.kind != Operand::Literal || !divisor.literal->isInteger()) return;
    int64_t d = divisor.literal->asInteger();
    if (d == 0 || d < -INT32_MAX || d > INT32_MAX) return;
    d_ = static_cast<uint32_t>(d < 0 ? -d : d);
    m_ = UINT64_MAX / d_ + 1;
#else
    (void)divisor;
#endif
  }
  // The remainder of x by the divisor, with the sign of x as % gives it; false when x or the
  // divisor is out of reach.
  bool remainder(const Value& x, int64_t& r) const {
#ifdef __SIZEOF_INT128__
    if (!d_ || !x.isInteger()) return false;
    int64_t n = x.asInteger();
    if (n != static_cast<int32_t>(n)) return false;
    uint32_t magnitude = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    uint64_t low = m_ * magnitude;
    auto rem = static_cast<uint32_t>((static_cast<unsigned __int128>(low) * d_) >> 64);
    r = n < 0 ? -static_cast<int64_t>(rem) : static_cast<int64_t>(rem);
    return true;
#else
    (void)x;
    (void)r;
    return false;
#endif
  }

 private:
  uint64_t m_ = 0;
  uint32_t d_ = 0;  // |divisor|; 0 when there is none to use
};

// Which operator a node runs, told apart by its template argument (comparing two functions'
// addresses is not a constant expression for every compiler and build).
template <BinaryFn Op>
struct IsRemainder {
  static constexpr bool value = false;
};
template <>
struct IsRemainder<&opMod> {
  static constexpr bool value = true;
};

// The operators whose case of two integers ops.h decides inline.
template <BinaryFn Op>
struct HasIntegerCase {
  static constexpr bool value = false;
};
#define TARVEL_INTEGER_CASE(OP)               \
  template <>                                 \
  struct HasIntegerCase<&OP> {                \
    static constexpr bool value = true;       \
  };
TARVEL_INTEGER_CASE(opAdd)
TARVEL_INTEGER_CASE(opSub)
TARVEL_INTEGER_CASE(opEqual)
TARVEL_INTEGER_CASE(opExactEqual)
TARVEL_INTEGER_CASE(opNotEqual)
TARVEL_INTEGER_CASE(opLess)
TARVEL_INTEGER_CASE(opLessEqual)
TARVEL_INTEGER_CASE(opGreater)
TARVEL_INTEGER_CASE(opGreaterEqual)
#undef TARVEL_INTEGER_CASE

// An operator on two operands whose kinds the code generator fixed as KA and KB (Dynamic where it
// did not; see makeBinaryNode).
template <BinaryFn Op, Known KA = Known::Dynamic, Known KB = Known::Dynamic>
class BinaryNode final : public NodeOf<BinaryNode<Op, KA, KB>> {
 public:
  BinaryNode(NodePtr a, NodePtr b)
      : a_(std::move(a)), b_(std::move(b)), ka_(operandOf(*a_)), kb_(operandOf(*b_)),
        leftInPlace_(kb_.kind == Operand::Literal), divisor_(kb_), right_(rightLiteral(kb_)) {}
  Value eval(const EvalContext& cx) const override { return evalInline(cx); }
  // The body of eval(), which a statement entry runs in its own body (see evalRoot).
  [[gnu::always_inline]] Value evalInline(const EvalContext& cx) const {
    if constexpr (kIntegersFirst) {
      // Both operands read where they are (reading them runs nothing) and both integers: the
      // operator's integer case, in a body small enough to need no frame of its own.
      const Value* l = integerInPlace<KA>(ka_, cx);
      const Value* r;
      if constexpr (KB == Known::Integer) {
        if (!right_.isInteger()) __builtin_unreachable();
        r = l ? &right_ : nullptr;
      } else {
        r = l ? integerInPlace<KB>(kb_, cx) : nullptr;
      }
      if (r) [[likely]]
        return Op(*l, *r);
      return general(cx);
    } else {
      return generalBody(cx);
    }
  }

 private:
  static constexpr bool readsInPlace(Known k) {
    return k == Known::Literal || k == Known::Integer || k == Known::Name || k == Known::Slot;
  }
  static constexpr bool kIntegersFirst = HasIntegerCase<Op>::value && readsInPlace(KA) && readsInPlace(KB);
  [[gnu::noinline]] Value general(const EvalContext& cx) const { return generalBody(cx); }
  [[gnu::always_inline]] Value generalBody(const EvalContext& cx) const {
    // The left operand is read before the right one runs, which may change it (or raise an error
    // whose handler does): it stays in place only when the right one is a literal.
    if (leftInPlace())
      if (const Value* l = inPlace<KA>(ka_, cx)) return withRight(*l, cx);
    const Value l = operandValue<KA>(ka_, *a_, cx);
    return withRight(l, cx);
  }
  [[gnu::always_inline]] bool leftInPlace() const {
    if constexpr (KB == Known::Dynamic)
      return leftInPlace_;
    else
      return KB == Known::Literal || KB == Known::Integer;
  }
  [[gnu::always_inline]] Value withRight(const Value& l, const EvalContext& cx) const {
    if constexpr (IsRemainder<Op>::value) {
      int64_t rem;
      if (divisor_.remainder(l, rem)) return integerRemainder(rem);
    }
    if (const Value* r = inPlace<KB>(kb_, cx)) return Op(l, *r);
    const Value r = operandValue<KB>(kb_, *b_, cx);
    return Op(l, r);
  }
  struct NoLiteral {};
  static auto rightLiteral(const Operand& o) {
    if constexpr (KB == Known::Integer)
      return *o.literal;
    else
      return NoLiteral{};
  }
  NodePtr a_, b_;
  Operand ka_, kb_;
  bool leftInPlace_;
  LiteralDivisor divisor_;
  // A literal integer on the right, kept in the node so that the integer case reads it with no
  // pointer in between.
  [[no_unique_address]] std::conditional_t<KB == Known::Integer, Value, NoLiteral> right_;
};

// The node for an operator on two operands, of a class made for their kinds when there is one.
template <BinaryFn Op>
NodePtr makeBinaryNode(NodePtr a, NodePtr b) {
  using K = Known;
  Operand::Kind ka = operandOf(*a).kind, kb = operandOf(*b).kind;
  auto make = [&]<K A, K B>() -> NodePtr { return std::make_unique<BinaryNode<Op, A, B>>(std::move(a), std::move(b)); };
  switch (kb) {
    case Operand::Literal:
      if constexpr (HasIntegerCase<Op>::value) {
        if (operandOf(*b).literal->isInteger()) {
          if (ka == Operand::Name) return make.template operator()<K::Name, K::Integer>();
          if (ka == Operand::Slot) return make.template operator()<K::Slot, K::Integer>();
        }
      }
      if (ka == Operand::Name) return make.template operator()<K::Name, K::Literal>();
      if (ka == Operand::Slot) return make.template operator()<K::Slot, K::Literal>();
      if (ka == Operand::Evaluated) return make.template operator()<K::Evaluated, K::Literal>();
      break;
    case Operand::Name:
      if (ka == Operand::Name) return make.template operator()<K::Name, K::Name>();
      break;
    case Operand::Slot:
      if (ka == Operand::Slot) return make.template operator()<K::Slot, K::Slot>();
      break;
    case Operand::Evaluated:
      if (ka == Operand::Name) return make.template operator()<K::Name, K::Evaluated>();
      if (ka == Operand::Evaluated) return make.template operator()<K::Evaluated, K::Evaluated>();
      break;
  }
  return make.template operator()<K::Dynamic, K::Dynamic>();
}

template <UnaryFn Op>
class UnaryNode final : public NodeOf<UnaryNode<Op>> {
 public:
  explicit UnaryNode(NodePtr a) : a_(std::move(a)) {}
  Value eval(const EvalContext& cx) const override { return Op(a_->eval(cx)); }

 private:
  NodePtr a_;
};

// .AND. / .OR.: the right operand runs only when the left one does not decide.
class LogicalNode final : public NodeOf<LogicalNode> {
 public:
  LogicalNode(bool isAnd, NodePtr a, NodePtr b) : and_(isAnd), a_(std::move(a)), b_(std::move(b)) {}
  Value eval(const EvalContext& cx) const override;

 private:
  bool and_;
  NodePtr a_, b_;
};

class IifNode final : public NodeOf<IifNode> {
 public:
  IifNode(NodePtr c, NodePtr a, NodePtr b) : c_(std::move(c)), a_(std::move(a)), b_(std::move(b)) {}
  Value eval(const EvalContext& cx) const override {
    return conditionTrue(c_->eval(cx)) ? a_->eval(cx) : b_->eval(cx);
  }

 private:
  NodePtr c_, a_, b_;
};

class ListNode final : public NodeOf<ListNode> {
 public:
  std::vector<NodePtr> items;
  Value eval(const EvalContext& cx) const override;
  void exec(const EvalContext& cx) const override;
};

// A list of two expressions, the commonest list (a loop's step and its test).
class ListPairNode final : public NodeOf<ListPairNode> {
 public:
  ListPairNode(NodePtr a, NodePtr b) : a_(std::move(a)), b_(std::move(b)) {}
  Value eval(const EvalContext& cx) const override {
    a_->exec(cx);
    return b_->eval(cx);
  }
  void exec(const EvalContext& cx) const override {
    a_->exec(cx);
    b_->exec(cx);
  }

 private:
  NodePtr a_, b_;
};

// The pieces of a name built at run time: literal text, and variables whose text is spliced in
// (read like any other name of the text, so a block parameter can hold the text).
struct MacroPiece {
  NodePtr var;       // null for literal text
  std::string text;  // the literal text
};
using MacroText = std::vector<MacroPiece>;

// Joins the pieces into *out. Answers false when a variable holds no string and the error block
// did not substitute one; *failed then holds what it answered.
bool joinMacroText(const MacroText& pieces, const EvalContext& cx, std::string& out, Value* failed);

// The text of a macro used as a name (function, message, alias, field): blanks trimmed, and a
// syntax error raised when it is no name. Answers nullptr after an error.
Symbol* macroNameSymbol(std::string_view text);

// ---- calls and sends ----

// A call the gate refuses fails as a call of an unknown function.
Value refusedCall(Symbol* fn);

class CallNode final : public Node {
 public:
  Symbol* fn = nullptr;
  std::vector<NodePtr> args;
  Value eval(const EvalContext& cx) const override;
};

// A call with one to three arguments, most calls: they are built in an array of their own size on
// the stack, with no count kept, no loop and no branch for long lists.
template <size_t N>
class FixedCallNode final : public NodeOf<FixedCallNode<N>> {
 public:
  FixedCallNode(Symbol* f, std::vector<NodePtr>& args) : fn_(f) {
    for (size_t i = 0; i < N; ++i) args_[i] = std::move(args[i]);
  }
  Value eval(const EvalContext& cx) const override {
    if (g_callGate) [[unlikely]]
      return gated(cx);
    return call(cx, std::make_index_sequence<N>());
  }

 private:
  // A call through the gate, kept out of the usual body so that the body holds nothing in a
  // register across the gate's call.
  [[gnu::noinline]] Value gated(const EvalContext& cx) const {
    if (!g_callGate(fn_)) return refusedCall(fn_);
    return call(cx, std::make_index_sequence<N>());
  }
  template <size_t... I>
  [[gnu::always_inline]] Value call(const EvalContext& cx, std::index_sequence<I...>) const {
    // Evaluated left to right; an argument that throws leaves only the ones before it to drop.
    Value argv[N]{args_[I]->eval(cx)...};
    return callFunction(fn_, argv, static_cast<int>(N));
  }
  Symbol* fn_;
  NodePtr args_[N];
};

// &cName( args ): the function named by a macro's text.
class MacroCallNode final : public Node {
 public:
  MacroText parts;
  std::vector<NodePtr> args;
  Value eval(const EvalContext& cx) const override;
};

// How a send names its message: a symbol, a macro's text (o:&c) or an expression (o:&( e )).
struct MessageName {
  Symbol* sym = nullptr;
  MacroText parts;
  NodePtr expr;
  // nullptr when the error block passed an error
  Symbol* resolve(const EvalContext& cx) const { return sym ? sym : resolveMacro(cx); }

 private:
  Symbol* resolveMacro(const EvalContext& cx) const;
};

class SendNode final : public NodeOf<SendNode, Target> {
 public:
  NodePtr receiver;
  Operand receiverKind;  // how the receiver is read (see Operand); set with it
  MessageName message;
  Symbol* setter = nullptr;  // "_" + message, for a static message
  std::vector<NodePtr> args;
  Value eval(const EvalContext& cx) const override;
  void locate(const EvalContext& cx, Place& p) const override;
  Value load(const EvalContext& cx, Place& p) const override;
  Value store(const EvalContext& cx, Place& p, Value v) const override;
  // The receiver as a value of its own: the message may change the variable it was read from.
  Value receiverValue(const EvalContext& cx) const { return operandValue(receiverKind, *receiver, cx); }
  // The message that assigns `msg`.
  Symbol* setterFor(Symbol* msg) const;
};

// ---- variables ----
//
// The reads of a variable are inlined wherever they are called directly: they are a few
// instructions, and most of what a block that reads one costs is the call around them.

// An undeclared name: a field of the current work area when the database layer knows one, else
// a memory variable.
class NameNode final : public NodeOf<NameNode, Target> {
 public:
  explicit NameNode(Symbol* s) : sym(s) {}
  Symbol* sym;
  [[gnu::always_inline]] Value eval(const EvalContext&) const override {
    if (RefCell* c = sym->memvar; c && !g_fieldAccess.get) [[likely]]
      return c->value;
    return readName(sym);
  }
  void describe(Operand& out) const override;
  Value load(const EvalContext& cx, Place&) const override { return eval(cx); }
  Value store(const EvalContext& cx, Place& p, Value v) const override;
  Value reference(const EvalContext& cx) const override;
  Value assign(Value v) const;
};

// M->x, MEMVAR->x: memory variables only.
class MemvarNode final : public NodeOf<MemvarNode, Target> {
 public:
  explicit MemvarNode(Symbol* s) : sym(s) {}
  Symbol* sym;
  [[gnu::always_inline]] Value eval(const EvalContext&) const override {
    if (RefCell* c = sym->memvar) [[likely]]
      return c->value;
    return Memvars::get(sym);
  }
  Value load(const EvalContext& cx, Place&) const override { return eval(cx); }
  Value store(const EvalContext& cx, Place& p, Value v) const override;
  Value reference(const EvalContext& cx) const override;
};

// A parameter of the running block.
class SlotNode final : public NodeOf<SlotNode, Target> {
 public:
  explicit SlotNode(uint32_t i) : index(i) {}
  uint32_t index;
  void describe(Operand& out) const override;
  [[gnu::always_inline]] Value eval(const EvalContext& cx) const override { return cx.slots[index].deref(); }
  Value load(const EvalContext& cx, Place&) const override { return eval(cx); }
  Value store(const EvalContext& cx, Place& p, Value v) const override;
  Value reference(const EvalContext& cx) const override;
};

// A parameter of an enclosing block, through the cell the running block captured.
class CapturedNode final : public NodeOf<CapturedNode, Target> {
 public:
  explicit CapturedNode(uint32_t i) : index(i) {}
  uint32_t index;
  [[gnu::always_inline]] Value eval(const EvalContext& cx) const override {
    return cx.block->captured[index].deref();
  }
  Value load(const EvalContext& cx, Place&) const override { return eval(cx); }
  Value store(const EvalContext& cx, Place& p, Value v) const override;
  Value reference(const EvalContext& cx) const override { return cx.block->captured[index]; }
};

class IndexNode final : public NodeOf<IndexNode, Target> {
 public:
  IndexNode(NodePtr c, NodePtr i)
      : container(std::move(c)), index(std::move(i)), kc_(operandOf(*container)), ki_(operandOf(*index)) {}
  NodePtr container, index;
  Value eval(const EvalContext& cx) const override;
  void locate(const EvalContext& cx, Place& p) const override;
  Value load(const EvalContext& cx, Place& p) const override;
  Value store(const EvalContext& cx, Place& p, Value v) const override;

 private:
  Operand kc_, ki_;
};

// How an aliased form finds its work area (see AliasKind).
struct AliasSpec {
  AliasKind kind = AliasKind::Field;
  Symbol* sym = nullptr;               // Named
  NodePtr operand;                     // Dynamic: an expression ...
  MacroText operandParts;  // ... or a macro whose text is the alias
  // The area: NIL for the current one, a Symbol naming an alias, or a number. Answers false after
  // an error.
  bool resolve(const EvalContext& cx, Value& area) const;
};

// FIELD->x, alias->x, (nArea)->x, alias->&cField.
class FieldNode final : public NodeOf<FieldNode, Target> {
 public:
  AliasSpec alias;
  Symbol* field = nullptr;
  MacroText fieldParts;
  void locate(const EvalContext& cx, Place& p) const override;
  Value load(const EvalContext& cx, Place& p) const override;
  Value store(const EvalContext& cx, Place& p, Value v) const override;
};

// alias->( expr ), (nArea)->( expr ): the expression runs with that area selected.
class AliasExprNode final : public NodeOf<AliasExprNode> {
 public:
  AliasSpec alias;
  NodePtr expr;
  Value eval(const EvalContext& cx) const override;
};

// ---- assignments ----

class AssignNode final : public NodeOf<AssignNode> {
 public:
  AssignNode(std::unique_ptr<Target> t, NodePtr v) : target_(std::move(t)), value_(std::move(v)) {}
  Value eval(const EvalContext& cx) const override {
    Place p;
    target_->locate(cx, p);
    return target_->store(cx, p, value_->eval(cx));
  }

 private:
  std::unique_ptr<Target> target_;
  NodePtr value_;
};

// name := value, the most common statement of all, without a Place.
class AssignNameNode final : public NodeOf<AssignNameNode> {
 public:
  AssignNameNode(std::unique_ptr<NameNode> t, NodePtr v) : target_(std::move(t)), value_(std::move(v)) {}
  Value eval(const EvalContext& cx) const override;
  void exec(const EvalContext& cx) const override;

 private:
  std::unique_ptr<NameNode> target_;
  NodePtr value_;
};

// o:msg := value, without a Place: the receiver and the message first, then the value, as any
// assignment takes them.
class AssignSendNode final : public NodeOf<AssignSendNode> {
 public:
  AssignSendNode(std::unique_ptr<SendNode> t, NodePtr v) : target_(std::move(t)), value_(std::move(v)) {}
  Value eval(const EvalContext& cx) const override;

 private:
  std::unique_ptr<SendNode> target_;
  NodePtr value_;
};

template <BinaryFn Op>
class CompoundAssignNode final : public NodeOf<CompoundAssignNode<Op>> {
 public:
  CompoundAssignNode(std::unique_ptr<Target> t, NodePtr v) : target_(std::move(t)), value_(std::move(v)) {}
  Value eval(const EvalContext& cx) const override {
    Place p;
    target_->locate(cx, p);
    Value old = target_->load(cx, p);
    Value r = value_->eval(cx);
    return target_->store(cx, p, Op(old, r));
  }

 private:
  std::unique_ptr<Target> target_;
  NodePtr value_;
};

class IncDecNode final : public NodeOf<IncDecNode> {
 public:
  IncDecNode(std::unique_ptr<Target> t, bool inc, bool post) : target_(std::move(t)), inc_(inc), post_(post) {}
  Value eval(const EvalContext& cx) const override;

 private:
  std::unique_ptr<Target> target_;
  bool inc_, post_;
};

// name++, --name ...: the variable read and written where it is, without a Place.
class IncDecNameNode final : public NodeOf<IncDecNameNode> {
 public:
  IncDecNameNode(std::unique_ptr<NameNode> t, bool inc, bool post) : target_(std::move(t)), inc_(inc), post_(post) {}
  Value eval(const EvalContext& cx) const override;
  void exec(const EvalContext& cx) const override;

 private:
  std::unique_ptr<NameNode> target_;
  bool inc_, post_;
};

// @name in an argument list.
class RefNode final : public Node {
 public:
  explicit RefNode(std::unique_ptr<Target> t) : target_(std::move(t)) {}
  Value eval(const EvalContext& cx) const override { return target_->reference(cx); }

 private:
  std::unique_ptr<Target> target_;
};

// ---- macros ----

// &cVar, &cVar.suffix, prefix&cVar., &( expr ): the text compiled and evaluated; as a target it
// is compiled and assigned to.
class MacroNode final : public NodeOf<MacroNode, Target> {
 public:
  MacroText parts;  // or
  NodePtr expr;
  Value eval(const EvalContext& cx) const override;
  void locate(const EvalContext& cx, Place& p) const override;
  Value load(const EvalContext& cx, Place& p) const override;
  Value store(const EvalContext& cx, Place& p, Value v) const override;
  Value reference(const EvalContext& cx) const override;

 private:
  bool text(const EvalContext& cx, std::string& out, Value* failed) const;
};

}  // namespace tarvel::macro
