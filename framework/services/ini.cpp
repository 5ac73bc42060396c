// TIni: settings in an INI file, written as text and read back in the type of the caller's
// default (a number, a date, a logical or a text).
//
// Every read and write is one call of the profile functions (profile.cpp); an empty cFileName
// means the system's settings file. A write that the platform refuses leaves the file as it was
// and puts the reason into cError ("" after a write that succeeded).
#include <windows.h>

#include <algorithm>

#include "framework/core/vlclass.h"
#include "services.h"

namespace tarvel::services {

namespace {

// The texts given to these two accessors are the property names registered in VINI at the end; a
// rename has to change both places.
const PropertyField fileName("cFileName");
const PropertyField bufferSize("nBuffer");

// A cFileName that holds no text counts as empty, which the profile calls take as the system's
// settings file. The methods that must not touch that file test this result for empty first.
std::string iniFile(const Value& self) {
  Value v = fileName.get(self);
  return v.isString() ? std::string(v.asString()) : std::string();
}

// A numeric nBuffer is held between 2 and 16777216 (1 << 24) before it is narrowed to int, so 0
// gives 2 and 20000000 gives 16777216. Any other type gives the default size.
int iniBuffer(const Value& self) {
  Value v = bufferSize.get(self);
  return v.isNumeric() ? static_cast<int>(std::clamp<int64_t>(v.asInteger(), 2, 1 << 24)) : profile::DEFAULT_BUFFER;
}

// A section or entry name: text, or a run-time error that names the method.
bool nameArg(Args& args, int i, const char* method, std::string* out) {
  // An empty text passes this check. The output is set only on success, and callers return at once
  // on false, so a bad name never reaches a profile call.
  if (args.isString(i)) {
    *out = std::string(args.string(i));
    return true;
  }
  raise(EG_ARG, 3012, std::string("TIni:") + method, args.toArray(), "TINI",
        std::string("Argument ") + std::to_string(i) + " of TIni:" + method + " must be a text");
  return false;
}

// Each write replaces cError, so after a method that makes several writes it tells only how the
// last one went.
void setError(const Value& self, const std::string& error) { setData(self, "CERROR", Value::string(error)); }

// A null value removes the entry and a null key removes the whole section; a pointer to an empty
// text instead keeps the entry with nothing after its "=".
bool writeEntry(const Value& self, const std::string* section, const std::string* key, const std::string* value) {
  std::string error;
  bool ok = profile::write(iniFile(self), section, key, value, &error);
  setError(self, error);
  return ok;
}

// Trims spaces only, tabs stay: "  a b " has its first non-blank at 2 and its last at 4, giving
// the 3 characters "a b". The early return matters because substr throws when it starts at npos.
std::string alltrim(const std::string& s) {
  size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

std::vector<std::string> sectionEntries(const Value& self, const std::string& section) {
  return profile::splitZeros(profile::readSection(iniFile(self), section, iniBuffer(self)));
}

Value textArray(const std::vector<std::string>& items) {
  auto* a = make<Array>();
  Value v = Value::array(a);
  for (const auto& s : items) a->items.push_back(Value::string(s));
  return v;
}

// Splits at the first "=", so "path=a=b" gives "path" and "a=b". An entry without "=" gives an
// empty key and the whole entry as its value.
std::pair<std::string, std::string> splitEntry(const std::string& entry) {
  size_t eq = entry.find('=');
  if (eq == std::string::npos) return {"", entry};
  return {entry.substr(0, eq), entry.substr(eq + 1)};
}

// ---- methods ----

Value create(const Value& self, Args& args) {
  // An argument that is not a text leaves cFileName as it was.
  if (args.isString(1)) fileName.set(self, args[1]);
  return self;
}

// Sent as a message rather than called directly, so a derived class's own Create runs.
Value newIni(const Value& self, Args& args) { return send(self, intern("CREATE"), args.data(), args.count()); }

// The default is turned into text for the read, and whatever comes back is converted by the
// default's type. With a default of 5 and no such entry, "5" is read and VAL makes it 5 again. A
// NIL default reads as an empty text and gives a text.
Value getEntry(const Value& self, Args& args) {
  std::string section, key;
  if (!nameArg(args, 1, "GetEntry", &section) || !nameArg(args, 2, "GetEntry", &key)) return Value();
  Value fallback = args[3];
  Type type = fallback.type();
  std::string text = profile::read(iniFile(self), section, key, fallback.isNil() ? "" : toString(fallback),
                                   iniBuffer(self));
  switch (type) {
    case Type::Integer:
    case Type::Double:
      return callFunction("VAL", {Value::string(text)});
    case Type::Date:
      return callFunction("CTOD", {Value::string(text)});
    case Type::Logical: {
      std::string up = upper(text);
      // True when the text is a non-empty piece of ".T.", so "t" and ".T." are true while "TRUE"
      // and "1" are false. The empty test is needed because find reports an empty text at position
      // 0.
      return Value::logical(!up.empty() && std::string_view(".T.").find(up) != std::string_view::npos);
    }
    default:
      return Value::string(text);
  }
}

// The value loses its outer spaces, texts included. The method answers NIL either way, so a
// refused write shows only in cError.
Value setEntry(const Value& self, Args& args) {
  std::string section, key;
  if (!nameArg(args, 1, "SetEntry", &section) || !nameArg(args, 2, "SetEntry", &key)) return Value();
  std::string text = alltrim(toString(args[3]));
  writeEntry(self, &section, &key, &text);
  return Value();
}

// Goes through the GETENTRY message, so an override of GetEntry also serves the typed getters, and
// a bad name is reported as GetEntry's. Only the section and entry are passed on; the fallback is
// fixed by the getter, today's date in the case of GetDate.
Value getWithDefault(const Value& self, Args& args, Value fallback) {
  return send(self, "GETENTRY", {args[1], args[2], std::move(fallback)});
}
Value getString(const Value& self, Args& args) { return getWithDefault(self, args, Value::string("")); }
Value getNumeric(const Value& self, Args& args) { return getWithDefault(self, args, Value::integer(0)); }
Value getDate(const Value& self, Args& args) { return getWithDefault(self, args, callFunction("DATE")); }
Value getLogical(const Value& self, Args& args) { return getWithDefault(self, args, Value::logical(false)); }

Value deleteEntry(const Value& self, Args& args) {
  std::string section, key;
  if (!nameArg(args, 1, "DeleteEntry", &section) || !nameArg(args, 2, "DeleteEntry", &key)) return Value();
  writeEntry(self, &section, &key, nullptr);
  return Value();
}

// Anything but a text means ";". An empty text is kept: GetArray then does not split, and SetArray
// joins with nothing in between.
std::string separatorArg(Args& args, int i) { return args.isString(i) ? std::string(args.string(i)) : ";"; }

// A missing entry and an empty one both give an empty array. The view s points into text, which
// therefore has to live until the pieces are copied.
Value getArray(const Value& self, Args& args) {
  Value text = send(self, "GETSTRING", {args[1], args[2]});
  std::string sep = separatorArg(args, 3);
  std::vector<std::string> pieces;
  std::string_view s = text.isString() ? text.asString() : std::string_view();
  if (!s.empty()) {
    // An empty separator would be found at start every time without moving it on, and the loop
    // below would never end.
    if (sep.empty()) {
      pieces.emplace_back(s);
    } else {
      size_t start = 0;
      // Empty pieces are kept: "a;;b" gives "a", "" and "b", and "a;" gives "a" and "".
      for (;;) {
        size_t at = s.find(sep, start);
        pieces.emplace_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) break;
        start = at + sep.size();
      }
    }
  }
  return textArray(pieces);
}

// Items are not escaped, so one that contains the separator comes back from GetArray as several.
Value setArray(const Value& self, Args& args) {
  std::string joined, sep = separatorArg(args, 4);
  const Value& items = args[3];
  if (!items.isArray()) {
    raise(EG_ARG, 3012, "TIni:SetArray", args.toArray(), "TINI", "Argument 3 of TIni:SetArray must be an array");
    return Value();
  }
  // A flag rather than a test for an empty joined text, so that leading empty items keep their
  // separator: {"", "a"} becomes ";a".
  bool first = true;
  for (const Value& item : items.asArray()->items) {
    if (!first) joined += sep;
    joined += alltrim(toString(item));
    first = false;
  }
  return send(self, "SETENTRY", {args[1], args[2], Value::string(joined)});
}

Value addSection(const Value& self, Args& args) {
  std::string section;
  if (!nameArg(args, 1, "AddSection", &section)) return Value();
  // Writing a placeholder entry creates the section and removing it leaves the bare header; for
  // "Main" the key is "__Main__". The removal runs only after a successful write, so the reason
  // for a refusal stays in cError.
  std::string key = "__" + section + "__", empty;
  if (writeEntry(self, &section, &key, &empty)) writeEntry(self, &section, &key, nullptr);
  return Value();
}

// Adds to the section or overwrites in it; entries not named in the array stay. Elements that are
// not arrays of at least two items are skipped.
Value setSection(const Value& self, Args& args) {
  const Value& pairs = args[2];
  if (!pairs.isArray()) return Value();
  std::vector<Value> copy = pairs.asArray()->items;  // a handler may change the array meanwhile
  for (const Value& pair : copy) {
    const Value& p = pair.deref();
    if (!p.isArray() || p.asArray()->size() < 2) continue;
    send(self, "SETENTRY", {args[1], p.asArray()->items[0], p.asArray()->items[1]});
  }
  return Value();
}

Value setSectionEx(const Value& self, Args& args) {
  std::string text(args.string(2));
  // An empty separator is replaced too, since the loop could not advance past it.
  std::string sep = args.isString(3) && !args.string(3).empty() ? std::string(args.string(3)) : "\r\n";
  auto* pairs = make<Array>();
  Value list = Value::array(pairs);
  size_t start = 0;
  while (start <= text.size()) {
    size_t at = text.find(sep, start);
    std::string line = alltrim(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    size_t eq = line.find('=');
    // Lines without "=" are dropped, including the empty one left after a closing separator. Only
    // the line's ends are trimmed here, so "b = 2" gives the key "b " and the value " 2", which
    // SetEntry trims.
    if (eq != std::string::npos) {
      auto* pair = make<Array>();
      Value p = Value::array(pair);
      pair->items = {Value::string(line.substr(0, eq)), Value::string(line.substr(eq + 1))};
      pairs->items.push_back(p);
    }
    if (at == std::string::npos) break;
    start = at + sep.size();
  }
  return send(self, "SETSECTION", {args[1], list});
}

Value getSection(const Value& self, Args& args) {
  std::string section;
  if (!nameArg(args, 1, "GetSection", &section)) return Value();
  return textArray(sectionEntries(self, section));
}

// Every entry ends with a line break, the last one too; SetSectionEx with its default separator
// takes this form back.
Value getSectionEx(const Value& self, Args& args) {
  std::string section;
  if (!nameArg(args, 1, "GetSectionEx", &section)) return Value();
  std::string text;
  for (const auto& entry : sectionEntries(self, section)) text += entry + "\r\n";
  return Value::string(text);
}

Value getSections(const Value& self, Args&) {
  return textArray(profile::splitZeros(profile::readSectionNames(iniFile(self), iniBuffer(self))));
}

// Gives the names as one text, still separated by zero bytes as GetSections splits them. Unlike
// GetSections, it reads nothing when cFileName is empty.
Value getSectionsEx(const Value& self, Args&) {
  std::string file = iniFile(self);
  return Value::string(file.empty() ? std::string() : profile::readSectionNames(file, iniBuffer(self)));
}

// Both forms yield one item per entry in file order, so keys and values match by index.
Value enumEntries(const Value& self, Args& args, bool keys) {
  std::string section;
  if (!nameArg(args, 1, keys ? "EnumSectionEntries" : "EnumSectionValues", &section)) return Value();
  std::vector<std::string> out;
  for (const auto& entry : sectionEntries(self, section)) {
    auto [key, value] = splitEntry(entry);
    out.push_back(keys ? key : value);
  }
  return textArray(out);
}
Value enumSectionEntries(const Value& self, Args& args) { return enumEntries(self, args, true); }
Value enumSectionValues(const Value& self, Args& args) { return enumEntries(self, args, false); }

Value deleteSection(const Value& self, Args& args) {
  std::string section;
  if (!nameArg(args, 1, "DeleteSection", &section)) return Value();
  // With no file name nothing is removed, which keeps this method from deleting a section of the
  // system's settings file.
  if (!iniFile(self).empty()) writeEntry(self, &section, nullptr, nullptr);
  return Value();
}

Value deleteSections(const Value& self, Args&) {
  if (iniFile(self).empty()) return Value();
  // The list of names is complete before the first deletion, so removing sections cannot disturb
  // the loop.
  for (const auto& name : profile::splitZeros(profile::readSectionNames(iniFile(self), iniBuffer(self))))
    writeEntry(self, &name, nullptr, nullptr);
  return Value();
}

// Rewrites a section from its pairs: the old section goes, the pairs come back in the given order.
void rewriteSection(const Value& self, const std::string& section,
                    const std::vector<std::pair<std::string, std::string>>& pairs) {
  // The caller must have read the pairs already, as this removes them. Deleting first is what
  // changes the order: writing to an existing key would only replace its value in place.
  writeEntry(self, &section, nullptr, nullptr);
  std::string key = "__" + section + "__", empty;
  // The placeholder keeps the section's header in the file even when there are no pairs to write.
  if (writeEntry(self, &section, &key, &empty)) writeEntry(self, &section, &key, nullptr);
  for (const auto& [k, v] : pairs) writeEntry(self, &section, &k, &v);
}

std::vector<std::pair<std::string, std::string>> sectionPairs(const Value& self, const std::string& section) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto& entry : sectionEntries(self, section)) pairs.push_back(splitEntry(entry));
  return pairs;
}

// The pairs are read before the old section is deleted. A section already called by the new name
// loses its entries, because rewriteSection clears it first.
Value renameSection(const Value& self, Args& args) {
  std::string from, to;
  if (!nameArg(args, 1, "RenameSection", &from) || !nameArg(args, 2, "RenameSection", &to)) return Value();
  auto pairs = sectionPairs(self, from);
  writeEntry(self, &from, nullptr, nullptr);
  rewriteSection(self, to, pairs);
  return Value();
}

// Orders a section's entries by key (letter case ignored; equal keys keep their order).
Value sortSection(const Value& self, Args& args) {
  std::string section;
  if (!nameArg(args, 1, "SortSection", &section)) return Value();
  auto pairs = sectionPairs(self, section);
  // Without this return, sorting a section that does not exist would create it.
  if (pairs.empty()) return Value();
  std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return upper(a.first) < upper(b.first); });
  rewriteSection(self, section, pairs);
  return Value();
}

