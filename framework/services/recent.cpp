// TRecentList and TRecentListMenu: the most recently used files, kept in a section of a settings
// file and shown as entries of a menu.
//
// The list holds names most recent first. Every change ends in Refresh, which drops vanished files
// (when asked), cuts the list to its length and saves it (when asked); the menu form of the list
// then rebuilds its entries. Entries are told apart from the menu's own items by their command
// identifiers, 1907 up, so a rebuild finds and removes exactly the entries it made before.
#include <windows.h>

#include "framework/core/vlclass.h"
#include "services.h"

namespace tarvel::services {

namespace {

// First of a run of consecutive identifiers. In the plain layout the entries take 1907, 1908 and
// so on; with lSubMenu the item that carries the drop-down takes 1907 and the entries start at
// 1908.
constexpr int FIRST_ENTRY_ID = 1907;

// The objects below name properties and hold no list state, as every get and set is given the
// object to work on. They have to stay at namespace scope because refreshingSetter takes the
// address of some of them as a template argument, which needs static storage.
const PropertyField items("aItems");
const PropertyField maxItems("nMaxItems");
const PropertyField autoSave("lAutoSave");
const PropertyField autoRemove("lAutoRemove");
const PropertyField iniFileField("cIniFile");
const PropertyField iniSection("cIniSection");
const PropertyField maxWidth("nMaxWidth");
const PropertyField numerate("lNumerate");
const PropertyField fullPath("lFullPath");
const PropertyField prefix("lPrefix");
const PropertyField menuField("oMenu");
const PropertyField menuIndex("nMenu");
const PropertyField menuPos("nMenuPos");
const PropertyField separator("lSeparator");
const PropertyField subMenu("lSubMenu");
const PropertyField subText("cText");
const PropertyField emptyText("cTextEmpty");
const PropertyField hint("cMessage");

Value newArray() { return Value::array(make<Array>()); }

// Answers the live array behind aItems, so an erase or insert through the reference changes the
// list itself. If the property holds something other than an array, a new empty one is stored
// first. Setting aItems replaces the array, so fetch the reference anew after that.
std::vector<Value>& listOf(const Value& self) {
  Value a = items.get(self);
  if (!a.isArray()) {
    a = newArray();
    items.set(self, a);
  }
  return a.asArray()->items;
}

// Anything but a logical value, nil included, counts as false.
bool flag(const PropertyField& f, const Value& self) {
  Value v = f.get(self);
  return v.isLogical() && v.asLogical();
}

// The fallback stands in only for a value that is not numeric; a stored zero or negative number
// comes back as it is, so callers clamp it themselves.
int64_t number(const PropertyField& f, const Value& self, int64_t fallback = 0) {
  Value v = f.get(self);
  return v.isNumeric() ? v.asInteger() : fallback;
}

// A framework text by number, in the user's language when the string tables are there.
Value frameworkText(int id, const char* english) {
  // LT is called only when a function of that name is present. A missing function, a result that
  // is not a string and an empty string all end in the English text.
  if (intern("LT")->function) {
    Value text = callFunction("LT", {Value::integer(id)});
    if (text.isString() && !text.asString().empty()) return text;
  }
  return Value::string(english);
}

// ---- TRecentList ----

void listRefresh(const Value& self) {
  std::vector<Value>& list = listOf(self);
  if (flag(autoRemove, self)) {
    // Runs from the end because erasing entry i shifts only the entries after it, which have been
    // checked already.
    for (size_t i = list.size(); i-- > 0;) {
      Value exists = callFunction("FILE", {list[i]});
      if (!(exists.isLogical() && exists.asLogical())) list.erase(list.begin() + static_cast<ptrdiff_t>(i));
    }
  }
  // A limit that is not numeric counts as 5 and a negative one as 0, which empties the list. With
  // a limit of 5, a list of 7 loses its last two names, the least recently used.
  int64_t limit = std::max<int64_t>(number(maxItems, self, 5), 0);
  if (static_cast<int64_t>(list.size()) > limit) list.resize(static_cast<size_t>(limit));
  // Saving comes last, so the section gets the list after vanished and surplus names are gone.
  if (flag(autoSave, self)) send(self, "WRITE");
}

Value refresh(const Value& self, Args&) {
  listRefresh(self);
  return Value();
}

// The setters of the properties that change what the list or its entries show.
template <const PropertyField* F>
Value refreshingSetter(const Value& self, Args& args) {
  // The value is stored before REFRESH is sent, since the refresh reads it back from the property.
  // The message goes to the object, so a menu list answers with menuRefresh and a plain list with
  // refresh.
  F->set(self, args[1]);
  send(self, "REFRESH");
  return args[1];
}

Value setItems(const Value& self, Args& args) {
  // A copy of the caller's names: the list changes its own array from now on.
  Value copy = newArray();
  // Elements that are not strings are skipped, and an argument that is not an array leaves the
  // list empty. Duplicates are kept here; only Add looks for them.
  if (args[1].isArray())
    for (const Value& v : args[1].asArray()->items)
      if (v.deref().isString()) copy.asArray()->items.push_back(v.deref());
  items.set(self, copy);
  send(self, "REFRESH");
  return args[1];
}

// Adding a name that is already listed moves it to the top. An argument that is not a string is
// ignored without a refresh.
Value add(const Value& self, Args& args) {
  if (!args.isString(1)) return Value();
  Value name = args[1];
  std::vector<Value>& list = listOf(self);
  // Names are compared in upper case, so "a.txt" replaces "A.TXT" and the new spelling is the one
  // kept.
  std::string key = upper(name.asString());
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].isString() && upper(list[i].asString()) == key) {
      list.erase(list.begin() + static_cast<ptrdiff_t>(i));
      break;
    }
  }
  // The name goes in before the refresh cuts the list, so with a full list of 5 the sixth name
  // pushes out the last one.
  list.insert(list.begin(), name);
  send(self, "REFRESH");
  return Value();
}

