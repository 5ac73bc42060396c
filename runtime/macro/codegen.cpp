// The macro compiler's code generator (see codegen.h).
#include "codegen.h"

#include <algorithm>

#include "../classes/classes.h"
#include "nodes.h"
#include "parser.h"

namespace tarvel::macro {

namespace {

BinaryFn binaryFunction(Tok op) {
  switch (op) {
    case Tok::Plus: case Tok::PlusAssign: return &opAdd;
    case Tok::Minus: case Tok::MinusAssign: return &opSub;
    case Tok::Star: case Tok::StarAssign: return &opMul;
    case Tok::Slash: case Tok::SlashAssign: return &opDiv;
    case Tok::Percent: case Tok::PercentAssign: return &opMod;
    case Tok::Power: case Tok::PowerAssign: return &opPow;
    case Tok::Equal: return &opEqual;
    case Tok::ExactEqual: return &opExactEqual;
    case Tok::NotEqual: return &opNotEqual;
    case Tok::Less: return &opLess;
    case Tok::LessEqual: return &opLessEqual;
    case Tok::Greater: return &opGreater;
    case Tok::GreaterEqual: return &opGreaterEqual;
    case Tok::Dollar: return &opContains;
    default: return nullptr;
  }
}

// One node class per operator function, chosen once here, so a running operator is one direct
// call with no dispatch on the operator. `make` is called with the operator as a template argument.
template <class Make>
NodePtr byOperator(BinaryFn fn, Make&& make) {
  if (fn == &opAdd) return make.template operator()<&opAdd>();
  if (fn == &opSub) return make.template operator()<&opSub>();
  if (fn == &opMul) return make.template operator()<&opMul>();
  if (fn == &opDiv) return make.template operator()<&opDiv>();
  if (fn == &opMod) return make.template operator()<&opMod>();
  if (fn == &opPow) return make.template operator()<&opPow>();
  if (fn == &opEqual) return make.template operator()<&opEqual>();
  if (fn == &opExactEqual) return make.template operator()<&opExactEqual>();
  if (fn == &opNotEqual) return make.template operator()<&opNotEqual>();
  if (fn == &opLess) return make.template operator()<&opLess>();
  if (fn == &opLessEqual) return make.template operator()<&opLessEqual>();
  if (fn == &opGreater) return make.template operator()<&opGreater>();
  if (fn == &opGreaterEqual) return make.template operator()<&opGreaterEqual>();
  return make.template operator()<&opContains>();
}

template <template <BinaryFn> class N, class... A>
NodePtr withOperator(BinaryFn fn, A&&... a) {
  return byOperator(fn, [&]<BinaryFn Op>() -> NodePtr { return std::make_unique<N<Op>>(std::forward<A>(a)...); });
}

NodePtr withBinaryOperator(BinaryFn fn, NodePtr l, NodePtr r) {
  return byOperator(fn, [&]<BinaryFn Op>() { return makeBinaryNode<Op>(std::move(l), std::move(r)); });
}

class CodeGen {
 public:
  std::shared_ptr<Code> top(const Ast& ast) {
    auto code = std::make_shared<Code>();
    calls_ = &code->calls;
    code->root = gen(ast);
    if (isAssignable(ast)) code->target = static_cast<const Target*>(code->root.get());
    code->blockLiteral = ast.kind == AstKind::Block;
    code->frameless = !readsStack_;
    code->letsGo = letsGo_;
    code->chooseEntry();
    return code;
  }

 private:
  // The parameters of a codeblock being compiled, and what it captures from enclosing ones.
  struct Scope {
    const std::vector<Symbol*>* params;
    std::vector<Capture> captures;
    std::vector<Symbol*> capturedNames;
    Scope* parent;
  };
  struct Binding {
    enum Kind { None, Slot, Captured } kind;
    uint32_t index;
  };

  static Binding bind(Scope* s, Symbol* name) {
    if (!s) return {Binding::None, 0};
    auto p = std::find(s->params->begin(), s->params->end(), name);
    if (p != s->params->end()) return {Binding::Slot, static_cast<uint32_t>(p - s->params->begin())};
    auto c = std::find(s->capturedNames.begin(), s->capturedNames.end(), name);
    if (c != s->capturedNames.end()) return {Binding::Captured, static_cast<uint32_t>(c - s->capturedNames.begin())};
    Binding outer = bind(s->parent, name);
    if (outer.kind == Binding::None) return outer;
    s->captures.push_back({outer.kind == Binding::Slot, outer.index});
    s->capturedNames.push_back(name);
    return {Binding::Captured, static_cast<uint32_t>(s->captures.size() - 1)};
  }

  std::unique_ptr<Target> variable(Symbol* name) {
    Binding b = bind(scope_, name);
    if (b.kind == Binding::Slot) return std::make_unique<SlotNode>(b.index);
    if (b.kind == Binding::Captured) return std::make_unique<CapturedNode>(b.index);
    return std::make_unique<NameNode>(name);
  }

