// The class system: classes, messages, scopes, inheritance and inline methods.
//
// A class is a table from message symbols to methods. A method is instance data (a slot of the
// object), class data (a slot kept by a class), a native C++ function, a function called by name,
// a codeblock (an inline method, called with Self first), a delegation to a member, or virtual.
// Inheritance copies the parents' tables into the child when the class is created, so a send is one
// lookup in one table whatever the depth of the hierarchy; each entry remembers the class that
// declared it, which is what __Super, casts and scopes are decided from.
//
// An object is one row of slots. Every class in its ancestry owns one stretch of that row (its
// "area"), laid out once even when it is reached along two paths (a diamond), so a parent's methods
// work unchanged on a child, and two parents may each keep a member of the same name: a cast to a
// parent (o:ParentName, o:__Super) sees that parent's member.
//
// C++ code declares classes with ClassBuilder; scripts do the same through HBClass, which is built
// on it. Both produce the same Class, so a script can subclass a native class and the other way round.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../core/heap.h"
#include "../core/symbol.h"
#include "../core/vm.h"

namespace tarvel {

// Scope and member flags, with the numbers scripts pass to HBClass (nScope).
enum ScopeBits : uint16_t {
  SCOPE_EXPORTED = 1,
  SCOPE_PROTECTED = 2,    // methods of the declaring class, its subclasses and its friends
  SCOPE_HIDDEN = 4,       // methods of the declaring class and its friends only
  SCOPE_CTOR = 8,
  SCOPE_READONLY = 16,    // assignment only from inside (see canAssign in send.cpp)
  SCOPE_SHARED = 32,      // class data: one slot for the class and all its subclasses
  SCOPE_CLASS = 64,
  SCOPE_SUPER = 128,
  SCOPE_PERSIST = 256,    // listed by __ClsGetProperties(), for serialisation
  SCOPE_NONVIRTUAL = 512,
  SCOPE_OVERLOADED = 1024,
  SCOPE_SYNC = 2048,
};

using NativeMethod = Value (*)(const Value& self, Args& args);

enum class MethodKind : uint8_t {
  Data,       // instance variable: slot `index` of the object
  ClassData,  // class variable: slot `index` of `store`'s class data
  Native,     // C++ function
  Function,   // a function called by name (a script function or a native one), Self in QSelf()
  Inline,     // codeblock called with Self and the message's arguments
  Delegate,   // the message is sent on to the object held by member `delegateTo`
  Virtual,    // declared, does nothing, answers NIL
};

class Class;

struct Method {
  MethodKind kind = MethodKind::Virtual;
  uint16_t scope = SCOPE_EXPORTED;
  bool assign = false;       // the "_NAME" setter of a data member
  bool fast = false;         // plain exported data of an ordinary class: no check on the way
  bool shadowsHidden = false;  // an ancestor keeps a hidden member of this name for its own methods
  char type = 0;             // data: the ValType() an assigned value must have (0 when any)
  uint32_t index = 0;        // data: slot in this class's layout; class data: slot in store
  uint32_t local = 0;        // data: slot within the declaring class's own area
  NativeMethod native = nullptr;
  Symbol* function = nullptr;    // Function; Delegate: the message sent on
  Symbol* delegateTo = nullptr;  // Delegate: the member holding the target object
  Value block;                   // Inline
  Class* origin = nullptr;       // the class that declared it
  Class* store = nullptr;        // ClassData: the class that keeps the slot
  Symbol* symbol = nullptr;      // the message
};

// Message symbol -> method: open addressing on the symbol's address, the one lookup of a send.
class MethodTable {
 public:
  const Method* find(Symbol* message) const {
    if (slots_.empty()) return nullptr;
    size_t i = slotOf(message);
    for (;;) {
      const Slot& s = slots_[i];
      if (s.key == message) return s.method;
      if (!s.key) return nullptr;
      i = (i + 1) & mask_;
    }
  }
  void insert(Symbol* message, Method* method);  // replaces an entry of the same message
  void clear() {
    slots_.clear();
    mask_ = 0;
    count_ = 0;
  }
  size_t size() const { return count_; }

