// What each executable node does when it runs (see nodes.h).
#include "nodes.h"

#include <new>

#include "../classes/classes.h"
#include "../core/error.h"
#include "../core/hash.h"
#include "../core/memvar.h"

namespace tarvel::macro {

namespace {

// Arguments are evaluated into a buffer on the C++ stack, built only as far as the call has
// arguments; only long argument lists use the heap.
class ArgBuffer {
 public:
  static constexpr size_t kInline = 8;
  ArgBuffer(const std::vector<NodePtr>& nodes, const EvalContext& cx) : n_(nodes.size()) {
    if (n_ > kInline) {
      heap_.resize(n_);
      for (size_t i = 0; i < n_; ++i) heap_[i] = nodes[i]->eval(cx);
      return;
    }
    Value* out = inline_();
    // Built one by one, so that an argument that throws leaves only the ones before it to drop.
    for (; built_ < n_; ++built_) new (&out[built_]) Value(nodes[built_]->eval(cx));
  }
  ~ArgBuffer() {
    if (n_ <= kInline)
      for (size_t i = 0; i < built_; ++i) inline_()[i].~Value();
  }
  ArgBuffer(const ArgBuffer&) = delete;
  ArgBuffer& operator=(const ArgBuffer&) = delete;
  Value* data() { return n_ > kInline ? heap_.data() : inline_(); }
  int count() const { return static_cast<int>(n_); }