  MacroText pieces(const std::vector<MacroPart>& parts) {
    MacroText out;
    for (const MacroPart& p : parts) {
      MacroPiece piece;
      if (p.variable)
        piece.var = variable(intern(p.text));
      else
        piece.text = p.text;
      out.push_back(std::move(piece));
    }
    return out;
  }

  std::vector<NodePtr> genAll(const std::vector<AstPtr>& list) {
    std::vector<NodePtr> out;
    out.reserve(list.size());
    for (const AstPtr& a : list) out.push_back(gen(*a));
    return out;
  }

  std::unique_ptr<Target> target(const Ast& ast) {
    NodePtr n = gen(ast);
    auto* t = dynamic_cast<Target*>(n.get());
    if (!t || !isAssignable(ast)) throw SyntaxError{"invalid assignment target", ast.pos};
    n.release();
    return std::unique_ptr<Target>(t);
  }

  // What running a node of this kind does to the call stack and to values held elsewhere (see
  // readsStack_ and letsGo_).
  void noteEffects(AstKind kind) {
    switch (kind) {
      case AstKind::Call:
      case AstKind::MacroCall:
        readsStack_ = true;
        break;
      case AstKind::Assign:
      case AstKind::IncDec:
      case AstKind::Send:
      case AstKind::MacroName:
      case AstKind::MacroExpr:
      case AstKind::Alias:
      case AstKind::AliasExpr:
      case AstKind::Ref:
        letsGo_ = true;
        break;
      default:
        break;
    }
  }

  NodePtr gen(const Ast& a) {
    noteEffects(a.kind);
    switch (a.kind) {
      case AstKind::Literal:
        return std::make_unique<LiteralNode>(a.value);
      case AstKind::Empty:
        return std::make_unique<LiteralNode>(Value());
      case AstKind::Name:
        return variable(a.sym);
      case AstKind::MacroName: {
        auto m = std::make_unique<MacroNode>();
        m->parts = pieces(a.parts);
        return m;
      }
      case AstKind::MacroExpr: {
        auto m = std::make_unique<MacroNode>();
        m->expr = gen(*a.kids[0]);
        return m;
      }
      case AstKind::Array: {
        auto n = std::make_unique<ArrayNode>();
        n->items = genAll(a.list);
        return n;
      }
      case AstKind::Hash: {
        auto n = std::make_unique<HashNode>();
        n->items = genAll(a.list);
        return n;
      }
      case AstKind::Block:
        return block(a);
      case AstKind::Call: {
        calls_->push_back(a.sym);
        std::vector<NodePtr> args = genAll(a.list);
        switch (args.size()) {
          case 1: return std::make_unique<FixedCallNode<1>>(a.sym, args);
          case 2: return std::make_unique<FixedCallNode<2>>(a.sym, args);
          case 3: return std::make_unique<FixedCallNode<3>>(a.sym, args);
          default: break;
        }
        auto n = std::make_unique<CallNode>();
        n->fn = a.sym;
        n->args = std::move(args);
        return n;
      }
      case AstKind::MacroCall: {
        auto n = std::make_unique<MacroCallNode>();
        n->parts = pieces(a.parts);
        n->args = genAll(a.list);
        return n;
      }
      case AstKind::Send: {
        auto n = std::make_unique<SendNode>();
        n->receiver = gen(*a.kids[0]);
        n->receiverKind = operandOf(*n->receiver);
        if (a.sym) {
          n->message.sym = a.sym;
          n->setter = assignSymbol(a.sym);
        } else if (!a.parts.empty()) {
          n->message.parts = pieces(a.parts);
        } else {
          n->message.expr = gen(*a.kids[1]);
        }
        n->args = genAll(a.list);
        return n;
      }
      case AstKind::Index:
        return std::make_unique<IndexNode>(gen(*a.kids[0]), gen(*a.kids[1]));
      case AstKind::Alias:
        return aliasField(a);
      case AstKind::AliasExpr: {
        auto n = std::make_unique<AliasExprNode>();
        aliasSpec(a, n->alias);
        n->expr = gen(*a.kids[1]);
        return n;
      }
      case AstKind::Unary: {
        NodePtr operand = gen(*a.kids[0]);
        if (a.op == Tok::Minus) return std::make_unique<UnaryNode<&opNegate>>(std::move(operand));
        if (a.op == Tok::Plus) return std::make_unique<UnaryNode<&opPlus>>(std::move(operand));
        return std::make_unique<UnaryNode<&opNot>>(std::move(operand));
      }
      case AstKind::Binary: {
        NodePtr l = gen(*a.kids[0]);
        NodePtr r = gen(*a.kids[1]);
        if (a.op == Tok::And || a.op == Tok::Or)
          return std::make_unique<LogicalNode>(a.op == Tok::And, std::move(l), std::move(r));
        return withBinaryOperator(binaryFunction(a.op), std::move(l), std::move(r));
      }
      case AstKind::Assign:
        return assignment(a);
      case AstKind::IncDec: {
        std::unique_ptr<Target> t = target(*a.kids[0]);
        if (auto* name = dynamic_cast<NameNode*>(t.get())) {
          t.release();
          return std::make_unique<IncDecNameNode>(std::unique_ptr<NameNode>(name), a.op == Tok::Inc, a.postfix);
        }
        return std::make_unique<IncDecNode>(std::move(t), a.op == Tok::Inc, a.postfix);
      }
      case AstKind::Ref:
        return std::make_unique<RefNode>(target(*a.kids[0]));
      case AstKind::FuncRef:
        return std::make_unique<FunctionRefNode>(a.sym);
      case AstKind::Iif:
        return std::make_unique<IifNode>(gen(*a.kids[0]), gen(*a.kids[1]), gen(*a.kids[2]));
      case AstKind::List:
        return list(a.list);
    }
    throw SyntaxError{"cannot compile", a.pos};
  }

