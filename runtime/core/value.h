// The item: one small, copyable Value that every part of the run time passes around.
//
// A Value is a tag, the display width and decimals that xBase keeps with every number, and an
// eight-byte payload. Scalars (NIL, logical, numbers, dates, timestamps, pointers, symbols) live
// in the payload. Character values point at an immutable, reference-counted byte buffer, so copying
// a string is a counter increment and "changing" one builds a new buffer: value semantics without
// copies. Arrays, hashes, codeblocks, objects and reference cells are shared heap objects, as in
// every xBase: copying the Value shares the object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace tarvel {

// The order matters: every type from String on holds a counted pointer, so copying or dropping a
// scalar is one comparison.
enum class Type : uint8_t {
  Nil,
  Logical,
  Integer,    // numeric held as a 64-bit integer
  Double,     // numeric held as a double
  Date,       // Julian day number, 0 is the empty date
  Timestamp,  // Julian day plus milliseconds of the day
  Pointer,
  Symbol,
  String,     // character (and memo) values: bytes
  Array,
  Hash,
  Block,
  Object,
  Ref,        // a reference to a variable cell, what @var passes
};

struct Symbol;
class HeapObject;
class Array;
class Hash;
class Block;
class Object;
class RefCell;

// The shared byte buffer behind character values. Never changed once built, except by its only
// owner (see Value::mutableString), which makes copy-on-write trivial.
struct StringRep {
  uint32_t refs;
  uint32_t size;
  char data[1];  // size bytes follow, plus a terminating zero for C interop

  static StringRep* make(const char* bytes, size_t size);
  static StringRep* allocate(size_t size);  // contents left for the caller to fill
  void retain() { ++refs; }
  void release() {
    if (--refs == 0) destroy();
  }
  void destroy();
};

class Value;

// The base of every shared heap object (arrays, hashes, codeblocks, objects, reference cells; see
// heap.h). Its counter lives here so that copying a Value is an inline increment.
class HeapObject {
 public:
  HeapObject();
  virtual ~HeapObject();
  HeapObject(const HeapObject&) = delete;
  HeapObject& operator=(const HeapObject&) = delete;

  void retain() { ++refs_; }
  void release() {
    if (--refs_ == 0) destroy();
  }
  uint32_t refCount() const { return refs_; }
  // An object whose class has a destructor: the destructor runs once, when the object is freed.
  void markFinalizable() { finalize_ = true; }

  // The collector's view of the object: the Values it holds, and a way to drop them all.
  virtual void visitChildren(const std::function<void(const Value&)>& visit) const = 0;
  virtual void clearChildren() = 0;

 private:
  friend class Collector;
  void destroy();
  bool finalize();

  uint32_t refs_ = 0;
  uint32_t gcRefs_ = 0;   // scratch for the collector
  bool gcReachable_ = false;
  bool finalize_ = false;
  HeapObject* gcPrev_ = nullptr;
  HeapObject* gcNext_ = nullptr;
};

class Value {
 public:
  Value() : h_{Type::Nil, 0, 0} { u_.i = 0; }
  Value(const Value& o) : h_(o.h_), u_(o.u_) { retain(); }
  Value(Value&& o) noexcept : h_(o.h_), u_(o.u_) {
    o.h_.type = Type::Nil;
  }
  // Both assignments take the new value's fields before letting go of the old value, which may be
  // what holds the new one (an array assigned one of its own elements).
  Value& operator=(const Value& o) {
    Head h = o.h_;
    Payload u = o.u_;
    o.retain();  // before the release, so that assigning a value to itself keeps it
    release();
    h_ = h;
    u_ = u;
    return *this;
  }
  Value& operator=(Value&& o) noexcept {
    if (this != &o) {
      Head h = o.h_;
      Payload u = o.u_;
      o.h_.type = Type::Nil;
      release();
      h_ = h;
      u_ = u;
    }
    return *this;
  }
  ~Value() { release(); }
  void swap(Value& o) noexcept {
    std::swap(h_, o.h_);
    std::swap(u_, o.u_);
  }

