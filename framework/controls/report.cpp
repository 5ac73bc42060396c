// TReport and TDbfBrowse: the current work area (or an array) as a columnar report and as a
// browse.
//
// Both read the work area through the run time's database functions by name (DBGOTOP, FIELDGET
// ...), so they see exactly what a script sees; the record the area was on is kept.
#include "framework/app/app.h"

#include <commdlg.h>

#include "controls.h"
#include "framework/services/services.h"

namespace tarvel::fw {
namespace {

Value self0(const Value& self) { return self.deref(); }

// Anything that is not a logical counts as false, so a database function that answers nil ends a
// test instead of failing it.
bool truthy(const Value& v) { return v.isLogical() && v.asLogical(); }

// The rows of the current work area, top to bottom, each an array of its fields; the record
// numbers go to *records. The area stays on the record it was on.
std::vector<Value> areaRows(std::vector<Value>* records = nullptr) {
  std::vector<Value> rows;
  if (!truthy(callFunction("USED"))) return rows;
  // The record number is taken before DBGOTOP moves the area and is restored after the loop.
  // Without an open area the function returns earlier, with no rows and *records untouched.
  Value saved = callFunction("RECNO");
  int64_t fields = callFunction("FCOUNT").asInteger();
  callFunction("DBGOTOP");
  while (!truthy(callFunction("EOF"))) {
    std::vector<Value> row;
    for (int64_t i = 1; i <= fields; ++i) row.push_back(callFunction("FIELDGET", {num(i)}));
    rows.push_back(list(std::move(row)));
    // Pushed in the same pass as the row, so records[i] belongs to rows[i]; dbfNotify depends on
    // this pairing.
    if (records) records->push_back(callFunction("RECNO"));
    callFunction("DBSKIP");
  }
  callFunction("DBGOTO", {saved});
  return rows;
}

// Names come in field order, so names[i] belongs to field i + 1. The list is empty when no area is
// in use.
std::vector<std::string> fieldNames() {
  std::vector<std::string> names;
  if (!truthy(callFunction("USED"))) return names;
  int64_t fields = callFunction("FCOUNT").asInteger();
  for (int64_t i = 1; i <= fields; ++i) names.push_back(controls::textOf(callFunction("FIELDNAME", {num(i)})));
  return names;
}

// Runs `body` in the work area named by the object's cAlias (the current one when empty).
template <typename Body>
auto inArea(const Value& self, Body body) {
  // The previous area is selected again after body has run, so callers nest nothing and see no
  // change of area. The result is held in a variable in between, which means body must return a
  // value, even a dummy one.
  std::string alias = getText(self, "FCALIAS");
  Value previous = callFunction("SELECT");
  if (!alias.empty()) callFunction("DBSELECTAREA", {str(alias)});
  auto result = body();
  if (!alias.empty()) callFunction("DBSELECTAREA", {previous});
  return result;
}

// ---- TDbfBrowse ----

Value dbfRefresh(const Value& self, Args&) {
  std::vector<Value> records;
  std::vector<Value> rows = inArea(self, [&] { return areaRows(&records); });
  Value columns = get(self, "ACOLUMNS");
  // Columns are made from the fields just when there are none yet. Columns the program added stay
  // as they are, and a second Refresh does not double the generated ones.
  if (columns.isArray() && columns.asArray()->size() == 0) {
    std::vector<std::string> names = inArea(self, [] { return fieldNames(); });
    for (size_t i = 0; i < names.size(); ++i) {
      Value column = call(newObject("TARRAYBRWCOLUMN"), "NEW", {self0(self)});
      put(column, "FCHEADER", str(names[i]));
      // Field numbers are 1-based: names[0] gets nIndex 1, which is the first element of each row
      // array from areaRows.
      put(column, "FNINDEX", num(static_cast<int64_t>(i) + 1));
      columns.asArray()->items.push_back(column);
    }
  }
  // Stored along with the rows it describes, so that a row number from the browse can be turned
  // into a record number.
  put(self, "ARECORDS", list(std::move(records)));
  // The array browse shows the rows (and its columns, when the window is new to them).
  call(castTo(self0(self), classOfFunction("TARRAYBROWSE")), "SETARRAY", {list(std::move(rows))});
  return Value();
}

// The work area follows the browse's current row.
Value dbfNotify(const Value& self, Args& a) {
  // The row is noted before the parent class handles the notification, since that handling may
  // move nAt. Comparing afterwards shows whether the work area has to follow.
  int64_t before = getInt(self, "FNAT");
  Value r = call(castTo(self0(self), classOfFunction("TARRAYBROWSE")), "NOTIFY", {a[1], a[2]});
  int64_t at = getInt(self, "FNAT");
  Value records = get(self, "ARECORDS");
  // nAt is 1-based and may lie outside the list, for example 0 in an empty browse. With aRecords
  // {3, 7, 9} and nAt 2, the area goes to record 7.
  if (at != before && records.isArray() && at >= 1 && at <= static_cast<int64_t>(records.asArray()->size())) {
    inArea(self, [&] {
      if (truthy(callFunction("USED"))) callFunction("DBGOTO", {records.asArray()->items[static_cast<size_t>(at - 1)]});
      // inArea stores what its body returns, so this value is needed although nobody reads it.
      return 0;
    });
  }
  return r;
}

// The rows and columns are loaded before the parent class creates the window, so it starts with
// its content in place. An existing window is left alone and not refreshed.
Value dbfCreate(const Value& self, Args& a) {
  if (getBool(self, "LCREATED")) return self0(self);
  dbfRefresh(self, a);
  return call(castTo(self0(self), classOfFunction("TARRAYBROWSE")), "CREATE");
}

// ---- TReport ----

struct Column {
  std::string header;
  Value data;  // a field or element number, or a block called with the row
  int width;
  int align;   // 0 left, 1 right
};

// Turns aColumns into Column records. With fromArea set, it must run inside inArea, because the
// fallback asks the current area for its field names.
std::vector<Column> reportColumns(const Value& self, bool fromArea) {
  std::vector<Column> columns;
  Value list = get(self, "ACOLUMNS");
  if (list.isArray()) {
    for (const Value& c : list.asArray()->items) {
      // Entries that do not have the shape reportAddColumn builds (header, data, width, alignment)
      // are passed over. A width that is not a number becomes 10, and such an alignment becomes 0.
      if (!c.isArray() || c.asArray()->size() < 4) continue;
      const auto& i = c.asArray()->items;
      columns.push_back({controls::textOf(i[0]), i[1], static_cast<int>(i[2].isNumeric() ? i[2].asInteger() : 10),
                         static_cast<int>(i[3].isNumeric() ? i[3].asInteger() : 0)});
    }
  }
  // An array report without columns gets no fallback: its column list stays empty. For an area, a
  // field named CITY gets width 10, and a name of 12 characters gets width 12.
  if (columns.empty() && fromArea) {
    std::vector<std::string> names = fieldNames();
    for (size_t i = 0; i < names.size(); ++i)
      columns.push_back({names[i], num(static_cast<int64_t>(i) + 1), static_cast<int>(std::max<size_t>(names[i].size(), 10)), 0});
  }
  return columns;
}

// Cuts or pads to exactly width characters. Cutting drops the end of the text for either
// alignment: fit("Description", 5, 0) gives "Descr", while fit("Total", 8, 1) puts three spaces
// before "Total".
std::string fit(std::string text, int width, int align) {
  if (width <= 0) return {};
  if (static_cast<int>(text.size()) > width) text.resize(static_cast<size_t>(width));
  std::string pad(static_cast<size_t>(width) - text.size(), ' ');
  return align == 1 ? pad + text : text + pad;
}

// Builds the finished lines that Text, ToFile and Print share, so all three show the same report.
// An array in aArray takes precedence over the work area, and cAlias is then not used.
std::vector<std::string> reportLines(const Value& self) {
  Value array = get(self, "FAARRAY");
  bool fromArea = !array.isArray();
  std::vector<Value> rows = fromArea ? inArea(self, [] { return areaRows(); }) : array.asArray()->items;
  std::vector<Column> columns = fromArea ? inArea(self, [&] { return reportColumns(self, true); }) : reportColumns(self, false);
  // Numbers stand on the right of the columns made from the fields.
  if (fromArea && !rows.empty() && rows[0].isArray()) {
    for (Column& c : columns) {
      // The first row alone decides the alignment, as its values stand for the type of the field.
      // A column whose data is a block is skipped, and columns from AddColumn keep the alignment
      // they were given.
      if (!c.data.isNumeric()) continue;
      int64_t i = c.data.asInteger();
      const auto& first = rows[0].asArray()->items;
      if (i >= 1 && i <= static_cast<int64_t>(first.size()) && first[static_cast<size_t>(i - 1)].isNumeric() &&
          get(self, "ACOLUMNS").isArray() && get(self, "ACOLUMNS").asArray()->size() == 0)
        c.align = 1;
    }
  }
  // Removes the padding of the last columns. A line of nothing but spaces becomes empty, because
  // find_last_not_of then finds no position.
  auto trimEnd = [](std::string& line) {
    size_t end = line.find_last_not_of(' ');
    line.erase(end == std::string::npos ? 0 : end + 1);
  };
  std::vector<std::string> lines;
  std::string title = getText(self, "FCTITLE");
  if (!title.empty()) {
    lines.push_back(title);
    // An empty line separates the title from the column headers.
    lines.emplace_back();
  }
  std::string header, rule;
  for (const Column& c : columns) {
    if (!header.empty()) {
      header += ' ';
      rule += ' ';
    }
    header += fit(c.header, c.width, c.align);
    rule += std::string(static_cast<size_t>(std::max(c.width, 0)), '-');
  }
  trimEnd(header);
  lines.push_back(header);
  lines.push_back(rule);
  Value empty = str("");
  for (size_t r = 0; r < rows.size(); ++r) {
    std::string line;
    const Value& row = rows[r].deref();
    for (size_t k = 0; k < columns.size(); ++k) {
      const Column& c = columns[k];
      // Stays nil when no branch below sets it, such as for a field number beyond the end of the
      // row; the column still takes its full width.
      Value cell;
      if (c.data.isBlock()) {
        // The block receives the row and its 1-based number, so a column can show a running count
        // or a value computed from several fields.
        cell = evalBlock(c.data, {row, num(static_cast<int64_t>(r) + 1)});
      } else if (c.data.isNumeric() && row.isArray()) {
        int64_t i = c.data.asInteger();
        if (i >= 1 && i <= static_cast<int64_t>(row.asArray()->size())) cell = row.asArray()->items[static_cast<size_t>(i - 1)];
      } else if (!row.isArray()) {
        // In an array of plain values, each element is a row by itself, and a numbered column
        // shows that element whatever its number is.
        cell = row;
      }
      if (k) line += ' ';
      line += fit(services::toString(cell, &empty), c.width, c.align);
    }
    trimEnd(line);
    lines.push_back(line);
  }
  return lines;
}

// AddColumn( cHeader, nIndex or bData, [nWidth], [nAlign] ): the column's width defaults to its
// header's; nAlign 1 puts the texts on the right.
Value reportAddColumn(const Value& self, Args& a) {
  if (!controls::checkText("TReport:AddColumn", a[1])) return Value();
  // The default is at least 10 characters: the header "Name" gives 10 and a header of 14
  // characters gives 14. An explicit width is taken as it is, and fit yields nothing for 0 or
  // less.
  int64_t width = a.isNumeric(3) ? a.integer(3) : std::max<int64_t>(static_cast<int64_t>(a.string(1).size()), 10);
  // reportColumns reads these four elements by position, so their order and number must agree with
  // it.
  Value column = list({a[1], a[2], num(width), num(a.integer(4, 0))});
  Value columns = get(self, "ACOLUMNS");
  if (!columns.isArray()) {
    columns = list({});
    put(self, "ACOLUMNS", columns);
  }
  columns.asArray()->items.push_back(column);
  return column;
}

Value reportText(const Value& self, Args&) {
  std::string text;
  // Each line ends with CR and LF, the last one included.
  for (const auto& line : reportLines(self)) text += line + "\r\n";
  return str(text);
}

// ToFile( cFile ): the report as a text file; .F. (and cError) when it cannot be written.
Value reportToFile(const Value& self, Args& a) {
  if (!controls::checkText("TReport:ToFile", a[1])) return lgc(false);
  Args none(nullptr, 0);
  std::string text = reportText(self, none).asString().data();
  std::string file(a[1].asString());
  // CREATE_ALWAYS replaces an existing file, and the share mode 0 keeps others from opening it
  // while it is being written.
  HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD done = 0;
  // Success needs the file opened, the write accepted and the full length written; a short write
  // counts as a failure.
  bool ok = h != INVALID_HANDLE_VALUE && WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &done, nullptr) &&
            done == text.size();
  // The error code is read before CloseHandle, which could replace it with its own. It goes into
  // cError just when ok is false; after a success cError is emptied.
  DWORD code = GetLastError();
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  put(self, "CERROR", str(ok ? "" : "The report cannot be written to " + file + " (error " + std::to_string(code) + ")"));
  return lgc(ok);
}

// Print(): through the system's print dialog, in a fixed-pitch font, one page after another.
Value reportPrint(const Value& self, Args&) {
  PRINTDLGA dialog{};
  dialog.lStructSize = sizeof dialog;
  Value form = callFunction("GETACTIVEFORM");
  dialog.hwndOwner = form.isObject() ? hwndOf(form) : GetActiveWindow();
  // PD_RETURNDC makes the dialog return a device context for the chosen printer; it is released
  // with DeleteDC below. Page ranges and selections are switched off because the whole report is
  // printed.
  dialog.Flags = PD_RETURNDC | PD_NOSELECTION | PD_NOPAGENUMS;
  BOOL chosen = PrintDlgA(&dialog);
  settle();
  // Cancelling the dialog gives .F., the same answer as a print job that fails.
  if (!chosen || !dialog.hDC) return lgc(false);
  HDC dc = dialog.hDC;
  std::string title = getText(self, "FCTITLE");
  DOCINFOA doc{};
  doc.cbSize = sizeof doc;
  doc.lpszDocName = title.empty() ? "Report" : title.c_str();
  bool ok = StartDocA(dc, &doc) > 0;
  if (ok) {
    // Ten points in device units, plus a fifth for the line spacing. At 600 dots per inch MulDiv
    // gives 83, and 83 * 12 / 10 gives 99 units per line.
    int lineHeight = MulDiv(10, GetDeviceCaps(dc, LOGPIXELSY), 72) * 12 / 10;
    // A negative height asks for the character height without the internal leading, which is how
    // point sizes are meant.
    HFONT font = CreateFontA(-MulDiv(10, GetDeviceCaps(dc, LOGPIXELSY), 72), 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET,
                             0, 0, 0, FIXED_PITCH | FF_MODERN, "Courier New");
    // Half an inch of margin, 300 units at 600 dots per inch, serves as the left, top and bottom
    // border.
    int pageHeight = GetDeviceCaps(dc, VERTRES), margin = GetDeviceCaps(dc, LOGPIXELSY) / 2;
    int y = pageHeight;  // starts a page at the first line
    for (const auto& line : reportLines(self)) {
      // The starting value of y makes the first line open a page through the same test as a full
      // page does. The inner comparison then tells whether an earlier page has to be ended first.
      if (y + lineHeight > pageHeight - margin) {
        if (y != pageHeight) EndPage(dc);
        StartPage(dc);
        SelectObject(dc, font);
        y = margin;
      }
      TextOutA(dc, margin, y, line.c_str(), static_cast<int>(line.size()));
      y += lineHeight;
    }
    // Ends the page still open after the last line; y differs from pageHeight once a page has been
    // started.
    if (y != pageHeight) EndPage(dc);
    ok = EndDoc(dc) > 0;
    DeleteObject(font);
  }
  DeleteDC(dc);
  if (dialog.hDevMode) GlobalFree(dialog.hDevMode);
  if (dialog.hDevNames) GlobalFree(dialog.hDevNames);
  return lgc(ok);
}

}  // namespace
}  // namespace tarvel::fw

