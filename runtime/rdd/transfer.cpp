// The database commands that go over many records: DBEVAL and its scope clauses, LOCATE and
// CONTINUE, LIST, and the transfers between tables and text files (COPY TO, APPEND FROM with the
// DELIMITED and SDF text formats, SORT, TOTAL, UPDATE, JOIN, the structure copies).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "area.h"

namespace tarvel::rdd {

// Takes rows of name, type, length and decimals, the shape __DBCREATE builds from a structure
// table below, with the path of the table about to be created.
std::vector<Field> structFromArray(const Value& aStruct, const std::string& file);

namespace {

Value S(std::string_view s) { return Value::string(s); }

// The scope clauses of one command. A numeric rec overrides whileBlock, next and rest, and leaves
// just forBlock to be tested; clauses not given stay NIL or false.
struct Scope {
  Value forBlock, whileBlock, next, rec;
  bool rest = false;
};

// Reads five consecutive arguments in the order FOR, WHILE, NEXT, RECORD, REST. Commands place the
// group differently, so first must match the call: __DBCOPY passes 3, which takes arguments 3 to 7
// and leaves 8 for the driver.
Scope scopeFrom(const Args& args, int first) {
  Scope s;
  s.forBlock = args[first];
  s.whileBlock = args[first + 1];
  s.next = args[first + 2];
  s.rec = args[first + 3];
  s.rest = args.logical(first + 4);
  return s;
}

// A missing block counts as true, so callers need not test for an absent clause. A block that
// answers something other than a logical counts as false.
bool holds(WorkArea& a, const Value& block) {
  if (!block.isBlock()) return true;
  Value v = inArea(a.number, [&] { return evalBlock(block); });
  return v.isLogical() && v.asLogical();
}

// Visits the records of the scope; fn answers false to stop.
template <class F>
void eachRecord(WorkArea& a, const Scope& s, F&& fn) {
  // RECORD n visits at most one record. A negative number becomes 0, the phantom record, and a
  // record that leaves the area at eof is not visited. FOR still applies.
  if (s.rec.isNumeric()) {
    a.goTo(uint32_t(std::max<int64_t>(0, s.rec.asInteger())));
    if (!a.eof && holds(a, s.forBlock)) fn();
    return;
  }
  // NEXT, WHILE and REST start at the current record. With FOR alone, or with no clause, the scan
  // starts at the top.
  bool fromHere = s.next.isNumeric() || s.whileBlock.isBlock() || s.rest;
  if (!fromHere) a.goTop();
  // -1 means no limit. The count covers the records passed over as well as those that match: NEXT
  // 5 with a FOR that holds for two of them visits five records and calls fn twice.
  int64_t left = s.next.isNumeric() ? std::max<int64_t>(0, s.next.asInteger()) : -1;
  while (!a.eof && left != 0) {
    if (!holds(a, s.whileBlock)) break;
    // Stopping here comes before the skip, so the area stays on the record fn refused; __DBLOCATE
    // depends on this to end on its hit.
    if (holds(a, s.forBlock) && !fn()) break;
    if (left > 0) --left;
    // The skip also follows the last counted record, so NEXT 1 leaves the area one record further
    // on, not on the record it visited.
    a.skip(1);
  }
}

// Normalises a field list to bare upper-case names: " cust->name " becomes "NAME". Anything but an
// array gives an empty list, and elements that are not strings are left out.
std::vector<std::string> names(const Value& list) {
  std::vector<std::string> out;
  if (!list.isArray()) return out;
  for (const Value& v : list.asArray()->items) {
    if (!v.isString()) continue;
    std::string n = upper(v.asString());
    // For an all-blank name the search answers npos, so erase clears the whole string and the
    // emptiness test below drops it.
    n.erase(0, n.find_first_not_of(' '));
    while (!n.empty() && n.back() == ' ') n.pop_back();
    size_t arrow = n.find("->");
    if (arrow != std::string::npos) n = n.substr(arrow + 2);
    if (!n.empty()) out.push_back(n);
  }
  return out;
}

// The source's fields a transfer works on: those named (in their order), or all.
std::vector<int> chosenFields(Table& t, const Value& list) {
  std::vector<int> out;
  std::vector<std::string> n = names(list);
  // An empty list stands for all fields, in table order.
  if (n.empty()) {
    for (size_t i = 0; i < t.fields().size(); ++i) out.push_back(int(i));
    return out;
  }
  // Names the table does not have are skipped without an error. A list made up of such names
  // therefore yields no fields, not all of them.
  for (const std::string& name : n) {
    int i = t.fieldIndex(name);
    if (i >= 0) out.push_back(i);
  }
  return out;
}

// Trailing blanks are trimmed, and a missing or blank name selects the default driver.
std::string driverOf(const Value& v) {
  std::string d = v.isString() ? upper(v.asString()) : std::string();
  while (!d.empty() && d.back() == ' ') d.pop_back();
  return d.empty() ? defaultDriver() : d;
}

// Opens a table in a free area for the length of a transfer.
struct TempArea {
  int number = 0;
  TempArea(const std::string& driver, const std::string& path, bool readOnly) {
    int prev = currentAreaNumber();
    number = freeArea();
    selectArea(number);
    // The area number makes the alias differ between temporary areas that are open at the same
    // time.
    std::string alias = "__TMP" + std::to_string(number);
    try {
      useArea(driver, path, alias, false, readOnly);
    } catch (...) {
      // The destructor does not run for an object whose constructor throws, so the caller's area
      // must be selected again here before the error travels on.
      selectArea(prev);
      throw;
    }
    selectArea(prev);
  }
  // Runs also when DbAbort unwinds through the transfer, so the table is closed and the caller's
  // selection restored on errors too.
  ~TempArea() {
    int prev = currentAreaNumber();
    closeArea(number);
    selectArea(prev);
  }
  WorkArea& area() { return *rdd::area(number); }
};

// Copies the fields of the same name from the current record of one table to another's.
void copyRecord(Table& from, const std::vector<int>& fields, WorkArea& to) {
  for (int i : fields) {
    // Fields are paired by name, not by position; one the target lacks is passed over.
    int j = to.table.fieldIndex(from.fields()[size_t(i)].name);
    if (j < 0) continue;
    Value v = from.getField(i);
    const Field& tf = to.table.fields()[size_t(j)];
    // Types must agree, with memo and character treated as one type: C copies to M and M to C, but
    // an N field is not copied to a C field of the same name.
    if ((tf.type == 'M' ? 'C' : tf.type) != (from.fields()[size_t(i)].type == 'M' ? 'C' : from.fields()[size_t(i)].type))
      continue;
    to.putField(j, v);
  }
  // The flag is set here but not cleared, so the target record is expected to be a fresh,
  // undeleted one. __DBTOTAL clears it again after the copy.
  if (from.deleted()) to.setDeleted(true);
}

std::vector<Field> subset(Table& t, const std::vector<int>& fields) {
  std::vector<Field> out;
  for (int i : fields) out.push_back(t.fields()[size_t(i)]);
  return out;
}

std::string textFile(const Value& name) { return tableFile(name.isString() ? name.asString() : "", ".txt", true); }

bool readText(const std::string& path, std::string& out) {
  DbFile f;
  if (!f.open(path, true, false)) return false;
  int64_t n = f.size();
  out.assign(size_t(n), '\0');
  // Cuts the buffer to the count really read, so a short read leaves no zero bytes at the end of
  // the text.
  out.resize(size_t(f.readAt(0, out.data(), n)));
  return true;
}

void writeText(const std::string& path, const std::string& text) {
  DbFile f;
  if (!f.create(path)) fail(EG_CREATE, 1004, "COPY", path, os::lastError());
  f.writeAt(0, text.data(), int64_t(text.size()));
}

// Splits text at CR LF, a lone CR or a lone LF, and stops at the end-of-file byte 0x1A. An empty
// line between others is kept as an empty string, which the import commands turn into a record.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n\x1A", start);
    if (end == std::string::npos) end = text.size();
    // An end mark at the start of a line adds no line: "a", CR LF, 0x1A gives just "a". After text
    // without a line end, the text before the mark is kept as the last line.
    if (end < text.size() && text[end] == '\x1A' && end == start) break;
    out.push_back(text.substr(start, end - start));
    if (end < text.size() && text[end] == '\x1A') break;
    // CR LF is one line end; without this step each such pair would produce an extra empty line.
    if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
  return out;
}

// The value of a text field for a field of the given type.
Value fromText(const Field& f, std::string_view t) {
  std::string s(t);
  switch (f.type) {
    case 'N': {
      size_t b = s.find_first_not_of(' ');
      // strtod reads the leading number and ignores what follows it, so "  12.50x" gives 12.5. A
      // blank or empty piece is 0.
      double d = b == std::string::npos ? 0 : std::strtod(s.c_str() + b, nullptr);
      return Value::number(d, f.len, f.dec);
    }
    case 'D': {
      size_t b = s.find_first_not_of(' ');
      // Expects eight characters in year, month, day order, as DBF stores dates; a blank piece
      // gives the empty date.
      return Value::date(b == std::string::npos ? 0 : dateFromDtos(s.substr(b, 8)));
    }
    case 'L':
      // Judges the first character that is not blank. For an all-blank piece the index falls back
      // to 0, where the blank matches none of the letters and the result is false.
      return Value::logical(!s.empty() && std::strchr("TtYy", s[s.find_first_not_of(' ') == std::string::npos ? 0 : s.find_first_not_of(' ')]));
    default:
      while (!s.empty() && s.back() == ' ') s.pop_back();
      return S(s);
  }
}

}  // namespace

