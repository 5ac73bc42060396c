// The array functions: Array, AAdd, ASize, AIns, ADel, AFill, ACopy, AClone, AScan, AEval, ASort,
// ATail and their hb_ relatives.
//
// Arrays are shared heap objects that a codeblock can change while a function walks them, so every
// loop here that calls a block re-reads the array's size at each step and never keeps an iterator
// across a call; ASort sorts a private copy and writes it back, so a block that throws, resizes
// the array or answers inconsistently can spoil the order but never memory.
//
// An object given where an array is expected is accepted and answered as the reference run time
// answers it, but its instance variables are left alone: they are laid out by its class, and
// filling, resizing or shifting them would break the object.
//
// A few helpers here (argument reading, `=` matching for scans, deep cloning) serve the other files
// of this folder too; helpers.h declares them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

#include "../runtime.h"
#include "helpers.h"

namespace tarvel::rtl {

// The most elements one array may hold (about a gigabyte of items); asking for more is an error of
// the script, not a reason to exhaust memory.
constexpr size_t kMaxArrayLength = size_t(1) << 26;

// A numeric argument as an integer, truncated toward zero like the reference's parameter reader,
// with NaN and values beyond 64 bits pinned instead of overflowing.
int64_t integerArg(const Value& v, int64_t dflt) {
  if (v.isInteger()) return v.asInteger();
  if (!v.isDouble()) return dflt;
  double d = v.asDouble();
  if (std::isnan(d)) return 0;
  if (d >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (d <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(d);
}

// The zero-based half-open range [first, last) that [nStart], [nCount] select in `size` items:
// a missing or zero start is 1, a negative one lies beyond every element (it selects nothing, as
// positions are unsigned in xBase), a missing count runs to the end, a non-positive count selects
// nothing.
using Range = std::pair<size_t, size_t>;  // first, and one past the last
Range rangeArgs(size_t size, const Value& start, const Value& count) {
  int64_t s = integerArg(start, 1);
  if (s < 0) return {size, size};
  if (s == 0) s = 1;
  if (static_cast<uint64_t>(s) > size) return {size, size};
  size_t first = static_cast<size_t>(s - 1);
  size_t last = size;
  if (count.isNumeric()) {
    int64_t c = integerArg(count, 0);
    if (c <= 0) return {first, first};
    if (static_cast<uint64_t>(c) < size - first) last = first + static_cast<size_t>(c);
  }
  return {first, last};
}

// Does an element match what AScan, hb_AScan and hb_HScan look for? Values of the same kind
// compare with the `=` operator (so SET EXACT governs strings) or, when `exact`, with `==`;
// NIL matches NIL; arrays, hashes, blocks and objects match only themselves; different kinds
// never match.
bool scanMatches(const Value& item, const Value& wanted, bool exact) {
  auto compare = [exact](const Value& a, const Value& b) {
    Value r = exact ? opExactEqual(a, b) : opEqual(a, b);
    return r.isLogical() && r.asLogical();
  };
  switch (wanted.type()) {
    case Type::Nil: return item.isNil();
    case Type::Logical: return item.isLogical() && item.asLogical() == wanted.asLogical();
    case Type::Integer:
    case Type::Double: return item.isNumeric() && compare(item, wanted);
    case Type::String: return item.isString() && compare(item, wanted);
    case Type::Date:
    case Type::Timestamp: return item.isDateTime() && compare(item, wanted);
    case Type::Pointer: return item.isPointer() && item.asPointer() == wanted.asPointer();
    case Type::Symbol: return item.isSymbol() && item.asSymbol() == wanted.asSymbol();
    default: return item.sameReference(wanted);
  }
}

// A block's answer as a yes: only a logical .T. counts.
bool blockSaysYes(const Value& answer) { return answer.isLogical() && answer.asLogical(); }

// A copy of a value in which every array and hash reachable through arrays and hashes is copied
// too; objects, blocks and everything else are shared. Structure is preserved: an array met twice
// (or holding itself) has one copy, met twice. Works without recursion, so depth is no limit.
Value cloneDeep(const Value& root) {
  if (!root.isArray() && !root.isHash()) return root;
  std::unordered_map<const HeapObject*, Value> copies;
  std::vector<Value> pending;  // originals whose copies still need their contents
  auto copyOf = [&](const Value& v) -> Value {
    if (!v.isArray() && !v.isHash()) return v;
    auto found = copies.find(v.asHeap());
    if (found != copies.end()) return found->second;
    Value copy;
    if (v.isArray()) {
      copy = Value::array(make<Array>(v.asArray()->size()));
    } else {
      const Hash* from = v.asHash();
      Hash* to = make<Hash>();
      copy = Value::hash(to);
      to->caseMatch = from->caseMatch;
      to->autoAdd = from->autoAdd;
      to->binary = from->binary;
      to->keepOrder = from->keepOrder;
      to->defaultValue = from->defaultValue;
      to->hasDefault = from->hasDefault;
      to->reserve(from->size());
    }
    copies.emplace(v.asHeap(), copy);
    pending.push_back(v);
    return copy;
  };
  Value result = copyOf(root);
  while (!pending.empty()) {
    Value original = std::move(pending.back());
    pending.pop_back();
    Value copy = copies[original.asHeap()];
    if (original.isArray()) {
      const std::vector<Value>& from = original.asArray()->items;
      for (size_t i = 0; i < from.size(); ++i) copy.asArray()->items[i] = copyOf(from[i]);
    } else {
      const Hash* from = original.asHash();
      for (size_t i = 0; i < from->size(); ++i) copy.asHash()->set(from->at(i).first, copyOf(from->at(i).second));
    }
  }
  return result;
}

// Resizes an array's items, answering false (after raising the error the caller names) when the
// size is beyond the limit or memory runs out. New items are NIL.
bool resizeItems(std::vector<Value>& items, uint64_t size, int subCode, const char* operation, const Args& args) {
  if (size > kMaxArrayLength) {
    raise(EG_ARG, subCode, operation, args.toArray());
    return false;
  }
  try {
    items.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    raise(EG_MEM, subCode, operation, args.toArray());
    return false;
  }
  return true;
}

}  // namespace tarvel::rtl

namespace tarvel {
namespace {
using namespace rtl;

bool isArrayLike(const Value& v) { return v.isArray() || v.isObject(); }

// ---- creation and size ----

// Array( nDim1 [, nDim2 ...] ): nested arrays of NIL. A non-numeric dimension answers NIL; a
// negative one is a bound error.
Value buildArray(const int64_t* dims, size_t count) {
  Value a = Value::array(make<Array>(static_cast<size_t>(dims[0])));
  if (count > 1)
    for (Value& item : a.asArray()->items) item = buildArray(dims + 1, count - 1);
  return a;
}

TARVEL_FUNCTION(ARRAY) {
  int n = args.count();
  if (n == 0) return Value();
  std::vector<int64_t> dims;
  for (int i = 1; i <= n; ++i) {
    if (!args[i].isNumeric()) return Value();
    dims.push_back(integerArg(args[i], 0));
  }
  // The whole tree is counted before anything is built: Array( 1000, 1000, 1000 ) is too big as a
  // whole although each dimension is fine.
  bool valid = true;
  for (int64_t d : dims) valid = valid && d >= 0 && static_cast<uint64_t>(d) <= kMaxArrayLength;
  uint64_t total = 1, nodes = 0;
  for (size_t i = 0; valid && i < dims.size() && total > 0; ++i) {
    total *= static_cast<uint64_t>(dims[i]);
    nodes += total;
    valid = nodes <= kMaxArrayLength;
  }
  if (!valid) {
    raise(EG_BOUND, 1131, "array dimension", args.toArray());
    return Value();
  }
  return buildArray(dims.data(), dims.size());
}

// AAdd( aArray, xValue ) -> xValue
TARVEL_FUNCTION(AADD) {
  const Value& a = args[1];
  if (a.isArray()) {
    std::vector<Value>& items = a.asArray()->items;
    if (items.size() >= kMaxArrayLength) {
      raise(EG_ARG, 1123, "AADD", args.toArray());
      return Value();
    }
    items.push_back(args[2]);
    return args[2];
  }
  if (a.isObject()) return args[2];
  raise(EG_ARG, 1123, "AADD", args.toArray());
  return Value();
}

// ASize( aArray, nLength ) -> aArray; a negative length empties the array.
TARVEL_FUNCTION(ASIZE) {
  const Value& a = args[1];
  if (!isArrayLike(a) || !args[2].isNumeric()) {
    raise(EG_ARG, 2023, "ASIZE", args.toArray());
    return Value();
  }
  if (a.isObject()) return a;
  int64_t n = std::max<int64_t>(0, integerArg(args[2], 0));
  if (!resizeItems(a.asArray()->items, static_cast<uint64_t>(n), 2023, "ASIZE", args)) return Value();
  return a;
}

// ATail( aArray ) -> the last element, NIL for an empty array or anything else.
TARVEL_FUNCTION(ATAIL) {
  const Value& a = args[1];
  if (!a.isArray() || a.asArray()->items.empty()) return Value();
  return a.asArray()->items.back();
}

// ---- inserting and deleting ----

// The position argument of AIns and ADel: missing, non-numeric or 0 mean the first element.
int64_t positionArg(const Value& v) {
  int64_t pos = integerArg(v, 0);
  return pos == 0 ? 1 : pos;
}

// Opens a NIL slot at `pos` (1-based); the last element falls off unless the array grows.
void insertAt(std::vector<Value>& items, int64_t pos, Value value, bool grow) {
  uint64_t limit = items.size() + (grow ? 1 : 0);
  if (pos < 1 || static_cast<uint64_t>(pos) > limit) return;
  if (grow) {
    if (items.size() >= kMaxArrayLength) return;
    items.emplace_back();
  }
  auto at = items.begin() + (pos - 1);
  std::rotate(at, items.end() - 1, items.end());
  *at = std::move(value);
}

// Removes the element at `pos` (1-based); the array keeps its length with a NIL at the end
// unless it shrinks.
void deleteAt(std::vector<Value>& items, int64_t pos, bool shrink) {
  if (pos < 1 || static_cast<uint64_t>(pos) > items.size()) return;
  auto at = items.begin() + (pos - 1);
  std::rotate(at, at + 1, items.end());
  if (shrink) items.pop_back();
  else items.back() = Value();
}

// AIns( aArray, [nPos] ) -> aArray
TARVEL_FUNCTION(AINS) {
  const Value& a = args[1];
  if (a.isArray()) insertAt(a.asArray()->items, positionArg(args[2]), Value(), false);
  return isArrayLike(a) ? a : Value();
}

// ADel( aArray, [nPos] ) -> aArray
TARVEL_FUNCTION(ADEL) {
  const Value& a = args[1];
  if (a.isArray()) deleteAt(a.asArray()->items, positionArg(args[2]), false);
  return isArrayLike(a) ? a : Value();
}

// hb_AIns( aArray, [nPos], [xValue], [lAutoSize] ) -> aArray; with lAutoSize the array grows by
// one and nPos may be one past the end.
TARVEL_FUNCTION(HB_AINS) {
  const Value& a = args[1];
  if (a.isArray()) insertAt(a.asArray()->items, positionArg(args[2]), args[3], args.logical(4));
  return isArrayLike(a) ? a : Value();
}

// hb_ADel( aArray, [nPos], [lAutoSize] ) -> aArray; with lAutoSize the array shrinks by one.
TARVEL_FUNCTION(HB_ADEL) {
  const Value& a = args[1];
  if (a.isArray()) deleteAt(a.asArray()->items, positionArg(args[2]), args.logical(3));
  return isArrayLike(a) ? a : Value();
}

// ---- filling, copying, cloning ----

// AFill( aArray, xValue, [nStart], [nCount] ) -> aArray
TARVEL_FUNCTION(AFILL) {
  const Value& a = args[1];
  if (!isArrayLike(a)) {
    raise(EG_ARG, 6004, "AFILL", args.toArray());
    return Value();
  }
  if (a.isArray()) {
    std::vector<Value>& items = a.asArray()->items;
    Range r = rangeArgs(items.size(), args[3], args[4]);
    std::fill(items.begin() + r.first, items.begin() + r.second, args[2]);
  }
  return a;
}

// ACopy( aSource, aTarget, [nStart], [nCount], [nTargetPos] ) -> aTarget. The target never grows;
// overlapping ranges of one array copy as if through a buffer.
TARVEL_FUNCTION(ACOPY) {
  const Value& src = args[1];
  const Value& dst = args[2];
  if (!isArrayLike(src) || !isArrayLike(dst)) return Value();
  if (!src.isArray() || !dst.isArray()) return dst;
  const std::vector<Value>& from = src.asArray()->items;
  std::vector<Value>& to = dst.asArray()->items;
  Range r = rangeArgs(from.size(), args[3], args[4]);
  int64_t at = integerArg(args[5], 1);
  if (at < 0) return dst;  // beyond the target, like a negative start
  if (at == 0) at = 1;
  if (static_cast<uint64_t>(at) > to.size()) return dst;
  size_t target = static_cast<size_t>(at - 1);
  size_t n = std::min(r.second - r.first, to.size() - target);
  std::vector<Value> chunk(from.begin() + r.first, from.begin() + r.first + n);
  std::move(chunk.begin(), chunk.end(), to.begin() + target);
  return dst;
}

// AClone( aArray ) -> a copy in which nested arrays (and hashes) are copied too.
TARVEL_FUNCTION(ACLONE) {
  const Value& a = args[1];
  return a.isArray() ? cloneDeep(a) : Value();
}

// ---- scanning and evaluating ----

// The search of AScan / hb_AScan / hb_RAScan over [first, last), forwards or backwards. A block
// gets the element and its position; the array is re-measured after every call of it.
int64_t scan(Value array, const Value& wanted, Range r, bool exact, bool backwards) {
  const Array* arr = array.asArray();  // `array` is a copy: the block cannot free it
  auto test = [&](size_t i) {
    if (!wanted.isBlock()) return scanMatches(arr->items[i], wanted, exact);
    Value params[2] = {arr->items[i], Value::integer(static_cast<int64_t>(i + 1))};
    return blockSaysYes(evalBlock(wanted, params, 2));
  };
  if (backwards) {
    for (size_t i = r.second; i > r.first; --i)
      if (i - 1 < arr->items.size() && test(i - 1)) return static_cast<int64_t>(i);
  } else {
    for (size_t i = r.first; i < r.second && i < arr->items.size(); ++i)
      if (test(i)) return static_cast<int64_t>(i + 1);
  }
  return 0;
}

// AScan( aArray, xValue|bBlock, [nStart], [nCount] ) -> nPosition, 0 when not found
TARVEL_FUNCTION(ASCAN) {
  const Value& a = args[1];
  if (!a.isArray()) return Value::integer(0);
  return Value::integer(scan(a, args[2], rangeArgs(a.asArray()->size(), args[3], args[4]), false, false));
}

// hb_AScan( aArray, xValue|bBlock, [nStart], [nCount], [lExact] ): lExact compares with `==`.
TARVEL_FUNCTION(HB_ASCAN) {
  const Value& a = args[1];
  if (!a.isArray()) return Value::integer(0);
  return Value::integer(
      scan(a, args[2], rangeArgs(a.asArray()->size(), args[3], args[4]), args.logical(5), false));
}

// hb_RAScan( aArray, xValue|bBlock, [nStart], [nCount], [lExact] ): searches backwards from
// nStart (the last element by default) over nCount elements.
TARVEL_FUNCTION(HB_RASCAN) {
  const Value& a = args[1];
  if (!a.isArray()) return Value::integer(0);
  size_t size = a.asArray()->size();
  int64_t start = args[3].isNumeric() ? integerArg(args[3], 0) : static_cast<int64_t>(size);
  if (start < 1) return Value::integer(0);
  size_t last = std::min<uint64_t>(static_cast<uint64_t>(start), size);
  size_t first = 0;
  if (args[4].isNumeric()) {
    int64_t count = integerArg(args[4], 0);
    if (count <= 0) return Value::integer(0);
    if (static_cast<uint64_t>(count) < last) first = last - static_cast<size_t>(count);
  }
  return Value::integer(scan(a, args[2], {first, last}, args.logical(5), true));
}

// AEval( aArray, bBlock, [nStart], [nCount] ) -> aArray; the block gets each element and its
// position.
TARVEL_FUNCTION(AEVAL) {
  Value a = args[1];  // a copy: the block may drop every other reference to the array
  Value block = args[2];
  if (!isArrayLike(a) || !block.isBlock()) {
    raise(EG_ARG, 2017, "AEVAL", args.toArray());
    return Value();
  }
  if (a.isObject()) return a;
  const Array* arr = a.asArray();
  Range r = rangeArgs(arr->size(), args[3], args[4]);
  for (size_t i = r.first; i < r.second && i < arr->items.size(); ++i) {
    Value params[2] = {arr->items[i], Value::integer(static_cast<int64_t>(i + 1))};
    evalBlock(block, params, 2);
  }
  return a;
}

// ---- sorting ----

// The order of ASort without a block. Values of one kind compare by value: logicals .F. first,
// numbers, dates and timestamps by time, strings byte by byte. Values of different kinds go by kind,
// in the order xBase has always used: arrays and objects, blocks, strings, logicals, dates and
// timestamps, numbers, and last NIL with everything else. Arrays, blocks and the last group keep
// their relative order.
int kindRank(const Value& v) {
  switch (v.type()) {
    case Type::Array:
    case Type::Object: return 1;
    case Type::Block: return 2;
    case Type::String: return 3;
    case Type::Logical: return 4;
    case Type::Date:
    case Type::Timestamp: return 5;
    case Type::Integer:
    case Type::Double: return 6;
    default: return 7;
  }
}

bool naturalLess(const Value& a, const Value& b) {
  int ra = kindRank(a), rb = kindRank(b);
  if (ra != rb) return ra < rb;
  switch (ra) {
    case 4: return !a.asLogical() && b.asLogical();
    case 6:
      if (a.isInteger() && b.isInteger()) return a.asInteger() < b.asInteger();
      return a.asDouble() < b.asDouble();
    case 5:
      if (a.julian() != b.julian()) return a.julian() < b.julian();
      return a.milliseconds() < b.milliseconds();
    case 3: {
      std::string_view x = a.asString(), y = b.asString();
      size_t n = std::min(x.size(), y.size());
      int c = n ? std::memcmp(x.data(), y.data(), n) : 0;  // memcmp compares bytes unsigned
      return c != 0 ? c < 0 : x.size() < y.size();
    }
    default: return false;
  }
}

// A sort compares elements scattered over memory and would wait for each in turn; these start
// loading what the next comparisons read while the current one runs. The object of an element
// two comparisons ahead (its first two cache lines: an array keeps its item list in the second),
// and the items of an array one ahead, whose object has arrived meanwhile.
[[gnu::always_inline]] inline void prefetchObject(const Value& v) {
  if (!v.isCounted()) return;
  const auto* bytes = reinterpret_cast<const char*>(v.asHeap());
  __builtin_prefetch(bytes);
  __builtin_prefetch(bytes + 63);
}
[[gnu::always_inline]] inline void prefetchItems(const Value& v) {
  if (v.isArray() && !v.asArray()->items.empty()) __builtin_prefetch(v.asArray()->items.data());
}

// A stable bottom-up merge sort that needs nothing from `less` but an answer: whatever a user's
// block says, every element ends up somewhere exactly once.
template <class Less>
void mergeSort(std::vector<Value>& v, Less less) {
  size_t n = v.size();
  if (n < 2) return;
  std::vector<Value> buffer(n);
  for (size_t width = 1; width < n; width *= 2) {
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
      size_t i = lo, j = mid, k = lo;
      // Take from the right run only when it is strictly first, which keeps equal items in order.
      while (i < mid && j < hi) {
        // Either run's next head may be compared next.
        if (i + 2 < mid) prefetchObject(v[i + 2]);
        if (i + 1 < mid) prefetchItems(v[i + 1]);
        if (j + 2 < hi) prefetchObject(v[j + 2]);
        if (j + 1 < hi) prefetchItems(v[j + 1]);
        buffer[k++] = less(v[j], v[i]) ? std::move(v[j++]) : std::move(v[i++]);
      }
      while (i < mid) buffer[k++] = std::move(v[i++]);
      while (j < hi) buffer[k++] = std::move(v[j++]);
    }
    v.swap(buffer);
  }
}

// ASort( aArray, [nStart], [nCount], [bOrder] ) -> aArray. bOrder gets two elements and answers
// .T. when the first belongs before the second.
TARVEL_FUNCTION(ASORT) {
  Value a = args[1];  // a copy: the block may drop every other reference to the array
  if (!a.isArray()) return Value();
  std::vector<Value>& items = a.asArray()->items;
  Range r = rangeArgs(items.size(), args[2], args[3]);
  std::vector<Value> part(items.begin() + r.first, items.begin() + r.second);
  Value block = args[4];
  if (block.isBlock()) {
    mergeSort(part, [&block](const Value& x, const Value& y) {
      Value params[2] = {x, y};
      return blockSaysYes(evalBlock(block, params, 2));
    });
  } else {
    mergeSort(part, naturalLess);
  }
  // The block may have resized the array meanwhile: write back what still has a place.
  for (size_t i = 0; i < part.size() && r.first + i < items.size(); ++i) items[r.first + i] = std::move(part[i]);
  return a;
}

}  // namespace
}  // namespace tarvel
