// Message sends: the dispatch of every o:msg, scope checks, casts to a parent, the messages every
// value understands, and the errors of messages nobody understands.
//
// The common send, reading or assigning plain exported data, is one table lookup and one slot
// access; everything else (scopes, typed data, methods that run code) leaves that path after the
// same lookup. Who is sending matters only for protected, hidden and read-only members: it is the
// class that declared the method now running, found on a small stack of method activations kept
// beside the call frames. Frames of codeblocks and of native functions (AEval, __objSendMsg ...)
// are transparent to that search, so a block evaluated inside a method sends with the method's
// rights; a frame of any other function ends it, and such a function sends from outside.
#include <cstring>

#include "../core/error.h"
#include "../core/vm.h"
#include "classes.h"

namespace tarvel {

namespace {

// ---- method activations ----

struct Activation {
  size_t frame;      // index of the call frame the method runs in
  Class* cls;        // the class that declared the method
  const Value* self;
  Symbol* message;
};

std::vector<Activation>& activations() {
  static std::vector<Activation> stack;
  return stack;
}

class ActivationGuard {
 public:
  ActivationGuard(size_t frame, Class* cls, const Value& self, Symbol* message) {
    activations().push_back(Activation{frame, cls, &self, message});
  }
  ~ActivationGuard() { activations().pop_back(); }
  ActivationGuard(const ActivationGuard&) = delete;
  ActivationGuard& operator=(const ActivationGuard&) = delete;
};

size_t topFrame() {
  auto& frames = Vm::get().frames;
  return frames.empty() ? 0 : frames.size() - 1;
}

// The class whose method is sending, or nullptr for code outside every method.
Class* senderClass() {
  const auto& frames = Vm::get().frames;
  const auto& acts = activations();
  size_t a = acts.size();
  for (size_t i = frames.size(); i > 0; --i) {
    size_t idx = i - 1;
    while (a > 0 && acts[a - 1].frame > idx) --a;
    if (a > 0 && acts[a - 1].frame == idx) return acts[a - 1].cls;
    const Frame& f = frames[idx];
    bool transparent = f.isBlock || (f.symbol && f.symbol->function);
    if (!transparent) return nullptr;
  }
  return nullptr;
}

// ---- the messages every value answers ----

struct Messages {
  Symbol* className = intern("CLASSNAME");
  Symbol* classH = intern("CLASSH");
  Symbol* classSel = intern("CLASSSEL");
  Symbol* isDerivedFrom = intern("ISDERIVEDFROM");
  Symbol* isKindOf = intern("ISKINDOF");
  Symbol* super = intern("SUPER");
  Symbol* superInternal = intern("__SUPER");
  Symbol* eval = intern("EVAL");
  Symbol* exec = intern("EXEC");
  Symbol* name = intern("NAME");
};
const Messages& msgs() {
  static Messages m;
  return m;
}

Class*& scalarClassSlot(Type t) {
  static Class* classes[static_cast<int>(Type::Ref) + 1] = {};
  return classes[static_cast<int>(t)];
}

Value argsWithReceiver(const Value& receiver, Value* args, int argc) {
  auto* a = make<Array>();
  Value all = Value::array(a);
  a->items.reserve(static_cast<size_t>(argc) + 1);
  a->items.push_back(receiver);
  for (int i = 0; i < argc; ++i) a->items.push_back(args[i].deref());
  return all;
}

bool isAssignMessage(Symbol* message) { return message->name.size() > 1 && message->name[0] == '_'; }

Value noMethod(const Value& receiver, Symbol* message, Value* args, int argc) {
  Value all = argsWithReceiver(receiver, args, argc);
  if (isAssignMessage(message)) return raiseSubst(EG_NOVARMETHOD, 1005, message->name.substr(1), all);
  return raiseSubst(EG_NOMETHOD, 1004, message->name, all);
}

Value scopeViolation(const char* which, const Value& receiver, Symbol* message, Value* args, int argc) {
  std::string op = isAssignMessage(message) ? message->name.substr(1) : message->name;
  return raiseSubst(EG_NOMETHOD, 41, op, argsWithReceiver(receiver, args, argc), "BASE",
                    std::string("Scope violation (") + which + ")");
}

// A class named by an object (its class), a handle or a name; nullptr when none.
Class* classFromValue(const Value& v) {
  const Value& d = v.deref();
  if (d.isObject()) {
    Class* c = d.asObject()->cls;
    return c->real ? c->viewed : c;
  }
  if (d.isNumeric()) return d.asInteger() > 0 ? classByHandle(static_cast<uint32_t>(d.asInteger())) : nullptr;
  if (d.isString()) return findClass(upper(d.asString()));
  return nullptr;
}

Value classSelection(const Class* cls) {
  auto* a = make<Array>();
  Value all = Value::array(a);
  if (cls)
    for (const Method* m : cls->methods()) a->items.push_back(Value::string(m->symbol->name));
  return all;
}

// ---- running methods ----

Value runBlockWithSelf(const Value& block, const Value& self, Value* args, int argc, Class* cls,
                       Symbol* message) {
  const Value& b = block.deref();
  if (!b.isBlock()) {
    Value all[1] = {self};
    return evalBlock(b, all, 1);  // raises the run time's error for a missing block
  }
  // Self goes first; a small buffer on the stack spares the allocation for the usual short lists.
  constexpr int kSmall = 12;
  Value small[kSmall];
  std::vector<Value> large;
  Value* all = small;
  if (argc + 1 > kSmall) {
    large.resize(static_cast<size_t>(argc) + 1);
    all = large.data();
  }
  all[0] = self;
  for (int i = 0; i < argc; ++i) all[i + 1] = args[i];
  Block* blk = b.asBlock();
  Value keep(b);
  FrameGuard frame(blk->owner, all, argc + 1, true);
  Vm::get().top().self = self;
  ActivationGuard act(topFrame(), cls, self, message);
  Args a(all, argc + 1);
  return blk->code->run(*blk, a);
}

Value runFunction(Symbol* fn, const Value& self, Value* args, int argc, Class* cls, Symbol* message) {
  if (fn->function) {
    FrameGuard frame(fn, args, argc);
    Vm::get().top().self = self;
    ActivationGuard act(topFrame(), cls, self, message);
    Args a(args, argc);
    return fn->function(a);
  }
  // A script function: the engine pushes its frame, which lands just above the current one.
  ActivationGuard act(Vm::get().frames.size(), cls, self, message);
  return callFunction(fn, args, argc);
}

// The handler of messages a class does not know (ON ERROR).
Value runErrorHandler(const Value& handler, const Value& self, Class* cls, Symbol* message, Value* args,
                      int argc) {
  const Value& h = handler.deref();
  if (h.isSymbol()) return runFunction(h.asSymbol(), self, args, argc, cls, message);
  return runBlockWithSelf(h, self, args, argc, cls, message);
}

}  // namespace

const Value* destructorOf(const Class* cls) {
  for (auto area = cls->areas.rbegin(); area != cls->areas.rend(); ++area)
    if (!area->cls->destructor.isNil()) return &area->cls->destructor;
  return nullptr;
}

namespace {
// Runs the destructor of an object being freed, with Self and no arguments. Its errors reach the
// error block like any other; what leaves it by throwing is kept for the next call (see heap.h).
void runDestructor(Object* o) {
  const Value* d = destructorOf(o->cls);
  if (!d) return;
  Value self = Value::object(o);
  Value handler = *d;  // the class may be changed by the destructor itself
  try {
    Symbol* message = handler.isSymbol() ? handler.asSymbol() : intern("DESTRUCTOR");
    runErrorHandler(handler, self, o->cls, message, nullptr, 0);
  } catch (...) {
    deferFinalizerError(std::current_exception());
  }
}
struct InstallDestructors {
  InstallDestructors() { setFinalizer(runDestructor); }
} g_installDestructors;
}  // namespace

// Self viewed as one of its ancestors: a small object that points back at Self and whose class
// has the ancestor's messages, mapped onto Self's layout.
Value castTo(const Value& objectIn, Class* ancestor) {
  const Value& object = objectIn.deref();
  if (!object.isObject() || !ancestor) return object;
  const Value& self = object.asObject()->cls->real ? object.asObject()->data[0] : object;
  Class* real = self.asObject()->cls;
  if (ancestor->real) ancestor = ancestor->viewed;
  if (!real->areaOf(ancestor)) return object;
  Class* view = real->viewAs(ancestor);
  if (view == real) return self;
  auto* proxy = make<Object>(view, 1);
  Value v = Value::object(proxy);
  proxy->data[0] = self;
  return v;
}

namespace {

// __Super from inside a method casts to the first parent of the class that declared that method,
// so a chain of Super calls climbs the hierarchy instead of calling itself; from outside, to the
// first parent of the object's class.
Class* superOf(const Value& self) {
  const auto& acts = activations();
  for (size_t i = acts.size(); i > 0; --i) {
    const Activation& a = acts[i - 1];
    if (a.self->sameReference(self) && a.cls && !a.cls->parents.empty()) return a.cls->parents.front();
  }
  Class* cls = self.asObject()->cls;
  return cls->parents.empty() ? nullptr : cls->parents.front();
}

bool related(const Class* a, const Class* b) { return a && b && (a->derivesFrom(b) || b->derivesFrom(a)); }

bool isFriend(const Class* owner, const Class* objectClass, const Class* sender) {
  if (!sender) return false;
  for (const Class* f : owner->friends)
    if (f == sender) return true;
  for (const Class* f : objectClass->friends)
    if (f == sender) return true;
  return false;
}

// Decides whether the sender may use a protected, hidden or read-only member. Answers the method to
// run (for a hidden member, possibly the sender's own member of that name, rebased into `scratch`),
// or nullptr with the reason in *which.
// The sender's own hidden member of a name, rebased onto the object's layout into `scratch`.
const Method* ownHidden(Class* sender, Class* objectClass, Symbol* message, Method& scratch) {
  if (!sender || !objectClass->derivesFrom(sender)) return nullptr;
  const Method* own = sender->lookup(message);
  if (!own || own->origin != sender || !(own->scope & SCOPE_HIDDEN)) return nullptr;
  scratch = *own;
  if (own->kind == MethodKind::Data) {
    const Class::Area* area = objectClass->areaOf(sender);
    if (!area || own->local >= area->size) return nullptr;
    scratch.index = area->offset + own->local;
  }
  return &scratch;
}

const Method* admit(const Method* m, Class* objectClass, Symbol* message, Method& scratch, const char** which) {
  Class* sender = senderClass();
  bool inside = sender == m->origin || isFriend(m->origin, objectClass, sender);
  // Each class sees its own hidden members: a method of an ancestor that declares a hidden member
  // of this name reaches that one, whatever the object's class made of the name.
  if (!inside && ((m->scope & SCOPE_HIDDEN) || m->shadowsHidden)) {
    if (const Method* own = ownHidden(sender, objectClass, message, scratch)) return own;
  }
  if ((m->scope & SCOPE_HIDDEN) && !inside) {
    *which = "hidden";
    return nullptr;
  }
  if ((m->scope & SCOPE_PROTECTED) && !inside && !related(sender, m->origin)) {
    *which = "protected";
    return nullptr;
  }
  if (m->assign && (m->scope & SCOPE_READONLY) && !inside) {
    // Exported read-only data may be assigned by the class's family; protected read-only data only
    // by the class itself.
    bool family = !(m->scope & (SCOPE_PROTECTED | SCOPE_HIDDEN)) && related(sender, m->origin);
    if (!family) {
      *which = "readonly";
      return nullptr;
    }
  }
  return m;
}

Value wrongType(const Value& receiver, Symbol* message, Value* args, int argc) {
  return raiseSubst(EG_NOVARMETHOD, 44, message->name.substr(1), argsWithReceiver(receiver, args, argc), "BASE",
                    "Assigned value is wrong class");
}

bool typeMatches(char type, const Value& v) { return type == 0 || v.isNil() || typeName(v.type())[0] == type; }

// Reads or assigns instance or class data.
Value access(const Method* m, const Value& self, Object* target, Symbol* message, Value* args, int argc) {
  switch (m->kind) {
    case MethodKind::Data: {
      uint32_t i = m->index;
      if (!target) return Value();
      settleData(target);
      if (i >= target->data.size()) target->data.resize(static_cast<size_t>(i) + 1);
      if (!m->assign) return target->data[i];
      Value v = argc > 0 ? args[0].deref() : Value();
      if (!typeMatches(m->type, v)) return wrongType(self, message, args, argc);
      target->data[i] = v;
      return v;
    }
    case MethodKind::ClassData: {
      Value& slot = m->store->classData[m->index];
      if (!m->assign) return slot;
      Value v = argc > 0 ? args[0].deref() : Value();
      if (!typeMatches(m->type, v)) return wrongType(self, message, args, argc);
      slot = v;
      return v;
    }
    default:
      return Value();
  }
}

// Runs a method found for a receiver. `selfIn` is the real object (never a cast view).
Value run(const Method* m, const Value& selfIn, Object* target, Symbol* message, Value* args, int argc) {
  if (m->kind == MethodKind::Data || m->kind == MethodKind::ClassData) return access(m, selfIn, target, message, args, argc);
  // Code runs: the object is held for its whole run, since the method may drop the variable the
  // receiver was sent from (o := NIL inside o:Method()).
  Value self(selfIn);
  switch (m->kind) {
    case MethodKind::Data:
    case MethodKind::ClassData:
      break;
    case MethodKind::Native: {
      FrameGuard frame(message, args, argc);
      Vm::get().top().self = self;
      ActivationGuard act(topFrame(), m->origin, self, message);
      Args a(args, argc);
      return m->native(self, a);
    }
    case MethodKind::Function:
      return runFunction(m->function, self, args, argc, m->origin, message);
    case MethodKind::Inline:
      return runBlockWithSelf(m->block, self, args, argc, m->origin, message);
    case MethodKind::Delegate: {
      // The member holding the target is read with the class's own rights.
      Value holder;
      if (target) {
        const Method* member = target->cls->lookup(m->delegateTo);
        settleData(target);
        if (member && member->kind == MethodKind::Data && member->index < target->data.size())
          holder = target->data[member->index];
        else if (member && member->kind == MethodKind::ClassData)
          holder = member->store->classData[member->index];
      }
      return send(holder, m->function, args, argc);
    }
    case MethodKind::Virtual:
      return Value();
  }
  return Value();
}

// What every value answers; `handled` says whether the message was one of them.
Value universal(const Value& self, Class* cls, Symbol* message, Value* args, int argc, bool& handled) {
  const Messages& s = msgs();
  handled = true;
  if (message == s.className) return Value::string(className(self));
  if (message == s.classH) return Value::integer(cls ? (cls->real ? cls->viewed->handle : cls->handle) : 0);
  if (message == s.classSel) return classSelection(cls ? (cls->real ? cls->viewed : cls) : nullptr);
  if (message == s.isDerivedFrom || message == s.isKindOf) {
    Class* other = argc > 0 ? classFromValue(args[0]) : nullptr;
    Class* mine = cls ? (cls->real ? cls->viewed : cls) : nullptr;
    return Value::logical(mine && other && mine->derivesFrom(other));
  }
  if (self.isBlock() && message == s.eval) return evalBlock(self, args, argc);
  if (self.isSymbol()) {
    if (message == s.name) return Value::string(self.asSymbol()->name);
    if (message == s.exec || message == s.eval) return callFunction(self.asSymbol(), args, argc);
  }
  if (self.isObject()) {
    const Value& real = cls->real ? self.asObject()->data[0] : self;
    Class* realClass = real.asObject()->cls;
    if (message == s.superInternal || message == s.super) {
      if (Class* parent = superOf(real)) return castTo(real, parent);
    } else {
      for (const Class::Area& a : realClass->areas)
        if (a.cls->symbol == message) return castTo(real, a.cls);
    }
  }
  handled = false;
  return Value();
}

Value notUnderstood(const Value& receiver, Class* cls, Symbol* message, Value* args, int argc) {
  bool handled = false;
  Value v = universal(receiver, cls, message, args, argc, handled);
  if (handled) return v;
  if (cls && !cls->onError.isNil()) {
    Value self = cls->real ? receiver.asObject()->data[0] : receiver;
    return runErrorHandler(cls->onError, self, cls, message, args, argc);
  }
  return noMethod(receiver, message, args, argc);
}

// Kept out of send() so that the common send, plain data, pays for none of the general case.
[[gnu::noinline]] Value dispatchObject(const Value& receiver, const Method* m, Symbol* message, Value* args,
                                       int argc) {
  Object* o = receiver.asObject();
  Class* cls = o->cls;
  if (!m) return notUnderstood(receiver, cls, message, args, argc);
  // A cast view runs the viewed class's methods on the real object.
  const Value& self = cls->real ? o->data[0] : receiver;
  Object* target = self.isObject() ? self.asObject() : nullptr;
  Class* objectClass = cls->real ? cls->real : cls;
  Method scratch;
  if ((m->scope & (SCOPE_PROTECTED | SCOPE_HIDDEN)) || m->shadowsHidden || (m->assign && (m->scope & SCOPE_READONLY))) {
    const char* which = "hidden";
    m = admit(m, objectClass, message, scratch, &which);
    if (!m) return scopeViolation(which, self, message, args, argc);
  }
  return run(m, self, target, message, args, argc);
}

[[gnu::noinline]] Value sendScalar(const Value& receiver, Symbol* message, Value* args, int argc) {
  if (Class* sc = scalarClassSlot(receiver.type())) {
    if (const Method* m = sc->lookup(message)) return run(m, receiver, nullptr, message, args, argc);
  }
  return notUnderstood(receiver, nullptr, message, args, argc);
}

}  // namespace

Value send(const Value& receiverIn, Symbol* message, Value* args, int argc) {
  // References are read through inline: deref() is a call, and this path is counted in nanoseconds.
  const Value& receiver = receiverIn.isRef() ? receiverIn.deref() : receiverIn;
  if (receiver.isObject()) {
    Object* o = receiver.asObject();
    const Method* m = o->cls->lookup(message);
    if (m && m->fast && m->index < o->data.size()) {
      Value& slot = o->data[m->index];
      if (!m->assign) return slot;
      if (argc > 0) slot = args[0].isRef() ? args[0].deref() : args[0];
      else slot = Value();
      return slot;
    }
    return dispatchObject(receiver, m, message, args, argc);
  }
  return sendScalar(receiver, message, args, argc);
}

Value send(const Value& receiver, std::string_view message, std::vector<Value> args) {
  return send(receiver, intern(message), args.data(), static_cast<int>(args.size()));
}

bool hasMessage(const Value& receiverIn, Symbol* message) {
  const Value& receiver = receiverIn.deref();
  Class* cls = classOf(receiver);
  if (cls && cls->lookup(message)) return true;
  if (!cls) {
    Class* sc = scalarClassSlot(receiver.type());
    if (sc && sc->lookup(message)) return true;
  }
  const Messages& s = msgs();
  if (message == s.className || message == s.classH || message == s.classSel || message == s.isDerivedFrom ||
      message == s.isKindOf)
    return true;
  if (receiver.isBlock()) return message == s.eval;
  if (receiver.isSymbol()) return message == s.name || message == s.exec || message == s.eval;
  if (cls) {
    Class* real = cls->real ? cls->real : cls;
    if (message == s.super || message == s.superInternal) return !real->parents.empty();
    for (const Class::Area& a : real->areas)
      if (a.cls->symbol == message) return true;
  }
  return false;
}

std::string className(const Value& vIn) {
  const Value& v = vIn.deref();
  switch (v.type()) {
    case Type::Object: {
      const Class* c = v.asObject()->cls;
      return c->real ? c->viewed->name : c->name;
    }
    case Type::Nil: return "NIL";
    case Type::Logical: return "LOGICAL";
    case Type::Integer:
    case Type::Double: return "NUMERIC";
    case Type::String: return "CHARACTER";
    case Type::Date: return "DATE";
    case Type::Timestamp: return "TIMESTAMP";
    case Type::Array: return "ARRAY";
    case Type::Hash: return "HASH";
    case Type::Block: return "BLOCK";
    case Type::Pointer: return "POINTER";
    case Type::Symbol: return "SYMBOL";
    case Type::Ref: return "NIL";
  }
  return "NIL";
}

void setScalarClass(Type t, Class* cls) { scalarClassSlot(t) = cls; }

Value currentSelf() {
  const auto& acts = activations();
  return acts.empty() ? Value() : *acts.back().self;
}

// QSelf(): the object whose method is running.
TARVEL_FUNCTION(QSELF) { return currentSelf(); }

// __GetMessage(): the message being handled, for ON ERROR handlers (and any method).
TARVEL_FUNCTION(__GETMESSAGE) {
  const auto& acts = activations();
  return acts.empty() ? Value::string("") : Value::string(acts.back().message->name);
}

}  // namespace tarvel