// ---- record loops ----

TARVEL_FUNCTION(DBEVAL) {
  return guarded([&] {
    WorkArea& a = requireArea("DBEVAL");
    Value block = args[1];
    // The callback answers true whatever the block returns, so the scope clauses alone decide
    // where the loop ends.
    eachRecord(a, scopeFrom(args, 2), [&] {
      inArea(a.number, [&] { return evalBlock(block); });
      return true;
    });
    return Value();
  });
}

TARVEL_FUNCTION(__DBLOCATE) {
  return guarded([&] {
    WorkArea& a = requireArea("__DBLOCATE");
    Scope s = scopeFrom(args, 1);
    // FOR and WHILE are kept in the area for __DBCONTINUE, while NEXT, RECORD and REST apply to
    // this search alone. A missing FOR is stored as a block that answers true, so each record
    // tried matches.
    a.locateFor = s.forBlock.isBlock() ? s.forBlock : nativeBlock([](Args&) { return Value::logical(true); });
    a.locateWhile = s.whileBlock;
    a.locateActive = true;
    bool hit = false;
    Scope search = s;
    // FOR is taken out of the scope and tested in the callback, which needs to see the match to
    // record it and stop the loop.
    search.forBlock = Value();
    eachRecord(a, search, [&] {
      if (holds(a, a.locateFor)) {
        hit = true;
        return false;
      }
      return true;
    });
    // When NEXT ran out or WHILE failed, the area still stands on a real record. Moving to record
    // 0 makes a failed search end on the phantom record.
    if (!hit && !a.eof) a.goTo(0);
    a.found = hit;
    return Value();
  });
}