  // ---- construction ----
  static Value logical(bool b) {
    Value v;
    v.h_.type = Type::Logical;
    v.u_.b = b;
    return v;
  }
  // An integer with the width xBase gives it: 10 columns, 20 for values beyond ten digits.
  static Value integer(int64_t n) { return integer(n, defaultIntWidth(n)); }
  static Value integer(int64_t n, int width) {
    Value v;
    v.h_.type = Type::Integer;
    v.h_.width = static_cast<uint16_t>(width);
    v.u_.i = n;
    return v;
  }
  // A double with explicit decimals; width by magnitude as for integers.
  static Value number(double d, int decimals) { return number(d, defaultDoubleWidth(d), decimals); }
  static Value number(double d, int width, int decimals) {
    Value v;
    v.h_.type = Type::Double;
    v.h_.width = static_cast<uint16_t>(width);
    v.h_.dec = static_cast<uint8_t>(decimals);
    v.u_.d = d;
    return v;
  }
  // A double whose decimals come from SET DECIMALS (what division and most math functions give).
  static Value number(double d);
  static Value string(std::string_view s) { return fromRep(StringRep::make(s.data(), s.size())); }
  static Value string(const char* s) { return string(std::string_view(s)); }
  static Value string(const std::string& s) { return string(std::string_view(s)); }
  static Value fromRep(StringRep* rep) {  // takes over one reference
    Value v;
    v.h_.type = Type::String;
    v.u_.s = rep;
    return v;
  }
  static Value date(int32_t julian) {
    Value v;
    v.h_.type = Type::Date;
    v.u_.ts.julian = julian;
    v.u_.ts.ms = 0;
    return v;
  }
  static Value timestamp(int32_t julian, int32_t ms) {
    Value v;
    v.h_.type = Type::Timestamp;
    v.u_.ts.julian = julian;
    v.u_.ts.ms = ms;
    return v;
  }
  static Value pointer(void* p) {
    Value v;
    v.h_.type = Type::Pointer;
    v.u_.p = p;
    return v;
  }
  static Value symbol(Symbol* s) {
    Value v;
    v.h_.type = Type::Symbol;
    v.u_.sym = s;
    return v;
  }
  // Heap objects: the Value takes a new reference.
  static Value array(Array* a) { return heap(Type::Array, reinterpret_cast<HeapObject*>(a)); }
  static Value hash(Hash* h) { return heap(Type::Hash, reinterpret_cast<HeapObject*>(h)); }
  static Value block(Block* b) { return heap(Type::Block, reinterpret_cast<HeapObject*>(b)); }
  static Value object(Object* o) { return heap(Type::Object, reinterpret_cast<HeapObject*>(o)); }
  static Value ref(RefCell* c) { return heap(Type::Ref, reinterpret_cast<HeapObject*>(c)); }

  // ---- inspection ----
  Type type() const { return h_.type; }
  bool isNil() const { return h_.type == Type::Nil; }
  bool isLogical() const { return h_.type == Type::Logical; }
  bool isNumeric() const { return h_.type == Type::Integer || h_.type == Type::Double; }
  bool isInteger() const { return h_.type == Type::Integer; }
  bool isDouble() const { return h_.type == Type::Double; }
  bool isString() const { return h_.type == Type::String; }
  bool isDate() const { return h_.type == Type::Date; }
  bool isTimestamp() const { return h_.type == Type::Timestamp; }
  bool isDateTime() const { return h_.type == Type::Date || h_.type == Type::Timestamp; }
  bool isArray() const { return h_.type == Type::Array; }
  bool isHash() const { return h_.type == Type::Hash; }
  bool isBlock() const { return h_.type == Type::Block; }
  bool isObject() const { return h_.type == Type::Object; }
  bool isPointer() const { return h_.type == Type::Pointer; }
  bool isSymbol() const { return h_.type == Type::Symbol; }
  bool isRef() const { return h_.type == Type::Ref; }
  bool isHeap() const { return h_.type >= Type::Array && h_.type <= Type::Object; }
  bool isHeapOrRef() const { return h_.type >= Type::Array; }
  bool isCounted() const { return h_.type >= Type::String; }

