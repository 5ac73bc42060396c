// Helpers the framework's parts share: members by name, events from C++, deferred control transfer.
#include <unordered_map>

#include "framework/app/app.h"

namespace tarvel::fw {

// Access to framework objects from C++. get and put go straight to an object's data slot, while
// call sends a message and fire runs an event handler. Methods written in C++ are wrapped by
// fwMethod, which also handles control transfers: keepPending parks an exception, and settle
// throws it again once the native method has returned.
Value list(std::vector<Value> items) {
  auto* a = make<Array>();
  Value v = Value::array(a);
  a->items = std::move(items);
  return v;
}

// Reads the slot without running a property's access method, so a getter may use it on its backing
// field. A value without a class, an unknown name or a name that is not data gives NIL.
Value get(const Value& o, Symbol* name) {
  Class* cls = classOf(o);
  if (!cls) return Value();
  const Method* m = cls->lookup(name);
  if (!m || m->kind != MethodKind::Data || m->assign) return Value();
  Object* obj = o.deref().asObject();
  // For such a class the members live in the object held by the first slot, not in this one.
  if (cls->real) obj = obj->data[0].asObject();
  return m->index < obj->data.size() ? obj->data[m->index] : Value();
}

void put(const Value& o, Symbol* name, Value v) {
  Class* cls = classOf(o);
  if (!cls) return;
  const Method* m = cls->lookup(name);
  if (!m || m->kind != MethodKind::Data) return;
  Object* obj = o.deref().asObject();
  if (cls->real) obj = obj->data[0].asObject();
  // An object can have fewer slots than its class names: writing index 5 with three slots present
  // grows it to six.
  if (m->index >= obj->data.size()) obj->data.resize(m->index + 1);
  obj->data[m->index] = std::move(v);
}

namespace {
// Lets the map be searched with a string_view without building a string; the standard guarantees
// equal hashes for equal text.
struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
}  // namespace

Symbol* nameSymbol(std::string_view name) {
  // Symbols live as long as the process, so the pointers stay good.
  static std::unordered_map<std::string, Symbol*, NameHash, std::equal_to<>> known(1024);
  auto it = known.find(name);
  if (it != known.end()) return it->second;
  Symbol* s = intern(name);
  known.emplace(std::string(name), s);
  return s;
}

Value call(const Value& o, const char* message, std::vector<Value> args) {
  return send(o, nameSymbol(message), args.data(), static_cast<int>(args.size()));
}

bool has(const Value& o, const char* message) { return classOf(o) && hasMessage(o, nameSymbol(message)); }

// Nothing is converted: a string such as "12" gives the default, just as NIL does.
int64_t getInt(const Value& o, const char* name, int64_t dflt) {
  Value v = get(o, name);
  return v.isNumeric() ? v.asInteger() : dflt;
}

bool getBool(const Value& o, const char* name, bool dflt) {
  Value v = get(o, name);
  return v.isLogical() ? v.asLogical() : dflt;
}

std::string getText(const Value& o, const char* name) {
  Value v = get(o, name);
  return v.isString() ? std::string(v.asString()) : std::string();
}

HWND hwndOf(const Value& o) {
  static Symbol* handle = intern("HANDLE");
  if (!o.deref().isObject()) return nullptr;
  return toHandle(get(o, handle));
}

Symbol* applicationSymbol() {
  static Symbol* s = intern("APPLICATION");
  return s;
}

Value application() {
  Symbol* s = applicationSymbol();
  if (!s->memvar) return Value();
  return Memvars::get(s);
}

Value fire(const Value& o, std::string_view event, std::vector<Value> args) {
  EventHandler h = eventHandler(o, event);
  if (!h.assigned()) return Value();
  // The sender goes in front, so a handler fired without arguments still receives one.
  args.insert(args.begin(), o.deref());
  return h.call(args.data(), static_cast<int>(args.size()));
}

Value fwMethod(NativeMethod fn) {
  return nativeBlock([fn](Args& a) {
    Value self = a[1];
    // The block gets the object as its first argument and the method must not see it: for (object,
    // 5, 7) fn finds 5 in a[1] and 7 in a[2].
    Args rest(a.count() > 1 ? a.data() + 1 : nullptr, a.count() > 1 ? a.count() - 1 : 0);
    Value r = fn(self, rest);
    settle();
    return r;
  });
}

Value fm(std::string_view name, NativeMethod fn) {
  FrameGuard frame(intern(name), nullptr, 0);
  return fwMethod(fn);
}

namespace {
std::exception_ptr g_transfer;
}

bool transferPending() { return static_cast<bool>(g_transfer); }

bool quitPending() {
  if (!g_transfer) return false;
  try {
    // Throwing is the way to learn the type of a stored exception; g_transfer itself stays
    // pending.
    std::rethrow_exception(g_transfer);
  } catch (QuitException&) {
    return true;
  } catch (...) {
  }
  return false;
}

void keepPending(std::exception_ptr e) {
  // The first transfer wins: a QUIT or BREAK already on its way is not replaced by a later one.
  if (!g_transfer) g_transfer = std::move(e);
}

void settle() {
  if (!g_transfer) return;
  std::exception_ptr e = std::move(g_transfer);
  // Cleared before the throw, so the same transfer is not raised twice and a new one can be
  // parked.
  g_transfer = nullptr;
  std::rethrow_exception(e);
}

Class* classOfFunction(const char* name) {
  Class* c = findClass(name);
  if (c) return c;
  callFunction(name, {});
  return findClass(name);
}

Value newObject(const char* classFunction) { return callFunction(classFunction, {}); }

}  // namespace tarvel::fw
