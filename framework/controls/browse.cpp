// TArrayBrowse and TArrayBrwColumn: an array shown as rows of a report list.
//
// Each element of aArray is a row; each column takes its text from the row through its bData
// block (called with the row and its number) or, without a block, from element nIndex of a row
// that is an array (the row itself otherwise). nAt is the current row, 1-based.
#include "framework/app/app.h"

#include <commctrl.h>

#include "controls.h"
#include "framework/services/services.h"

namespace tarvel::fw {
namespace {

// Shows an array in a list-view window and keeps the current row in step with it. The setters
// store their value in the object first and touch the window only if there is one, so a browse can
// be set up before Create, which then builds columns and rows from the stored members. Cell texts
// are copied into the control, so a change inside the array appears only after Refresh. In the
// other direction, a selection made in the window arrives in browseNotify, which records the row
// and fires OnChange.
Value self0(const Value& self) { return self.deref(); }

// Answers a copy of the element list, so a loop over it stays valid even if a column's block
// changes the array meanwhile. Adding to the copy does not change the member.
std::vector<Value> arrayOf(const Value& self, const char* field) {
  Value a = get(self, field);
  return a.isArray() ? a.asArray()->items : std::vector<Value>();
}

std::string cellText(const Value& column, const Value& row, size_t rowNumber) {
  Value block = get(column, "FBDATA");
  Value cell;
  // A block takes precedence over the index.
  if (block.isBlock()) {
    cell = evalBlock(block, {row, num(static_cast<int64_t>(rowNumber))});
  } else {
    int64_t index = getInt(column, "FNINDEX");
    const Value& r = row.deref();
    if (r.isArray()) {
      // For the row {"Ann", 30} index 2 gives 30, while 0 or 3 leaves the cell NIL.
      if (index >= 1 && index <= static_cast<int64_t>(r.asArray()->size())) cell = r.asArray()->items[static_cast<size_t>(index - 1)];
    } else {
      cell = r;
    }
  }
  Value empty = str("");
  return services::toString(cell, &empty);
}

void fillColumns(HWND h, const Value& self) {
  // Deleting column 0 moves the others down, so this repeats until the message fails because none
  // is left.
  while (SendMessageA(h, LVM_DELETECOLUMN, 0, 0)) {
  }
  auto columns = arrayOf(self, "ACOLUMNS");
  for (size_t i = 0; i < columns.size(); ++i) {
    std::string header = getText(columns[i], "FCHEADER");
    LVCOLUMNA col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
    col.pszText = header.data();
    col.cx = static_cast<int>(getInt(columns[i], "FNWIDTH", 80));
    int64_t align = getInt(columns[i], "FNALIGN");
    // The numbers are those of the column's nAlign property; anything but 1 and 2 aligns left.
    col.fmt = align == 1 ? LVCFMT_RIGHT : align == 2 ? LVCFMT_CENTER : LVCFMT_LEFT;
    col.iSubItem = static_cast<int>(i);
    SendMessageA(h, LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&col));
  }
}

Value browseRefresh(const Value& self, Args&) {
  HWND h = hwndOf(self);
  if (!h) return Value();
  // Painting is off while the rows are rebuilt. It must be switched on again below, and the window
  // invalidated, for the new contents to show.
  SendMessageA(h, WM_SETREDRAW, FALSE, 0);
  SendMessageA(h, LVM_DELETEALLITEMS, 0, 0);
  auto rows = arrayOf(self, "FAARRAY");
  auto columns = arrayOf(self, "ACOLUMNS");
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < columns.size(); ++c) {
      std::string text = cellText(columns[c], rows[r], r + 1);
      LVITEMA item{};
      item.mask = LVIF_TEXT;
      item.iItem = static_cast<int>(r);
      item.iSubItem = static_cast<int>(c);
      item.pszText = text.data();
      // Column 0 inserts the row and the later columns fill in its remaining cells, so the order
      // matters. Without columns no row is inserted at all.
      SendMessageA(h, c == 0 ? LVM_INSERTITEMA : LVM_SETITEMTEXTA, c == 0 ? 0 : r, reinterpret_cast<LPARAM>(&item));
    }
  }
  int64_t at = getInt(self, "FNAT");
  // Emptying the list lost the selection, so it is set again from FNAT, which counts from 1 while
  // the control counts from 0: row 3 is item 2. A row outside the array selects nothing.
  if (at >= 1 && at <= static_cast<int64_t>(rows.size())) {
    LVITEMA state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(h, LVM_SETITEMSTATE, static_cast<WPARAM>(at - 1), reinterpret_cast<LPARAM>(&state));
    SendMessageA(h, LVM_ENSUREVISIBLE, static_cast<WPARAM>(at - 1), FALSE);
  }
  SendMessageA(h, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(h, nullptr, TRUE);
  return Value();
}

