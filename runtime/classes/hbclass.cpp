// HBObject and HBClass: the root class of script classes and the class that declares classes.
//
// HBClass is an ordinary class of the run time. An HBClass object is a declaration: its Add...
// methods append to plain arrays (aDatas, aMethods ...), which a program may read and change before
// Create() turns the whole declaration into a Class with ClassBuilder. Because the state is in
// members reached by name, a subclass of HBClass (the framework's VLClass) sees and edits the same
// arrays, and calling Create() again builds the class anew from everything declared so far.
//
// The arrays' elements:
//   aDatas     { cName, xInit, cType, nScope, lNoInit, lPersistent }
//   aClsDatas  { cName, xInit, cType, nScope, lNoInit }
//   aMethods   { cName, xImpl (function symbol, name or codeblock), nScope, lPersistent }
//   aInlines   { cName, bBlock, nScope, lPersistent }
//   aVirtuals  cName
//   aDelegates { cName, cMessage, cMember, nScope, lPersistent }
//   asSuper    parent class handles; asFriendClass friend class handles; asFriendFunc names
//
// A destructor (SetDestructor) runs with Self when an object of the class is freed (send.cpp).
#include "../core/error.h"
#include "../core/vm.h"
#include "classes.h"

namespace tarvel {

namespace {

Value emptyArray() { return Value::array(make<Array>()); }

Value tuple(std::initializer_list<Value> items) {
  auto* a = make<Array>();
  Value v = Value::array(a);
  a->items.assign(items.begin(), items.end());
  return v;
}

void append(const Value& self, const char* member, Value item) {
  Value list = getData(self, member);
  if (!list.isArray()) {
    list = emptyArray();
    setData(self, member, list);
  }
  list.asArray()->items.push_back(std::move(item));
}

Value scopeArg(const Args& args, int i) {
  return args[i].isNumeric() ? Value::integer(args[i].asInteger()) : Value::integer(SCOPE_EXPORTED);
}
Value logicalArg(const Args& args, int i) { return Value::logical(args.logical(i)); }

// Names given as one name or an array of names.
std::vector<Value> names(const Value& v) {
  std::vector<Value> out;
  if (v.isArray()) {
    for (const Value& n : v.asArray()->items)
      if (n.isString()) out.push_back(n);
  } else if (v.isString()) {
    out.push_back(v);
  }
  return out;
}

// ---- HBObject ----

// New( ... ): the constructor convention, Init( ... ) with the same arguments, answering Self.
Value objectNew(const Value& self, Args& args) {
  send(self, intern("INIT"), args.data(), args.count());
  return self;
}
Value objectInit(const Value& self, Args&) { return self; }

// ---- HBClass ----

// A parent given as a handle, a class name, a class function (symbol or name), a class's object
// or an HBClass declaration; 0 when it names no class.
uint32_t parentHandle(const Value& specIn) {
  const Value& spec = specIn.deref();
  if (spec.isNumeric()) return classByHandle(static_cast<uint32_t>(spec.asInteger())) ? static_cast<uint32_t>(spec.asInteger()) : 0;
  if (spec.isObject()) {
    Class* c = classOf(spec);
    if (c->derivesFrom(hbClassClass())) {
      Value h = getData(spec, "HCLASS");
      return h.isNumeric() ? static_cast<uint32_t>(h.asInteger()) : 0;
    }
    return c->real ? c->viewed->handle : c->handle;
  }
  Symbol* fn = nullptr;
  if (spec.isString()) {
    if (Class* c = findClass(upper(spec.asString()))) return c->handle;
    fn = intern(spec.asString());
  } else if (spec.isSymbol()) {
    fn = spec.asSymbol();
  }
  if (!fn) return 0;
  // The class function builds its class on first call and answers an instance.
  Value instance = callFunction(fn, nullptr, 0);
  Class* c = classOf(instance);
  return c ? (c->real ? c->viewed->handle : c->handle) : 0;
}

Value classNew(const Value& self, Args& args) {
  setData(self, "CNAME", Value::string(upper(args.string(1))));
  Value supers = emptyArray();
  const Value& spec = args[2];
  std::vector<Value> wanted;
  if (spec.isArray()) wanted = spec.asArray()->items;
  else if (!spec.isNil()) wanted.push_back(spec);
  for (const Value& w : wanted) {
    uint32_t h = parentHandle(w);
    if (h) supers.asArray()->items.push_back(Value::integer(h));
    else raise(EG_ARG, 3103, "NEW", argArray({w}), "BASE", "Parent class not found");
  }
  setData(self, "ASSUPER", supers);
  setData(self, "SCLASSFUNC", args[3]);
  setData(self, "LMODFRIENDLY", Value::logical(args.logical(4)));
  return self;
}

Value classAddData(const Value& self, Args& args) {
  for (const Value& n : names(args[1]))
    append(self, "ADATAS", tuple({n, args[2], args[3], scopeArg(args, 4), logicalArg(args, 5), logicalArg(args, 6)}));
  return self;
}

// AddMultiData( cType, xInit, nScope, aNames, lNoInit, lPersistent )
Value classAddMultiData(const Value& self, Args& args) {
  for (const Value& n : names(args[4]))
    append(self, "ADATAS", tuple({n, args[2], args[1], scopeArg(args, 3), logicalArg(args, 5), logicalArg(args, 6)}));
  return self;
}

Value classAddClassData(const Value& self, Args& args) {
  for (const Value& n : names(args[1]))
    append(self, "ACLSDATAS", tuple({n, args[2], args[3], scopeArg(args, 4), logicalArg(args, 5)}));
  return self;
}

// AddMultiClsData( cType, xInit, nScope, aNames, lNoInit )
Value classAddMultiClsData(const Value& self, Args& args) {
  for (const Value& n : names(args[4]))
    append(self, "ACLSDATAS", tuple({n, args[2], args[1], scopeArg(args, 3), logicalArg(args, 5)}));
  return self;
}

Value classAddMethod(const Value& self, Args& args) {
  for (const Value& n : names(args[1]))
    append(self, "AMETHODS", tuple({n, args[2], scopeArg(args, 3), logicalArg(args, 4)}));
  return self;
}

Value classAddInline(const Value& self, Args& args) {
  for (const Value& n : names(args[1]))
    append(self, "AINLINES", tuple({n, args[2], scopeArg(args, 3), logicalArg(args, 4)}));
  return self;
}

Value classAddVirtual(const Value& self, Args& args) {
  for (const Value& n : names(args[1])) append(self, "AVIRTUALS", n);
  return self;
}

// AddDelegate( cName, cMessage, cMember, nScope, lPersistent )
Value classAddDelegate(const Value& self, Args& args) {
  for (const Value& n : names(args[1]))
    append(self, "ADELEGATES", tuple({n, args[2], args[3], scopeArg(args, 4), logicalArg(args, 5)}));
  return self;
}

Value classAddFriendClass(const Value& self, Args& args) {
  for (int i = 1; i <= args.count(); ++i) {
    std::vector<Value> given = args[i].isArray() ? args[i].asArray()->items : std::vector<Value>{args[i]};
    for (const Value& g : given)
      if (uint32_t h = parentHandle(g)) append(self, "ASFRIENDCLASS", Value::integer(h));
  }
  return self;
}

Value classAddFriendFunc(const Value& self, Args& args) {
  for (int i = 1; i <= args.count(); ++i) append(self, "ASFRIENDFUNC", args[i]);
  return self;
}

Value classSetOnError(const Value& self, Args& args) {
  setData(self, "SONERROR", args[1]);
  return self;
}

Value classSetDestructor(const Value& self, Args& args) {
  setData(self, "SDESTRUCTOR", args[1]);
  return self;
}

const std::vector<Value>& items(const Value& list) {
  static const std::vector<Value> none;
  return list.isArray() ? list.asArray()->items : none;
}

const Value& at(const Value& tupleValue, size_t i) {
  static const Value nil;
  const auto& v = items(tupleValue);
  return i >= 1 && i <= v.size() ? v[i - 1] : nil;
}

uint16_t scopeOf(const Value& v, bool persistent) {
  uint16_t s = v.isNumeric() ? static_cast<uint16_t>(v.asInteger()) : static_cast<uint16_t>(SCOPE_EXPORTED);
  if (persistent) s |= SCOPE_PERSIST;
  return s;
}

std::string_view text(const Value& v) { return v.isString() ? v.asString() : std::string_view(); }

// A method's implementation as a function symbol, or a codeblock (NIL when it is neither).
Value implementation(const Value& impl) {
  const Value& v = impl.deref();
  if (v.isSymbol() || v.isBlock()) return v;
  if (v.isString() && !v.asString().empty()) return Value::symbol(intern(v.asString()));
  return Value();
}

Value classCreate(const Value& self, Args&) {
  std::string name(text(getData(self, "CNAME")));
  std::vector<Class*> parents;
  for (const Value& h : items(getData(self, "ASSUPER")))
    if (Class* p = h.isNumeric() ? classByHandle(static_cast<uint32_t>(h.asInteger())) : nullptr) parents.push_back(p);
  if (parents.empty()) parents.push_back(hbObjectClass());
  ClassBuilder b(name, parents);
  for (const Value& d : items(getData(self, "ADATAS")))
    b.data(text(at(d, 1)), at(d, 2), scopeOf(at(d, 4), at(d, 6).isLogical() && at(d, 6).asLogical()), text(at(d, 3)),
           at(d, 5).isLogical() && at(d, 5).asLogical());
  for (const Value& d : items(getData(self, "ACLSDATAS")))
    b.classData(text(at(d, 1)), at(d, 2), scopeOf(at(d, 4), false), text(at(d, 3)),
                at(d, 5).isLogical() && at(d, 5).asLogical());
  for (const char* list : {"AMETHODS", "AINLINES"})
    for (const Value& m : items(getData(self, list))) {
      Value impl = implementation(at(m, 2));
      uint16_t scope = scopeOf(at(m, 3), at(m, 4).isLogical() && at(m, 4).asLogical());
      if (impl.isSymbol()) b.functionMethod(text(at(m, 1)), impl.asSymbol(), scope);
      else if (impl.isBlock()) b.inlineMethod(text(at(m, 1)), impl, scope);
      else b.virtualMethod(text(at(m, 1)), scope);
    }
  for (const Value& v : items(getData(self, "AVIRTUALS")))
    if (v.isString()) b.virtualMethod(v.asString());
  for (const Value& d : items(getData(self, "ADELEGATES")))
    b.delegate(text(at(d, 1)), text(at(d, 3)), text(at(d, 2)), scopeOf(at(d, 4), at(d, 5).isLogical() && at(d, 5).asLogical()));
  // Friends may have been put in the list directly, as handles, names or class functions.
  for (const Value& f : items(getData(self, "ASFRIENDCLASS")))
    if (uint32_t h = parentHandle(f)) b.friendClass(classByHandle(h));
  Value onError = implementation(getData(self, "SONERROR"));
  if (!onError.isNil()) b.onError(onError);
  Class* c = b.create();
  c->destructor = implementation(getData(self, "SDESTRUCTOR"));
  setData(self, "HCLASS", Value::integer(c->handle));
  return Value();
}

// Instance(): a new object of the class last built, NIL before the first Create().
Value classInstance(const Value& self, Args&) {
  Value h = getData(self, "HCLASS");
  Class* c = h.isNumeric() ? classByHandle(static_cast<uint32_t>(h.asInteger())) : nullptr;
  return c ? instantiate(c) : Value();
}

}  // namespace

Class* hbObjectClass() {
  static Class* cls = ClassBuilder("HBOBJECT").method("NEW", objectNew).method("INIT", objectInit).create();
  return cls;
}

Class* hbClassClass() {
  static Class* cls = [] {
    ClassBuilder b("HBCLASS", {hbObjectClass()});
    b.data("HCLASS").data("CNAME", Value::string(""));
    for (const char* list : {"ADATAS", "AMETHODS", "ACLSDATAS", "AINLINES", "AVIRTUALS", "ADELEGATES", "ASSUPER",
                             "ASFRIENDCLASS", "ASFRIENDFUNC"})
      b.data(list, emptyArray());
    b.data("SCLASSFUNC").data("LMODFRIENDLY", Value::logical(false)).data("SONERROR").data("SDESTRUCTOR");
    static const std::pair<const char*, NativeMethod> methods[] = {
        {"NEW", classNew},
        {"CREATE", classCreate},
        {"INSTANCE", classInstance},
        {"ADDDATA", classAddData},
        {"ADDMULTIDATA", classAddMultiData},
        {"ADDCLASSDATA", classAddClassData},
        {"ADDMULTICLSDATA", classAddMultiClsData},
        {"ADDMETHOD", classAddMethod},
        {"ADDCLSMETHOD", classAddMethod},
        {"ADDINLINE", classAddInline},
        {"ADDVIRTUAL", classAddVirtual},
        {"ADDDELEGATE", classAddDelegate},
        {"ADDFRIENDCLASS", classAddFriendClass},
        {"ADDFRIENDFUNC", classAddFriendFunc},
        {"SETONERROR", classSetOnError},
        {"SETDESTRUCTOR", classSetDestructor},
    };
    for (const auto& [name, fn] : methods) b.method(name, fn);
    return b.create();
  }();
  return cls;
}

// HBClass(): a new, empty declaration; HBObject(): a plain object of the root class.
TARVEL_FUNCTION(HBCLASS) { return instantiate(hbClassClass()); }
TARVEL_FUNCTION(HBOBJECT) { return instantiate(hbObjectClass()); }

}  // namespace tarvel
