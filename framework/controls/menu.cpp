// TMenu and TMenuItem: menu bars and drop-downs over the platform's menus.
//
// A menu keeps its items in aItems in the same order as the platform menu keeps them, so an
// item's 1-based index is its position plus one and every change goes by position. Items get
// their command identifiers from one process-wide counter (1001 up), so a command the form
// receives names exactly one item of all its menus; FindItem and DoAction search by it.
// Whether an item is enabled can be asked on demand: RequestState, which the form runs when its
// menu bar is about to open, gives every item with an OnCheckState handler the handler's answer.
#include "controls.h"

namespace tarvel::controls {

namespace {

// Compared with an item's nType. Ordinary text items are added with type 0.
constexpr int SEPARATOR_TYPE = 2048;
// Raised before use. An identifier passed to Create bypasses this counter, so the caller has to
// keep it distinct from the others.
int lastItemId = 1000;

// These reach the stored values directly; the property setters below use them to store a value and
// then call applyItem for the platform side.
const PropertyField itemText("cText");
const PropertyField itemEnabled("lEnabled");
const PropertyField itemChecked("lChecked");

// Null for anything that is not an object and for a menu not yet created, which callers use as the
// test for "create it first".
HMENU menuHandle(const Value& menu) { return menu.deref().isObject() ? handleOf<HMENU>(getData(menu, "HANDLE")) : nullptr; }

// An item's 0-based position in its menu, -1 when it is in none.
int positionOf(const Value& item, Value* menuOut = nullptr) {
  Value menu = getData(item, "OMENU");
  // The menu is handed out even when the item turns out not to be in its list, so callers must
  // test the position as well.
  if (menuOut) *menuOut = menu;
  auto* items = menu.isObject() ? itemsOf(getData(menu, "AITEMS")) : nullptr;
  if (!items) return -1;
  // Items are matched by identity, not by text or identifier, so two items with equal texts stay
  // distinct.
  for (size_t i = 0; i < items->size(); ++i)
    if ((*items)[i].deref().sameReference(item)) return static_cast<int>(i);
  return -1;
}

// Redraws the menu bar of the window a menu bar is attached to.
void redrawBar(const Value& menu) {
  if (!menu.isObject()) return;
  // A drop-down has no bar of its own; it is drawn afresh when it opens.
  Value popup = getData(menu, "LPOPUP");
  if (popup.isLogical() && popup.asLogical()) return;
  HWND owner = windowOf(getData(menu, "OPARENT"));
  // Drawing is needed only if this menu is the one the window shows at present.
  if (owner && GetMenu(owner) == menuHandle(menu)) DrawMenuBar(owner);
}

// Applies the item's text and states to the platform item.
void applyItem(const Value& item) {
  Value menu;
  int pos = positionOf(item, &menu);
  HMENU h = menuHandle(menu);
  // An item outside a created menu just keeps its values in its fields; itemCreate reads the text
  // and the enabled state from there when it inserts the item.
  if (pos < 0 || !h) return;
  Value type = getData(item, "NTYPE");
  if (type.isNumeric() && type.asInteger() == SEPARATOR_TYPE) return;
  std::string text = textOf(itemText.get(item));
  MENUITEMINFOA info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_STRING | MIIM_STATE;
  // The structure only points at the text, so the local string has to live until the call below
  // returns.
  info.dwTypeData = text.data();
  Value enabled = itemEnabled.get(item), checked = itemChecked.get(item);
  // The state is written as a whole, so both parts go together: leaving out the check mark would
  // remove it whenever the text changes. A value that is not logical counts as enabled and
  // unchecked.
  info.fState = (enabled.isLogical() && !enabled.asLogical() ? MFS_GRAYED : MFS_ENABLED) |
                (checked.isLogical() && checked.asLogical() ? MFS_CHECKED : MFS_UNCHECKED);
  SetMenuItemInfoA(h, static_cast<UINT>(pos), TRUE, &info);
  redrawBar(menu);
}

// ---- TMenuItem ----

// Create( oMenu, nPosition, nType, cText, nId, bAction ): inserts the item before the 0-based
// position (-1: at the end).
Value itemCreate(const Value& self, Args& args) {
  // Without a menu argument the item goes into the parent it was made with.
  Value menu = args[1].isNil() ? getData(self, "OPARENT") : args[1];
  if (!checkObject("TMenuItem:Create", menu)) return self;
  HMENU h = menuHandle(menu);
  // IsMenu also turns down a handle whose platform menu has been destroyed.
  if (!h || !IsMenu(h)) {
    raise(EG_ARG, 3013, "TMenuItem:Create", argArray({menu}), "VELMAR", "TMenuItem:Create needs a created menu");
    return self;
  }
  auto* items = itemsOf(getData(menu, "AITEMS"));
  int count = static_cast<int>(items->size());
  int pos = args.isNumeric(2) ? static_cast<int>(args.integer(2)) : -1;
  // With three items, -1 and 7 both become 3, the end. The same clamped position serves the
  // platform menu and aItems below.
  if (pos < 0 || pos > count) pos = count;
  int type = static_cast<int>(args.integer(3, 0));
  if (args.isString(4)) itemText.set(self, args[4]);
  int id = args.isNumeric(5) ? static_cast<int>(args.integer(5)) : ++lastItemId;
  // The fields are filled before the item is inserted, since positionOf finds the menu through
  // oMenu when a drop-down is attached further down.
  setData(self, "OMENU", menu);
  setData(self, "NTYPE", num(type));
  setData(self, "NID", num(id));
  if (args[6].isBlock()) setData(self, "BACTION", args[6]);

  std::string text = textOf(itemText.get(self));
  MENUITEMINFOA info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_ID | MIIM_FTYPE;
  info.wID = static_cast<UINT>(id);
  // A separator carries neither text nor state, so those parts of the structure are left out of
  // the mask.
  if (type == SEPARATOR_TYPE) {
    info.fType = MFT_SEPARATOR;
  } else {
    info.fMask |= MIIM_STRING | MIIM_STATE;
    info.fType = MFT_STRING;
    info.dwTypeData = text.data();
    Value enabled = itemEnabled.get(self);
    info.fState = enabled.isLogical() && !enabled.asLogical() ? MFS_GRAYED : MFS_ENABLED;
  }
  // Both inserts use the same position. If one were moved or skipped, every later change by
  // position would hit the wrong platform item.
  InsertMenuItemA(h, static_cast<UINT>(pos), TRUE, &info);
  items->insert(items->begin() + pos, self);
  // A drop-down given before the item was in a menu could only be stored. It is attached now, and
  // SetSubMenu does not end it, because old and new are the same object.
  Value sub = getData(self, "OSUBMENU");
  if (sub.isObject()) send(self, "SETSUBMENU", {sub});
  redrawBar(menu);
  return self;
}

// Attaches a drop-down to the item (ending the one it had).
Value itemSetSubMenu(const Value& self, Args& args) {
  // The former drop-down is remembered first and ended last, when neither the platform item nor
  // oSubMenu refers to it any more. Passing NIL gives a null handle and so detaches the drop-down.
  Value old = getData(self, "OSUBMENU");
  Value menu;
  int pos = positionOf(self, &menu);
  if (pos >= 0) {
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_SUBMENU;
    info.hSubMenu = menuHandle(args[1]);
    SetMenuItemInfoA(menuHandle(menu), static_cast<UINT>(pos), TRUE, &info);
  }
  setData(self, "OSUBMENU", args[1]);
  if (old.isObject() && !old.sameReference(args[1].deref())) send(old, "END");
  redrawBar(menu);
  return args[1];
}

// The new menu gets the item as its parent. As an item answers AddMenu, menuCreate recognises it
// and makes a drop-down instead of a bar.
Value itemAddMenu(const Value& self, Args&) {
  Value sub = send(newObject("TMENU"), "NEW", {self});
  send(sub, "CREATE");
  send(self, "SETSUBMENU", {sub});
  return sub;
}

// The action block runs first and its result is dropped; the answer is that of OnClick, which is
// sent even when there is no block.
Value itemClick(const Value& self, Args&) {
  Value action = getData(self, "BACTION");
  if (action.isBlock()) evalBlock(action, {self});
  return send(self, "ONCLICK", {getData(self, "OMENU")});
}

Value itemEnd(const Value& self, Args&) {
  Value sub = getData(self, "OSUBMENU");
  // The link is cleared before the drop-down is ended, so a second End on the item does not end it
  // twice. The item does not leave its menu's list here; Delete and the menu's End take it out
  // beforehand.
  setData(self, "OSUBMENU", Value());
  if (sub.isObject()) send(sub, "END");
  setData(self, "OMENU", Value());
  setData(self, "BACTION", Value());
  return Value();
}

Value itemSetText(const Value& self, Args& args) {
  if (!checkText("TMenuItem:cText", args[1])) return args[1];
  itemText.set(self, args[1]);
  applyItem(self);
  return args[1];
}

// Shared by the two logical properties. A value of the wrong type leaves both the field and the
// platform item as they were.
Value itemSetLogical(const Value& self, Args& args, const PropertyField& field, const char* member) {
  if (!checkLogical(member, args[1])) return args[1];
  field.set(self, args[1]);
  applyItem(self);
  return args[1];
}
Value itemSetEnabled(const Value& self, Args& args) { return itemSetLogical(self, args, itemEnabled, "TMenuItem:lEnabled"); }
Value itemSetChecked(const Value& self, Args& args) { return itemSetLogical(self, args, itemChecked, "TMenuItem:lChecked"); }

// ---- TMenu ----

Value menuCreate(const Value& self, Args&) {
  // A menu that has its handle keeps it, so Create may be sent again without losing items.
  if (menuHandle(self)) return self;
  Value parent = getData(self, "OPARENT");
  bool popup = false;
  // The platform kind is settled here for good. A menu is a drop-down if its parent is a menu
  // item, known by its AddMenu, or if its parent already has a menu in oMenu; the first menu of a
  // form thus becomes a bar and a later one a pop-up.
  if (parent.isObject()) {
    static Symbol* const addMenu = intern("ADDMENU");
    static Symbol* const oMenu = intern("OMENU");
    popup = hasMessage(parent, addMenu) || (hasMessage(parent, oMenu) && send(parent, "OMENU").isObject());
  }
  HMENU h = popup ? CreatePopupMenu() : CreateMenu();
  setData(self, "HANDLE", handleValue(h));
  setData(self, "LPOPUP", boolean(popup));
  return self;
}

// Position -1 appends. The item's Create answers the item itself, which AddItem and AddSeparator
// pass on.
Value addItemAt(const Value& self, int type, const Value& text) {
  Value item = send(newObject("TMENUITEM"), "NEW", {self});
  return send(item, "CREATE", {self, num(-1), num(type), text});
}

Value menuAddItem(const Value& self, Args& args) {
  if (!args[1].isNil() && !checkText("TMenu:AddItem", args[1])) return Value();
  // Items can be added before Create was sent: the platform menu is made on demand, because
  // itemCreate refuses a menu without a handle.
  if (!menuHandle(self)) send(self, "CREATE");
  return addItemAt(self, 0, args[1].isNil() ? str("") : args[1]);
}

Value menuAddSeparator(const Value& self, Args&) {
  if (!menuHandle(self)) send(self, "CREATE");
  return addItemAt(self, SEPARATOR_TYPE, str(""));
}

Value menuSetMenu(const Value& self, Args&) {
  Value parent = getData(self, "OPARENT");
  if (!checkParentWindow("TMenu:SetMenu", parent)) return Value();
  if (!menuHandle(self)) send(self, "CREATE");
  // The window must exist by now, which the parent check above ensures, as a menu bar is attached
  // to a window handle.
  HWND hwnd = windowOf(parent);
  SetMenu(hwnd, menuHandle(self));
  DrawMenuBar(hwnd);
  // The parent is told only if it has a setter for oMenu; menuCreate asks for that same member
  // when it chooses between a bar and a drop-down.
  static Symbol* const setMenu = intern("_OMENU");
  if (hasMessage(parent, setMenu)) send(parent, "_OMENU", {self});
  return self;
}

// Searches depth first: each item's own identifier, then its drop-down, before the next item. The
// first match ends the search, and NIL means the identifier occurs nowhere below this menu.
Value findItem(const Value& menu, int64_t id) {
  auto* items = itemsOf(getData(menu, "AITEMS"));
  if (!items) return Value();
  for (const Value& item : *items) {
    Value nId = getData(item, "NID");
    if (nId.isNumeric() && nId.asInteger() == id) return item;
    Value sub = getData(item, "OSUBMENU");
    if (sub.isObject()) {
      Value found = findItem(sub, id);
      if (!found.isNil()) return found;
    }
  }
  return Value();
}

Value menuFindItem(const Value& self, Args& args) { return findItem(self, args.integer(1, -1)); }

Value menuDelete(const Value& self, Args& args) {
  auto* items = itemsOf(getData(self, "AITEMS"));
  int64_t pos = args.integer(1, 0);
  if (!items || pos < 1 || pos > static_cast<int64_t>(items->size())) return Value();
  // This copy keeps the item alive after erase has dropped the list's reference, so that it can
  // still be sent End.
  Value item = (*items)[static_cast<size_t>(pos - 1)];
  // RemoveMenu detaches a drop-down without destroying it, which leaves that to the item's End.
  // Position 1 of the script is platform position 0.
  RemoveMenu(menuHandle(self), static_cast<UINT>(pos - 1), MF_BYPOSITION);
  items->erase(items->begin() + (pos - 1));
  send(item, "END");
  redrawBar(self);
  return Value();
}

// DoAction( nId ): runs the item of that command; .T. when the command was one of this menu's.
Value menuDoAction(const Value& self, Args& args) {
  Value item = findItem(self, args.integer(1, -1));
  if (!item.isObject()) return boolean(false);
  Value enabled = itemEnabled.get(item);
  // A disabled item is not clicked, yet the answer is still .T., because the command did belong to
  // this menu.
  if (!enabled.isLogical() || enabled.asLogical()) send(item, "CLICK");
  return boolean(true);
}

void requestState(const Value& menu) {
  auto* items = itemsOf(getData(menu, "AITEMS"));
  if (!items) return;
  std::vector<Value> copy = *items;  // a handler may change the menu
  for (const Value& item : copy) {
    if (eventAssigned(item, "OnCheckState")) {
      Value answer = send(item, "ONCHECKSTATE");
      // The answer goes through the property's setter so that the platform item changes too. An
      // answer that is not logical leaves the item's state alone.
      if (answer.isLogical()) send(item, "_LENABLED", {answer});
    }
    // Read after the handler has run, so a drop-down the handler has just replaced or removed is
    // taken as it is now.
    Value sub = getData(item, "OSUBMENU");
    if (sub.isObject()) requestState(sub);
  }
}

Value menuRequestState(const Value& self, Args&) {
  requestState(self);
  return Value();
}

Value menuEnd(const Value& self, Args&) {
  auto* items = itemsOf(getData(self, "AITEMS"));
  // The list is copied and emptied before the items are ended, so code run by their End finds no
  // half-ended items in the menu, and the copy keeps them alive meanwhile.
  std::vector<Value> copy = items ? *items : std::vector<Value>();
  if (items) items->clear();
  for (const Value& item : copy) send(item, "END");
  HMENU h = menuHandle(self);
  if (h && IsMenu(h)) {
    HWND owner = windowOf(getData(self, "OPARENT"));
    // The window lets go of the bar first; otherwise it would keep a handle to a destroyed menu.
    if (owner && GetMenu(owner) == h) SetMenu(owner, nullptr);
    // Removing the items first keeps DestroyMenu from reaching drop-downs their items ended.
    while (GetMenuItemCount(h) > 0) RemoveMenu(h, 0, MF_BYPOSITION);
    DestroyMenu(h);
  }
  // A zero handle makes a second End harmless on the platform side and lets Create build the menu
  // anew.
  setData(self, "HANDLE", num(0));
  return Value();
}

}  // namespace

TARVEL_CLASS_FUNCTION(VMENUITEM) {
  return FrameworkClass("VMenuItem", {"TComponent"})
      .property("cText", str(""), {.type = "CHARACTER", .set = methodBlock(itemSetText)})
      .property("cMessage", str(""), {.type = "CHARACTER"})
      .property("lEnabled", boolean(true), {.type = "LOGICAL", .set = methodBlock(itemSetEnabled)})
      .property("lChecked", boolean(false), {.type = "LOGICAL", .set = methodBlock(itemSetChecked)})
      .event("OnClick", "oSender, oMenu")
      .event("OnCheckState", "oSender")
      .data("oMenu")
      .data("oSubMenu")
      .data("nId", num(0))
      .data("nType", num(0))
      .data("bAction")
      .method("Create", itemCreate)
      .method("AddMenu", itemAddMenu)
      .method("SetSubMenu", itemSetSubMenu)
      .method("Click", itemClick)
      .method("End", itemEnd)
      .create();
}
TARVEL_CLASS_FUNCTION(TMENUITEM) { return FrameworkClass("TMenuItem", {"VMenuItem"}).create(); }

TARVEL_CLASS_FUNCTION(VMENU) {
  return FrameworkClass("VMenu", {"TComponent"})
      .data("Handle", num(0))
      .data("aItems", newArray())
      .data("lPopup", boolean(false))
      .method("Create", menuCreate)
      .method("AddItem", menuAddItem)
      .method("AddSeparator", menuAddSeparator)
      .method("SetMenu", menuSetMenu)
      .method("FindItem", menuFindItem)
      .method("Delete", menuDelete)
      .method("DoAction", menuDoAction)
      .method("RequestState", menuRequestState)
      .method("End", menuEnd)
      .create();
}
TARVEL_CLASS_FUNCTION(TMENU) { return FrameworkClass("TMenu", {"VMenu"}).create(); }

}  // namespace tarvel::controls