Value remove(const Value& self, Args& args) {
  std::vector<Value>& list = listOf(self);
  int64_t pos = args.integer(1, 0);
  // Positions count from 1. A missing or out-of-range position removes nothing, yet the refresh
  // still runs.
  if (pos >= 1 && pos <= static_cast<int64_t>(list.size())) list.erase(list.begin() + (pos - 1));
  send(self, "REFRESH");
  return Value();
}

Value deleteItems(const Value& self, Args&) {
  listOf(self).clear();
  send(self, "REFRESH");
  return Value();
}

Value setIniFile(const Value& self, Args& args) {
  iniFileField.set(self, args[1]);
  iniSection.set(self, args[2]);
  // Both values are stored even when nil, which makes storage fall back to its defaults later.
  // Reading starts only when file and section are both given.
  if (!args[1].isNil() && !args[2].isNil()) send(self, "READ");
  return Value();
}

// The settings file of the list: the given one, else the program's own with the extension ini.
Value storage(const Value& self, Args& args) {
  // Arguments given to Read or Write are stored in the properties, so later calls without
  // arguments use the same file and section.
  if (!args[1].isNil()) iniFileField.set(self, args[1]);
  if (!args[2].isNil()) iniSection.set(self, args[2]);
  if (iniFileField.get(self).isNil()) {
    std::string program;
    Symbol* appName = intern("APPLICATION");
    // The variable is tested before it is fetched, so a program without an APPLICATION variable
    // falls through to the path of the executable below.
    Value app = Memvars::exists(appName) ? Memvars::get(appName) : Value();
    if (app.isObject()) {
      Value name = send(app, "CFILENAME");
      if (name.isString()) program = std::string(name.asString());
    }
    if (program.empty()) {
      char path[MAX_PATH * 2];
      DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
      program.assign(path, n);
    }
    iniFileField.set(self, Value::string(fileSetExtension(program, ".ini")));
  }
  if (iniSection.get(self).isNil()) iniSection.set(self, Value::string("RecentList"));
  return send(callFunction("TINI"), "NEW", {iniFileField.get(self)});
}

Value read(const Value& self, Args& args) {
  Value ini = storage(self, args);
  Value section = iniSection.get(self);
  Value keys = send(ini, "ENUMSECTIONENTRIES", {section});
  if (keys.isArray()) {
    std::vector<Value> list = keys.asArray()->items;
    // ADD puts a name at the front, so the keys are walked from last to first, the reverse of the
    // order in which Write numbers them. Empty entries are skipped.
    for (size_t i = list.size(); i-- > 0;) {
      Value name = send(ini, "GETENTRY", {section, list[i], Value::string("")});
      if (name.isString() && !name.asString().empty()) send(self, "ADD", {name});
    }
  }
  send(self, "REFRESH");
  return Value();
}

