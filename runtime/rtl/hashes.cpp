// The hash functions: hb_Hash and the hb_H* family that reads, changes, walks and merges hashes
// and sets their flags (case matching, automatic adding, order, default value).
//
// A Hash keeps its pairs in order and indexes them by key (runtime/core/hash.h). Two of its flags
// change how keys are found or placed, so switching them on a filled hash rebuilds it: pairs are
// taken out and set again under the new rule. Walks that call a block (hb_HEval, hb_HScan,
// hb_HCopy, hb_HMerge with a block) re-read the hash's size after every call, since the block may
// change the very hash being walked.
#include <algorithm>
#include <utility>
#include <vector>

#include "../runtime.h"
#include "helpers.h"


namespace tarvel {
namespace {
using namespace rtl;

// hb_HMerge modes
constexpr int kMergeUnion = 0, kMergeIntersect = 1, kMergeDifference = 2, kMergeRemove = 3;
// hb_HAutoAdd modes: bit 2 is "assigning a missing key adds it"
constexpr int kAutoAddAssign = 2;

// Raises the argument error of a hash function and answers NIL.
Value argumentError(const char* function, const Args& args) {
  raise(EG_ARG, 1123, function, args.toArray());
  return Value();
}

Value pairArray(const Value& key, const Value& value) { return argArray({key, value}); }

// The 1-based position argument of hb_HKeyAt and friends as an index, or nothing after raising
// the bound error that a position outside the hash gives.
bool positionIndex(const Hash* h, const Value& pos, const char* function, const Args& args, size_t& index) {
  int64_t n = integerArg(pos, 0);
  if (n < 1 || static_cast<uint64_t>(n) > h->size()) {
    raise(EG_BOUND, 1187, function, args.toArray());
    return false;
  }
  index = static_cast<size_t>(n - 1);
  return true;
}

// A snapshot of a hash's pairs, for walks whose steps may change the hash.
std::vector<std::pair<Value, Value>> pairsOf(const Hash* h) {
  std::vector<std::pair<Value, Value>> pairs;
  pairs.reserve(h->size());
  for (size_t i = 0; i < h->size(); ++i) pairs.push_back(h->at(i));
  return pairs;
}

// Takes every pair out, lets `change` alter the flags, and sets the pairs again: in their order,
// or sorted by key when the hash no longer keeps its order. Keys that the new rule makes equal
// (case matching turned off) merge: the first keeps its place and spelling, the last value wins.
// The pairs are put in the order they must end in and appended, which costs one index update
// each; inserting them one by one into a sorted hash would re-index the hash every time.
template <class Change>
void rebuild(Hash* h, Change change) {
  std::vector<std::pair<Value, Value>> pairs = pairsOf(h);
  h->clear();
  change(*h);
  bool sorted = !h->keepOrder;
  if (sorted)
    std::stable_sort(pairs.begin(), pairs.end(),
                     [h](const auto& a, const auto& b) { return h->compareKeys(a.first, b.first) < 0; });
  h->keepOrder = true;
  h->reserve(pairs.size());
  for (auto& [k, v] : pairs) {
    if (Value* existing = h->get(k)) *existing = std::move(v);
    else h->set(k, std::move(v));
  }
  h->keepOrder = !sorted;
}

// Calls a block with key, value and position, as hb_HEval, hb_HScan and the copying functions do.
Value callWithPair(const Value& block, const std::pair<Value, Value>& pair, size_t index) {
  Value params[3] = {pair.first, pair.second, Value::integer(static_cast<int64_t>(index + 1))};
  return evalBlock(block, params, 3);
}

// ---- creating, reading, writing ----

// hb_Hash( [xKey1, xValue1, ...] ) -> hHash. An odd number of arguments is the bound error of a
// pair without its value; a key of a kind that cannot be a key is an argument error.
TARVEL_FUNCTION(HB_HASH) {
  int n = args.count();
  if (n % 2) {
    raise(EG_BOUND, 1131, "array dimension", args.toArray());
    return Value();
  }
  for (int i = 1; i < n; i += 2)
    if (!Hash::validKey(args[i])) return argumentError("HB_HASH", args);
  Hash* h = make<Hash>();
  Value result = Value::hash(h);
  h->reserve(static_cast<size_t>(n / 2));
  for (int i = 1; i < n; i += 2) h->set(args[i], args[i + 1]);
  return result;
}

// hb_HGet( hHash, xKey ) -> xValue; a missing key is BASE/1132 unless the hash has a default.
TARVEL_FUNCTION(HB_HGET) {
  const Value& h = args[1];
  if (!h.isHash() || !Hash::validKey(args[2])) return argumentError("HB_HGET", args);
  if (Value* v = h.asHash()->get(args[2])) return *v;
  if (h.asHash()->hasDefault) return h.asHash()->defaultValue;
  raise(EG_BOUND, 1132, "array access", argArray({h, args[2]}));
  return Value();
}

// hb_HGetDef( hHash, xKey, [xDefault] ) -> xValue or xDefault
TARVEL_FUNCTION(HB_HGETDEF) {
  const Value& h = args[1];
  if (!h.isHash() || !Hash::validKey(args[2])) return argumentError("HB_HGETDEF", args);
  if (Value* v = h.asHash()->get(args[2])) return *v;
  return args[3];
}

// hb_HGetRef( hHash, xKey, [@xValue] ) -> lFound; xValue gets the value, or NIL.
TARVEL_FUNCTION(HB_HGETREF) {
  const Value& h = args[1];
  Value* v = (h.isHash() && Hash::validKey(args[2])) ? h.asHash()->get(args[2]) : nullptr;
  args.setRef(3, v ? *v : Value());
  return Value::logical(v != nullptr);
}

// hb_HSet( hHash, xKey, xValue ) -> hHash (adds the key whatever the auto-add flag says)
TARVEL_FUNCTION(HB_HSET) {
  const Value& h = args[1];
  if (!h.isHash() || !Hash::validKey(args[2])) return argumentError("HB_HSET", args);
  h.asHash()->set(args[2], args[3]);
  return h;
}

// hb_HDel( hHash, xKey ) -> hHash; a missing key is no error.
TARVEL_FUNCTION(HB_HDEL) {
  const Value& h = args[1];
  if (!h.isHash() || !Hash::validKey(args[2])) return argumentError("HB_HDEL", args);
  h.asHash()->remove(args[2]);
  return h;
}

// hb_HHasKey( hHash, xKey, [@nPos] ) -> lFound. nPos gets the key's position; for a missing key
// in a sorted hash, the position of the nearest smaller key (0 for none), else 0.
TARVEL_FUNCTION(HB_HHASKEY) {
  const Value& h = args[1];
  if (!h.isHash() || !Hash::validKey(args[2])) return argumentError("HB_HHASKEY", args);
  const Hash* hash = h.asHash();
  auto found = hash->find(args[2]);
  int64_t pos = 0;
  if (found) {
    pos = static_cast<int64_t>(*found + 1);
  } else if (!hash->keepOrder) {
    while (static_cast<size_t>(pos) < hash->size() && hash->compareKeys(hash->at(pos).first, args[2]) < 0) ++pos;
  }
  args.setRef(3, Value::integer(pos));
  return Value::logical(found.has_value());
}

// hb_HPos( hHash, xKey ) -> nPosition, 0 when missing
TARVEL_FUNCTION(HB_HPOS) {
  const Value& h = args[1];
  if (!h.isHash() || !Hash::validKey(args[2])) return argumentError("HB_HPOS", args);
  auto found = h.asHash()->find(args[2]);
  return Value::integer(found ? static_cast<int64_t>(*found + 1) : 0);
}

// ---- by position ----

// hb_HKeyAt( hHash, nPos ) -> xKey
TARVEL_FUNCTION(HB_HKEYAT) {
  const Value& h = args[1];
  if (!h.isHash() || !args[2].isNumeric()) return argumentError("HB_HKEYAT", args);
  size_t i;
  if (!positionIndex(h.asHash(), args[2], "HB_HKEYAT", args, i)) return Value();
  return h.asHash()->at(i).first;
}

// hb_HValueAt( hHash, nPos, [xNewValue] ) -> xValue (the old one when a new one is given)
TARVEL_FUNCTION(HB_HVALUEAT) {
  const Value& h = args[1];
  if (!h.isHash() || !args[2].isNumeric()) return argumentError("HB_HVALUEAT", args);
  size_t i;
  if (!positionIndex(h.asHash(), args[2], "HB_HVALUEAT", args, i)) return Value();
  Value old = h.asHash()->at(i).second;
  if (args.count() >= 3) h.asHash()->valueAt(i) = args[3];
  return old;
}

// hb_HPairAt( hHash, nPos, [@xKey], [@xValue] ) -> { xKey, xValue }
TARVEL_FUNCTION(HB_HPAIRAT) {
  const Value& h = args[1];
  if (!h.isHash() || !args[2].isNumeric()) return argumentError("HB_HPAIRAT", args);
  size_t i;
  if (!positionIndex(h.asHash(), args[2], "HB_HPAIRAT", args, i)) return Value();
  const auto& pair = h.asHash()->at(i);
  args.setRef(3, pair.first);
  args.setRef(4, pair.second);
  return pairArray(pair.first, pair.second);
}

// hb_HDelAt( hHash, nPos ) -> hHash
TARVEL_FUNCTION(HB_HDELAT) {
  const Value& h = args[1];
  if (!h.isHash() || !args[2].isNumeric()) return argumentError("HB_HDELAT", args);
  size_t i;
  if (!positionIndex(h.asHash(), args[2], "HB_HDELAT", args, i)) return Value();
  h.asHash()->removeAt(i);
  return h;
}

// ---- whole hashes ----

// hb_HKeys( hHash ) -> aKeys, hb_HValues( hHash ) -> aValues, in the hash's order
Value column(const Args& args, const char* function, bool keys) {
  const Value& h = args[1];
  if (!h.isHash()) return argumentError(function, args);
  const Hash* hash = h.asHash();
  Value result = Value::array(make<Array>(hash->size()));
  for (size_t i = 0; i < hash->size(); ++i)
    result.asArray()->items[i] = keys ? hash->at(i).first : hash->at(i).second;
  return result;
}
TARVEL_FUNCTION(HB_HKEYS) { return column(args, "HB_HKEYS", true); }
TARVEL_FUNCTION(HB_HVALUES) { return column(args, "HB_HVALUES", false); }

// hb_HFill( hHash, xValue ) -> hHash: every value becomes xValue
TARVEL_FUNCTION(HB_HFILL) {
  const Value& h = args[1];
  if (!h.isHash()) return argumentError("HB_HFILL", args);
  Hash* hash = h.asHash();
  for (size_t i = 0; i < hash->size(); ++i) hash->valueAt(i) = args[2];
  return h;
}

// hb_HClone( hHash ) -> a new hash with the same flags, nested arrays and hashes copied too
TARVEL_FUNCTION(HB_HCLONE) {
  const Value& h = args[1];
  if (!h.isHash()) return argumentError("HB_HCLONE", args);
  return cloneDeep(h);
}

// hb_HCopy( hDest, hSource, [nStart], [nCount] ) -> hDest
// hb_HCopy( hDest, hSource, bFilter ) -> hDest: the pairs for which bFilter( key, value, pos ) is .T.
TARVEL_FUNCTION(HB_HCOPY) {
  Value dst = args[1], src = args[2];
  if (!dst.isHash() || !src.isHash()) return argumentError("HB_HCOPY", args);
  auto pairs = pairsOf(src.asHash());
  if (args[3].isBlock()) {
    Value block = args[3];
    for (size_t i = 0; i < pairs.size(); ++i)
      if (blockSaysYes(callWithPair(block, pairs[i], i))) dst.asHash()->set(pairs[i].first, pairs[i].second);
    return dst;
  }
  auto [first, last] = rangeArgs(pairs.size(), args[3], args[4]);
  for (size_t i = first; i < last; ++i) dst.asHash()->set(pairs[i].first, pairs[i].second);
  return dst;
}

// hb_HMerge( hDest, hSource, [bFilter|nMode] ) -> hDest. Modes: 0 union (source pairs set in the
// destination), 1 intersection (only keys of both stay, with the source's values), 2 difference
// (keys of exactly one of them), 3 removal (the source's keys leave the destination). A block
// works as in hb_HCopy.
TARVEL_FUNCTION(HB_HMERGE) {
  Value dst = args[1], src = args[2];
  if (!dst.isHash() || !src.isHash()) return argumentError("HB_HMERGE", args);
  Hash* to = dst.asHash();
  auto pairs = pairsOf(src.asHash());  // hb_HMerge( h, h ) reads what it changes
  if (args[3].isBlock()) {
    Value block = args[3];
    for (size_t i = 0; i < pairs.size(); ++i)
      if (blockSaysYes(callWithPair(block, pairs[i], i))) to->set(pairs[i].first, pairs[i].second);
    return dst;
  }
  switch (static_cast<int>(integerArg(args[3], kMergeUnion))) {
    case kMergeUnion:
      for (auto& [k, v] : pairs) to->set(k, v);
      break;
    case kMergeIntersect: {
      Hash* from = src.asHash();
      for (size_t i = to->size(); i-- > 0;) {
        if (Value* v = from->get(to->at(i).first)) to->valueAt(i) = *v;
        else to->removeAt(i);
      }
      break;
    }
    case kMergeDifference:
      for (auto& [k, v] : pairs)
        if (!to->remove(k)) to->set(k, v);
      break;
    case kMergeRemove:
      for (auto& [k, v] : pairs) to->remove(k);
      break;
    default:
      break;
  }
  return dst;
}

// hb_HEval( hHash, bBlock, [nStart], [nCount] ) -> hHash; the block gets key, value and position.
TARVEL_FUNCTION(HB_HEVAL) {
  Value h = args[1], block = args[2];
  if (!h.isHash() || !block.isBlock()) return argumentError("HB_HEVAL", args);
  const Hash* hash = h.asHash();
  auto [first, last] = rangeArgs(hash->size(), args[3], args[4]);
  for (size_t i = first; i < last && i < hash->size(); ++i) callWithPair(block, hash->at(i), i);
  return h;
}

// hb_HScan( hHash, xValue|bBlock, [nStart], [nCount], [lExact] ) -> nPosition, 0 when no value
// matches (compared as AScan compares) or the block never answers .T.
TARVEL_FUNCTION(HB_HSCAN) {
  Value h = args[1], wanted = args[2];
  if (!h.isHash()) return argumentError("HB_HSCAN", args);
  const Hash* hash = h.asHash();
  bool exact = args.logical(5);
  auto [first, last] = rangeArgs(hash->size(), args[3], args[4]);
  for (size_t i = first; i < last && i < hash->size(); ++i) {
    bool hit = wanted.isBlock() ? blockSaysYes(callWithPair(wanted, hash->at(i), i))
                                : scanMatches(hash->at(i).second, wanted, exact);
    if (hit) return Value::integer(static_cast<int64_t>(i + 1));
  }
  return Value::integer(0);
}

// hb_HSort( hHash ) -> hHash with its pairs in key order
TARVEL_FUNCTION(HB_HSORT) {
  const Value& h = args[1];
  if (!h.isHash()) return argumentError("HB_HSORT", args);
  Hash* hash = h.asHash();
  bool keepOrder = hash->keepOrder;
  rebuild(hash, [](Hash& x) { x.keepOrder = false; });
  hash->keepOrder = keepOrder;  // later keys are appended again
  return h;
}

// hb_HAllocate( hHash, nCount ) -> NIL: room for nCount pairs
TARVEL_FUNCTION(HB_HALLOCATE) {
  const Value& h = args[1];
  if (!h.isHash() || !args[2].isNumeric()) return argumentError("HB_HALLOCATE", args);
  int64_t n = integerArg(args[2], 0);
  if (n > 0) h.asHash()->reserve(static_cast<size_t>(std::min<int64_t>(n, int64_t(1) << 20)));
  return Value();
}

// ---- flags ----

// The getter-setter pairs: hb_HCaseMatch( h, [lNew] ) answers the old flag, hb_HSetCaseMatch( h,
// [lNew] ) answers the hash.
enum class Flag { CaseMatch, Binary, KeepOrder };

bool flagOf(const Hash* h, Flag f) {
  switch (f) {
    case Flag::CaseMatch: return h->caseMatch;
    case Flag::Binary: return h->binary;
    case Flag::KeepOrder: return h->keepOrder;
  }
  return false;
}

void setFlag(Hash* h, Flag f, bool on) {
  switch (f) {
    case Flag::CaseMatch:
      if (h->caseMatch != on) rebuild(h, [on](Hash& x) { x.caseMatch = on; });
      break;
    case Flag::Binary:
      h->binary = on;
      break;
    case Flag::KeepOrder:
      // Turning order keeping off sorts the pairs; turning it on keeps them where they are.
      if (h->keepOrder && !on) rebuild(h, [](Hash& x) { x.keepOrder = false; });
      h->keepOrder = on;
      break;
  }
}

Value flagFunction(const Args& args, const char* function, Flag f, bool answerHash) {
  const Value& h = args[1];
  if (!h.isHash()) return argumentError(function, args);
  bool old = flagOf(h.asHash(), f);
  if (args[2].isLogical()) setFlag(h.asHash(), f, args[2].asLogical());
  return answerHash ? h : Value::logical(old);
}

TARVEL_FUNCTION(HB_HCASEMATCH) { return flagFunction(args, "HB_HCASEMATCH", Flag::CaseMatch, false); }
TARVEL_FUNCTION(HB_HSETCASEMATCH) { return flagFunction(args, "HB_HSETCASEMATCH", Flag::CaseMatch, true); }
TARVEL_FUNCTION(HB_HBINARY) { return flagFunction(args, "HB_HBINARY", Flag::Binary, false); }
TARVEL_FUNCTION(HB_HSETBINARY) { return flagFunction(args, "HB_HSETBINARY", Flag::Binary, true); }
TARVEL_FUNCTION(HB_HKEEPORDER) { return flagFunction(args, "HB_HKEEPORDER", Flag::KeepOrder, false); }
TARVEL_FUNCTION(HB_HSETORDER) { return flagFunction(args, "HB_HSETORDER", Flag::KeepOrder, true); }

// hb_HAutoAdd( hHash, [lOn|nMode], [xDefault] ) -> the old flag; hb_HSetAutoAdd answers the hash.
// A numeric mode turns adding on when it includes assignment (2); xDefault, when given, becomes
// the value answered for missing keys.
Value autoAddFunction(const Args& args, const char* function, bool answerHash) {
  const Value& h = args[1];
  if (!h.isHash()) return argumentError(function, args);
  Hash* hash = h.asHash();
  bool old = hash->autoAdd;
  if (args[2].isLogical()) hash->autoAdd = args[2].asLogical();
  else if (args[2].isNumeric()) hash->autoAdd = (integerArg(args[2], 0) & kAutoAddAssign) != 0;
  if (args.count() >= 3) {
    hash->defaultValue = args[3];
    hash->hasDefault = true;
  }
  return answerHash ? h : Value::logical(old);
}
TARVEL_FUNCTION(HB_HAUTOADD) { return autoAddFunction(args, "HB_HAUTOADD", false); }
TARVEL_FUNCTION(HB_HSETAUTOADD) { return autoAddFunction(args, "HB_HSETAUTOADD", true); }

// hb_HDefault( hHash, [xDefault] ) -> the old default value (NIL when none was set)
TARVEL_FUNCTION(HB_HDEFAULT) {
  const Value& h = args[1];
  if (!h.isHash()) return argumentError("HB_HDEFAULT", args);
  Hash* hash = h.asHash();
  Value old = hash->hasDefault ? hash->defaultValue : Value();
  if (args.count() >= 2) {
    hash->defaultValue = args[2];
    hash->hasDefault = true;
  }
  return old;
}

}  // namespace
}  // namespace tarvel