  bool asLogical() const { return u_.b; }
  int64_t asInteger() const { return h_.type == Type::Integer ? u_.i : doubleToInteger(u_.d); }
  // Truncates toward zero; NaN gives 0 and values past the 64-bit range stop at its ends.
  static int64_t doubleToInteger(double d) {
    if (d != d) return 0;
    if (d >= 9223372036854775807.0) return INT64_MAX;
    if (d <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(d);
  }
  double asDouble() const { return h_.type == Type::Integer ? static_cast<double>(u_.i) : u_.d; }
  int width() const { return h_.width; }
  int decimals() const { return h_.dec; }
  void setWidth(int w) { h_.width = static_cast<uint16_t>(w); }
  void setDecimals(int d) { h_.dec = static_cast<uint8_t>(d); }

  std::string_view asString() const { return {u_.s->data, u_.s->size}; }
  const char* c_str() const { return u_.s->data; }
  size_t length() const { return u_.s->size; }
  StringRep* stringRep() const { return u_.s; }
  // The string's own buffer when this Value is its only owner, else a fresh private copy.
  char* mutableString();

  int32_t julian() const { return u_.ts.julian; }
  int32_t milliseconds() const { return u_.ts.ms; }
  void* asPointer() const { return u_.p; }
  Symbol* asSymbol() const { return u_.sym; }
  Array* asArray() const { return reinterpret_cast<Array*>(u_.h); }
  Hash* asHash() const { return reinterpret_cast<Hash*>(u_.h); }
  Block* asBlock() const { return reinterpret_cast<Block*>(u_.h); }
  Object* asObject() const { return reinterpret_cast<Object*>(u_.h); }
  RefCell* asRef() const { return reinterpret_cast<RefCell*>(u_.h); }
  HeapObject* asHeap() const { return u_.h; }

  // The value a reference points at (or this value itself when it is no reference).
  const Value& deref() const;

  // Identity of the payload, for "same array / same object" tests.
  bool sameReference(const Value& o) const { return h_.type == o.h_.type && u_.h == o.u_.h; }

  static int defaultIntWidth(int64_t n) { return (n < -999999999LL || n > 9999999999LL) ? 20 : 10; }
  static int defaultDoubleWidth(double d) { return (d <= -1000000000.0 || d >= 10000000000.0) ? 20 : 10; }

 private:
  static Value heap(Type t, HeapObject* h);
  void retain() const {
    if (h_.type >= Type::String) {
      if (h_.type == Type::String)
        u_.s->retain();
      else
        u_.h->retain();
    }
  }
  [[gnu::always_inline]] void release() {
    if (h_.type >= Type::String) {
      if (h_.type == Type::String)
        u_.s->release();
      else
        u_.h->release();
    }
    h_.type = Type::Nil;
  }

  // The type, and the width and decimals numbers keep: one word, copied as one.
  struct Head {
    Type type;
    uint8_t dec;
    uint16_t width;
  } h_;
  union Payload {
    bool b;
    int64_t i;
    double d;
    StringRep* s;
    struct {
      int32_t julian;
      int32_t ms;
    } ts;
    void* p;
    Symbol* sym;
    HeapObject* h;
  } u_;
};

// A variable cell: what a memory variable binding is and what @var passes.
class RefCell final : public HeapObject {
 public:
  RefCell() = default;
  explicit RefCell(Value v) : value(std::move(v)) {}
  Value value;
  void visitChildren(const std::function<void(const Value&)>& visit) const override;
  void clearChildren() override { value = Value(); }
};

inline const Value& Value::deref() const {
  return h_.type == Type::Ref ? static_cast<RefCell*>(u_.h)->value : *this;
}

static_assert(sizeof(Value) <= 16, "a Value is a tag and an eight-byte payload");

const char* typeName(Type t);  // "NIL", "L", "N" ... as ValType() answers

}  // namespace tarvel