Value write(const Value& self, Args& args) {
  // The limit is applied again here because Write can be called on its own, without the refresh
  // that cuts the list.
  size_t count = std::min<size_t>(listOf(self).size(), static_cast<size_t>(std::max<int64_t>(number(maxItems, self, 5), 0)));
  Value ini = storage(self, args);
  Value section = iniSection.get(self);
  // The old section goes first because only keys 1 to count are written. After a list of 5 shrinks
  // to 3, keys 4 and 5 would otherwise stay and be read back.
  send(ini, "DELETESECTION", {section});
  std::vector<Value> list = listOf(self);
  for (size_t i = 0; i < count && i < list.size(); ++i)
    send(ini, "SETENTRY", {section, Value::string(std::to_string(i + 1)), list[i]});
  // The error text is taken after the last entry is written and kept in cError, since Write itself
  // answers nil either way.
  Value error = send(ini, "CERROR");
  setData(self, "CERROR", error.isString() ? error : Value::string(""));
  return Value();
}

// ---- TRecentListMenu ----

Value itemFormat(const Value& self, Args& args) {
  // Builds the caption in a fixed order: folder off, cut to width, number in front. With nMaxWidth
  // 5 and both lNumerate and lPrefix on, entry 3 "C:\docs\report.txt" becomes "report.txt", then
  // "t.txt", then "&3  t.txt".
  std::vector<Value>& list = listOf(self);
  int64_t index = args.integer(1, 0);
  if (index < 1 || index > static_cast<int64_t>(list.size())) return Value::string("");
  std::string name = list[static_cast<size_t>(index - 1)].isString() ? std::string(list[static_cast<size_t>(index - 1)].asString()) : "";
  if (!flag(fullPath, self)) {
    size_t slash = name.find_last_of("\\/:");
    if (slash != std::string::npos) name = name.substr(slash + 1);
  }
  int64_t width = number(maxWidth, self);
  // The end of the name is kept, so the extension survives the cut. Zero or less means no limit,
  // and the number added below does not count towards the width.
  if (width > 0 && static_cast<int64_t>(name.size()) > width) name = name.substr(name.size() - static_cast<size_t>(width));
  if (flag(numerate, self)) name = (flag(prefix, self) ? "&" : "") + std::to_string(index) + "  " + name;
  return Value::string(name);
}

// What picking an entry does: the entry's Cargo holds { the list, the file name }.
Value pickEntry(Args& args) {
  Value item = args[1];
  Value cargo = item.isObject() ? send(item, "CARGO") : Value();
  if (!cargo.isArray() || cargo.asArray()->size() < 2) return Value();
  // List and name are taken out of the cargo before ADD, because ADD refreshes the list and the
  // rebuild may delete the very item that was picked.
  Value list = cargo.asArray()->items[0], name = cargo.asArray()->items[1];
  send(list, "ADD", {name});
  // Sent after ADD, so the handler already sees the refreshed list. It is sent even if that
  // refresh dropped the name because the file has vanished.
  send(list, "ONCLICK", {name});
  return Value();
}

Value menuItems(const Value& menu) { return menu.isObject() ? send(menu, "AITEMS") : Value(); }

// Inserts one menu item before the 0-based position and answers it.
Value insertItem(const Value& target, int pos, const Value& text, int id, const Value& action, const Value& message,
                 const Value& cargo, bool enabled, int type = 0) {
  // State, message and cargo are set before CREATE, which receives the target menu, position,
  // caption, identifier and action.
  Value item = send(callFunction("TMENUITEM"), "NEW", {target});
  if (!enabled) send(item, "_LENABLED", {Value::logical(false)});
  if (!message.isNil()) send(item, "_CMESSAGE", {message});
  if (!cargo.isNil()) send(item, "_CARGO", {cargo});
  return send(item, "CREATE", {target, Value::integer(pos), Value::integer(type), text, Value::integer(id), action});
}

// Removes the entries a previous build made (found by their identifiers) from the target menu.
void removeEntries(const Value& target, int fromId) {
  // Relies on identifiers without gaps: the first one not found ends the loop. Three entries are
  // found at 1907, 1908 and 1909, and 1910 stops it.
  for (int id = fromId;; ++id) {
    Value found = send(target, "FINDITEM", {Value::integer(id)});
    if (!found.isObject()) break;
    // The item list is fetched again for each identifier, since the deletion before it has shifted
    // the positions.
    Value list = menuItems(target);
    bool removed = false;
    if (list.isArray()) {
      auto& v = list.asArray()->items;
      for (size_t i = 0; i < v.size(); ++i) {
        if (v[i].deref().sameReference(found)) {
          // The index counts from 0 here, while DELETE is given a position counted from 1.
          send(target, "DELETE", {Value::integer(static_cast<int64_t>(i + 1))});
          removed = true;
          break;
        }
      }
    }
    if (!removed) break;  // it lives in a drop-down of its own (the sub-menu case)
  }
}

