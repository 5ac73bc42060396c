// Work areas: a table opened in a numbered area, its orders (indexes), filter, relations, scope
// and the position flags (BOF, EOF, FOUND) that the database functions report.
#pragma once

#include <unordered_map>

#include "rdd.h"

namespace tarvel::rdd {

constexpr int kMaxArea = 65535;

struct Order {
  std::unique_ptr<NtxIndex> ntx;
  Value keyBlock;
  Value forBlock;
  char keyType = 'C';
  std::string scopeTop, scopeBottom;
  bool hasTop = false, hasBottom = false;
};

struct Relation {
  int child = 0;
  Value block;
  std::string text;
};

class WorkArea {
 public:
  int number = 0;
  std::string alias;
  Symbol* aliasSym = nullptr;
  Table table;
  std::vector<Order> orders;
  int focus = 0;  // 1-based order in control, 0 for record order
  Value filter;
  std::string filterText;
  bool bof = false, eof = true, found = false;
  std::vector<Relation> relations;
  Value locateFor, locateWhile;
  bool locateActive = false;
  std::unordered_map<Symbol*, int> fieldCache;  // every name a macro read in this area

  int field(Symbol* sym);  // 0-based, -1 when the table has no such field

  // Navigation, honouring the order in control, the filter and SET DELETED.
  void goTo(uint32_t rec);
  void goTop();
  void goBottom();
  void skip(int64_t n);
  bool seek(const Value& key, bool soft, bool last);
  bool visible();
  bool firstVisibleInFile(bool fromStart);

  // Changes keep every open order up to date.
  void append();
  void beforeChange();
  void settle();  // writes pending keys and the record
  void putField(int i, const Value& v);
  void setDeleted(bool d);

  // Orders.
  void addOrder(const std::string& file);
  void createOrder(const std::string& file, const std::string& keyText, const Value& keyBlock, bool unique,
                   const std::string& forText, const Value& forBlock, bool descend);
  void clearOrders();
  void rebuildOrders();
  Order* current() { return focus > 0 && focus <= int(orders.size()) ? &orders[size_t(focus - 1)] : nullptr; }
  std::string keyOf(Order& o);  // the current record's key for that order
  bool forOf(Order& o);
  void syncRelations();
  void close();

 private:
  bool skipIndexed(Order& o, int dir);
  bool positionIndex(Order& o);
  bool inScope(Order& o, const std::string& key);
  void fillOrder(Order& o);
  bool newRecord_ = false;
  bool keysSaved_ = false;
  std::vector<std::string> savedKeys_;
  std::vector<bool> savedFor_;
};

// The areas of the process.
WorkArea* area(int n);            // nullptr when unused
WorkArea* currentArea();          // nullptr when the current area is unused
WorkArea& requireArea(std::string_view operation);  // raises EG_NOTABLE when unused
int currentAreaNumber();
void selectArea(int n);
int areaOfAlias(std::string_view alias);  // 0 when no area has it
int freeArea();
// Opens a table into the current area (closing what was there).
void useArea(const std::string& driver, const std::string& file, const std::string& alias, bool shared, bool readOnly);
void closeArea(int n);
void closeAll();

// File names: a default extension and SET DEFAULT / SET PATH for relative names.
std::string tableFile(std::string_view name, const char* ext, bool forCreate);
std::string defaultDriver();
void setDefaultDriver(const std::string& d);

// Runs fn with area n selected.
template <class F>
auto inArea(int n, F&& fn) {
  struct Restore {
    int prev;
    ~Restore() { selectArea(prev); }
  } restore{currentAreaNumber()};
  selectArea(n);
  return fn();
}

// A native function body that unwinds quietly after its database error was answered.
template <class F>
Value guarded(F&& fn, Value dflt = Value()) {
  try {
    return fn();
  } catch (DbAbort&) {
    return dflt;
  }
}

}  // namespace tarvel::rdd