 private:
  struct Slot {
    Symbol* key = nullptr;
    Method* method = nullptr;
  };
  size_t slotOf(Symbol* s) const {
    return static_cast<size_t>((static_cast<uint64_t>(reinterpret_cast<uintptr_t>(s)) * 0x9E3779B97F4A7C15ull) >>
                               shift_) & mask_;
  }
  void grow();
  std::vector<Slot> slots_;
  size_t mask_ = 0;
  size_t count_ = 0;
  int shift_ = 64;
};

class Class {
 public:
  Symbol* symbol = nullptr;          // class name
  std::string name;                  // upper case, as ClassName() answers it
  std::vector<Class*> parents;       // direct parents, in declaration order
  uint32_t handle = 0;               // ClassH(), 1-based; a cast view answers its class's handle
  Value onError;                     // ON ERROR: a block or function symbol, NIL when none
  Value destructor;                  // HBClass:SetDestructor: a function symbol or a block, NIL for none
  // Called with an object of the class before its instance data is read or assigned from outside
  // the class's own C++ (a send, the reflection functions), for a class that keeps part of an
  // object's state elsewhere while it works and shows it in the members only when someone looks.
  // Inherited; its data members leave the send's fast path. nullptr for ordinary classes.
  void (*settle)(Object* object) = nullptr;
  std::vector<Class*> friends;       // classes whose methods pass protected and hidden checks

  // The object layout: every class of the ancestry (this one last) with its own area's place.
  struct Area {
    Class* cls;
    uint32_t offset;
    uint32_t size;
  };
  std::vector<Area> areas;
  std::vector<Symbol*> ownData;      // instance data this class declares, in slot order
  std::vector<Value> ownDataInit;
  std::vector<Symbol*> dataNames;    // the whole layout's slot names
  std::vector<Value> dataInit;       // and their initial values
  std::vector<Value> classData;      // class data slots this class keeps

  // A cast view (o:Parent, o:__Super): the class seen, inside objects of `real`.
  Class* real = nullptr;
  Class* viewed = nullptr;

  const Method* lookup(Symbol* message) const { return table_.find(message); }
  bool derivesFrom(const Class* other) const;  // true for the class itself
  const Area* areaOf(const Class* c) const;    // nullptr when c is not in the layout
  // Methods in declaration order (inherited first), as message lists report them.
  const std::vector<Method*>& methods() const { return order_; }

  // Run-time changes: add or replace one message, remove one. addMethod fills `fast`; a data member
  // added here gets a new slot at the end of this class's own area (objects made before grow to
  // it on first use; subclasses made before do not see it).
  Method* addMethod(Method m);
  void addData(Symbol* name, Value init, uint16_t scope = SCOPE_EXPORTED);
  bool removeMethod(Symbol* message);
  // The view of this class's objects as `as` (an ancestor), created once.
  Class* viewAs(Class* as);

 private:
  friend class ClassBuilder;
  MethodTable table_;
  std::vector<Method*> order_;
  std::vector<std::unique_ptr<Method>> owned_;
  std::vector<std::pair<Class*, Class*>> views_;
};

// Declares a class from C++:
//   ClassBuilder("TPOINT").data("nX", Value::integer(0)).method("Move", &move).create();
// Parents come first in the layout and their methods are inherited; a later parent does not hide
// an earlier one's message; what the class declares itself overrides both. A name declared twice
// keeps one member, the later declaration.
class ClassBuilder {
 public:
  explicit ClassBuilder(std::string_view name, std::vector<Class*> parents = {});
  ~ClassBuilder();
  ClassBuilder(const ClassBuilder&) = delete;
  ClassBuilder& operator=(const ClassBuilder&) = delete;

  ClassBuilder& parent(Class* cls);
  // type: a ValType() letter or a type name (NUMERIC, CHARACTER ...) that assignments must match;
  // unless noInit, a typed member without an initial value starts at its type's empty value.
  ClassBuilder& data(std::string_view name, Value init = Value(), uint16_t scope = SCOPE_EXPORTED,
                     std::string_view type = {}, bool noInit = false);
  ClassBuilder& classData(std::string_view name, Value init = Value(), uint16_t scope = SCOPE_EXPORTED,
                          std::string_view type = {}, bool noInit = false);
  ClassBuilder& method(std::string_view name, NativeMethod fn, uint16_t scope = SCOPE_EXPORTED);
  ClassBuilder& functionMethod(std::string_view name, Symbol* function, uint16_t scope = SCOPE_EXPORTED);
  ClassBuilder& inlineMethod(std::string_view name, Value block, uint16_t scope = SCOPE_EXPORTED);
  ClassBuilder& virtualMethod(std::string_view name, uint16_t scope = SCOPE_EXPORTED);
  // Sends `name` on to the object in member `member`, as message `message` (default: name).
  ClassBuilder& delegate(std::string_view name, std::string_view member, std::string_view message = {},
                         uint16_t scope = SCOPE_EXPORTED);
  ClassBuilder& friendClass(Class* cls);
  ClassBuilder& settle(void (*hook)(Object* object));  // see Class::settle
  // The handler of messages the class does not know: a block called with Self and the arguments,
  // or a function symbol called with the arguments (Self in QSelf()); __GetMessage() names it.
  ClassBuilder& onError(Value handler);
  Class* create();  // registers the class; answers it