// Serves the first build and each rebuild, told apart by lCreated. It settles the target menu and
// the start position, clears or reuses what an earlier build left, then inserts one item per name.
// Without a menu, or with nMenu beyond the menu's items, it does nothing.
Value buildMenu(const Value& self, Args&) {
  Value menu = menuField.get(self);
  if (!menu.isObject()) return Value();
  int64_t nMenu = number(menuIndex, self, 1);
  int pos = static_cast<int>(std::max<int64_t>(number(menuPos, self), 0));
  Value target = menu;
  Value topItem;
  // nMenu counts from 1 and picks the item whose drop-down receives the entries; one without a
  // drop-down gets a new one. With zero or less the entries go straight into the menu itself, and
  // lSubMenu is ignored.
  if (nMenu > 0) {
    Value top = menuItems(menu);
    if (!top.isArray() || nMenu > static_cast<int64_t>(top.asArray()->size())) return Value();
    topItem = top.asArray()->items[static_cast<size_t>(nMenu - 1)];
    target = send(topItem, "OSUBMENU");
    if (!target.isObject()) target = send(topItem, "ADDMENU");
  }
  Value createdFlag = getData(self, "LCREATED");
  bool created = createdFlag.isLogical() && createdFlag.asLogical();
  bool withSub = flag(subMenu, self) && nMenu > 0;
  int id = FIRST_ENTRY_ID;

  if (created) {
    // Where the entries began on the first build.
    Value first = getData(self, "NENTRYPOS");
    // The remembered position already lies behind the separator, so a rebuild ignores nMenuPos and
    // lSeparator.
    pos = first.isNumeric() ? static_cast<int>(first.asInteger()) : pos;
    if (!withSub) removeEntries(target, FIRST_ENTRY_ID);
  } else if (flag(separator, self)) {
    // The separator has identifier 0, outside the run from 1907, so removeEntries leaves it in
    // place and it is inserted on the first build only.
    insertItem(target, pos, Value::string(""), 0, Value(), Value(), Value(), true, 2048);
    ++pos;
  }
  // Stored after the separator has moved pos. With nMenuPos 3 the separator sits at 3 and the
  // stored value is 4; without one it is 3.
  if (!created) setData(self, "NENTRYPOS", Value::integer(pos));

  Value subItem, dropDown;
  if (withSub) {
    // The carrying item is made once and found again by its identifier on a rebuild. Its drop-down
    // is new each time, which is why the old entries are not removed one by one in this layout.
    if (!created) subItem = insertItem(target, pos, subText.get(self), id, Value(), Value(), Value(), true);
    else subItem = send(target, "FINDITEM", {Value::integer(id)});
    ++id;
    dropDown = send(send(callFunction("TMENU"), "NEW", {subItem}), "CREATE");
    target = dropDown;
    pos = 0;
  }

  std::vector<Value> list = listOf(self);
  Value message = hint.get(self);
  if (!list.empty()) {
    for (size_t i = 0; i < list.size(); ++i) {
      Value index = Value::integer(static_cast<int64_t>(i + 1));
      // itemFormat reads its index as a script argument, so the number is wrapped in an argument
      // list of one. The direct call does not go through the object's method lookup.
      Args indexArgs(&index, 1);
      Value text = itemFormat(self, indexArgs);
      Value cargo = Value::array(make<Array>());
      // pickEntry depends on this order: the list first, then the full name. The caption may be
      // shortened, so the name cannot be taken from it.
      cargo.asArray()->items = {self, list[i]};
      insertItem(target, pos++, text, id++, nativeBlock(pickEntry, 1), message, cargo, true);
    }
  } else {
    Value empty = emptyText.get(self);
    // The placeholder is disabled and has neither action nor cargo, but it takes an identifier of
    // the run, so the next rebuild removes it like an entry.
    if (empty.isString() && !empty.asString().empty()) insertItem(target, pos++, empty, id++, Value(), message, Value(), false);
  }
  // Attached only once it is filled; on a rebuild this puts the new drop-down in place of the
  // earlier one.
  if (withSub && subItem.isObject()) send(subItem, "SETSUBMENU", {dropDown});
  return Value();
}