// A value that is not an array is reported and the old array stays.
Value browseSetArray(const Value& self, Args& a) {
  if (!a[1].isArray()) {
    controls::wrongType("TArrayBrowse:aArray", a[1], "an array");
    return a[1];
  }
  put(self, "FAARRAY", a[1]);
  // The current row is kept if it still exists; otherwise it becomes the first, or 0 for an empty
  // array. With FNAT 5, an array of three rows gives 1 and one of eight rows leaves 5.
  if (getInt(self, "FNAT") > static_cast<int64_t>(a[1].asArray()->size()) || getInt(self, "FNAT") < 1)
    put(self, "FNAT", num(a[1].asArray()->size() == 0 ? 0 : 1));
  browseRefresh(self, a);
  return a[1];
}

// AddColumn( oColumn ) or AddColumn( cHeader, bData | nIndex, nWidth, nAlign ): answers the column.
Value browseAddColumn(const Value& self, Args& a) {
  Value column = a[1];
  if (!column.isObject()) {
    column = call(newObject("TARRAYBRWCOLUMN"), "NEW", {self0(self)});
    // Written straight to the slots: the header's setter searches the browse's columns, and this
    // one is not among them yet.
    if (a[1].isString()) put(column, "FCHEADER", a[1]);
    if (a[2].isBlock()) put(column, "FBDATA", a[2]);
    else if (a[2].isNumeric()) put(column, "FNINDEX", a[2]);
    if (a[3].isNumeric()) put(column, "FNWIDTH", a[3]);
    if (a[4].isNumeric()) put(column, "FNALIGN", a[4]);
  }
  // A column with neither block nor index takes its own position: with two columns present, the
  // third shows element 3. This has to be worked out before the column is added.
  if (get(column, "FNINDEX").isNumeric() && getInt(column, "FNINDEX") == 0 && !get(column, "FBDATA").isBlock())
    put(column, "FNINDEX", num(static_cast<int64_t>(arrayOf(self, "ACOLUMNS").size()) + 1));
  Value columns = get(self, "ACOLUMNS");
  if (!columns.isArray()) {
    columns = list({});
    put(self, "ACOLUMNS", columns);
  }
  // The array is shared with the member, so adding here changes the browse's own list.
  columns.asArray()->items.push_back(column);
  if (HWND h = hwndOf(self)) {
    // Columns come first because browseRefresh writes its cells into them; the existing rows are
    // refilled to give the new column its texts.
    fillColumns(h, self);
    browseRefresh(self, a);
  }
  return column;
}

// A column's header changed after its browse was made shows at once.
Value columnSetHeader(const Value& self, Args& a) {
  put(self, "FCHEADER", a[1]);
  Value browse = get(self, "OPARENT");
  HWND h = browse.isObject() ? hwndOf(browse) : nullptr;
  if (!h) return a[1];
  auto columns = arrayOf(browse, "ACOLUMNS");
  for (size_t i = 0; i < columns.size(); ++i) {
    // Compares identity, not contents. The position found is also the control's column number,
    // since fillColumns inserts in array order.
    if (columns[i].deref().asObject() != self.deref().asObject()) continue;
    std::string header = getText(self, "FCHEADER");
    LVCOLUMNA col{};
    // With only the text in the mask, width and alignment stay as they are in the window,
    // including a width the user has dragged.
    col.mask = LVCF_TEXT;
    col.pszText = header.data();
    SendMessageA(h, LVM_SETCOLUMNA, i, reinterpret_cast<LPARAM>(&col));
  }
  return a[1];
}

// With a window the control's selection decides, and no selection gives 0 even though FNAT keeps
// the last row chosen. Before Create the stored value is answered.
Value browseGetAt(const Value& self, Args&) {
  if (HWND h = hwndOf(self)) {
    LRESULT sel = SendMessageA(h, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED);
    return num(sel < 0 ? 0 : sel + 1);
  }
  return num(getInt(self, "FNAT"));
}