TARVEL_FUNCTION(__DBCONTINUE) {
  return guarded([&] {
    WorkArea& a = requireArea("__DBCONTINUE");
    // Without an earlier LOCATE in this area nothing changes, neither the position nor the found
    // flag.
    if (!a.locateActive) return Value();
    bool hit = false;
    // Starts behind the current record; otherwise the previous hit would be found again.
    if (!a.eof) a.skip(1);
    while (!a.eof) {
      if (a.locateWhile.isBlock() && !holds(a, a.locateWhile)) break;
      if (holds(a, a.locateFor)) {
        hit = true;
        break;
      }
      a.skip(1);
    }
    if (!hit && !a.eof) a.goTo(0);
    a.found = hit;
    return Value();
  });
}

TARVEL_FUNCTION(__DBLIST) {
  return guarded([&] {
    WorkArea& a = requireArea("__DBLIST");
    bool off = args.logical(1);
    std::vector<Value> cols = args[2].isArray() ? args[2].asArray()->items : std::vector<Value>();
    bool all = args.logical(3);
    Scope s = scopeFrom(args, 4);
    std::string toFile = args.isString(10) ? std::string(args.string(10)) : std::string();
    std::string text;
    auto line = [&] {
      std::vector<Value> out;
      if (!off) out.push_back(S(numberToString(Value::integer(a.table.recNo()), 7, 0)));
      for (const Value& c : cols) out.push_back(inArea(a.number, [&] { return evalBlock(c); }));
      // Without a file each line goes out through QOUT at once. With a file the values are joined
      // with single blanks and collected, then written in one piece after the loop, even when no
      // record matched.
      if (toFile.empty()) {
        callFunction("QOUT", out);
      } else {
        std::string l;
        for (size_t i = 0; i < out.size(); ++i) l += (i ? " " : "") + displayText(out[i]);
        text += l + os::newLine();
      }
      return true;
    };
    // With neither ALL nor a scope clause, LIST shows just the current record, and nothing at eof.
    if (!all && !s.forBlock.isBlock() && !s.whileBlock.isBlock() && !s.next.isNumeric() && !s.rec.isNumeric() && !s.rest) {
      if (!a.eof) line();
    } else {
      eachRecord(a, s, line);
    }
    if (!toFile.empty()) writeText(tableFile(toFile, ".txt", true), text);
    return Value();
  });
}