Value menuCreate(const Value& self, Args& args) {
  if (!args[1].isNil()) menuField.set(self, args[1]);
  if (!args[2].isNil()) menuIndex.set(self, args[2]);
  if (!args[3].isNil()) menuPos.set(self, args[3]);
  Args none(nullptr, 0);
  buildMenu(self, none);
  // Set after buildMenu, which reads the flag to know whether this is the first build. Setting it
  // earlier would skip the separator and the stored start position.
  setData(self, "LCREATED", Value::logical(true));
  return self;
}

Value menuRefresh(const Value& self, Args&) {
  listRefresh(self);
  Value created = getData(self, "LCREATED");
  Args none(nullptr, 0);
  // Until Create has run, a refresh changes only the list, so names can be read or added before
  // there is a menu.
  if (created.isLogical() && created.asLogical()) buildMenu(self, none);
  return Value();
}

}  // namespace

// Setting a property that has a refreshing setter takes effect at once. cIniFile and cIniSection
// have none, so assigning them reads nothing; SetIniFile does that when both are given.
TARVEL_CLASS_FUNCTION(VRECENTLIST) {
  return FrameworkClass("VRecentList", {"TComponent"})
      .property("aItems", newArray(), {.type = "ARRAY", .set = methodBlock(setItems)})
      .property("nMaxItems", Value::integer(5), {.type = "NUMERIC", .set = methodBlock(refreshingSetter<&maxItems>)})
      .property("lAutoSave", Value::logical(false), {.type = "LOGICAL", .set = methodBlock(refreshingSetter<&autoSave>)})
      .property("lAutoRemove", Value::logical(false),
                {.type = "LOGICAL", .set = methodBlock(refreshingSetter<&autoRemove>)})
      .property("cIniFile", Value(), {.type = "CHARACTER"})
      .property("cIniSection", Value(), {.type = "CHARACTER"})
      .data("cError", Value::string(""))
      .method("Add", add)
      .method("Delete", remove)
      .method("DeleteItems", deleteItems)
      .method("Refresh", refresh)
      .method("SetItems", setItems)
      .method("SetIniFile", setIniFile)
      .method("Read", read)
      .method("Write", write)
      .create();
}
TARVEL_CLASS_FUNCTION(TRECENTLIST) { return FrameworkClass("TRecentList", {"VRecentList"}).create(); }

// Replaces Refresh, so the inherited Add, Delete, Read and setters, which all send REFRESH, also
// rebuild the menu. The placement properties and texts have no setter and show no change until
// something else refreshes.
TARVEL_CLASS_FUNCTION(VRECENTLISTMENU) {
  return FrameworkClass("VRecentListMenu", {"TRecentList"})
      .property("oMenu", Value(), {.type = "TMenu"})
      .property("nMenu", Value::integer(1), {.type = "NUMERIC"})
      .property("nMenuPos", Value::integer(0), {.type = "NUMERIC"})
      .property("lSeparator", Value::logical(true), {.type = "LOGICAL"})
      .property("lSubMenu", Value::logical(false), {.type = "LOGICAL"})
      .property("cText", frameworkText(32815, "Recent files"), {.type = "CHARACTER"})
      .property("cTextEmpty", frameworkText(32816, "< None >"), {.type = "CHARACTER"})
      .property("cMessage", frameworkText(32817, "Opens the selected file"), {.type = "CHARACTER"})
      .property("nMaxWidth", Value::integer(0), {.type = "NUMERIC", .set = methodBlock(refreshingSetter<&maxWidth>)})
      .property("lNumerate", Value::logical(false), {.type = "LOGICAL", .set = methodBlock(refreshingSetter<&numerate>)})
      .property("lFullPath", Value::logical(false), {.type = "LOGICAL", .set = methodBlock(refreshingSetter<&fullPath>)})
      .property("lPrefix", Value::logical(false), {.type = "LOGICAL", .set = methodBlock(refreshingSetter<&prefix>)})
      .event("OnClick", "oSender, cFile")
      .data("lCreated", Value::logical(false), SCOPE_HIDDEN)
      .data("nEntryPos", Value(), SCOPE_HIDDEN)
      .method("Create", menuCreate)
      .method("Refresh", menuRefresh)
      .method("ItemFormat", itemFormat, SCOPE_HIDDEN)
      .method("BuildMenu", buildMenu, SCOPE_HIDDEN)
      .create();
}
TARVEL_CLASS_FUNCTION(TRECENTLISTMENU) { return FrameworkClass("TRecentListMenu", {"VRecentListMenu"}).create(); }

}  // namespace tarvel::services