// Expects a row from 1 to the number of rows; the number is stored as given and 1 is taken off for
// the control.
Value browseSetAt(const Value& self, Args& a) {
  if (!controls::checkNumber("TArrayBrowse:nAt", a[1])) return a[1];
  put(self, "FNAT", a[1]);
  if (HWND h = hwndOf(self)) {
    LVITEMA state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(h, LVM_SETITEMSTATE, static_cast<WPARAM>(a[1].asInteger() - 1), reinterpret_cast<LPARAM>(&state));
    SendMessageA(h, LVM_ENSUREVISIBLE, static_cast<WPARAM>(a[1].asInteger() - 1), FALSE);
  }
  return a[1];
}

// Notify( nCode, pHeader ): the current row changed.
Value browseNotify(const Value& self, Args& a) {
  // NIL is the answer for codes not handled here, 0 for the one that is.
  if (a.integer(1) != static_cast<int>(LVN_ITEMCHANGED)) return Value();
  auto* change = reinterpret_cast<NMLISTVIEW*>(static_cast<intptr_t>(a.integer(2)));
  // Moving from one row to another reports both items; only the one that gains the selection
  // passes. FNAT is set before the event, so a handler already sees the new row.
  if (change && (change->uNewState & LVIS_SELECTED) && !(change->uOldState & LVIS_SELECTED)) {
    put(self, "FNAT", num(change->iItem + 1));
    fire(self, "OnChange");
  }
  return num(0);
}

Value browseCreate(const Value& self, Args& a) {
  // A second Create leaves the existing window alone.
  if (getBool(self, "LCREATED")) return self0(self);
  if (!controls::checkParentWindow("TArrayBrowse:Create", get(self, "OPARENT"))) return self0(self);
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_LISTVIEW_CLASSES};
  // Makes sure the list-view window class is registered before controlCreate needs it.
  InitCommonControlsEx(&icc);
  put(self, "NEXSTYLE", num(WS_EX_CLIENTEDGE));
  controlCreate(self);
  if (HWND h = hwndOf(self)) {
    // A mask of 0 means that all extended styles are set from the last argument.
    SendMessageA(h, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    fillColumns(h, self);
    browseRefresh(self, a);
  }
  return self0(self);
}

}  // namespace
}  // namespace tarvel::fw

using namespace tarvel;
using namespace tarvel::fw;

// Report style is what gives the list its columns, single selection matches the one current row in
// nAt, and the selection stays visible when the focus is elsewhere. SetArray runs the same code as
// assigning aArray.
TARVEL_CLASS_FUNCTION(VARRAYBROWSE) {
  return FrameworkClass("VArrayBrowse", {"TStdControl"})
      .property("aArray", list({}), {.type = "ARRAY", .set = fm("_AARRAY", &browseSetArray)})
      .property("nAt", num(0), {.get = fm("NAT", &browseGetAt), .set = fm("_NAT", &browseSetAt)})
      .property("nWidth", num(300))
      .property("nHeight", num(150))
      .event("OnChange", "oSender")
      .data("aColumns", list({}))
      .data("cWinClassName", str(WC_LISTVIEWA))
      .data("nCtlStyle", num(LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS))
      .inlineMethod("Create", fm("CREATE", &browseCreate))
      .inlineMethod("AddColumn", fm("ADDCOLUMN", &browseAddColumn))
      .inlineMethod("Refresh", fm("REFRESH", &browseRefresh))
      .inlineMethod("SetArray", fm("SETARRAY", &browseSetArray))
      .inlineMethod("Notify", fm("NOTIFY", &browseNotify))
      .create();
}
TARVEL_CLASS_FUNCTION(TARRAYBROWSE) { return FrameworkClass("TArrayBrowse", {"VArrayBrowse"}).create(); }

// Only cHeader has a setter that updates the window. An nIndex of 0 means that AddColumn assigns
// the position, unless bData holds a block.
TARVEL_CLASS_FUNCTION(VARRAYBRWCOLUMN) {
  return FrameworkClass("VArrayBrwColumn", {"TComponent"})
      .property("cHeader", str(""), {.set = fm("_CHEADER", &columnSetHeader)})
      .property("nWidth", num(80))
      .property("nAlign", num(0), {.values = {{"taLEFT", 0}, {"taRIGHT", 1}, {"taCENTER", 2}}})
      .property("nIndex", num(0))
      .property("bData", Value())
      .create();
}
TARVEL_CLASS_FUNCTION(TARRAYBRWCOLUMN) { return FrameworkClass("TArrayBrwColumn", {"VArrayBrwColumn"}).create(); }