// ---- structures ----

TARVEL_FUNCTION(__DBCOPYSTRUCT) {
  return guarded([&] {
    WorkArea& a = requireArea("__DBCOPYSTRUCT");
    std::vector<int> f = chosenFields(a.table, args[2]);
    Table::create(tableFile(args.string(1), ".dbf", true), subset(a.table, f), a.table.driver());
    return Value();
  });
}

TARVEL_FUNCTION(__DBCOPYXSTRUCT) {
  return guarded([&] {
    WorkArea& a = requireArea("__DBCOPYXSTRUCT");
    std::string path = tableFile(args.string(1), ".dbf", true);
    std::vector<Field> x = {{"FIELD_NAME", 'C', 10, 0, 0}, {"FIELD_TYPE", 'C', 1, 0, 0}, {"FIELD_LEN", 'N', 3, 0, 0},
                            {"FIELD_DEC", 'N', 3, 0, 0}};
    Table::create(path, x, "DBFNTX");
    std::vector<Field> fields = a.table.fields();
    TempArea out("DBFNTX", path, false);
    for (const Field& f : fields) {
      out.area().append();
      out.area().putField(0, S(f.name));
      out.area().putField(1, S(std::string(1, f.type)));
      // A character length can exceed what one byte holds, so it is split: 300 is stored as length
      // 44 and decimals 1, since 1 * 256 + 44 = 300. __DBCREATE joins the two again.
      out.area().putField(2, Value::integer(f.type == 'C' ? f.len % 256 : f.len));
      out.area().putField(3, Value::integer(f.type == 'C' ? f.len / 256 : f.dec));
    }
    return Value();
  });
}

TARVEL_FUNCTION(__DBCREATE) {
  // Reset before guarded, so a flag left over from an earlier open is not mistaken for the result
  // of this one.
  netErrFlag() = false;
  return guarded([&] {
    std::string path = tableFile(args.string(1), ".dbf", true);
    std::string driver = driverOf(args[3]);
    std::vector<Field> fields;
    if (args.isString(2) && !args.string(2).empty()) {
      // The structure table is open just for this block. Its area is closed and the old selection
      // restored before the new table is created and opened below.
      TempArea from(driver, tableFile(args.string(2), ".dbf", false), true);
      WorkArea& x = from.area();
      for (x.goTop(); !x.eof; x.skip(1)) {
        Field f;
        f.name = upper(x.table.getField(0).asString());
        while (!f.name.empty() && f.name.back() == ' ') f.name.pop_back();
        std::string t(x.table.getField(1).asString());
        f.type = t.empty() ? 'C' : char(std::toupper(t[0]));
        f.len = int(x.table.getField(2).asInteger());
        f.dec = int(x.table.getField(3).asInteger());
        if (f.type == 'C') {
          // Joins the split length of long character fields: length 44 with decimals 1 becomes 300
          // with no decimals.
          f.len += f.dec * 256;
          f.dec = 0;
        }
        fields.push_back(f);
      }
      // The rows are turned into an array so that structFromArray builds the final field list from
      // the same form a script would pass.
      Value arr = Value::array(new Array());
      for (const Field& f : fields) {
        auto* row = new Array();
        row->items = {S(f.name), S(std::string(1, f.type)), Value::integer(f.len), Value::integer(f.dec)};
        arr.asArray()->items.push_back(Value::array(row));
      }
      fields = structFromArray(arr, path);
    } else {
      // Without a structure table the new table is itself an empty structure table, with the four
      // columns __DBCOPYXSTRUCT writes.
      fields = {{"FIELD_NAME", 'C', 10, 0, 0}, {"FIELD_TYPE", 'C', 1, 0, 0}, {"FIELD_LEN", 'N', 3, 0, 0},
                {"FIELD_DEC", 'N', 3, 0, 0}};
    }
    Table::create(path, fields, driver);
    // Selecting a free area first keeps the table in the current area open; otherwise useArea
    // works on the current one.
    if (args.logical(4)) selectArea(freeArea());
    useArea(driver, path, std::string(args.string(5)), false, false);
    return Value();
  });
}

// ---- between tables ----