Value commit(const Value& self, Args&) {
  profile::commit(iniFile(self));
  return Value();
}

// Tells the top-level windows that the named section changed. The call waits for the answers, so
// the section text stays valid throughout; the 2000 ms limit applies to each window, and hung ones
// are skipped.
Value systemChanged(const Value&, Args& args) {
  std::string section(args.string(1));
  DWORD_PTR result = 0;
  SendMessageTimeoutA(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(section.c_str()),
                      SMTO_ABORTIFHUNG, 2000, &result);
  return Value();
}

}  // namespace

TARVEL_CLASS_FUNCTION(VINI) {
  return FrameworkClass("VIni", {"TComponent"})
      .property("cFileName", Value::string(""), {.type = "CHARACTER"})
      .property("nBuffer", Value::integer(32767), {.type = "NUMERIC", .scope = SCOPE_EXPORTED})
      .data("cError", Value::string(""))
      .method("New", newIni)
      .method("Create", create)
      .method("GetEntry", getEntry)
      .method("SetEntry", setEntry)
      .method("GetString", getString)
      .method("GetNumeric", getNumeric)
      .method("GetDate", getDate)
      .method("GetLogical", getLogical)
      .method("DeleteEntry", deleteEntry)
      .method("GetArray", getArray)
      .method("SetArray", setArray)
      .method("AddSection", addSection)
      .method("SetSection", setSection)
      .method("SetSectionEx", setSectionEx)
      .method("GetSection", getSection)
      .method("GetSectionEx", getSectionEx)
      .method("GetSections", getSections)
      .method("GetSectionsEx", getSectionsEx)
      .method("EnumSectionEntries", enumSectionEntries)
      .method("EnumSectionValues", enumSectionValues)
      .method("DeleteSection", deleteSection)
      .method("DeleteSections", deleteSections)
      .method("RenameSection", renameSection)
      .method("SortSection", sortSection)
      .method("Commit", commit)
      .method("SystemChanged", systemChanged)
      .create();
}

TARVEL_CLASS_FUNCTION(TINI) { return FrameworkClass("TIni", {"VIni"}).create(); }

}  // namespace tarvel::services
