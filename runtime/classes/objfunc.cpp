// The class system's functions for programs: asking objects what they understand, sending by name,
// listing and changing a class's messages at run time, class handles and the class-definition lock.
//
// They are thin: each finds the class (from an object or a handle) and asks it, so that what a
// program sees through them is exactly what a send would do.
#include <algorithm>

#include "../core/error.h"
#include "../core/vm.h"
#include "classes.h"

namespace tarvel {

namespace {

// __objGetMsgList()'s class types.
constexpr int kListAll = 0;
constexpr int kListClass = 1;
constexpr int kListPure = 2;

Class* realClass(const Value& v) {
  Class* c = classOf(v);
  return c && c->real ? c->real : c;
}

Class* classArg(const Args& args, int i) {
  return args[i].isNumeric() && args[i].asInteger() > 0 ? classByHandle(static_cast<uint32_t>(args[i].asInteger()))
                                                        : nullptr;
}

Symbol* messageArg(const Args& args, int i) {
  if (args[i].isString()) return intern(args[i].asString());
  if (args[i].isSymbol()) return args[i].asSymbol();
  return nullptr;
}

// The functions that take an object first answer this for anything else, as their library does.
Value notAnObject(const Args& args, const char* function) {
  return raiseSubst(EG_ARG, 3101, function, args.toArray());
}

Value stringList(const std::vector<std::string>& names) {
  auto* a = make<Array>();
  Value v = Value::array(a);
  for (const std::string& n : names) a->items.push_back(Value::string(n));
  return v;
}

bool isData(const Method* m) { return m->kind == MethodKind::Data || m->kind == MethodKind::ClassData; }

std::vector<std::string> messageNames(const Class* cls, bool data, int classType, int scopeMask) {
  std::vector<std::string> out;
  for (const Method* m : cls->methods()) {
    if (m->assign || isData(m) != data) continue;
    if (data && classType == kListClass && m->kind != MethodKind::ClassData) continue;
    if (data && classType == kListPure && m->kind != MethodKind::Data) continue;
    if (scopeMask && !(m->scope & scopeMask)) continue;
    out.push_back(m->symbol->name);
  }
  std::sort(out.begin(), out.end());  // the lists come in alphabetical order, not in the class's
  return out;
}

const Method* own(const Value& object, Symbol* message) {
  Class* c = realClass(object);
  return c ? c->lookup(message) : nullptr;
}

}  // namespace

// __ClsLockDef( @xClass ): .T. when the class variable is still empty and the caller is to build
// the class; __ClsUnlockDef( @xClass, oClass ) stores the result. The run time has one thread, so
// the lock is only the test.
TARVEL_FUNCTION(__CLSLOCKDEF) { return Value::logical(args[1].isNil()); }
TARVEL_FUNCTION(__CLSUNLOCKDEF) {
  if (args.count() >= 2) args.setRef(1, args[2]);
  return Value();
}

TARVEL_FUNCTION(__OBJHASMSG) {
  Symbol* msg = messageArg(args, 2);
  if (!msg) return raiseSubst(EG_ARG, 3000, "__OBJHASMSG", args.toArray());
  return Value::logical(hasMessage(args[1], msg));
}

// __objSendMsg( o, cMsg, ... ): a send with the caller's rights; arguments passed by reference stay so.
TARVEL_FUNCTION(__OBJSENDMSG) {
  Symbol* msg = messageArg(args, 2);
  if (!msg) return raiseSubst(EG_ARG, 3000, "__OBJSENDMSG", args.toArray());
  return send(args.raw(1), msg, args.count() > 2 ? args.data() + 2 : nullptr, args.count() > 2 ? args.count() - 2 : 0);
}

TARVEL_FUNCTION(__CLSDELMSG) {
  Class* c = classArg(args, 1);
  if (Symbol* msg = messageArg(args, 2); c && msg) c->removeMethod(msg);
  return Value();
}

// __objGetMsgList( o, [lData = .T.], [nClassType = HB_MSGLISTALL], [nScope] )
TARVEL_FUNCTION(__OBJGETMSGLIST) {
  Class* c = realClass(args[1]);
  if (!c) return notAnObject(args, "__OBJGETMSGLIST");
  bool data = args[2].isLogical() ? args[2].asLogical() : true;
  return stringList(messageNames(c, data, static_cast<int>(args.integer(3, kListAll)), static_cast<int>(args.integer(4, 0))));
}

TARVEL_FUNCTION(__OBJGETMETHODLIST) {
  Class* c = realClass(args[1]);
  if (!c) return notAnObject(args, "__OBJGETMETHODLIST");
  return stringList(messageNames(c, false, kListAll, 0));
}

TARVEL_FUNCTION(__OBJHASDATA) {
  if (!realClass(args[1])) return notAnObject(args, "__OBJHASDATA");
  Symbol* msg = messageArg(args, 2);
  const Method* m = msg ? own(args[1], msg) : nullptr;
  return Value::logical(m && isData(m) && !m->assign);
}

TARVEL_FUNCTION(__OBJHASMETHOD) {
  if (!realClass(args[1])) return notAnObject(args, "__OBJHASMETHOD");
  Symbol* msg = messageArg(args, 2);
  const Method* m = msg ? own(args[1], msg) : nullptr;
  return Value::logical(m && !isData(m));
}

// __objGetValueList( o, [aExcept] ): { { cName, xValue }, ... } of the instance variables.
TARVEL_FUNCTION(__OBJGETVALUELIST) {
  Class* c = realClass(args[1]);
  if (!c) return notAnObject(args, "__OBJGETVALUELIST");
  std::vector<Symbol*> except;
  if (args[2].isArray())
    for (const Value& e : args[2].asArray()->items)
      if (e.isString()) except.push_back(intern(e.asString()));
  const Value& o = args[1].isObject() && args[1].asObject()->cls->real ? args[1].asObject()->data[0] : args[1];
  if (o.isObject()) settleData(o.asObject());
  auto* list = make<Array>();
  Value result = Value::array(list);
  std::vector<const Method*> vars;
  for (const Method* m : c->methods())
    if (m->kind == MethodKind::Data && !m->assign) vars.push_back(m);
  std::sort(vars.begin(), vars.end(),
            [](const Method* a, const Method* b) { return a->symbol->name < b->symbol->name; });
  for (const Method* m : vars) {
    bool skip = false;
    for (Symbol* e : except) skip = skip || e == m->symbol;
    if (skip) continue;
    const auto& data = o.asObject()->data;
    auto* pair = make<Array>();
    list->items.push_back(Value::array(pair));
    pair->items.push_back(Value::string(m->symbol->name));
    pair->items.push_back(m->index < data.size() ? data[m->index] : Value());
  }
  return result;
}

// __objSetValueList( o, aData ): assigns each { cName, xValue } through its setter; answers o.
TARVEL_FUNCTION(__OBJSETVALUELIST) {
  if (!realClass(args[1])) return notAnObject(args, "__OBJSETVALUELIST");
  if (args[2].isArray())
    for (const Value& pair : args[2].asArray()->items) {
      if (!pair.isArray() || pair.asArray()->size() < 2 || !pair.asArray()->items[0].isString()) continue;
      Value v = pair.asArray()->items[1];
      send(args[1], assignSymbol(intern(pair.asArray()->items[0].asString())), &v, 1);
    }
  return args[1];
}

// __objAddData / __objAddInline / __objAddMethod( o, cName [, xImpl] ): add to the object's class
// unless it already has the message; __objMod...: replace only an existing method;
// __objDel...: remove. Each answers the object.
namespace {
enum class Change { AddData, AddInline, AddMethod, ModInline, ModMethod, DelMethod, DelData };

Value changeClass(Args& args, Change what, const char* function) {
  Class* c = realClass(args[1]);
  if (!c) return notAnObject(args, function);
  Symbol* msg = messageArg(args, 2);
  if (!msg) return raiseSubst(EG_ARG, 3101, function, args.toArray());
  const Method* existing = c->lookup(msg);
  bool adding = what == Change::AddData || what == Change::AddInline || what == Change::AddMethod;
  if (adding && existing) return args[1];
  if ((what == Change::ModInline || what == Change::ModMethod || what == Change::DelMethod) &&
      (!existing || isData(existing)))
    return args[1];
  switch (what) {
    case Change::AddData:
      c->addData(msg, Value());
      break;
    case Change::DelData:
      if (existing && isData(existing)) {
        c->removeMethod(msg);
        c->removeMethod(assignSymbol(msg));
      }
      break;
    case Change::DelMethod:
      c->removeMethod(msg);
      break;
    default: {
      Method m;
      m.symbol = msg;
      m.origin = c;
      m.scope = existing ? existing->scope : static_cast<uint16_t>(SCOPE_EXPORTED);
      const Value& impl = args[3];
      if (impl.isBlock()) {
        m.kind = MethodKind::Inline;
        m.block = impl;
      } else if (impl.isSymbol() || impl.isString()) {
        m.kind = MethodKind::Function;
        m.function = impl.isSymbol() ? impl.asSymbol() : intern(impl.asString());
      } else {
        return raiseSubst(EG_ARG, 3101, function, args.toArray());
      }
      c->addMethod(std::move(m));
    }
  }
  return args[1];
}
}  // namespace

TARVEL_FUNCTION(__OBJADDDATA) { return changeClass(args, Change::AddData, "__OBJADDDATA"); }
TARVEL_FUNCTION(__OBJADDINLINE) { return changeClass(args, Change::AddInline, "__OBJADDINLINE"); }
TARVEL_FUNCTION(__OBJADDMETHOD) { return changeClass(args, Change::AddMethod, "__OBJADDMETHOD"); }
TARVEL_FUNCTION(__OBJMODINLINE) { return changeClass(args, Change::ModInline, "__OBJMODINLINE"); }
TARVEL_FUNCTION(__OBJMODMETHOD) { return changeClass(args, Change::ModMethod, "__OBJMODMETHOD"); }
TARVEL_FUNCTION(__OBJDELMETHOD) { return changeClass(args, Change::DelMethod, "__OBJDELMETHOD"); }
TARVEL_FUNCTION(__OBJDELINLINE) { return changeClass(args, Change::DelMethod, "__OBJDELINLINE"); }
TARVEL_FUNCTION(__OBJDELDATA) { return changeClass(args, Change::DelData, "__OBJDELDATA"); }

// __objDerivedFrom( o, xSuper ): xSuper an object or a class name.
TARVEL_FUNCTION(__OBJDERIVEDFROM) {
  Class* c = realClass(args[1]);
  if (!c) return notAnObject(args, "__OBJDERIVEDFROM");
  Class* other = nullptr;
  if (args[2].isObject()) other = realClass(args[2]);
  else if (args[2].isString()) other = findClass(upper(args[2].asString()));
  return Value::logical(other && c->derivesFrom(other));
}

// __objClone( o ): a new object of the same class with the same instance variable values.
TARVEL_FUNCTION(__OBJCLONE) {
  if (!args[1].isObject()) return notAnObject(args, "__OBJCLONE");
  Object* from = args[1].asObject();
  settleData(from);
  auto* o = make<Object>(from->cls, from->data.size());
  Value v = Value::object(o);
  o->data = from->data;
  return v;
}

TARVEL_FUNCTION(__CLASSNAME) {
  Class* c = classArg(args, 1);
  return Value::string(c ? c->name : std::string());
}

TARVEL_FUNCTION(__CLASSH) {
  Class* c = classOf(args[1]);
  return Value::integer(c ? (c->real ? c->viewed->handle : c->handle) : 0);
}

TARVEL_FUNCTION(__OBJGETCLSNAME) { return Value::string(className(args[1])); }

TARVEL_FUNCTION(__CLSINST) {
  Class* c = classArg(args, 1);
  return c ? instantiate(c) : Value();
}

TARVEL_FUNCTION(__CLASSSEL) {
  Class* c = classArg(args, 1);
  std::vector<std::string> all;
  if (c)
    for (const Method* m : c->methods()) all.push_back(m->symbol->name);
  return stringList(all);
}

TARVEL_FUNCTION(__CLS_CNTDATA) {
  Class* c = classArg(args, 1);
  return Value::integer(c ? static_cast<int64_t>(c->dataNames.size()) : 0);
}

TARVEL_FUNCTION(__CLS_CNTCLSDATA) {
  Class* c = classArg(args, 1);
  return Value::integer(c ? static_cast<int64_t>(c->classData.size()) : 0);
}

// __ClsGetProperties( hClass ): the instance variables declared persistent, for serialisers.
TARVEL_FUNCTION(__CLSGETPROPERTIES) {
  Class* c = classArg(args, 1);
  std::vector<std::string> names;
  if (c)
    for (const Method* m : c->methods())
      if (m->kind == MethodKind::Data && !m->assign && (m->scope & SCOPE_PERSIST)) names.push_back(m->symbol->name);
  return stringList(names);
}

}  // namespace tarvel