TARVEL_FUNCTION(__DBCOPY) {
  return guarded([&] {
    WorkArea& a = requireArea("__DBCOPY");
    a.settle();
    std::string driver = driverOf(args[8]);
    std::vector<int> f = chosenFields(a.table, args[2]);
    std::string path = tableFile(args.string(1), ".dbf", true);
    Table::create(path, subset(a.table, f), driver);
    TempArea out(driver, path, false);
    // The scope runs over the source area while the target grows in its own, so FOR and WHILE
    // blocks see source records. Deleted records that are visited are copied with their flag.
    eachRecord(a, scopeFrom(args, 3), [&] {
      out.area().append();
      copyRecord(a.table, f, out.area());
      return true;
    });
    return Value();
  });
}

TARVEL_FUNCTION(__DBAPP) {
  return guarded([&] {
    WorkArea& a = requireArea("__DBAPP");
    a.settle();
    std::string driver = driverOf(args[8]);
    TempArea in(driver, tableFile(args.string(1), ".dbf", false), true);
    WorkArea& src = in.area();
    // The field list is looked up in the source table; copyRecord then drops those the target
    // lacks or holds with another type.
    std::vector<int> f = chosenFields(src.table, args[2]);
    // The scope applies to the file being read, not to the table that receives the records.
    eachRecord(src, scopeFrom(args, 3), [&] {
      a.append();
      copyRecord(src.table, f, a);
      return true;
    });
    a.settle();
    return Value();
  });
}

TARVEL_FUNCTION(__DBSDF) {
  return guarded([&] {
    WorkArea& a = requireArea("__DBSDF");
    a.settle();
    std::string path = textFile(args[2]);
    std::vector<int> f = chosenFields(a.table, args[3]);
    // True exports the current table to text, false appends the text to it. The scope clauses
    // apply to the export; the import takes each line of the file.
    if (args.logical(1)) {
      std::string text;
      eachRecord(a, scopeFrom(args, 4), [&] {
        for (int i : f) {
          const Field& fd = a.table.fields()[size_t(i)];
          if (fd.type == 'M') continue;
          // Fields go out at full width with nothing between them: C 10, N 5 and D 8 make a line
          // of 23 bytes. The import cuts lines at the same widths, so both sides must leave out
          // memo fields.
          text.append(a.table.rawField(i));
        }
        text += "\r\n";
        return true;
      });
      // The end mark is the byte at which lines() stops when the file is read back.
      text += '\x1A';
      writeText(path, text);
    } else {
      std::string text;
      if (!readText(path, text)) fail(EG_OPEN, 1001, "APPEND FROM", path, os::lastError());
      for (const std::string& l : lines(text)) {
        a.append();
        size_t at = 0;
        for (int i : f) {
          const Field& fd = a.table.fields()[size_t(i)];
          if (fd.type == 'M') continue;
          // A line that is too short gives cut or empty pieces, which fromText turns into blank
          // text, 0, an empty date or false. The test on at is needed because substr throws for a
          // start past the end.
          std::string_view piece = at < l.size() ? std::string_view(l).substr(at, size_t(fd.len)) : std::string_view();
          at += size_t(fd.len);
          a.putField(i, fromText(fd, piece));
        }
      }
      a.settle();
    }
    return Value();
  });
}

