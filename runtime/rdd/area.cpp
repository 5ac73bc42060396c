// Work areas: selection, aliases, navigation in record or index order, filters, relations, and
// the keys of the open orders kept up to date as records change.
#include <algorithm>

#include "area.h"

namespace tarvel::rdd {

namespace {

std::map<int, std::unique_ptr<WorkArea>> g_areas;
int g_current = 1;
WorkArea* g_currentPtr = nullptr;
std::string g_driver = "DBFNTX";

void refreshCurrent() {
  auto it = g_areas.find(g_current);
  g_currentPtr = it == g_areas.end() ? nullptr : it->second.get();
}

// ---- the macro compiler's view of fields and aliases ----

WorkArea* areaForAlias(Symbol* alias, Value& out, bool& raised) {
  raised = false;
  if (!alias) return g_currentPtr;
  int n = areaOfAlias(alias->name);
  if (!n) {
    out = raiseSubst(EG_NOALIAS, 1002, alias->name, Value());
    raised = true;
    return nullptr;
  }
  return area(n);
}

bool hookGet(Symbol* alias, Symbol* field, Value& out) {
  bool raised;
  WorkArea* a = areaForAlias(alias, out, raised);
  if (raised) return true;
  if (!a) return false;
  int i = a->field(field);
  if (i < 0) return false;
  try {
    out = a->table.getField(i);
  } catch (DbAbort&) {
    out = Value();
  }
  return true;
}

bool hookPut(Symbol* alias, Symbol* field, const Value& v) {
  Value ignored;
  bool raised;
  WorkArea* a = areaForAlias(alias, ignored, raised);
  if (raised) return true;
  if (!a) return false;
  int i = a->field(field);
  if (i < 0) return false;
  try {
    a->putField(i, v);
  } catch (DbAbort&) {
  }
  return true;
}

bool hookSelect(const Value& which, int& previous) {
  previous = g_current;
  int n = 0;
  if (which.isNumeric()) {
    n = int(which.asInteger());
    if (n < 1 || n > kMaxArea) {
      raise(EG_NOALIAS, 1002, std::to_string(n), Value());
      return false;
    }
  } else if (which.isSymbol() || which.isString()) {
    std::string name = which.isSymbol() ? which.asSymbol()->name : upper(which.asString());
    n = areaOfAlias(name);
    if (!n) {
      raise(EG_NOALIAS, 1002, name, Value());
      return false;
    }
  } else {
    return false;
  }
  selectArea(n);
  return true;
}

void hookRestore(int previous) { selectArea(previous); }

void installFieldHooks(bool on) {
  FieldAccess& fa = fieldAccess();
  fa.get = on ? &hookGet : nullptr;
  fa.put = on ? &hookPut : nullptr;
  fa.selectArea = &hookSelect;
  fa.restoreArea = &hookRestore;
}

struct InstallSelectHooks {
  InstallSelectHooks() {
    fieldAccess().selectArea = &hookSelect;
    fieldAccess().restoreArea = &hookRestore;
  }
} g_installSelectHooks;

bool validAlias(std::string_view a) {
  if (a.empty() || a.size() > 63) return false;
  if (!(std::isalpha(static_cast<unsigned char>(a[0])) || a[0] == '_')) return false;
  return std::all_of(a.begin(), a.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

std::string baseName(const std::string& path) {
  std::string p = path;
  size_t slash = p.find_last_of("/\\:");
  if (slash != std::string::npos) p = p.substr(slash + 1);
  size_t dot = p.find_last_of('.');
  if (dot != std::string::npos) p.resize(dot);
  return p;
}

bool exists(const std::string& path) {
  os::FileInfo info;
  return os::fileInfo(path, info) && !(info.attributes & os::kAttrDirectory);
}

}  // namespace

// ---- areas ----

WorkArea* area(int n) {
  auto it = g_areas.find(n);
  return it == g_areas.end() ? nullptr : it->second.get();
}

WorkArea* currentArea() { return g_currentPtr; }

WorkArea& requireArea(std::string_view operation) {
  if (!g_currentPtr) fail(EG_NOTABLE, 1001, operation, {}, 0, "DBCMD");
  return *g_currentPtr;
}

int currentAreaNumber() { return g_current; }

void selectArea(int n) {
  if (n < 1 || n > kMaxArea) return;
  g_current = n;
  refreshCurrent();
}

int areaOfAlias(std::string_view alias) {
  std::string a = upper(alias);
  for (auto& [n, wa] : g_areas)
    if (wa->alias == a) return n;
  return 0;
}

int freeArea() {
  for (int n = 1; n <= kMaxArea; ++n)
    if (!g_areas.count(n)) return n;
  return 0;
}

std::string defaultDriver() { return g_driver; }
void setDefaultDriver(const std::string& d) { g_driver = d; }

std::string tableFile(std::string_view name, const char* ext, bool forCreate) {
  std::string n(name);
  while (!n.empty() && n.back() == ' ') n.pop_back();
  while (!n.empty() && n.front() == ' ') n.erase(0, 1);
  size_t slash = n.find_last_of("/\\");
  size_t dot = n.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) n += ext;
  bool relative = n.find_first_of("/\\:") == std::string::npos;
  if (!relative) return n;
  const Value& def = Settings::at(_SET_DEFAULT);
  std::string withDefault = n;
  if (def.isString() && !def.asString().empty()) {
    std::string d(def.asString());
    if (!os::isPathSeparator(d.back())) d += os::pathSeparator();
    withDefault = d + n;
  }
  if (forCreate || exists(withDefault)) return withDefault;
  const Value& path = Settings::at(_SET_PATH);
  if (path.isString()) {
    std::string all(path.asString());
    size_t start = 0;
    while (start <= all.size()) {
      size_t end = all.find_first_of(";,", start);
      if (end == std::string::npos) end = all.size();
      std::string dir = all.substr(start, end - start);
      if (!dir.empty()) {
        if (!os::isPathSeparator(dir.back())) dir += os::pathSeparator();
        if (exists(dir + n)) return dir + n;
      }
      start = end + 1;
    }
  }
  return withDefault;
}

void useArea(const std::string& driver, const std::string& file, const std::string& aliasIn, bool shared,
             bool readOnly) {
  if (area(g_current)) closeArea(g_current);
  std::string path = tableFile(file, ".dbf", false);
  std::string alias = upper(aliasIn.empty() ? baseName(path) : aliasIn);
  if (!validAlias(alias)) fail(EG_BADALIAS, 1010, "DBUSEAREA", alias, 0, "DBCMD");
  if (areaOfAlias(alias)) fail(EG_DUPALIAS, 1011, "DBUSEAREA", alias, 0, "DBCMD");
  auto wa = std::make_unique<WorkArea>();
  wa->number = g_current;
  wa->alias = alias;
  wa->aliasSym = intern(alias);
  wa->table.open(path, driver, shared, readOnly);
  g_areas[g_current] = std::move(wa);
  refreshCurrent();
  installFieldHooks(true);
  g_currentPtr->goTop();
}

void closeArea(int n) {
  auto it = g_areas.find(n);
  if (it == g_areas.end()) return;
  // The last record's keys are evaluated in the area, so they go while it is still open.
  try {
    it->second->settle();
  } catch (DbAbort&) {
  }
  it = g_areas.find(n);
  if (it == g_areas.end()) return;
  std::unique_ptr<WorkArea> wa = std::move(it->second);
  g_areas.erase(it);
  // Relations into the closed area end with it.
  for (auto& [m, other] : g_areas)
    other->relations.erase(std::remove_if(other->relations.begin(), other->relations.end(),
                                          [n](const Relation& r) { return r.child == n; }),
                           other->relations.end());
  refreshCurrent();
  if (g_areas.empty()) installFieldHooks(false);
  try {
    wa->close();
  } catch (DbAbort&) {
  }
}

void closeAll() {
  std::vector<int> used;
  for (auto& [n, wa] : g_areas) used.push_back(n);
  for (int n : used) closeArea(n);
}

// ---- one area ----

int WorkArea::field(Symbol* sym) {
  auto it = fieldCache.find(sym);
  if (it != fieldCache.end()) return it->second;
  int i = table.fieldIndex(sym->name);
  fieldCache[sym] = i;
  return i;
}

void WorkArea::close() {
  try {
    settle();
  } catch (DbAbort&) {
  }
  for (Order& o : orders) o.ntx->close();
  orders.clear();
  table.close();
}

bool WorkArea::visible() {
  if (Settings::logical(_SET_DELETED) && table.deleted()) return false;
  if (filter.isBlock()) {
    Value v = inArea(number, [&] { return evalBlock(filter); });
    if (!(v.isLogical() && v.asLogical())) return false;
  }
  return true;
}

std::string WorkArea::keyOf(Order& o) {
  Value v = inArea(number, [&] { return evalBlock(o.keyBlock); });
  return keyBytes(v, o.keyType, o.ntx->keySize(), o.ntx->keyDec());
}

bool WorkArea::forOf(Order& o) {
  if (!o.forBlock.isBlock()) return true;
  Value v = inArea(number, [&] { return evalBlock(o.forBlock); });
  return v.isLogical() && v.asLogical();
}

bool WorkArea::inScope(Order& o, const std::string& key) {
  if (o.hasTop && o.ntx->compare(std::string_view(key).substr(0, o.scopeTop.size()), o.scopeTop) < 0) return false;
  if (o.hasBottom && o.ntx->compare(std::string_view(key).substr(0, o.scopeBottom.size()), o.scopeBottom) > 0)
    return false;
  return true;
}

void WorkArea::syncRelations() {
  for (Relation& r : relations) {
    WorkArea* child = area(r.child);
    if (!child) continue;
    Value v = inArea(number, [&] { return evalBlock(r.block); });
    if (eof) {
      child->goTo(0);
    } else if (child->current()) {
      child->seek(v, false, false);
    } else {
      child->goTo(v.isNumeric() ? uint32_t(std::max<int64_t>(0, v.asInteger())) : 0);
    }
  }
}

void WorkArea::goTo(uint32_t rec) {
  settle();
  table.go(rec);
  eof = table.atPhantom();
  bof = eof && table.recCount() == 0;
  found = false;
  syncRelations();
}

namespace {
struct IndexRead {
  NtxIndex* ntx;
  explicit IndexRead(NtxIndex* n) : ntx(n) { ntx->beginRead(); }
  ~IndexRead() { ntx->end(); }
};
struct IndexWrite {
  NtxIndex* ntx;
  explicit IndexWrite(NtxIndex* n) : ntx(n) { ntx->beginWrite(); }
  ~IndexWrite() { ntx->end(); }
};
}  // namespace

bool WorkArea::positionIndex(Order& o) {
  NtxIndex& x = *o.ntx;
  if (x.valid() && x.curRec() == table.recNo()) return true;
  std::string key = keyOf(o);
  if (x.find(key, table.recNo())) return true;
  x.seek(key, false, false);
  return x.valid();
}

// One step to the next visible record in index order; false at either end.
bool WorkArea::skipIndexed(Order& o, int dir) {
  NtxIndex& x = *o.ntx;
  while (true) {
    bool ok = dir > 0 ? x.next() : x.prev();
    if (!ok) return false;
    std::string k = x.curKey();
    if (!inScope(o, k)) return false;
    table.go(x.curRec());
    if (visible()) return true;
  }
}

void WorkArea::goTop() {
  settle();
  bof = eof = found = false;
  Order* o = current();
  bool ok;
  if (o) {
    IndexRead lock(o->ntx.get());
    ok = o->hasTop ? o->ntx->seek(o->scopeTop, false, false) || o->ntx->valid() : o->ntx->first();
    if (ok && !inScope(*o, o->ntx->curKey())) ok = false;
    if (ok) {
      table.go(o->ntx->curRec());
      if (!visible()) ok = skipIndexed(*o, 1);
    }
  } else {
    ok = firstVisibleInFile(true);
  }
  if (!ok) {
    table.go(0);
    eof = bof = true;
  }
  syncRelations();
}

// Without an order: the first record from the file's start (or its end) that the filter and SET
// DELETED let through; false when there is none.
bool WorkArea::firstVisibleInFile(bool fromStart) {
  uint32_t n = table.recCount();
  for (uint32_t i = 1; i <= n; ++i) {
    table.go(fromStart ? i : n + 1 - i);
    if (visible()) return true;
  }
  return false;
}

void WorkArea::goBottom() {
  settle();
  bof = eof = found = false;
  Order* o = current();
  bool ok;
  if (o) {
    IndexRead lock(o->ntx.get());
    if (o->hasBottom) {
      o->ntx->seek(o->scopeBottom, true, false);
      ok = o->ntx->valid() ? o->ntx->prev() : o->ntx->last();
    } else {
      ok = o->ntx->last();
    }
    if (ok && !inScope(*o, o->ntx->curKey())) ok = false;
    if (ok) {
      table.go(o->ntx->curRec());
      if (!visible()) ok = skipIndexed(*o, -1);
    }
  } else {
    ok = firstVisibleInFile(false);
  }
  if (!ok) {
    table.go(0);
    eof = bof = true;
  }
  syncRelations();
}

void WorkArea::skip(int64_t n) {
  settle();
  found = false;
  if (n == 0) {
    if (!table.atPhantom()) table.go(table.recNo());
    syncRelations();
    return;
  }
  Order* o = current();
  std::unique_ptr<IndexRead> lock;
  if (o) lock = std::make_unique<IndexRead>(o->ntx.get());
  auto step = [&](int dir) -> bool {
    if (o) return skipIndexed(*o, dir);
    uint32_t count = table.recCount();
    int64_t r = table.recNo();
    while (true) {
      r += dir;
      if (r < 1 || r > count) return false;
      table.go(uint32_t(r));
      if (visible()) return true;
    }
  };
  if (n > 0) {
    bof = false;
    if (table.atPhantom()) {
      eof = true;
      syncRelations();
      return;
    }
    if (o && !positionIndex(*o)) {
      table.go(0);
      eof = true;
      syncRelations();
      return;
    }
    for (int64_t i = 0; i < n; ++i) {
      if (!step(1)) {
        table.go(0);
        eof = true;
        break;
      }
    }
  } else {
    eof = false;
    if (table.atPhantom()) {
      lock.reset();
      goBottom();
      if (eof) {
        bof = true;
        return;
      }
      ++n;
      if (o) lock = std::make_unique<IndexRead>(o->ntx.get());
    }
    if (o && !positionIndex(*o)) {
      lock.reset();
      goTop();
      bof = true;
      return;
    }
    for (int64_t i = 0; i > n; --i) {
      uint32_t here = table.recNo();
      if (!step(-1)) {
        // Before the first record: BOF, on the first record.
        table.go(here);
        if (o) positionIndex(*o);
        if (!visible()) {
          lock.reset();
          goTop();
        }
        bof = true;
        break;
      }
    }
  }
  syncRelations();
}

bool WorkArea::seek(const Value& key, bool soft, bool last) {
  settle();
  Order* o = current();
  if (!o) fail(EG_NOORDER, 1201, "DBSEEK", table.path(), 0, "DBCMD");
  bof = false;
  std::string k;
  bool typeOk = (o->keyType == 'C' && key.isString()) || (o->keyType == 'N' && key.isNumeric()) ||
                (o->keyType == 'D' && key.isDateTime()) || (o->keyType == 'L' && key.isLogical());
  if (!typeOk) {
    table.go(0);
    eof = true;
    found = false;
    syncRelations();
    return false;
  }
  if (key.isString())
    k = std::string(key.asString().substr(0, size_t(o->ntx->keySize())));
  else
    k = keyBytes(key, o->keyType, o->ntx->keySize(), o->ntx->keyDec());
  IndexRead lock(o->ntx.get());
  bool hit = o->ntx->seek(k, false, last);
  bool ok = o->ntx->valid() && (hit || soft) && inScope(*o, o->ntx->curKey());
  if (ok) {
    table.go(o->ntx->curRec());
    if (!visible()) {
      if (last) {
        ok = skipIndexed(*o, -1);
      } else {
        ok = skipIndexed(*o, 1);
      }
    }
    if (ok) {
      std::string cur = o->ntx->curKey();
      hit = o->ntx->compare(std::string_view(cur).substr(0, k.size()), k) == 0;
      if (!hit && !soft) ok = false;
    }
  }
  if (!ok) {
    table.go(0);
    hit = false;
  }
  eof = !ok;
  found = hit;
  syncRelations();
  return found;
}

// ---- changes ----

void WorkArea::append() {
  settle();
  table.append();
  newRecord_ = true;
  eof = bof = found = false;
}

void WorkArea::beforeChange() {
  if (newRecord_ || keysSaved_ || table.atPhantom() || orders.empty()) return;
  savedKeys_.clear();
  savedFor_.clear();
  for (Order& o : orders) {
    savedKeys_.push_back(keyOf(o));
    savedFor_.push_back(forOf(o));
  }
  keysSaved_ = true;
}

void WorkArea::putField(int i, const Value& v) {
  if (table.atPhantom()) return;
  beforeChange();
  table.putField(i, v);
}

void WorkArea::setDeleted(bool d) {
  if (table.atPhantom()) return;
  beforeChange();
  table.setDeleted(d);
}

void WorkArea::settle() {
  if (newRecord_) {
    newRecord_ = false;
    for (Order& o : orders) {
      if (!forOf(o)) continue;
      std::string k = keyOf(o);
      IndexWrite lock(o.ntx.get());
      o.ntx->insert(k, table.recNo());
    }
  } else if (keysSaved_) {
    keysSaved_ = false;
    for (size_t i = 0; i < orders.size(); ++i) {
      Order& o = orders[i];
      std::string k = keyOf(o);
      bool f = forOf(o);
      if (k == savedKeys_[i] && f == savedFor_[i]) continue;
      IndexWrite lock(o.ntx.get());
      if (savedFor_[i]) o.ntx->remove(savedKeys_[i], table.recNo());
      if (f) o.ntx->insert(k, table.recNo());
    }
  }
  table.flush();
}

// ---- orders ----

namespace {

char keyTypeOf(const Value& v) {
  if (v.isString()) return 'C';
  if (v.isNumeric()) return 'N';
  if (v.isDateTime()) return 'D';
  if (v.isLogical()) return 'L';
  return 0;
}

Value compileExpr(const std::string& text, const std::string& file) {
  std::string message;
  if (!macroCheck(text, &message)) corrupt(file, "index expression " + text);
  return macroBlock(text);
}

}  // namespace

void WorkArea::addOrder(const std::string& file) {
  settle();
  std::string path = tableFile(file, ".ntx", false);
  Order o;
  o.ntx = std::make_unique<NtxIndex>();
  o.ntx->open(path, table.shared(), table.readOnly());
  o.keyBlock = compileExpr(o.ntx->keyExpr(), path);
  if (!o.ntx->forExpr().empty()) o.forBlock = compileExpr(o.ntx->forExpr(), path);
  Value v = inArea(number, [&] { return evalBlock(o.keyBlock); });
  o.keyType = keyTypeOf(v);
  if (!o.keyType) corrupt(path, "index key type");
  orders.push_back(std::move(o));
  if (focus == 0) {
    focus = int(orders.size());
    goTop();
  }
}

void WorkArea::fillOrder(Order& o) {
  std::vector<std::pair<std::string, uint32_t>> keys;
  uint32_t n = table.recCount();
  uint32_t here = table.recNo();
  keys.reserve(n);
  for (uint32_t r = 1; r <= n; ++r) {
    table.go(r);
    if (!forOf(o)) continue;
    keys.emplace_back(keyOf(o), r);
  }
  table.go(here);
  NtxIndex& x = *o.ntx;
  std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
    int c = x.compare(a.first, b.first);
    return c < 0 || (c == 0 && a.second < b.second);
  });
  x.beginWrite();
  try {
    x.bulkLoad(keys);
  } catch (...) {
    x.end();
    throw;
  }
  x.end();
  x.flush();
}

