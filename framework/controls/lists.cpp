// TComboBox and TListBox: a choice among texts, from a drop-down list or a list.
//
// Both keep their texts in aItems (also before and after the window) and the choice in nIndex,
// 1-based, 0 for none; OnChange fires when the user picks another entry.
#include "framework/app/app.h"
#include "controls.h"
#include "framework/services/services.h"

namespace tarvel::fw {
namespace {

Value self0(const Value& self) { return self.deref(); }

// Combo boxes and list boxes take the same operations under different message and notification
// numbers; with one table for each, the functions below serve both classes without branching.
struct Messages {
  UINT reset, add, getSel, setSel, selChange, dblClick;
};
constexpr Messages COMBO{CB_RESETCONTENT, CB_ADDSTRING, CB_GETCURSEL, CB_SETCURSEL, CBN_SELCHANGE, CBN_DBLCLK};
constexpr Messages LIST{LB_RESETCONTENT, LB_ADDSTRING, LB_GETCURSEL, LB_SETCURSEL, LBN_SELCHANGE, LBN_DBLCLK};

// lCombo is class data set by declare, so the table fits the window class from before the window
// exists.
const Messages& messagesOf(const Value& self) { return getBool(self, "LCOMBO") ? COMBO : LIST; }

// The result is a copy of the list, and an empty one when aItems holds no array. Changing it does
// not change the control's items; addItem therefore works on the array itself.
std::vector<Value> itemsOf(const Value& self) {
  Value items = get(self, "FAITEMS");
  return items.isArray() ? items.asArray()->items : std::vector<Value>();
}

// Rebuilds the whole platform list from aItems. Without a window it does nothing, as create calls
// it again once there is one.
void fill(const Value& self) {
  HWND h = hwndOf(self);
  if (!h) return;
  const Messages& m = messagesOf(self);
  SendMessageA(h, m.reset, 0, 0);
  for (const Value& item : itemsOf(self)) {
    std::string text = services::toString(item);
    SendMessageA(h, m.add, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  // The reset has dropped the platform's selection, so the stored one is set again. Index 3 goes
  // out as 2, and 0 goes out as -1, which clears the selection.
  int64_t index = getInt(self, "FNINDEX");
  SendMessageA(h, m.setSel, static_cast<WPARAM>(index - 1), 0);
}

Value setItems(const Value& self, Args& a) {
  if (!a[1].isArray()) {
    controls::wrongType(getText(self, "CLASSNAME") + ":aItems", a[1], "an array");
    return a[1];
  }
  // The elements are put into a list of the control's own, so that AddItem does not append to the
  // array the caller passed.
  put(self, "FAITEMS", list(a[1].asArray()->items));
  // A choice past the new end becomes none: index 5 with three new items turns into 0. A smaller
  // index stays and then names whatever text now has that place.
  if (getInt(self, "FNINDEX") > static_cast<int64_t>(a[1].asArray()->size())) put(self, "FNINDEX", num(0));
  fill(self);
  return a[1];
}

Value addItem(const Value& self, Args& a) {
  Value items = get(self, "FAITEMS");
  if (!items.isArray()) {
    items = list({});
    put(self, "FAITEMS", items);
  }
  // Neither control style asks for sorting, so the platform appends as well and both lists keep
  // the same order. The count returned is thus the new entry's 1-based index.
  items.asArray()->items.push_back(a[1]);
  if (HWND h = hwndOf(self)) {
    std::string text = services::toString(a[1]);
    SendMessageA(h, messagesOf(self).add, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  return num(static_cast<int64_t>(items.asArray()->size()));
}

// While the window exists its own selection is the answer, and the stored index counts only before
// that. The platform reports no selection as -1, which becomes 0; its position 0 becomes 1.
Value getIndex(const Value& self, Args&) {
  if (HWND h = hwndOf(self)) {
    LRESULT sel = SendMessageA(h, messagesOf(self).getSel, 0, 0);
    return num(sel < 0 ? 0 : sel + 1);
  }
  return num(getInt(self, "FNINDEX"));
}

// An index outside the list selects nothing instead of being moved to the nearest entry: with
// three items, 4 gives 0. Setting the selection by message sends no change notification, so
// OnChange stays silent here.
Value setIndex(const Value& self, Args& a) {
  if (!controls::checkNumber(getText(self, "CLASSNAME") + ":nIndex", a[1])) return a[1];
  int64_t index = a[1].asInteger();
  if (index < 0 || index > static_cast<int64_t>(itemsOf(self).size())) index = 0;
  put(self, "FNINDEX", num(index));
  if (HWND h = hwndOf(self)) SendMessageA(h, messagesOf(self).setSel, static_cast<WPARAM>(index - 1), 0);
  return a[1];
}

// Value: the chosen entry as it was given (NIL when none).
Value getValue(const Value& self, Args& a) {
  int64_t index = getIndex(self, a).asInteger();
  auto items = itemsOf(self);
  return index >= 1 && index <= static_cast<int64_t>(items.size()) ? items[static_cast<size_t>(index - 1)] : Value();
}

// Entries are compared by their text form, and the first match wins when texts repeat. If nothing
// matches, index stays 0 and the current choice is cleared.
Value setValue(const Value& self, Args& a) {
  auto items = itemsOf(self);
  std::string wanted = services::toString(a[1]);
  int64_t index = 0;
  for (size_t i = 0; i < items.size() && !index; ++i)
    if (services::toString(items[i]) == wanted) index = static_cast<int64_t>(i) + 1;
  // The argument values live in v, so it has to outlast the call. Its first element is what
  // setIndex reads as a[1].
  std::vector<Value> v{num(index)};
  Args one(v.data(), 1);
  setIndex(self, one);
  return a[1];
}

// Takes the notification code as its first argument and answers 0 for the two it handles, NIL for
// others.
Value command(const Value& self, Args& a) {
  const Messages& m = messagesOf(self);
  int64_t code = a.integer(1);
  if (code == static_cast<int64_t>(m.selChange)) {
    Args none(nullptr, 0);
    // The new choice is stored before OnChange fires, so the field already agrees with the window
    // when the handler runs.
    put(self, "FNINDEX", getIndex(self, none));
    fire(self, "OnChange");
    return num(0);
  }
  if (code == static_cast<int64_t>(m.dblClick)) {
    fire(self, "OnDblClick");
    return num(0);
  }
  return Value();
}

Value create(const Value& self, Args&) {
  if (getBool(self, "LCREATED")) return self0(self);
  if (!controls::checkParentWindow(getText(self, "CLASSNAME") + ":Create", get(self, "OPARENT"))) return self0(self);
  // The sunken edge is a creation style and has to be in place before controlCreate; only the list
  // box gets it.
  if (!getBool(self, "LCOMBO")) put(self, "NEXSTYLE", num(WS_EX_CLIENTEDGE));
  controlCreate(self);
  // Items and index set before the window existed reach the platform here.
  fill(self);
  return self0(self);
}

// For a combo box the height includes the opened list, hence 200. LBS_NOTIFY makes a list box
// report selection changes and double clicks, on which command depends, and LBS_NOINTEGRALHEIGHT
// keeps the system from shrinking it to whole rows.
FrameworkClass& declare(FrameworkClass& c, bool combo) {
  return c.property("aItems", list({}), {.type = "ARRAY", .set = fm("_AITEMS", &setItems)})
      .property("nIndex", num(0), {.get = fm("NINDEX", &getIndex), .set = fm("_NINDEX", &setIndex)})
      .property("Value", Value(), {.get = fm("VALUE", &getValue), .set = fm("_VALUE", &setValue)})
      .property("nWidth", num(150))
      .property("nHeight", num(combo ? 200 : 120))
      .event("OnChange", "oSender")
      .event("OnDblClick", "oSender")
      .data("lCombo", lgc(combo))
      .data("cWinClassName", str(combo ? "COMBOBOX" : "LISTBOX"))
      .data("nCtlStyle", num(combo ? (CBS_DROPDOWNLIST | WS_VSCROLL) : (LBS_NOTIFY | WS_VSCROLL | LBS_NOINTEGRALHEIGHT)))
      .inlineMethod("Create", fm("CREATE", &create))
      .inlineMethod("AddItem", fm("ADDITEM", &addItem))
      .inlineMethod("Command", fm("COMMAND", &command));
}

}  // namespace
}  // namespace tarvel::fw

using namespace tarvel;
using namespace tarvel::fw;

TARVEL_CLASS_FUNCTION(VCOMBOBOX) {
  FrameworkClass c("VComboBox", {"TStdControl"});
  return declare(c, true).create();
}
TARVEL_CLASS_FUNCTION(TCOMBOBOX) { return FrameworkClass("TComboBox", {"VComboBox"}).create(); }

TARVEL_CLASS_FUNCTION(VLISTBOX) {
  FrameworkClass c("VListBox", {"TStdControl"});
  return declare(c, false).create();
}
TARVEL_CLASS_FUNCTION(TLISTBOX) { return FrameworkClass("TListBox", {"VListBox"}).create(); }