TARVEL_FUNCTION(__DBDELIM) {
  return guarded([&] {
    WorkArea& a = requireArea("__DBDELIM");
    a.settle();
    std::string path = textFile(args[2]);
    std::string delim = args.isString(3) ? std::string(args.string(3)) : std::string();
    // BLANK separates fields with one blank and uses no quotes. Otherwise the separator is a comma
    // and the first character of the argument is the quote, a double quote when the argument is
    // empty or missing.
    bool blank = upper(delim) == "BLANK";
    char quote = blank ? 0 : (delim.empty() ? '"' : delim[0]);
    char sep = blank ? ' ' : ',';
    std::vector<int> f = chosenFields(a.table, args[4]);
    if (args.logical(1)) {
      std::string text;
      eachRecord(a, scopeFrom(args, 5), [&] {
        bool firstOut = true;
        for (int i : f) {
          const Field& fd = a.table.fields()[size_t(i)];
          if (fd.type == 'M') continue;
          if (!firstOut) text += sep;
          firstOut = false;
          std::string raw(a.table.rawField(i));
          switch (fd.type) {
            case 'C':
              while (!raw.empty() && raw.back() == ' ') raw.pop_back();
              if (quote) text += quote;
              text += raw;
              if (quote) text += quote;
              break;
            case 'N':
              // Numbers are stored padded on the left, so "   12.50" goes out as 12.50. A field of
              // blanks becomes empty, because erasing up to npos is replaced by erasing its full
              // size.
              raw.erase(0, raw.find_first_not_of(' ') == std::string::npos ? raw.size() : raw.find_first_not_of(' '));
              text += raw;
              break;
            case 'L': text += (raw[0] == 'T' || raw[0] == 't' || raw[0] == 'Y' || raw[0] == 'y') ? 'T' : 'F'; break;
            default: text += raw; break;
          }
        }
        text += "\r\n";
        return true;
      });
      text += '\x1A';
      writeText(path, text);
    } else {
      std::string text;
      if (!readText(path, text)) fail(EG_OPEN, 1001, "APPEND FROM", path, os::lastError());
      for (const std::string& l : lines(text)) {
        // Split on the separator outside the quotes.
        std::vector<std::string> parts;
        std::string cur;
        bool inQuote = false;
        for (char c : l) {
          // Quotes are dropped and just switch the state, so a separator between them belongs to
          // the text: "Smith, J",12 gives the two parts Smith, J and 12.
          if (quote && c == quote) {
            inQuote = !inQuote;
            continue;
          }
          if (c == sep && !inQuote) {
            parts.push_back(cur);
            cur.clear();
            continue;
          }
          cur += c;
        }
        // The last part has no separator behind it and must be added here. An empty line therefore
        // still has one, empty, part.
        parts.push_back(cur);
        a.append();
        size_t k = 0;
        for (int i : f) {
          const Field& fd = a.table.fields()[size_t(i)];
          if (fd.type == 'M') continue;
          // Fields beyond the last part keep the blanks of the appended record; parts beyond the
          // last field are ignored.
          if (k >= parts.size()) break;
          a.putField(i, fromText(fd, parts[k++]));
        }
      }
      a.settle();
    }
    return Value();
  });
}

TARVEL_FUNCTION(__DBSORT) {
  return guarded([&] {
    WorkArea& a = requireArea("__DBSORT");
    a.settle();
    struct Key {
      int field;
      bool desc, nocase;
    };
    std::vector<Key> keys;
    if (args[2].isArray())
      for (const Value& v : args[2].asArray()->items) {
        if (!v.isString()) continue;
        std::string s = upper(v.asString());
        Key k{-1, false, false};
        size_t slash = s.find('/');
        std::string name = s.substr(0, slash);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        name.erase(0, name.find_first_not_of(' ') == std::string::npos ? name.size() : name.find_first_not_of(' '));
        // Options follow a slash: "NAME /DC" sorts NAME descending without regard to case. Other
        // letters have no effect, so /A equals the default ascending order.
        if (slash != std::string::npos) {
          std::string opts = s.substr(slash + 1);
          k.desc = opts.find('D') != std::string::npos;
          k.nocase = opts.find('C') != std::string::npos;
        }
        k.field = a.table.fieldIndex(name);
        // Unlike a field list, where unknown names are skipped, an unknown sort key raises an
        // error, before the target file is created.
        if (k.field < 0) fail(EG_ARG, 1001, "__DBSORT", name, 0, "DBCMD");
        keys.push_back(k);
      }
    // Holds the key values and raw record of each visited row in memory. Memo texts are kept apart
    // in memos, at the same index, because the raw record carries just a block number of the
    // source's memo file.
    std::vector<std::pair<std::vector<Value>, std::string>> rows;
    std::vector<std::vector<std::string>> memos;
    std::vector<int> all = chosenFields(a.table, Value());
    eachRecord(a, scopeFrom(args, 3), [&] {
      std::vector<Value> k;
      for (const Key& key : keys) k.push_back(a.table.getField(key.field));
      rows.emplace_back(std::move(k), a.table.record());
      std::vector<std::string> m;
      for (int i : all)
        if (a.table.fields()[size_t(i)].type == 'M') m.push_back(std::string(a.table.getField(i).asString()));
      memos.push_back(std::move(m));
      return true;
    });
    std::vector<size_t> idx(rows.size());
    for (size_t i = 0; i < idx.size(); ++i) idx[i] = i;
    // Sorts indexes, not rows, so that rows and memos stay paired. Equal keys keep the order in
    // which the scope visited them, in descending sorts too, since negating 0 changes nothing.
    std::stable_sort(idx.begin(), idx.end(), [&](size_t x, size_t y) {
      for (size_t k = 0; k < keys.size(); ++k) {
        const Value& u = rows[x].first[k];
        const Value& w = rows[y].first[k];
        int c = 0;
        if (u.isString()) {
          std::string p(u.asString()), q(w.asString());
          if (keys[k].nocase) {
            p = upper(p);
            q = upper(q);
          }
          c = p < q ? -1 : p > q ? 1 : 0;
        } else if (u.isNumeric()) {
          c = u.asDouble() < w.asDouble() ? -1 : u.asDouble() > w.asDouble() ? 1 : 0;
        } else if (u.isDateTime()) {
          c = u.julian() < w.julian() ? -1 : u.julian() > w.julian() ? 1 : 0;
        } else if (u.isLogical()) {
          // False sorts before true.
          c = int(u.asLogical()) - int(w.asLogical());
        }
        if (keys[k].desc) c = -c;
        if (c) return c < 0;
      }
      return false;
    });
    std::string path = tableFile(args.string(1), ".dbf", true);
    std::string driver = driverOf(args[8]);
    Table::create(path, a.table.fields(), driver);
    TempArea out(driver, path, false);
    for (size_t i : idx) {
      out.area().append();
      // The target was created with the same field list, so the raw buffer can be taken over
      // whole, deleted flag included.
      out.area().table.setRecord(rows[i].second);
      size_t m = 0;
      for (int f : all)
        if (a.table.fields()[size_t(f)].type == 'M') {
          // The copied buffer still holds a block number of the source's memo file. Storing an
          // empty text first clears it, so the real text is not written over an unrelated block of
          // the new memo file.
          out.area().table.putField(f, S(""));
          out.area().table.putField(f, S(memos[i][m++]));
        }
    }
    return Value();
  });
}

