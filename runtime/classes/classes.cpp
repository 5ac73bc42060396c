// Classes: building them, their layout and method tables, the class registry, new objects.
//
// Everything costly happens once, in ClassBuilder::create(): the layout of the object (one area per
// class of the ancestry), the inherited entries rebased onto that layout, the copies of non-shared
// class data. After that a class only changes when a program asks for it (__ClsDelMsg, __objAdd...).
// Classes live as long as the process, as in every xBase: objects and handles point at them freely.
#include "classes.h"

#include <cstdlib>
#include <unordered_map>

#include "../core/error.h"
#include "../core/hash.h"

namespace tarvel {

// ---- the method table ----

void MethodTable::grow() {
  std::vector<Slot> old = std::move(slots_);
  size_t capacity = old.empty() ? 16 : old.size() * 2;
  slots_.assign(capacity, Slot{});
  mask_ = capacity - 1;
  shift_ = 64;
  for (size_t c = capacity; c > 1; c >>= 1) --shift_;
  count_ = 0;
  for (const Slot& s : old)
    if (s.key) insert(s.key, s.method);
}

void MethodTable::insert(Symbol* message, Method* method) {
  // Kept at most half full: probes stay short, and a miss stops at the first empty slot.
  if ((count_ + 1) * 2 > slots_.size()) grow();
  size_t i = slotOf(message);
  while (slots_[i].key && slots_[i].key != message) i = (i + 1) & mask_;
  if (!slots_[i].key) ++count_;
  slots_[i] = Slot{message, method};
}

// ---- the registry ----

namespace {
struct Registry {
  std::vector<Class*> byHandle;  // ClassH() - 1
  std::unordered_map<Symbol*, Class*> byName;
};
// Never destroyed: classes outlive every object, including objects that static destructors of other
// files still release at exit.
Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

// The built-in classes are made on first use; whoever looks classes up by name must see them even
// when asked from another file's start-up code.
void ensureBuiltins() {
  hbObjectClass();
  hbClassClass();
}

char typeLetter(std::string_view type) {
  std::string t = upper(type);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  if (t.empty()) return 0;
  if (t.size() > 2 && t.compare(t.size() - 2, 2, "[]") == 0) return 'A';
  static const std::pair<const char*, char> names[] = {
      {"C", 'C'}, {"M", 'C'}, {"CHARACTER", 'C'}, {"STRING", 'C'}, {"MEMO", 'C'},
      {"N", 'N'}, {"NUMERIC", 'N'}, {"INTEGER", 'N'}, {"NUMBER", 'N'}, {"INT", 'N'}, {"FLOAT", 'N'},
      {"D", 'D'}, {"DATE", 'D'}, {"T", 'T'}, {"TIMESTAMP", 'T'}, {"DATETIME", 'T'},
      {"L", 'L'}, {"LOGICAL", 'L'}, {"BOOL", 'L'}, {"BOOLEAN", 'L'},
      {"A", 'A'}, {"ARRAY", 'A'}, {"O", 'O'}, {"OBJECT", 'O'}, {"H", 'H'}, {"HASH", 'H'},
      {"B", 'B'}, {"BLOCK", 'B'}, {"CODEBLOCK", 'B'}, {"S", 'S'}, {"SYMBOL", 'S'},
      {"P", 'P'}, {"POINTER", 'P'},
  };
  for (const auto& [name, letter] : names)
    if (t == name) return letter;
  return 0;  // ANY, USUAL, a class name: untyped
}

// What a typed member starts with when it is given no initial value.
Value emptyOfType(char type) {
  switch (type) {
    case 'C': return Value::string("");
    case 'N': return Value::integer(0);
    case 'L': return Value::logical(false);
    case 'D': return Value::date(0);
    case 'T': return Value::timestamp(0, 0);
    default: return Value();
  }
}

bool isFast(const Method& m, const Class* cls) {
  return m.kind == MethodKind::Data && !(m.scope & (SCOPE_PROTECTED | SCOPE_HIDDEN | SCOPE_READONLY)) &&
         m.type == 0 && !m.shadowsHidden && cls->real == nullptr && cls->settle == nullptr;
}
}  // namespace

Symbol* assignSymbol(Symbol* name) {
  // The setter's symbol is looked up often; cache it beside the name.
  static std::unordered_map<Symbol*, Symbol*> cache;
  auto it = cache.find(name);
  if (it != cache.end()) return it->second;
  Symbol* s = intern("_" + name->name);
  cache.emplace(name, s);
  return s;
}

// ---- classes ----

bool Class::derivesFrom(const Class* other) const {
  if (!other) return false;
  if (this == other) return true;
  for (const Class* p : parents)
    if (p->derivesFrom(other)) return true;
  return false;
}

const Class::Area* Class::areaOf(const Class* c) const {
  for (const Area& a : areas)
    if (a.cls == c) return &a;
  return nullptr;
}

Method* Class::addMethod(Method m) {
  m.fast = isFast(m, this);
  owned_.push_back(std::make_unique<Method>(std::move(m)));
  Method* added = owned_.back().get();
  for (auto it = order_.begin(); it != order_.end(); ++it)
    if ((*it)->symbol == added->symbol) {
      order_.erase(it);
      break;
    }
  order_.push_back(added);
  table_.insert(added->symbol, added);
  return added;
}

void Class::addData(Symbol* name, Value init, uint16_t scope) {
  Area& own = areas.back();
  Method m;
  m.kind = MethodKind::Data;
  m.scope = scope;
  m.origin = this;
  m.symbol = name;
  m.local = own.size;
  m.index = own.offset + own.size;
  ownData.push_back(name);
  ownDataInit.push_back(init);
  dataNames.push_back(name);
  dataInit.push_back(std::move(init));
  ++own.size;
  Method setter = m;
  setter.assign = true;
  setter.symbol = assignSymbol(name);
  addMethod(std::move(m));
  addMethod(std::move(setter));
}

bool Class::removeMethod(Symbol* message) {
  bool found = false;
  for (auto it = order_.begin(); it != order_.end(); ++it)
    if ((*it)->symbol == message) {
      order_.erase(it);
      found = true;
      break;
    }
  if (!found) return false;
  // Open addressing cannot simply drop an entry; rebuilding is cheap and removal is rare. The
  // Method itself stays owned, in case it is running right now.
  table_.clear();
  for (Method* m : order_) table_.insert(m->symbol, m);
  return true;
}

Class* Class::viewAs(Class* as) {
  if (real) return real->viewAs(as);
  if (as == this) return this;
  for (const auto& [seen, view] : views_)
    if (seen == as) return view;
  auto* v = new Class;
  v->symbol = as->symbol;
  v->name = as->name;
  v->parents = as->parents;
  v->handle = as->handle;
  v->friends = as->friends;
  v->real = this;
  v->viewed = as;
  for (const Method* am : as->order_) {
    Method m = *am;
    if (m.kind == MethodKind::Data) {
      // The viewed class's members, found in this class's layout.
      const Area* area = areaOf(m.origin);
      if (!area || m.local >= area->size) continue;
      m.index = area->offset + m.local;
    }
    v->addMethod(std::move(m));
  }
  views_.emplace_back(as, v);
  return v;
}

// ---- the builder ----

struct ClassBuilder::Decl {
  enum What { Data, ClassData, Message } what;
  Symbol* symbol;
  Value init;
  Method method;  // scope, type, and for messages everything else
};

ClassBuilder::ClassBuilder(std::string_view name, std::vector<Class*> parents) : name_(name) {
  for (Class* p : parents) parent(p);
}
ClassBuilder::~ClassBuilder() = default;

ClassBuilder& ClassBuilder::parent(Class* cls) {
  // A missing class (nullptr) is no parent; a cast view stands for the class it shows.
  if (!cls) return *this;
  if (cls->real) cls = cls->viewed;
  for (Class* p : parents_)
    if (p == cls) return *this;
  parents_.push_back(cls);
  return *this;
}

ClassBuilder& ClassBuilder::variable(bool classLevel, std::string_view name, Value init, uint16_t scope,
                                     std::string_view type, bool noInit) {
  Method m;
  m.kind = classLevel ? MethodKind::ClassData : MethodKind::Data;
  m.scope = scope;
  m.type = typeLetter(type);
  if (init.isNil() && !noInit) init = emptyOfType(m.type);
  decls_.push_back(Decl{classLevel ? Decl::ClassData : Decl::Data, intern(name), std::move(init), std::move(m)});
  return *this;
}

ClassBuilder& ClassBuilder::message(std::string_view name, MethodKind kind, uint16_t scope, Method m) {
  m.kind = kind;
  m.scope = scope;
  decls_.push_back(Decl{Decl::Message, intern(name), Value(), std::move(m)});
  return *this;
}

ClassBuilder& ClassBuilder::data(std::string_view name, Value init, uint16_t scope, std::string_view type,
                                 bool noInit) {
  return variable(false, name, std::move(init), scope, type, noInit);
}

ClassBuilder& ClassBuilder::classData(std::string_view name, Value init, uint16_t scope, std::string_view type,
                                      bool noInit) {
  return variable(true, name, std::move(init), scope, type, noInit);
}

ClassBuilder& ClassBuilder::method(std::string_view name, NativeMethod fn, uint16_t scope) {
  Method m;
  m.native = fn;
  return message(name, MethodKind::Native, scope, std::move(m));
}

ClassBuilder& ClassBuilder::functionMethod(std::string_view name, Symbol* function, uint16_t scope) {
  Method m;
  m.function = function;
  return message(name, MethodKind::Function, scope, std::move(m));
}

ClassBuilder& ClassBuilder::inlineMethod(std::string_view name, Value block, uint16_t scope) {
  Method m;
  m.block = std::move(block);
  return message(name, MethodKind::Inline, scope, std::move(m));
}

ClassBuilder& ClassBuilder::virtualMethod(std::string_view name, uint16_t scope) {
  return message(name, MethodKind::Virtual, scope, Method());
}

ClassBuilder& ClassBuilder::delegate(std::string_view name, std::string_view member, std::string_view message,
                                     uint16_t scope) {
  Method m;
  m.delegateTo = intern(member);
  m.function = intern(message.empty() ? name : message);
  return this->message(name, MethodKind::Delegate, scope, std::move(m));
}

ClassBuilder& ClassBuilder::friendClass(Class* cls) {
  if (cls) friends_.push_back(cls);
  return *this;
}

ClassBuilder& ClassBuilder::settle(void (*hook)(Object* object)) {
  settle_ = hook;
  return *this;
}

ClassBuilder& ClassBuilder::onError(Value handler) {
  onError_ = std::move(handler);
  return *this;
}

Class* ClassBuilder::create() {
  auto* c = new Class;
  c->symbol = intern(name_);
  c->name = c->symbol->name;
  c->parents = parents_;
  c->friends = friends_;
  c->settle = settle_;
  for (Class* p : parents_)
    if (!c->settle) c->settle = p->settle;

  // Layout: the parents' areas in order, each class once, then this class's own area.
  uint32_t offset = 0;
  for (Class* p : parents_)
    for (const Class::Area& a : p->areas)
      if (!c->areaOf(a.cls)) {
        c->areas.push_back(Class::Area{a.cls, offset, a.size});
        offset += a.size;
      }
  for (Decl& d : decls_) {
    if (d.what != Decl::Data) continue;
    size_t i = 0;
    while (i < c->ownData.size() && c->ownData[i] != d.symbol) ++i;
    if (i == c->ownData.size()) {
      c->ownData.push_back(d.symbol);
      c->ownDataInit.push_back(d.init);
    } else {
      c->ownDataInit[i] = d.init;
    }
  }
  c->areas.push_back(Class::Area{c, offset, static_cast<uint32_t>(c->ownData.size())});
  for (const Class::Area& a : c->areas)
    for (uint32_t i = 0; i < a.size; ++i) {
      c->dataNames.push_back(a.cls->ownData[i]);
      c->dataInit.push_back(a.cls->ownDataInit[i]);
    }

  // Inherited messages, rebased: data onto this layout, non-shared class data onto copies of the
  // parent's slots (taken with their current values).
  std::vector<std::pair<std::pair<Class*, uint32_t>, uint32_t>> copied;  // (store, slot) -> own slot
  for (Class* p : parents_) {
    for (const Method* pm : p->order_) {
      if (c->lookup(pm->symbol)) continue;
      Method m = *pm;
      if (m.kind == MethodKind::Data) {
        const Class::Area* area = c->areaOf(m.origin);
        if (!area || m.local >= area->size) continue;  // added to the parent after this layout
        m.index = area->offset + m.local;
      } else if (m.kind == MethodKind::ClassData && !(m.scope & SCOPE_SHARED)) {
        std::pair<Class*, uint32_t> key{m.store, m.index};
        uint32_t slot = 0;
        bool have = false;
        for (const auto& [k, s] : copied)
          if (k == key) {
            slot = s;
            have = true;
          }
        if (!have) {
          slot = static_cast<uint32_t>(c->classData.size());
          c->classData.push_back(m.store->classData[m.index]);
          copied.emplace_back(key, slot);
        }
        m.store = c;
        m.index = slot;
      }
      c->addMethod(std::move(m));
    }
  }
  if (!onError_.isNil()) {
    c->onError = onError_;
  } else {
    for (Class* p : parents_)
      if (!p->onError.isNil()) {
        c->onError = p->onError;
        break;
      }
  }

  // What the class declares itself.
  const Class::Area& own = c->areas.back();
  std::vector<std::pair<Symbol*, uint32_t>> ownClassData;
  for (Decl& d : decls_) {
    Method m = d.method;
    m.origin = c;
    m.symbol = d.symbol;
    if (d.what == Decl::Data || d.what == Decl::ClassData) {
      if (d.what == Decl::Data) {
        uint32_t i = 0;
        while (c->ownData[i] != d.symbol) ++i;
        m.local = i;
        m.index = own.offset + i;
      } else {
        uint32_t slot = 0;
        bool have = false;
        for (const auto& [s, i] : ownClassData)
          if (s == d.symbol) {
            slot = i;
            have = true;
          }
        if (have) {
          c->classData[slot] = d.init;
        } else {
          slot = static_cast<uint32_t>(c->classData.size());
          c->classData.push_back(d.init);
          ownClassData.emplace_back(d.symbol, slot);
        }
        m.store = c;
        m.index = slot;
      }
      Method setter = m;
      setter.assign = true;
      setter.symbol = assignSymbol(d.symbol);
      c->addMethod(std::move(m));
      c->addMethod(std::move(setter));
    } else {
      c->addMethod(std::move(m));
    }
  }

  // A name an ancestor keeps hidden stays that ancestor's own inside its methods, whatever this
  // class made of the name: such entries leave the fast path to ask who is sending.
  for (Method* m : c->order_) {
    for (const Class::Area& a : c->areas) {
      const Method* theirs = a.cls == c ? nullptr : a.cls->lookup(m->symbol);
      if (theirs && theirs->origin == a.cls && (theirs->scope & SCOPE_HIDDEN) && theirs->origin != m->origin) {
        m->shadowsHidden = true;
        m->fast = false;
        break;
      }
    }
  }

  Registry& r = registry();
  r.byHandle.push_back(c);
  c->handle = static_cast<uint32_t>(r.byHandle.size());
  r.byName[c->symbol] = c;
  return c;
}

// ---- looking classes up ----

Class* findClass(std::string_view name) {
  ensureBuiltins();
  Symbol* s = findSymbol(name);
  if (!s) return nullptr;
  auto& m = registry().byName;
  auto it = m.find(s);
  return it == m.end() ? nullptr : it->second;
}

Class* classByHandle(uint32_t handle) {
  ensureBuiltins();
  auto& v = registry().byHandle;
  return (handle >= 1 && handle <= v.size()) ? v[handle - 1] : nullptr;
}

Class* classOf(const Value& v) {
  const Value& d = v.deref();
  return d.isObject() ? d.asObject()->cls : nullptr;
}

Value instantiate(Class* cls) {
  if (cls->real) cls = cls->real;
  auto* o = make<Object>(cls, cls->dataInit.size());
  Value v = Value::object(o);
  if (destructorOf(cls)) {
    // Objects still alive when the program ends are freed with the run time's own statics, when no
    // code can run any more: from then on they are freed without their destructor.
    static const bool atExit = std::atexit([] { setFinalizer(nullptr); }) == 0;
    (void)atExit;
    o->markFinalizable();
  }
  for (size_t i = 0; i < cls->dataInit.size(); ++i) {
    const Value& init = cls->dataInit[i];
    // An array as initial value is copied per object, so instances never share it by accident.
    if (init.isArray()) {
      auto* a = make<Array>();
      o->data[i] = Value::array(a);
      a->items = init.asArray()->items;
    } else {
      o->data[i] = init;
    }
  }
  return v;
}

Value getData(const Value& object, std::string_view name) {
  Class* cls = classOf(object);
  if (!cls) return Value();
  const Method* m = cls->lookup(intern(name));
  if (!m || m->kind != MethodKind::Data || m->assign) return Value();
  Object* o = object.deref().asObject();
  if (cls->real) o = o->data[0].asObject();
  settleData(o);
  return m->index < o->data.size() ? o->data[m->index] : Value();
}

void setData(const Value& object, std::string_view name, Value value) {
  Class* cls = classOf(object);
  if (!cls) return;
  const Method* m = cls->lookup(intern(name));
  if (!m || m->kind != MethodKind::Data) return;
  Object* o = object.deref().asObject();
  if (cls->real) o = o->data[0].asObject();
  settleData(o);
  if (m->index >= o->data.size()) o->data.resize(m->index + 1);
  o->data[m->index] = std::move(value);
}

}  // namespace tarvel