 private:
  Value* inline_() { return reinterpret_cast<Value*>(raw_); }
  size_t n_;
  size_t built_ = 0;
  alignas(Value) unsigned char raw_[kInline * sizeof(Value)];
  std::vector<Value> heap_;
};

// A macro's operand must be text: anything else raises BASE/1065 [&], whose substitute may be text.
bool macroString(Value v, std::string& out, Value* failed) {
  if (!v.isString()) {
    v = raiseSubst(EG_ARG, 1065, "&", argArray({v}));
    if (!v.isString()) {
      if (failed) *failed = v;
      return false;
    }
  }
  out.append(v.asString());
  return true;
}

bool isNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9'); }

struct AreaRestore {
  int previous;
  ~AreaRestore() {
    if (g_fieldAccess.restoreArea) g_fieldAccess.restoreArea(previous);
  }
};

std::string_view aliasName(const Value& area) {
  return area.isSymbol() ? std::string_view(area.asSymbol()->name) : std::string_view();
}

}  // namespace

const EvalContext kTopLevel{nullptr, nullptr};

Value readName(Symbol* sym) {
  if (RefCell* c = sym->memvar; c && !g_fieldAccess.get) [[likely]]
    return c->value;
  if (g_fieldAccess.get) {
    Value out;
    if (g_fieldAccess.get(nullptr, sym, out)) return out;
  }
  if (RefCell* c = sym->memvar) return c->value;
  return Memvars::get(sym);
}

Operand operandOf(const Node& n) {
  Operand o;
  n.describe(o);
  return o;
}

void LiteralNode::describe(Operand& out) const {
  out.kind = Operand::Literal;
  out.literal = &v_;
}

void NameNode::describe(Operand& out) const {
  out.kind = Operand::Name;
  out.sym = sym;
}

void SlotNode::describe(Operand& out) const {
  out.kind = Operand::Slot;
  out.slot = index;
}

Value Target::reference(const EvalContext& cx) const { return eval(cx); }

// ---- values ----

Value ArrayNode::eval(const EvalContext& cx) const {
  auto* a = make<Array>(items.size());
  Value result = Value::array(a);
  for (size_t i = 0; i < items.size(); ++i) a->items[i] = items[i]->eval(cx);
  return result;
}

Value HashNode::eval(const EvalContext& cx) const {
  auto* h = make<Hash>();
  Value result = Value::hash(h);
  h->reserve(items.size() / 2);
  for (size_t i = 0; i + 1 < items.size(); i += 2) {
    Value key = items[i]->eval(cx);
    Value value = items[i + 1]->eval(cx);
    if (!Hash::validKey(key)) {
      // The error shows the whole assignment: the hash being built, the key and its value.
      raise(EG_BOUND, 1133, "array assign", argArray({result, key, value}));
      continue;
    }
    h->set(key, std::move(value));
  }
  return result;
}

Value BlockNode::eval(const EvalContext& cx) const {
  Vm& vm = Vm::get();
  Symbol* owner = vm.frames.empty() ? nullptr : vm.top().symbol;
  Block* b = make<Block>(code, owner);
  Value result = Value::block(b);
  if (!captures.empty()) {
    b->captured.reserve(captures.size());
    for (const Capture& c : captures) {
      if (c.fromSlot) {
        // The parameter moves into a cell now, shared from here on by both blocks.
        Value& slot = cx.slots[c.index];
        if (!slot.isRef()) slot = Value::ref(make<RefCell>(std::move(slot)));
        b->captured.push_back(slot);
      } else {
        b->captured.push_back(cx.block->captured[c.index]);
      }
    }
  }
  return result;
}

// ---- operators ----

Value LogicalNode::eval(const EvalContext& cx) const {
  Value l = a_->eval(cx);
  if (l.isLogical()) {
    if (l.asLogical() != and_) return l;  // .F. decides an .AND., .T. an .OR.
    Value r = b_->eval(cx);
    if (r.isLogical()) return r;
    return and_ ? opAndOperand(l, r) : opOrOperand(l, r);
  }
  Value r = b_->eval(cx);
  return and_ ? opAndOperand(l, r) : opOrOperand(l, r);
}

Value ListNode::eval(const EvalContext& cx) const {
  const NodePtr* item = items.data();
  const NodePtr* last = item + items.size() - 1;
  for (; item != last; ++item) (*item)->exec(cx);
  return (*last)->eval(cx);
}

void ListNode::exec(const EvalContext& cx) const {
  for (const NodePtr& item : items) item->exec(cx);
}

// ---- calls and sends ----

Value refusedCall(Symbol* fn) { return raiseSubst(EG_NOFUNC, 1001, fn->name, Value()); }

Value CallNode::eval(const EvalContext& cx) const {
  if (g_callGate && !g_callGate(fn)) return refusedCall(fn);
  if (args.empty()) return callFunction(fn, nullptr, 0);
  ArgBuffer buf(args, cx);
  return callFunction(fn, buf.data(), buf.count());
}

Value MacroCallNode::eval(const EvalContext& cx) const {
  std::string text;
  Value failed;
  if (!joinMacroText(parts, cx, text, &failed)) return failed;
  Symbol* fn = macroNameSymbol(text);
  if (!fn) return Value();
  if (g_callGate && !g_callGate(fn)) return refusedCall(fn);
  ArgBuffer buf(args, cx);
  return callFunction(fn, buf.data(), buf.count());
}

Symbol* MessageName::resolveMacro(const EvalContext& cx) const {
  std::string text;
  if (!parts.empty()) {
    if (!joinMacroText(parts, cx, text, nullptr)) return nullptr;
  } else if (!macroString(expr->eval(cx), text, nullptr)) {
    return nullptr;
  }
  return macroNameSymbol(text);
}

Value SendNode::eval(const EvalContext& cx) const {
  Value recv = receiverValue(cx);
  Symbol* msg = message.resolve(cx);
  if (!msg) return Value();
  if (args.empty()) return send(recv, msg, nullptr, 0);
  ArgBuffer buf(args, cx);
  return send(recv, msg, buf.data(), buf.count());
}

void SendNode::locate(const EvalContext& cx, Place& p) const {
  p.a = receiverValue(cx);
  if (Symbol* msg = message.resolve(cx)) p.b = Value::symbol(msg);
}

Value SendNode::load(const EvalContext&, Place& p) const {
  if (!p.b.isSymbol()) return Value();
  return send(p.a, p.b.asSymbol(), nullptr, 0);
}

Symbol* SendNode::setterFor(Symbol* msg) const { return setter ? setter : assignSymbol(msg); }

Value SendNode::store(const EvalContext&, Place& p, Value v) const {
  if (!p.b.isSymbol()) return v;
  return send(p.a, setterFor(p.b.asSymbol()), &v, 1);
}

// ---- variables ----

Value NameNode::assign(Value v) const {
  if (RefCell* c = sym->memvar; c && !g_fieldAccess.put) [[likely]] {
    c->value = std::move(v);
    return c->value;
  }
  if (g_fieldAccess.put && g_fieldAccess.put(nullptr, sym, v)) return v;
  if (RefCell* c = sym->memvar)
    c->value = v;
  else
    Memvars::put(sym, v);
  return v;
}

Value NameNode::store(const EvalContext&, Place&, Value v) const { return assign(std::move(v)); }

Value NameNode::reference(const EvalContext&) const { return Value::ref(Memvars::cell(sym, true)); }

Value MemvarNode::store(const EvalContext&, Place&, Value v) const {
  Memvars::put(sym, v);
  return v;
}

Value MemvarNode::reference(const EvalContext&) const { return Value::ref(Memvars::cell(sym, true)); }

Value SlotNode::store(const EvalContext& cx, Place&, Value v) const {
  Value& slot = cx.slots[index];
  if (slot.isRef())
    slot.asRef()->value = v;
  else
    slot = v;
  return v;
}

Value SlotNode::reference(const EvalContext& cx) const {
  Value& slot = cx.slots[index];
  if (!slot.isRef()) slot = Value::ref(make<RefCell>(std::move(slot)));
  return slot;
}

Value CapturedNode::store(const EvalContext& cx, Place&, Value v) const {
  cx.block->captured[index].asRef()->value = v;
  return v;
}

namespace {
// Where an operand's value is, when it can be read there without running anything (nothing that
// could raise an error or change a variable): a literal, a declared memory variable, a parameter.
inline const Value* quietPlace(const Operand& o, const EvalContext& cx) {
  switch (o.kind) {
    case Operand::Literal:
      return o.literal;
    case Operand::Name:
      if (RefCell* c = o.sym->memvar; c && !g_fieldAccess.get) return &c->value;
      return nullptr;
    case Operand::Slot:
      return &cx.slots[o.slot].deref();
    case Operand::Evaluated:
      break;
  }
  return nullptr;
}
}  // namespace

Value IndexNode::eval(const EvalContext& cx) const {
  // a[1], a[i]: reading an element of an array or hash in place, without taking a reference to the
  // container (for the small arrays a sort block compares, that write is most of the cost). Indexing
  // an array or a hash runs no code but the error block, whose arguments are copies.
  if (const Value* c = quietPlace(kc_, cx)) {
    if (const Value* i = quietPlace(ki_, cx); i && (c->isArray() || c->isHash())) return opIndex(*c, *i);
  }
  Value c = container->eval(cx);
  Value i = index->eval(cx);
  return opIndex(c, i);
}

void IndexNode::locate(const EvalContext& cx, Place& p) const {
  p.a = container->eval(cx);
  p.b = index->eval(cx);
}

Value IndexNode::load(const EvalContext&, Place& p) const { return opIndex(p.a, p.b); }

Value IndexNode::store(const EvalContext&, Place& p, Value v) const {
  opIndexAssign(p.a, p.b, v);
  return v;
}

// ---- aliases ----

bool AliasSpec::resolve(const EvalContext& cx, Value& area) const {
  switch (kind) {
    case AliasKind::Field:
    case AliasKind::Memvar:
      area = Value();
      return true;
    case AliasKind::Named:
      area = Value::symbol(sym);
      return true;
    case AliasKind::Dynamic:
      break;
  }
  std::string text;
  if (!operandParts.empty()) {
    if (!joinMacroText(operandParts, cx, text, nullptr)) return false;
  } else {
    Value v = operand->eval(cx);
    if (v.isNumeric()) {
      area = v;
      return true;
    }
    if (!v.isString()) {
      raise(EG_NOALIAS, 1002, "", argArray({v}));
      return false;
    }
    text = v.asString();
  }
  Symbol* s = macroNameSymbol(text);
  if (!s) return false;
  area = Value::symbol(s);
  return true;
}

void FieldNode::locate(const EvalContext& cx, Place& p) const {
  if (!alias.resolve(cx, p.a)) return;
  if (field) {
    p.b = Value::symbol(field);
    return;
  }
  std::string text;
  if (!joinMacroText(fieldParts, cx, text, nullptr)) return;
  if (Symbol* f = macroNameSymbol(text)) p.b = Value::symbol(f);
}

Value FieldNode::load(const EvalContext&, Place& p) const {
  if (!p.b.isSymbol()) return Value();
  Symbol* f = p.b.asSymbol();
  const Value& area = p.a;
  if (!g_fieldAccess.get) {
    // No database layer: no alias exists and no area has fields.
    if (area.isSymbol()) return raiseSubst(EG_NOALIAS, 1002, aliasName(area), Value());
    return raiseSubst(EG_NOVAR, 1003, f->name, Value());
  }
  Value out;
  bool found;
  if (area.isNumeric()) {
    int previous = 0;
    if (!g_fieldAccess.selectArea || !g_fieldAccess.selectArea(area, previous)) return Value();
    AreaRestore restore{previous};
    found = g_fieldAccess.get(nullptr, f, out);
  } else {
    found = g_fieldAccess.get(area.isSymbol() ? area.asSymbol() : nullptr, f, out);
  }
  if (!found) return raiseSubst(EG_NOVAR, 1003, f->name, Value());
  return out;
}

Value FieldNode::store(const EvalContext&, Place& p, Value v) const {
  if (!p.b.isSymbol()) return v;
  Symbol* f = p.b.asSymbol();
  const Value& area = p.a;
  if (!g_fieldAccess.put) {
    if (area.isSymbol())
      raise(EG_NOALIAS, 1002, aliasName(area), Value());
    else
      raise(EG_NOVAR, 1003, f->name, Value());
    return v;
  }
  bool found;
  if (area.isNumeric()) {
    int previous = 0;
    if (!g_fieldAccess.selectArea || !g_fieldAccess.selectArea(area, previous)) return v;
    AreaRestore restore{previous};
    found = g_fieldAccess.put(nullptr, f, v);
  } else {
    found = g_fieldAccess.put(area.isSymbol() ? area.asSymbol() : nullptr, f, v);
  }
  if (!found) raise(EG_NOVAR, 1003, f->name, Value());
  return v;
}

Value AliasExprNode::eval(const EvalContext& cx) const {
  Value area;
  if (!alias.resolve(cx, area)) return Value();
  if (area.isSymbol()) area = Value::string(area.asSymbol()->name);
  if (!g_fieldAccess.selectArea) {
    // Without a database layer a numbered area is empty but exists; a named one does not.
    if (area.isNumeric()) return expr->eval(cx);
    return raiseSubst(EG_NOALIAS, 1002, area.asString(), Value());
  }
  int previous = 0;
  if (!g_fieldAccess.selectArea(area, previous)) return Value();
  AreaRestore restore{previous};
  return expr->eval(cx);
}

// ---- assignments ----

Value AssignNameNode::eval(const EvalContext& cx) const {
  Value v = value_->eval(cx);
  if (RefCell* c = target_->sym->memvar; c && !g_fieldAccess.put) [[likely]] {
    c->value = std::move(v);
    return c->value;
  }
  return target_->assign(std::move(v));
}

void AssignNameNode::exec(const EvalContext& cx) const {
  Value v = value_->eval(cx);
  if (RefCell* c = target_->sym->memvar; c && !g_fieldAccess.put) [[likely]] {
    c->value = std::move(v);
    return;
  }
  target_->assign(std::move(v));
}

Value AssignSendNode::eval(const EvalContext& cx) const {
  Value recv = target_->receiverValue(cx);
  Symbol* msg = target_->message.resolve(cx);
  Value v = value_->eval(cx);
  if (!msg) return v;
  return send(recv, target_->setterFor(msg), &v, 1);
}

Value IncDecNameNode::eval(const EvalContext& cx) const {
  Value old = target_->eval(cx);
  Value now = inc_ ? opInc(old) : opDec(old);
  if (post_) {
    target_->assign(std::move(now));
    return old;
  }
  target_->assign(now);
  return now;
}

void IncDecNameNode::exec(const EvalContext& cx) const {
  // A declared variable holding a number, with no work-area hooks to consult, is changed in its
  // cell: the operator then raises no error and runs no code that could rebind or free the cell.
  RefCell* c = target_->sym->memvar;
  if (c && c->value.isNumeric() && !g_fieldAccess.get && !g_fieldAccess.put) [[likely]] {
    c->value = inc_ ? opInc(c->value) : opDec(c->value);
    return;
  }
  eval(cx);
}

Value IncDecNode::eval(const EvalContext& cx) const {
  Place p;
  target_->locate(cx, p);
  Value old = target_->load(cx, p);
  Value now = inc_ ? opInc(old) : opDec(old);
  if (post_) {
    target_->store(cx, p, std::move(now));
    return old;
  }
  target_->store(cx, p, now);
  return now;
}

// ---- macros ----

bool joinMacroText(const MacroText& pieces, const EvalContext& cx, std::string& out, Value* failed) {
  for (const MacroPiece& piece : pieces) {
    if (!piece.var) {
      out += piece.text;
    } else if (!macroString(piece.var->eval(cx), out, failed)) {
      return false;
    }
  }
  return true;
}

Symbol* macroNameSymbol(std::string_view text) {
  size_t b = text.find_first_not_of(" \t");
  size_t e = text.find_last_not_of(" \t");
  std::string_view name = b == std::string_view::npos ? std::string_view() : text.substr(b, e - b + 1);
  bool ok = !name.empty() && isNameStart(name[0]);
  for (size_t i = 1; ok && i < name.size(); ++i) ok = isNameChar(name[i]);
  if (!ok) {
    raiseSyntaxError(text);
    return nullptr;
  }
  return intern(name);
}

bool MacroNode::text(const EvalContext& cx, std::string& out, Value* failed) const {
  if (!parts.empty()) return joinMacroText(parts, cx, out, failed);
  return macroString(expr->eval(cx), out, failed);
}

Value MacroNode::eval(const EvalContext& cx) const {
  std::string t;
  Value failed;
  if (!text(cx, t, &failed)) return failed;
  Value substitute;
  std::shared_ptr<const Code> code = macroCode(t, &substitute);
  if (!code) return substitute;
  return code->evaluate();
}

void MacroNode::locate(const EvalContext& cx, Place& p) const {
  StackCheck check;  // "&c := 1" with c holding "&c" would otherwise recurse here for ever
  if (check.exceeded()) {
    check.fail("&");
    return;
  }
  std::string t;
  if (!text(cx, t, nullptr)) return;
  std::shared_ptr<const Code> code = macroCode(t, nullptr);
  if (!code) return;
  if (!code->target) {
    raiseSyntaxError(t);
    return;
  }
  p.code = code;
  p.inner = code->target;
  p.innerPlace = std::make_unique<Place>();
  p.inner->locate(kTopLevel, *p.innerPlace);
}

Value MacroNode::load(const EvalContext&, Place& p) const {
  if (!p.inner) return Value();
  return p.inner->load(kTopLevel, *p.innerPlace);
}

Value MacroNode::store(const EvalContext&, Place& p, Value v) const {
  if (!p.inner) return v;
  return p.inner->store(kTopLevel, *p.innerPlace, std::move(v));
}

Value MacroNode::reference(const EvalContext& cx) const {
  std::string t;
  if (!text(cx, t, nullptr)) return Value();
  std::shared_ptr<const Code> code = macroCode(t, nullptr);
  if (!code) return Value();
  if (!code->target) {
    raiseSyntaxError(t);
    return Value();
  }
  return code->target->reference(kTopLevel);
}

}  // namespace tarvel::macro