TARVEL_FUNCTION(__DBTOTAL) {
  return guarded([&] {
    WorkArea& a = requireArea("__DBTOTAL");
    a.settle();
    Value keyBlock = args[2];
    std::vector<int> sums;
    for (const std::string& n : names(args[3])) {
      int i = a.table.fieldIndex(n);
      if (i >= 0 && a.table.fields()[size_t(i)].type == 'N') sums.push_back(i);
    }
    std::vector<Field> fields;
    std::vector<int> kept;
    // Memo fields are left out of the totals table, so field positions in the two tables can
    // differ.
    for (size_t i = 0; i < a.table.fields().size(); ++i)
      if (a.table.fields()[i].type != 'M') {
        fields.push_back(a.table.fields()[i]);
        kept.push_back(int(i));
      }
    std::string path = tableFile(args.string(1), ".dbf", true);
    std::string driver = driverOf(args[9]);
    Table::create(path, fields, driver);
    TempArea out(driver, path, false);
    WorkArea& o = out.area();
    bool open = false;
    Value lastKey;
    std::vector<double> totals(sums.size());
    // Writes the sums into the record of the group being finished. The open flag makes the call
    // harmless before the first group, when o has no record yet.
    auto close = [&] {
      if (!open) return;
      for (size_t k = 0; k < sums.size(); ++k) {
        // Looked up by name because of the omitted memo fields. The lookup succeeds, since sums
        // holds just numeric fields and those are all kept.
        int j = o.table.fieldIndex(a.table.fields()[size_t(sums[k])].name);
        const Field& f = o.table.fields()[size_t(j)];
        o.putField(j, Value::number(totals[k], f.len, f.dec));
      }
      open = false;
    };
    eachRecord(a, scopeFrom(args, 4), [&] {
      Value key = inArea(a.number, [&] { return evalBlock(keyBlock); });
      // Groups are runs of equal neighbouring keys, so the source must be in key order: keys A, A,
      // B, A produce three records, not two.
      bool same = open && opEqual(key, lastKey).asLogical();
      if (!same) {
        close();
        o.append();
        // The first record of a group supplies the fields that are not summed. Its deleted flag is
        // cleared, as the total stands for the whole group.
        copyRecord(a.table, kept, o);
        o.setDeleted(false);
        std::fill(totals.begin(), totals.end(), 0.0);
        lastKey = key;
        open = true;
      }
      for (size_t k = 0; k < sums.size(); ++k) totals[k] += a.table.getField(sums[k]).asDouble();
      return true;
    });
    // No key change follows the last group, so its sums must be written here.
    close();
    return Value();
  });
}