 private:
  struct Decl;
  ClassBuilder& variable(bool classLevel, std::string_view name, Value init, uint16_t scope, std::string_view type,
                         bool noInit);
  ClassBuilder& message(std::string_view name, MethodKind kind, uint16_t scope, Method m);
  std::string name_;
  std::vector<Class*> parents_;
  std::vector<Decl> decls_;
  std::vector<Class*> friends_;
  Value onError_;
  void (*settle_)(Object*) = nullptr;
};

Class* findClass(std::string_view name);  // the latest class of that name
Class* classByHandle(uint32_t handle);
Class* classOf(const Value& v);  // nullptr for values that are no objects
// The destructor an object of the class runs when it is freed: its own class's, else the nearest
// ancestor's; nullptr when none declares one.
const Value* destructorOf(const Class* cls);

// A new object of the class with its instance data initialised (no constructor is called).
Value instantiate(Class* cls);

// Sends a message. Setting a data member is the message "_" + name with one argument.
// A message the object does not understand raises BASE/1004 "No exported method" (genCode 13),
// an unknown "_NAME" BASE/1005 "No exported variable" (genCode 16), args = receiver + arguments.
// Every value answers ClassName, ClassH, ClassSel, IsDerivedFrom and IsKindOf; a codeblock answers
// Eval; other scalars answer the messages of their type's class where one is registered.
Value send(const Value& receiver, Symbol* message, Value* args, int argc);
Value send(const Value& receiver, std::string_view message, std::vector<Value> args = {});
bool hasMessage(const Value& receiver, Symbol* message);
// The object seen as one of its ancestors (what o:ParentName and o:__Super answer): sends to the
// result run that ancestor's methods on the same object. The object itself when `ancestor` is its
// own class or none of its ancestors.
Value castTo(const Value& object, Class* ancestor);

// Lets the object's class show its whole state in the members (Class::settle), before code reads
// or assigns the object's instance data directly.
inline void settleData(Object* o) {
  if (o->cls->settle) [[unlikely]]
    o->cls->settle(o);
}

// Reads and writes instance data by name, bypassing scopes (for C++ code of the class itself).
Value getData(const Value& object, std::string_view name);
void setData(const Value& object, std::string_view name, Value value);

// The symbol of the setter message of `name` ("_" + name).
Symbol* assignSymbol(Symbol* name);

// ClassName() of any value: the object's class, or NIL, NUMERIC, CHARACTER, DATE, TIMESTAMP,
// LOGICAL, ARRAY, HASH, BLOCK, SYMBOL, POINTER for the others.
std::string className(const Value& v);
// Makes the messages of `cls` answer for every value of type `t` (scalar classes).
void setScalarClass(Type t, Class* cls);

// The object whose method runs (QSelf()), NIL outside methods.
Value currentSelf();

// The classes every run time has: HBObject, the root of classes made through HBClass (New( ... )
// calls Init( ... ) and answers Self), and HBClass, a declaration kept in members that its
// subclasses may read and change before Create():
//   New( cName, xParents, sClassFunc, lModuleFriendly ) -> Self; xParents: one or an array of
//     class handles, names, class functions (symbols) or objects; asSuper keeps their handles
//   AddData( cName, xInit, cType, nScope, lNoInit, lPersistent )
//   AddMultiData( cType, xInit, nScope, aNames, lNoInit, lPersistent )
//   AddClassData( cName, xInit, cType, nScope, lNoInit ), AddMultiClsData( cType, xInit, nScope, aNames, lNoInit )
//   AddMethod( cName, xImpl, nScope, lPersistent ) (xImpl a function symbol or name, or a block)
//   AddInline( cName, bBlock, nScope, lPersistent ), AddVirtual( cName )
//   AddDelegate( cName, cMessage, cMember, nScope, lPersistent ), AddFriendClass( ... ),
//   AddFriendFunc( ... ), SetOnError( xImpl ), SetDestructor( xImpl )
//   Create() builds the class (again, when called again) and sets hClass; Instance() -> new object
// Members and their elements (nScope is where VLClass-style code changes scopes):
//   aDatas { cName, xInit, cType, nScope, lNoInit, lPersistent }   aClsDatas { cName, xInit, cType, nScope, lNoInit }
//   aMethods / aInlines { cName, xImpl, nScope, lPersistent }      aVirtuals: names
//   aDelegates { cName, cMessage, cMember, nScope, lPersistent }    asSuper, asFriendClass: handles
//   hClass (NIL before Create), cName (upper case), sClassFunc, lModFriendly, sOnError, sDestructor
Class* hbObjectClass();
Class* hbClassClass();

}  // namespace tarvel