  NodePtr assignment(const Ast& a) {
    std::unique_ptr<Target> t = target(*a.kids[0]);
    NodePtr value = gen(*a.kids[1]);
    if (a.op != Tok::Assign) return withOperator<CompoundAssignNode>(binaryFunction(a.op), std::move(t), std::move(value));
    if (auto* name = dynamic_cast<NameNode*>(t.get())) {
      t.release();
      return std::make_unique<AssignNameNode>(std::unique_ptr<NameNode>(name), std::move(value));
    }
    if (auto* send = dynamic_cast<SendNode*>(t.get())) {
      t.release();
      return std::make_unique<AssignSendNode>(std::unique_ptr<SendNode>(send), std::move(value));
    }
    return std::make_unique<AssignNode>(std::move(t), std::move(value));
  }

  void aliasSpec(const Ast& a, AliasSpec& spec) {
    spec.kind = a.alias;
    spec.sym = a.aliasSym;
    if (a.alias != AliasKind::Dynamic) return;
    const Ast& operand = *a.kids[0];
    if (operand.kind == AstKind::MacroName && !operand.parenthesized)
      spec.operandParts = pieces(operand.parts);  // &cAlias->x: the macro's text is the alias
    else
      spec.operand = gen(operand);
  }

  NodePtr aliasField(const Ast& a) {
    if (a.alias == AliasKind::Memvar) {
      if (!a.sym) throw SyntaxError{"a memory variable needs a plain name", a.pos};
      return std::make_unique<MemvarNode>(a.sym);
    }
    auto n = std::make_unique<FieldNode>();
    aliasSpec(a, n->alias);
    if (a.sym)
      n->field = a.sym;
    else
      n->fieldParts = pieces(a.parts);
    return n;
  }

  // e1, e2, ...: the value is the last one's.
  NodePtr list(const std::vector<AstPtr>& items) {
    std::vector<NodePtr> nodes = genAll(items);
    if (nodes.size() == 2) return std::make_unique<ListPairNode>(std::move(nodes[0]), std::move(nodes[1]));
    auto n = std::make_unique<ListNode>();
    n->items = std::move(nodes);
    return n;
  }

  NodePtr block(const Ast& a) {
    Scope s{&a.params, {}, {}, scope_};
    scope_ = &s;
    bool outerLetsGo = letsGo_;
    readsStack_ = letsGo_ = false;
    auto code = std::make_shared<Code>();
    code->paramCount = static_cast<int>(a.params.size());
    if (a.list.empty()) {
      code->root = std::make_unique<LiteralNode>(Value());
    } else if (a.list.size() == 1) {
      code->root = gen(*a.list[0]);
    } else {
      code->root = list(a.list);
    }
    scope_ = s.parent;
    code->frameless = !readsStack_;
    code->letsGo = letsGo_;
    code->chooseEntry();
    readsStack_ = true;  // for the enclosing code: a new block is owned by the running frame's function
    letsGo_ = outerLetsGo;
    auto n = std::make_unique<BlockNode>();
    n->code = std::move(code);
    n->captures = std::move(s.captures);
    return n;
  }

  Scope* scope_ = nullptr;
  std::vector<Symbol*>* calls_ = nullptr;
  // The code being generated calls a function by name or makes a block, so every run of it looks
  // at the call stack: leaving its frame pending would only add to the work (BlockCode::frameless).
  // Messages are left out: most of them read or assign an object's data, which needs no frame.
  bool readsStack_ = false;
  // It may let go of a value held elsewhere without looking at the call stack (Code::letsGo).
  bool letsGo_ = false;
};

}  // namespace

std::shared_ptr<Code> generate(const Ast& root) { return CodeGen().top(root); }

}  // namespace tarvel::macro