TARVEL_FUNCTION(__DBUPDATE) {
  return guarded([&] {
    WorkArea& target = requireArea("__DBUPDATE");
    target.settle();
    int n = areaOfAlias(args.string(1));
    if (!n) fail(EG_NOALIAS, 1002, "__DBUPDATE", args.string(1), 0, "DBCMD");
    WorkArea& src = *area(n);
    Value keyBlock = args[2];
    bool random = args.logical(3);
    Value assign = args[4];
    target.goTop();
    for (src.goTop(); !src.eof; src.skip(1)) {
      Value key = inArea(src.number, [&] { return evalBlock(keyBlock); });
      bool hit = false;
      // Three ways to find the target record: a seek when records come in random order and
      // target.current() is set, a scan from the top for each source record when it is not, and
      // otherwise a single forward pass over both tables.
      if (random && target.current()) {
        hit = target.seek(key, false, false);
      } else {
        if (random) target.goTop();
        while (!target.eof) {
          Value tk = inArea(target.number, [&] { return evalBlock(keyBlock); });
          if (opEqual(tk, key).asLogical()) {
            hit = true;
            break;
          }
          // In the forward pass both tables must ascend by key. A larger target key ends the
          // search without moving on, so it is tried against the next source record: for source
          // keys 1, 3 and target keys 2, 3, key 1 stops at 2 and key 3 then reaches 3.
          if (!random && opLess(key, tk).asLogical()) break;
          target.skip(1);
        }
      }
      // Just the first matching target record is changed. The target stays on it, so in the
      // forward pass the next source record with the same key updates it again.
      if (hit) inArea(target.number, [&] { return evalBlock(assign); });
    }
    target.goTop();
    return Value();
  });
}

TARVEL_FUNCTION(__DBJOIN) {
  return guarded([&] {
    WorkArea& master = requireArea("__DBJOIN");
    master.settle();
    int n = areaOfAlias(args.string(1));
    if (!n) fail(EG_NOALIAS, 1002, "__DBJOIN", args.string(1), 0, "DBCMD");
    WorkArea& other = *area(n);
    std::vector<std::pair<WorkArea*, int>> cols;
    std::vector<Field> fields;
    // Keeps cols and fields in step, so output field k comes from cols[k]. A name already present
    // is not added again; without a list the master's fields come first and win over the other
    // table's.
    auto addField = [&](WorkArea* w, int i) {
      for (const Field& f : fields)
        if (f.name == w->table.fields()[size_t(i)].name) return;
      cols.emplace_back(w, i);
      fields.push_back(w->table.fields()[size_t(i)]);
    };
    std::vector<std::string> list = names(args[3]);
    if (list.empty()) {
      for (size_t i = 0; i < master.table.fields().size(); ++i) addField(&master, int(i));
      for (size_t i = 0; i < other.table.fields().size(); ++i) addField(&other, int(i));
    } else {
      // names() strips the alias, which is needed here to pick the table, so the list is read
      // again with its aliases. The first result just tells whether names were given.
      std::vector<std::string> raw;
      if (args[3].isArray())
        for (const Value& v : args[3].asArray()->items)
          if (v.isString()) raw.push_back(upper(v.asString()));
      for (std::string s : raw) {
        s.erase(0, s.find_first_not_of(' ') == std::string::npos ? s.size() : s.find_first_not_of(' '));
        while (!s.empty() && s.back() == ' ') s.pop_back();
        size_t arrow = s.find("->");
        WorkArea* w = &master;
        if (arrow != std::string::npos) {
          int m = areaOfAlias(s.substr(0, arrow));
          // An unknown alias leaves the master as the table to search.
          if (m) w = area(m);
          s = s.substr(arrow + 2);
        }
        int i = w->table.fieldIndex(s);
        // A name not found in the master is tried in the other table; one found in neither is left
        // out.
        if (i < 0 && w == &master) {
          w = &other;
          i = w->table.fieldIndex(s);
        }
        if (i >= 0) addField(w, i);
      }
    }
    // Checked before the target file is created, so a list without a single usable field leaves no
    // file behind.
    if (fields.empty()) fail(EG_ARG, 1001, "__DBJOIN", {}, 0, "DBCMD");
    std::string path = tableFile(args.string(2), ".dbf", true);
    Table::create(path, fields, master.table.driver());
    TempArea out(master.table.driver(), path, false);
    Value forBlock = args[4];
    // Each master record is paired with each record of the other table, so 100 and 50 records mean
    // 5000 evaluations of the FOR block, done in the master's area.
    for (master.goTop(); !master.eof; master.skip(1))
      for (other.goTop(); !other.eof; other.skip(1)) {
        if (!holds(master, forBlock)) continue;
        out.area().append();
        for (size_t k = 0; k < cols.size(); ++k) out.area().putField(int(k), cols[k].first->table.getField(cols[k].second));
      }
    return Value();
  });
}

}  // namespace tarvel::rdd