void WorkArea::createOrder(const std::string& file, const std::string& keyText, const Value& keyBlock, bool unique,
                           const std::string& forText, const Value& forBlock, bool descend) {
  settle();
  std::string path = tableFile(file.empty() ? baseName(table.path()) : file, ".ntx", true);
  Value block = keyBlock.isBlock() ? keyBlock : compileExpr(keyText, path);
  Value v = inArea(number, [&] { return evalBlock(block); });
  char type = keyTypeOf(v);
  int size = 0, dec = 0;
  switch (type) {
    case 'C': size = int(v.length()); break;
    case 'N':
      size = v.width() > 0 ? v.width() : 10;
      dec = v.decimals();
      if (dec && v.isInteger()) dec = 0;
      break;
    case 'D': size = 8; break;
    case 'L': size = 1; break;
    default: fail(EG_DATATYPE, 1026, "ORDCREATE", path);
  }
  if (size <= 0 || size > 256) fail(EG_DATAWIDTH, 1026, "ORDCREATE", path);
  Order o;
  o.ntx = std::make_unique<NtxIndex>();
  o.ntx->create(path, keyText, forText, type, size, dec, unique || Settings::logical(_SET_UNIQUE), descend,
                table.shared());
  o.keyBlock = block;
  o.keyType = type;
  if (!forText.empty() || forBlock.isBlock()) o.forBlock = forBlock.isBlock() ? forBlock : compileExpr(forText, path);
  fillOrder(o);
  orders.push_back(std::move(o));
  focus = int(orders.size());
  goTop();
}

void WorkArea::clearOrders() {
  settle();
  for (Order& o : orders) o.ntx->close();
  orders.clear();
  focus = 0;
}

void WorkArea::rebuildOrders() {
  settle();
  if (table.shared()) fail(EG_SHARED, 1023, "ORDLISTREBUILD", table.path(), 0, "DBCMD");
  for (Order& o : orders) {
    NtxIndex& x = *o.ntx;
    std::string path = x.path(), key = x.keyExpr(), forText = x.forExpr();
    int size = x.keySize(), dec = x.keyDec();
    bool unique = x.unique(), desc = x.descend();
    x.close();
    x.create(path, key, forText, o.keyType, size, dec, unique, desc, false);
    fillOrder(o);
  }
  goTop();
}

}  // namespace tarvel::rdd
