// The database functions of the run-time library: work areas, fields, navigation, locks, orders
// and the information functions.
#include <algorithm>

#include "area.h"

namespace tarvel::rdd {
namespace {

Value L(bool b) { return Value::logical(b); }
Value N(int64_t n) { return Value::integer(n); }
Value S(std::string_view s) { return Value::string(s); }

std::string str(const Args& args, int i) { return std::string(args.string(i)); }

Value newArray(std::vector<Value> items) {
  auto* a = new Array();
  a->items = std::move(items);
  return Value::array(a);
}

// An area given by number or alias; 0 when there is no such alias.
int areaOf(const Value& v) {
  if (v.isNumeric()) return int(v.asInteger());
  if (v.isString()) {
    std::string s(v.asString());
    while (!s.empty() && s.back() == ' ') s.pop_back();
    s.erase(0, s.find_first_not_of(' ') == std::string::npos ? s.size() : s.find_first_not_of(' '));
    if (!s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return s.size() > 5 ? 0 : std::atoi(s.c_str());
    if (s.size() == 1 && std::isalpha(static_cast<unsigned char>(s[0])) && std::toupper(s[0]) <= 'K' && !areaOfAlias(s))
      return std::toupper(s[0]) - 'A' + 1;
    return areaOfAlias(s);
  }
  return currentAreaNumber();
}

// The order a function's argument names: a number (0 for the one in control) or a tag name.
int orderOf(WorkArea& a, const Value& v) {
  if (v.isNumeric()) return v.asInteger() == 0 ? a.focus : int(v.asInteger());
  if (v.isString()) {
    std::string n = upper(v.asString());
    while (!n.empty() && n.back() == ' ') n.pop_back();
    for (size_t i = 0; i < a.orders.size(); ++i)
      if (a.orders[i].ntx->tagName() == n) return int(i) + 1;
    return 0;
  }
  return a.focus;
}

Order* orderAt(WorkArea& a, int n) { return n >= 1 && n <= int(a.orders.size()) ? &a.orders[size_t(n - 1)] : nullptr; }

std::vector<Field> structOf(const Value& aStruct, const std::string& file) {
  std::vector<Field> out;
  if (!aStruct.isArray()) fail(EG_ARG, 1014, "DBCREATE", file, 0, "DBCMD");
  for (const Value& row : aStruct.asArray()->items) {
    if (!row.isArray() || row.asArray()->size() < 4) fail(EG_ARG, 1014, "DBCREATE", file, 0, "DBCMD");
    const auto& r = row.asArray()->items;
    Field f;
    f.name = r[0].isString() ? upper(r[0].asString()) : "";
    while (!f.name.empty() && f.name.back() == ' ') f.name.pop_back();
    f.type = r[1].isString() && !r[1].asString().empty() ? char(std::toupper(r[1].asString()[0])) : '?';
    f.len = r[2].isNumeric() ? int(r[2].asInteger()) : 0;
    f.dec = r[3].isNumeric() ? int(r[3].asInteger()) : 0;
    if (f.type == 'F') f.type = 'N';
    if (f.type == 'D') f.len = 8;
    if (f.type == 'L') f.len = 1;
    if (f.type == 'M') f.len = 10;
    if (f.type == 'M' || f.type == 'D' || f.type == 'L' || f.type == 'C') f.dec = 0;
    bool ok = !f.name.empty() && f.name.size() <= 10 && std::strchr("CNLDM", f.type) &&
              f.len > 0 && f.len <= (f.type == 'C' ? 65535 : 255) && f.dec >= 0 && (f.dec == 0 || f.dec < f.len - 1);
    for (const Field& g : out)
      if (g.name == f.name) ok = false;
    if (!ok) fail(EG_ARG, 1014, "DBCREATE", file, 0, "DBCMD");
    out.push_back(f);
  }
  if (out.empty()) fail(EG_ARG, 1014, "DBCREATE", file, 0, "DBCMD");
  return out;
}

std::string driverArg(const Args& args, int i) {
  std::string d = upper(args.string(i));
  while (!d.empty() && d.back() == ' ') d.pop_back();
  if (d.empty()) d = defaultDriver();
  if (d != "DBF" && d != "DBFNTX" && d != "DBFFPT") fail(EG_ARG, 1015, d, {}, 0, "DBCMD");
  return d;
}

// The state that ordCondSet() leaves for the next ordCreate().
struct CondState {
  bool set = false;
  std::string forText;
  Value forBlock, whileBlock;
  bool descend = false, additive = false;
} g_cond;

}  // namespace

std::vector<Field> structFromArray(const Value& aStruct, const std::string& file) { return structOf(aStruct, file); }

// ---- areas and tables ----

TARVEL_FUNCTION(DBCREATE) {
  return guarded([&] {
    std::string driver = driverArg(args, 3);
    std::string path = tableFile(args.string(1), ".dbf", true);
    std::vector<Field> fields = structOf(args[2], path);
    Table::create(path, fields, driver);
    if (args[4].isLogical()) {
      if (args[4].asLogical()) selectArea(freeArea());
      useArea(driver, path, str(args, 5), !Settings::logical(_SET_EXCLUSIVE), false);
    }
    return L(true);
  }, L(false));
}

TARVEL_FUNCTION(DBUSEAREA) {
  netErrFlag() = false;
  return guarded([&] {
    if (args.logical(1)) selectArea(freeArea());
    std::string driver = driverArg(args, 2);
    bool shared = args[5].isLogical() ? args[5].asLogical() : !Settings::logical(_SET_EXCLUSIVE);
    useArea(driver, str(args, 3), str(args, 4), shared, args.logical(6));
    return L(true);
  }, L(false));
}

TARVEL_FUNCTION(DBCLOSEAREA) {
  closeArea(currentAreaNumber());
  return Value();
}

TARVEL_FUNCTION(DBCLOSEALL) {
  closeAll();
  return Value();
}

TARVEL_FUNCTION(DBSELECTAREA) {
  Value v = args[1];
  if (v.isString()) {  // SELECT 2 and SELECT 0 reach here as text
    std::string t(v.asString());
    t.erase(0, t.find_first_not_of(' ') == std::string::npos ? t.size() : t.find_first_not_of(' '));
    while (!t.empty() && t.back() == ' ') t.pop_back();
    if (!t.empty() && t.size() <= 5 && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
      v = Value::integer(std::atoi(t.c_str()));
  }
  int n;
  if (v.isNumeric()) {
    n = int(v.asInteger());
    if (n == 0) n = freeArea();
  } else {
    n = areaOf(v);
    if (!n) {
      raise(EG_NOALIAS, 1002, v.isString() ? std::string(v.asString()) : "", Value(), "DBCMD");
      return Value();
    }
  }
  selectArea(n);
  return Value();
}

TARVEL_FUNCTION(SELECT) {
  if (args.count() == 0 || args[1].isNil()) return N(currentAreaNumber());
  if (!args[1].isString()) return N(0);
  return N(areaOf(args[1]) > 0 && area(areaOf(args[1])) ? areaOf(args[1]) : 0);
}

TARVEL_FUNCTION(ALIAS) {
  WorkArea* a = args[1].isNumeric() ? area(int(args[1].asInteger())) : currentArea();
  return S(a ? a->alias : "");
}

TARVEL_FUNCTION(DBF) {
  WorkArea* a = currentArea();
  return S(a ? a->alias : "");
}

TARVEL_FUNCTION(USED) { return L(currentArea() != nullptr); }

TARVEL_FUNCTION(RDDSETDEFAULT) {
  std::string old = defaultDriver();
  if (args.isString(1)) {
    std::string d = upper(args.string(1));
    if (d == "DBF" || d == "DBFNTX" || d == "DBFFPT")
      setDefaultDriver(d);
    else
      raise(EG_ARG, 1015, "RDDSETDEFAULT", Value(), "DBCMD");
  }
  return S(old);
}

TARVEL_FUNCTION(DBSETDRIVER) {
  std::string old = defaultDriver();
  if (args.isString(1)) {
    std::string d = upper(args.string(1));
    if (d == "DBF" || d == "DBFNTX" || d == "DBFFPT") setDefaultDriver(d);
  }
  return S(old);
}

TARVEL_FUNCTION(RDDNAME) {
  WorkArea* a = currentArea();
  return S(a ? a->table.driver() : "");
}

TARVEL_FUNCTION(RDDLIST) { return newArray({S("DBF"), S("DBFFPT"), S("DBFNTX"), S("DELIM"), S("SDF")}); }

TARVEL_FUNCTION(DBSTRUCT) {
  WorkArea* a = currentArea();
  std::vector<Value> rows;
  if (a)
    for (const Field& f : a->table.fields())
      rows.push_back(newArray({S(f.name), S(std::string(1, f.type)), N(f.len), N(f.dec)}));
  return newArray(std::move(rows));
}

TARVEL_FUNCTION(AFIELDS) {
  WorkArea* a = currentArea();
  if (!a) return N(0);
  const auto& fs = a->table.fields();
  for (int k = 1; k <= 4; ++k) {
    if (!args[k].isArray()) continue;
    auto& items = args[k].asArray()->items;
    for (size_t i = 0; i < fs.size() && i < items.size(); ++i)
      items[i] = k == 1 ? S(fs[i].name) : k == 2 ? S(std::string(1, fs[i].type)) : k == 3 ? N(fs[i].len) : N(fs[i].dec);
  }
  return N(int64_t(fs.size()));
}

TARVEL_FUNCTION(FCOUNT) {
  WorkArea* a = currentArea();
  return N(a ? int64_t(a->table.fields().size()) : 0);
}

static Value fieldName(Args& args) {
  WorkArea* a = currentArea();
  int64_t i = args.integer(1);
  if (!a || i < 1 || i > int64_t(a->table.fields().size())) return S("");
  return S(a->table.fields()[size_t(i - 1)].name);
}
TARVEL_FUNCTION(FIELDNAME) { return fieldName(args); }
TARVEL_FUNCTION(FIELD) { return fieldName(args); }

TARVEL_FUNCTION(FIELDPOS) {
  WorkArea* a = currentArea();
  if (!a || !args.isString(1)) return N(0);
  std::string n = upper(args.string(1));
  while (!n.empty() && n.back() == ' ') n.pop_back();
  return N(a->table.fieldIndex(n) + 1);
}

TARVEL_FUNCTION(FIELDGET) {
  WorkArea* a = currentArea();
  int64_t i = args.integer(1);
  if (!a || i < 1 || i > int64_t(a->table.fields().size())) return Value();
  return guarded([&] { return a->table.getField(int(i - 1)); });
}

TARVEL_FUNCTION(FIELDPUT) {
  WorkArea* a = currentArea();
  int64_t i = args.integer(1);
  if (!a || i < 1 || i > int64_t(a->table.fields().size())) return Value();
  Value v = args[2];
  return guarded([&] {
    a->putField(int(i - 1), v);
    return v;
  });
}

static Value recCount() {
  WorkArea* a = currentArea();
  return N(a ? a->table.recCount() : 0);
}
TARVEL_FUNCTION(RECCOUNT) { return recCount(); }
TARVEL_FUNCTION(LASTREC) { return recCount(); }

TARVEL_FUNCTION(RECNO) {
  WorkArea* a = currentArea();
  return N(a ? a->table.recNo() : 0);
}
TARVEL_FUNCTION(EOF) {
  WorkArea* a = currentArea();
  return L(a ? a->eof : true);
}
TARVEL_FUNCTION(BOF) {
  WorkArea* a = currentArea();
  return L(a ? a->bof : true);
}
TARVEL_FUNCTION(FOUND) {
  WorkArea* a = currentArea();
  return L(a && a->found);
}
TARVEL_FUNCTION(DELETED) {
  WorkArea* a = currentArea();
  return L(a && a->table.deleted());
}
TARVEL_FUNCTION(LUPDATE) {
  WorkArea* a = currentArea();
  return Value::date(a ? a->table.lastUpdate() : 0);
}
TARVEL_FUNCTION(HEADER) {
  WorkArea* a = currentArea();
  return N(a ? a->table.headerLen() : 0);
}
TARVEL_FUNCTION(RECSIZE) {
  WorkArea* a = currentArea();
  return N(a ? a->table.recLen() : 0);
}

// ---- navigation ----

TARVEL_FUNCTION(DBGOTO) {
  return guarded([&] {
    WorkArea& a = requireArea("DBGOTO");
    int64_t n = args.integer(1);
    a.goTo(n < 0 ? 0 : uint32_t(std::min<int64_t>(n, 0xFFFFFFFF)));
    return Value();
  });
}
TARVEL_FUNCTION(DBGOTOP) {
  return guarded([&] {
    requireArea("DBGOTOP").goTop();
    return Value();
  });
}
TARVEL_FUNCTION(DBGOBOTTOM) {
  return guarded([&] {
    requireArea("DBGOBOTTOM").goBottom();
    return Value();
  });
}
TARVEL_FUNCTION(DBSKIP) {
  return guarded([&] {
    requireArea("DBSKIP").skip(args[1].isNumeric() ? args[1].asInteger() : 1);
    return Value();
  });
}
TARVEL_FUNCTION(DBSEEK) {
  return guarded([&] {
    WorkArea& a = requireArea("DBSEEK");
    bool soft = args[2].isLogical() ? args[2].asLogical() : Settings::logical(_SET_SOFTSEEK);
    return L(a.seek(args[1], soft, args.logical(3)));
  }, L(false));
}

// ---- changes ----

TARVEL_FUNCTION(DBAPPEND) {
  netErrFlag() = false;
  return guarded([&] {
    WorkArea& a = requireArea("DBAPPEND");
    if (!args[1].isLogical() || args[1].asLogical()) a.table.unlockAll();
    a.append();
    return Value();
  });
}
TARVEL_FUNCTION(DBDELETE) {
  return guarded([&] {
    requireArea("DBDELETE").setDeleted(true);
    return Value();
  });
}
TARVEL_FUNCTION(DBRECALL) {
  return guarded([&] {
    requireArea("DBRECALL").setDeleted(false);
    return Value();
  });
}
TARVEL_FUNCTION(DBCOMMIT) {
  return guarded([&] {
    WorkArea& a = requireArea("DBCOMMIT");
    a.settle();
    a.table.commit();
    for (Order& o : a.orders) o.ntx->flush();
    return Value();
  });
}
TARVEL_FUNCTION(DBCOMMITALL) {
  return guarded([&] {
    for (int n = 1; n <= kMaxArea; ++n) {
      WorkArea* a = area(n);
      if (!a) continue;
      a->settle();
      a->table.commit();
      for (Order& o : a->orders) o.ntx->flush();
    }
    return Value();
  });
}
TARVEL_FUNCTION(__DBPACK) {
  return guarded([&] {
    WorkArea& a = requireArea("__DBPACK");
    a.settle();
    a.table.pack();
    if (!a.orders.empty()) a.rebuildOrders();
    a.goTop();
    return Value();
  });
}
TARVEL_FUNCTION(__DBZAP) {
  return guarded([&] {
    WorkArea& a = requireArea("__DBZAP");
    a.settle();
    a.table.zap();
    if (!a.orders.empty()) a.rebuildOrders();
    a.goTop();
    return Value();
  });
}

// ---- locks ----

TARVEL_FUNCTION(RLOCK) {
  return guarded([&] {
    WorkArea& a = requireArea("RLOCK");
    a.settle();
    if (a.table.atPhantom()) return L(true);
    uint32_t rec = a.table.recNo();
    std::vector<uint32_t> others = a.table.lockedRecords();
    for (uint32_t r : others)
      if (r != rec) a.table.unlockRecord(r);
    return L(a.table.lockRecord(rec));
  }, L(false));
}
TARVEL_FUNCTION(DBRLOCK) {
  return guarded([&] {
    WorkArea& a = requireArea("DBRLOCK");
    a.settle();
    if (args[1].isNil()) {
      uint32_t rec = a.table.recNo();
      std::vector<uint32_t> others = a.table.lockedRecords();
      for (uint32_t r : others)
        if (r != rec) a.table.unlockRecord(r);
      return L(a.table.atPhantom() || a.table.lockRecord(rec));
    }
    int64_t rec = args.integer(1);
    if (rec < 1 || rec > a.table.recCount()) return L(false);
    return L(a.table.lockRecord(uint32_t(rec)));
  }, L(false));
}
TARVEL_FUNCTION(DBRUNLOCK) {
  return guarded([&] {
    WorkArea& a = requireArea("DBRUNLOCK");
    a.settle();
    if (args[1].isNumeric())
      a.table.unlockRecord(uint32_t(args.integer(1)));
    else
      a.table.unlockAll();
    return Value();
  });
}
TARVEL_FUNCTION(DBRLOCKLIST) {
  WorkArea* a = currentArea();
  std::vector<Value> out;
  if (a)
    for (uint32_t r : a->table.lockedRecords()) out.push_back(N(r));
  return newArray(std::move(out));
}
TARVEL_FUNCTION(FLOCK) {
  return guarded([&] {
    WorkArea& a = requireArea("FLOCK");
    a.settle();
    return L(a.table.lockFile());
  }, L(false));
}
TARVEL_FUNCTION(DBUNLOCK) {
  return guarded([&] {
    if (WorkArea* a = currentArea()) {
      a->settle();
      a->table.unlockAll();
    }
    return Value();
  });
}
TARVEL_FUNCTION(DBUNLOCKALL) {
  return guarded([&] {
    for (int n = 1; n <= kMaxArea; ++n)
      if (WorkArea* a = area(n)) {
        a->settle();
        a->table.unlockAll();
      }
    return Value();
  });
}

// ---- filters and relations ----

TARVEL_FUNCTION(DBSETFILTER) {
  return guarded([&] {
    WorkArea& a = requireArea("DBSETFILTER");
    a.filter = args[1].isBlock() ? args[1] : Value();
    a.filterText = str(args, 2);
    return Value();
  });
}
TARVEL_FUNCTION(DBCLEARFILTER) {
  if (WorkArea* a = currentArea()) {
    a->filter = Value();
    a->filterText.clear();
  }
  return Value();
}
TARVEL_FUNCTION(DBFILTER) {
  WorkArea* a = currentArea();
  return S(a ? a->filterText : "");
}
TARVEL_FUNCTION(DBSETRELATION) {
  return guarded([&] {
    WorkArea& a = requireArea("DBSETRELATION");
    int child = areaOf(args[1]);
    if (!child || !area(child)) fail(EG_NOALIAS, 1002, "DBSETRELATION", {}, 0, "DBCMD");
    Relation r;
    r.child = child;
    r.block = args[2];
    r.text = str(args, 3);
    a.relations.push_back(r);
    a.syncRelations();
    return Value();
  });
}
TARVEL_FUNCTION(DBCLEARRELATION) {
  if (WorkArea* a = currentArea()) a->relations.clear();
  return Value();
}
TARVEL_FUNCTION(DBRELATION) {
  WorkArea* a = currentArea();
  int64_t n = args.integer(1, 1);
  if (!a || n < 1 || n > int64_t(a->relations.size())) return S("");
  return S(a->relations[size_t(n - 1)].text);
}
TARVEL_FUNCTION(DBRSELECT) {
  WorkArea* a = currentArea();
  int64_t n = args.integer(1, 1);
  if (!a || n < 1 || n > int64_t(a->relations.size())) return N(0);
  return N(a->relations[size_t(n - 1)].child);
}

// ---- orders ----

TARVEL_FUNCTION(DBSETINDEX) {
  return guarded([&] {
    requireArea("DBSETINDEX").addOrder(str(args, 1));
    return Value();
  });
}
TARVEL_FUNCTION(ORDLISTADD) {
  return guarded([&] {
    requireArea("ORDLISTADD").addOrder(str(args, 1));
    return Value();
  });
}
TARVEL_FUNCTION(DBCLEARINDEX) {
  return guarded([&] {
    if (WorkArea* a = currentArea()) a->clearOrders();
    return Value();
  });
}
TARVEL_FUNCTION(ORDLISTCLEAR) {
  return guarded([&] {
    if (WorkArea* a = currentArea()) a->clearOrders();
    return Value();
  });
}
TARVEL_FUNCTION(ORDLISTREBUILD) {
  return guarded([&] {
    requireArea("ORDLISTREBUILD").rebuildOrders();
    return Value();
  });
}
TARVEL_FUNCTION(DBREINDEX) {
  return guarded([&] {
    requireArea("DBREINDEX").rebuildOrders();
    return Value();
  });
}

TARVEL_FUNCTION(ORDCONDSET) {
  g_cond = CondState();
  g_cond.set = true;
  g_cond.forText = str(args, 1);
  g_cond.forBlock = args[2].isBlock() ? args[2] : Value();
  g_cond.whileBlock = args[4].isBlock() ? args[4] : Value();
  g_cond.descend = args.logical(11);
  g_cond.additive = args.logical(13);
  return L(true);
}

static void createIndex(const std::string& file, const std::string& tag, const Value& keyText, const Value& keyBlock,
                        bool unique) {
  WorkArea& a = requireArea("ORDCREATE");
  CondState c = g_cond;
  g_cond = CondState();
  if (!c.additive) a.clearOrders();
  std::string text = keyText.isString() ? std::string(keyText.asString()) : std::string();
  if (text.empty() && !keyBlock.isBlock()) fail(EG_ARG, 1006, "ORDCREATE", file, 0, "DBCMD");
  a.createOrder(file.empty() ? tag : file, text, keyBlock, unique, c.forText, c.forBlock, c.descend);
}

TARVEL_FUNCTION(ORDCREATE) {
  return guarded([&] {
    createIndex(str(args, 1), str(args, 2), args[3], args[4], args.logical(5));
    return Value();
  });
}
TARVEL_FUNCTION(DBCREATEINDEX) {
  return guarded([&] {
    createIndex(str(args, 1), "", args[2], args[3], args.logical(4));
    return Value();
  });
}
TARVEL_FUNCTION(ORDDESTROY) {
  return guarded([&] {
    WorkArea& a = requireArea("ORDDESTROY");
    int n = orderOf(a, args[1]);
    if (Order* o = orderAt(a, n)) {
      a.settle();
      std::string path = o->ntx->path();
      o->ntx->close();
      a.orders.erase(a.orders.begin() + (n - 1));
      if (a.focus == n) a.focus = 0;
      else if (a.focus > n) --a.focus;
      os::eraseFile(path);
    }
    return Value();
  });
}
TARVEL_FUNCTION(ORDSETFOCUS) {
  WorkArea* a = currentArea();
  if (!a) return S("");
  Order* cur = a->current();
  Value old = S(cur ? cur->ntx->tagName() : "");
  if (args.count() >= 1 && !args[1].isNil()) {
    int n = args[1].isNumeric() ? int(args[1].asInteger()) : orderOf(*a, args[1]);
    if (n >= 0 && n <= int(a->orders.size())) {
      guarded([&] {
        a->settle();
        return Value();
      });
      a->focus = n;
    }
  }
  return old;
}
TARVEL_FUNCTION(INDEXORD) {
  WorkArea* a = currentArea();
  return N(a ? a->focus : 0);
}
TARVEL_FUNCTION(INDEXKEY) {
  WorkArea* a = currentArea();
  if (!a) return S("");
  Order* o = orderAt(*a, args[1].isNumeric() && args[1].asInteger() ? int(args[1].asInteger()) : a->focus);
  return S(o ? o->ntx->keyExpr() : "");
}
TARVEL_FUNCTION(ORDKEY) {
  WorkArea* a = currentArea();
  if (!a) return S("");
  Order* o = orderAt(*a, orderOf(*a, args[1]));
  return S(o ? o->ntx->keyExpr() : "");
}
TARVEL_FUNCTION(ORDFOR) {
  WorkArea* a = currentArea();
  if (!a) return S("");
  Order* o = orderAt(*a, orderOf(*a, args[1]));
  return S(o ? o->ntx->forExpr() : "");
}
TARVEL_FUNCTION(ORDNAME) {
  WorkArea* a = currentArea();
  if (!a) return S("");
  Order* o = orderAt(*a, orderOf(*a, args[1]));
  return S(o ? o->ntx->tagName() : "");
}
TARVEL_FUNCTION(ORDNUMBER) {
  WorkArea* a = currentArea();
  if (!a) return N(0);
  int n = orderOf(*a, args[1]);
  return N(orderAt(*a, n) ? n : 0);
}
TARVEL_FUNCTION(ORDBAGNAME) {
  WorkArea* a = currentArea();
  if (!a) return S("");
  Order* o = orderAt(*a, orderOf(*a, args[1]));
  if (!o) return S("");
  std::string p = o->ntx->path();
  size_t slash = p.find_last_of("/\\");
  return S(slash == std::string::npos ? p : p.substr(slash + 1));
}
TARVEL_FUNCTION(ORDBAGEXT) { return S(".ntx"); }
TARVEL_FUNCTION(ORDCOUNT) {
  WorkArea* a = currentArea();
  return N(a ? int64_t(a->orders.size()) : 0);
}
TARVEL_FUNCTION(ORDKEYCOUNT) {
  return guarded([&] {
    WorkArea* a = currentArea();
    if (!a) return N(0);
    Order* o = orderAt(*a, orderOf(*a, args[1]));
    if (!o) return N(a->table.recCount());
    a->settle();
    o->ntx->beginRead();
    uint32_t n = 0;
    try {
      n = o->ntx->keyCount();
    } catch (...) {
      o->ntx->end();
      throw;
    }
    o->ntx->end();
    return N(n);
  }, N(0));
}
TARVEL_FUNCTION(ORDKEYNO) {
  return guarded([&] {
    WorkArea* a = currentArea();
    if (!a || a->eof) return N(0);
    Order* o = orderAt(*a, orderOf(*a, args[1]));
    if (!o) return N(a->table.recNo());
    a->settle();
    NtxIndex& x = *o->ntx;
    x.beginRead();
    uint32_t n = 0;
    try {
      std::string key = a->keyOf(*o);
      if (x.find(key, a->table.recNo())) n = x.keyPosition();
    } catch (...) {
      x.end();
      throw;
    }
    x.end();
    return N(n);
  }, N(0));
}
TARVEL_FUNCTION(ORDSCOPE) {
  WorkArea* a = currentArea();
  if (!a) return Value();
  Order* o = a->current();
  if (!o) return Value();
  bool bottom = args.integer(1) == 1;
  std::string& slot = bottom ? o->scopeBottom : o->scopeTop;
  bool& has = bottom ? o->hasBottom : o->hasTop;
  Value old = has ? S(slot) : Value();
  if (args.count() >= 2) {
    const Value& v = args[2];
    if (v.isNil()) {
      has = false;
      slot.clear();
    } else {
      has = true;
      slot = v.isString() ? std::string(v.asString()) : keyBytes(v, o->keyType, o->ntx->keySize(), o->ntx->keyDec());
    }
  }
  return old;
}

// ---- information ----

TARVEL_FUNCTION(DBINFO) {
  WorkArea* a = currentArea();
  if (!a) return Value();
  Table& t = a->table;
  switch (args.integer(1)) {
    case 1: return L(true);                        // a DBF table
    case 3: return N(t.headerLen());
    case 4: return Value::date(t.lastUpdate());
    case 7: return N(t.recLen());
    case 8: return newArray([&] {
      std::vector<Value> v;
      for (uint32_t r : t.lockedRecords()) v.push_back(N(r));
      return v;
    }());
    case 9: return S(".dbf");
    case 10: return S(t.path());
    case 20: return L(t.fileLocked());
    case 22: return N(int64_t(a->relations.size()));
    case 26: return L(a->bof);
    case 27: return L(a->eof);
    case 28: return S(a->filterText);
    case 29: return L(a->found);
    case 30: return N(int64_t(t.fields().size()));
    case 31: return N(int64_t(t.lockedRecords().size()));
    case 33: return S(a->alias);
    case 36: return L(t.shared());
    case 37: return S(t.hasMemo() ? (t.driver() == "DBFFPT" ? ".fpt" : ".dbt") : "");
  }
  return Value();
}

TARVEL_FUNCTION(DBORDERINFO) {
  WorkArea* a = currentArea();
  if (!a) return Value();
  int n = args[3].isNil() ? a->focus : orderOf(*a, args[3]);
  Order* o = orderAt(*a, n);
  // The questions are numbered as the DBOI_ constants of ord.ch number them.
  int64_t what = args.integer(1);
  if (what == 9) return N(int64_t(a->orders.size()));
  if (!o) return Value();
  NtxIndex& x = *o->ntx;
  switch (what) {
    case 1: return S(x.forExpr());
    case 2: return S(x.keyExpr());
    case 5: return S(x.tagName());
    case 6: return N(n);
    case 7: {
      std::string p = x.path();
      size_t slash = p.find_last_of("/\\");
      return S(slash == std::string::npos ? p : p.substr(slash + 1));
    }
    case 8: return S(".ntx");
    case 11: return L(!x.forExpr().empty());
    case 12: return L(x.descend());
    case 13: return L(x.unique());
    case 20: return S(x.path());
    case 24: return S(std::string(1, o->keyType));
    case 25: return N(x.keySize());
  }
  return Value();
}

TARVEL_FUNCTION(DBRECORDINFO) {
  return guarded([&] {
    WorkArea* a = currentArea();
    if (!a) return Value();
    Table& t = a->table;
    uint32_t here = t.recNo();
    uint32_t rec = args[2].isNumeric() ? uint32_t(args.integer(2)) : here;
    switch (args.integer(1)) {
      case 1: {
        if (rec == here) return L(t.deleted());
        a->settle();
        t.go(rec);
        bool d = t.deleted();
        t.go(here);
        return L(d);
      }
      case 2: {
        const auto& l = t.lockedRecords();
        return L(t.fileLocked() || std::find(l.begin(), l.end(), rec) != l.end());
      }
      case 3: return N(t.recLen());
      case 4: return N(rec);
      case 5: return L(false);
    }
    return Value();
  });
}

}  // namespace tarvel::rdd

namespace tarvel::rdd {
namespace {
Value g_format;  // the format procedure of SET FORMAT; CLOSE FORMAT lets go of it
}  // namespace

TARVEL_FUNCTION(__SETFORMAT) {
  Value old = g_format;
  if (args.count() >= 1) g_format = args[1].isBlock() ? args[1] : Value();
  return old;
}

}  // namespace tarvel::rdd

namespace tarvel::rdd {

// The drivers' own names, which programs name (REQUEST DBFNTX) to have them linked in.
TARVEL_FUNCTION(DBFNTX) { return Value(); }
TARVEL_FUNCTION(DBFFPT) { return Value(); }
TARVEL_FUNCTION(SDF) { return Value(); }
TARVEL_FUNCTION(DELIM) { return Value(); }

}  // namespace tarvel::rdd