using namespace tarvel;
using namespace tarvel::fw;

// Refresh, Notify and Create replace the array browse's methods and pass on to them through
// castTo, so the display itself stays with TArrayBrowse.
TARVEL_CLASS_FUNCTION(VDBFBROWSE) {
  return FrameworkClass("VDbfBrowse", {"TArrayBrowse"})
      .property("cAlias", str(""))
      .data("aRecords", list({}))
      .inlineMethod("Create", fm("CREATE", &dbfCreate))
      .inlineMethod("Refresh", fm("REFRESH", &dbfRefresh))
      .inlineMethod("Notify", fm("NOTIFY", &dbfNotify))
      .create();
}
TARVEL_CLASS_FUNCTION(TDBFBROWSE) { return FrameworkClass("TDbfBrowse", {"VDbfBrowse"}).create(); }

// aArray is nil by default, and that is what makes reportLines read the work area.
TARVEL_CLASS_FUNCTION(VREPORT) {
  return FrameworkClass("VReport", {"TComponent"})
      .property("cTitle", str(""))
      .property("aArray", Value())
      .property("cAlias", str(""))
      .data("aColumns", list({}))
      .data("cError", str(""))
      .inlineMethod("AddColumn", fm("ADDCOLUMN", &reportAddColumn))
      .inlineMethod("Text", fm("TEXT", &reportText))
      .inlineMethod("ToFile", fm("TOFILE", &reportToFile))
      .inlineMethod("Print", fm("PRINT", &reportPrint))
      .create();
}
TARVEL_CLASS_FUNCTION(TREPORT) { return FrameworkClass("TReport", {"VReport"}).create(); }
