// TToolBar and TToolButton: the system's tool bar with normal, hot and disabled images.
//
// A button's command identifier is 30000 plus its 1-based place in aItems (separators count), so
// the command the tool bar sends its parent names the item directly. Tooltips are asked of the
// button each time the platform needs one, so a changed cTooltip shows at the next hover.
#include "framework/app/app.h"

#include <commctrl.h>

#include "controls.h"
#include "imagelist.h"

namespace tarvel::fw {
namespace {

// The constant itself is no button's identifier: the first item has 30001.
constexpr int FIRST_COMMAND = 30000;

Value self0(const Value& self) { return self.deref(); }

// Returns a copy of the list holding the same button objects, so a click handler may add buttons
// without upsetting the caller.
std::vector<Value> buttonsOf(const Value& bar) {
  Value items = get(bar, "AITEMS");
  return items.isArray() ? items.asArray()->items : std::vector<Value>();
}

// The identifier is worked out from the button's place at each call and not stored. The third item
// gives 30003; a button that is not in aItems gives 0.
int commandOf(const Value& button) {
  Value bar = get(button, "OPARENT");
  auto buttons = buttonsOf(bar);
  for (size_t i = 0; i < buttons.size(); ++i)
    if (buttons[i].sameReference(button.deref())) return FIRST_COMMAND + static_cast<int>(i) + 1;
  return 0;
}

// Shared by AddItem, AddSeparator and Create. The command decides the position too, so buttons
// have to be inserted in the order of aItems.
void addButton(HWND h, const Value& button, int command) {
  TBBUTTON b{};
  b.idCommand = command;
  if (getBool(button, "LSEPARATOR")) {
    b.fsStyle = BTNS_SEP;
  } else {
    int64_t image = getInt(button, "FNIMAGE");
    // nImage is 1-based and the image list 0-based: nImage 4 shows image 3. Values of 0 or less
    // mean a button without an image.
    b.iBitmap = image > 0 ? static_cast<int>(image - 1) : I_IMAGENONE;
    b.fsStyle = BTNS_BUTTON | BTNS_AUTOSIZE;
    b.fsState = getBool(button, "FLENABLED", true) ? TBSTATE_ENABLED : 0;
    std::string text = getText(button, "FCTEXT");
    if (!text.empty()) {
      // The string list of the bar takes a copy; its index stands for the text.
      std::string doubleZero = text + '\0';
      b.iString = SendMessageA(h, TB_ADDSTRINGA, 0, reinterpret_cast<LPARAM>(doubleZero.c_str()));
    } else {
      b.iString = -1;
    }
  }
  // Turns the identifier back into a 0-based position: 30003 becomes 2.
  int index = command - FIRST_COMMAND - 1;
  SendMessageA(h, TB_INSERTBUTTONA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&b));
}

HIMAGELIST himlOf(const Value& list) { return list.isObject() ? toHandle<HIMAGELIST>(get(list, "HANDLE")) : nullptr; }

void resize(const Value& self) {
  HWND h = hwndOf(self);
  if (!h) return;
  if (getBool(self, "FLAUTOSIZE", true)) {
    // The bar first fits itself to its buttons, and the resulting height is then measured and
    // stored. With lAutoSize off, nHeight stays as the program set it.
    SendMessageA(h, TB_AUTOSIZE, 0, 0);
    RECT rc;
    GetWindowRect(h, &rc);
    put(self, "FNHEIGHT", num(rc.bottom - rc.top));
  }
}

Value tbAddItem(const Value& self, Args& a) {
  Value button = call(newObject("TTOOLBUTTON"), "NEW", {self0(self)});
  // A text of the wrong type returns nil before the button reaches aItems, so the numbering of the
  // others is not affected.
  if (!a[1].isNil() && !controls::checkText("TToolBar:AddItem", a[1])) return Value();
  put(button, "FCTEXT", a[1].isString() ? a[1] : str(""));
  if (a[2].isNumeric()) put(button, "FNIMAGE", a[2]);
  if (a[3].isString()) put(button, "FCTOOLTIP", a[3]);
  if (a[4].isLogical()) put(button, "FLENABLED", a[4]);
  Value items = get(self, "AITEMS");
  if (!items.isArray()) {
    items = list({});
    put(self, "AITEMS", items);
  }
  items.asArray()->items.push_back(button);
  if (HWND h = hwndOf(self)) {
    // The size already includes the new button, so it equals its 1-based place. Without a window
    // the button waits in aItems until tbCreate inserts it.
    addButton(h, button, FIRST_COMMAND + static_cast<int>(items.asArray()->size()));
    resize(self);
  }
  return button;
}

Value tbAddSeparator(const Value& self, Args&) {
  Args none(nullptr, 0);
  Value sep = tbAddItem(self, none);
  // The mark is set after AddItem has run, so an existing window has received an ordinary button,
  // which is replaced below.
  put(sep, "LSEPARATOR", lgc(true));
  if (HWND h = hwndOf(self)) {
    // Made as a button a moment ago: it becomes a separator.
    int command = commandOf(sep);
    // Deleting and inserting at the same position keeps the place in the window equal to the place
    // in aItems, on which the identifiers rest.
    SendMessageA(h, TB_DELETEBUTTON, static_cast<WPARAM>(command - FIRST_COMMAND - 1), 0);
    addButton(h, sep, command);
  }
  return sep;
}

// One getter for each of the three lists: 0 is normal, 1 hot and 2 disabled.
template <int Which>
Value tbImageList(const Value& self, Args&) {
  static const char* const fields[] = {"FOIMAGELIST", "FOIMAGELISTHOT", "FOIMAGELISTDIS"};
  return controls::lazyImageList(self, fields[Which], self0(self));
}

Value tbCreate(const Value& self, Args& a) {
  if (getBool(self, "LCREATED")) return self0(self);
  if (!controls::checkParentWindow("TToolBar:Create", get(self, "OPARENT"))) return self0(self);
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_BAR_CLASSES};
  InitCommonControlsEx(&icc);
  DWORD style = TBSTYLE_TOOLTIPS | CCS_NODIVIDER | CCS_NOPARENTALIGN;
  if (getBool(self, "FLFLAT", true)) style |= TBSTYLE_FLAT;
  if (getBool(self, "FLTRANSPARENT", true)) style |= TBSTYLE_TRANSPARENT;
  if (getBool(self, "FLLIST")) style |= TBSTYLE_LIST;
  if (!getBool(self, "FLAUTOSIZE", true)) style |= CCS_NORESIZE;
  // The style is stored before controlCreate runs, so that the window can be made with it. It
  // replaces whatever the field held before.
  put(self, "NCTLSTYLE", num(style));

  // The hot and disabled lists get what the normal list has beyond their own images.
  Value normal = tbImageList<0>(self, a), hot = tbImageList<1>(self, a), disabled = tbImageList<2>(self, a);
  // The three lists take the normal list's image size before they are created, because images are
  // copied between them below and must fit.
  for (const Value& l : {normal, hot, disabled}) {
    put(l, "FNWIDTH", get(normal, "FNWIDTH"));
    put(l, "FNHEIGHT", get(normal, "FNHEIGHT"));
    call(l, "CREATE");
  }
  HIMAGELIST n = himlOf(normal);
  int count = ImageList_GetImageCount(n);
  // A button uses one image number in all three lists. If the normal list has 5 images and the hot
  // list 2, images 2, 3 and 4 are copied and the two hot images stay.
  for (int i = ImageList_GetImageCount(himlOf(hot)); i < count; ++i) controls::copyImage(n, i, himlOf(hot), false);
  for (int i = ImageList_GetImageCount(himlOf(disabled)); i < count; ++i)
    controls::copyImage(n, i, himlOf(disabled), true);

  controlCreate(self);
  HWND h = hwndOf(self);
  if (!h) return self0(self);
  // The bar must know the size of TBBUTTON before the first button is inserted; the image lists
  // follow before the buttons that refer to them.
  SendMessageA(h, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  SendMessageA(h, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(n));
  SendMessageA(h, TB_SETHOTIMAGELIST, 0, reinterpret_cast<LPARAM>(himlOf(hot)));
  SendMessageA(h, TB_SETDISABLEDIMAGELIST, 0, reinterpret_cast<LPARAM>(himlOf(disabled)));
  auto buttons = buttonsOf(self);
  for (size_t i = 0; i < buttons.size(); ++i) addButton(h, buttons[i], FIRST_COMMAND + static_cast<int>(i) + 1);
  resize(self);
  return self0(self);
}

// Command( nNotify, nId ): a button's command presses that button.
Value tbCommand(const Value& self, Args& a) {
  int64_t id = a.integer(2);
  auto buttons = buttonsOf(self);
  // With three items the identifiers 30001 to 30003 are accepted. Others return nil, which sets
  // them apart from a command that belongs to this bar.
  if (id <= FIRST_COMMAND || id > FIRST_COMMAND + static_cast<int64_t>(buttons.size())) return Value();
  Value button = buttons[static_cast<size_t>(id - FIRST_COMMAND - 1)];
  // A separator or a disabled button is not clicked, yet the command still counts as handled and
  // returns 0.
  if (!getBool(button, "LSEPARATOR") && getBool(button, "FLENABLED", true)) call(button, "CLICK");
  return num(0);
}

// The tooltip asks for a button's tip text: the button's cTooltip as it is now.
Value tbWMNotify(const Value& self, Args& a) {
  auto* header = reinterpret_cast<NMHDR*>(static_cast<intptr_t>(a.integer(2)));
  // The tooltip window may ask in its ANSI or its Unicode form, and other notifications are left
  // to the caller by returning nil.
  if (!header || (header->code != TTN_GETDISPINFOA && header->code != TTN_GETDISPINFOW)) return Value();
  int64_t id = static_cast<int64_t>(header->idFrom);
  auto buttons = buttonsOf(self);
  if (id <= FIRST_COMMAND || id > FIRST_COMMAND + static_cast<int64_t>(buttons.size())) return Value();
  std::string tip = getText(buttons[static_cast<size_t>(id - FIRST_COMMAND - 1)], "FCTOOLTIP");
  // The tooltip reads the text through a pointer after this function has returned, so the buffers
  // must outlive the call. Being shared, they hold the latest tip until the next request.
  static std::string textA;
  static std::wstring textW;
  if (header->code == TTN_GETDISPINFOA) {
    auto* info = reinterpret_cast<NMTTDISPINFOA*>(header);
    textA = tip;
    info->lpszText = textA.data();
    info->hinst = nullptr;
  } else {
    auto* info = reinterpret_cast<NMTTDISPINFOW*>(header);
    // The length -1 makes the count include the final zero: "Save" gives 5. If the conversion
    // yields 0, one zero character remains and the tip is empty.
    int n = MultiByteToWideChar(CP_ACP, 0, tip.c_str(), -1, nullptr, 0);
    textW.assign(static_cast<size_t>(n > 0 ? n : 1), L'\0');
    MultiByteToWideChar(CP_ACP, 0, tip.c_str(), -1, textW.data(), n);
    info->lpszText = textW.data();
    info->hinst = nullptr;
  }
  return num(0);
}

// Looks at the fields and not through the getters, so a list nobody asked for is passed over.
Value tbDestroyLists(const Value& self, Args&) {
  for (const char* f : {"FOIMAGELIST", "FOIMAGELISTHOT", "FOIMAGELISTDIS"}) {
    Value l = get(self, f);
    if (l.isObject()) call(l, "DESTROY");
  }
  return Value();
}

// ---- buttons ----

HWND barWindow(const Value& button) { return hwndOf(get(button, "OPARENT")); }

Value btnSetText(const Value& self, Args& a) {
  if (!controls::checkText("TToolButton:cText", a[1])) return a[1];
  put(self, "FCTEXT", a[1]);
  if (HWND h = barWindow(self)) {
    std::string text(a[1].asString());
    TBBUTTONINFOA info{};
    info.cbSize = sizeof info;
    info.dwMask = TBIF_TEXT;
    info.pszText = text.data();
    // The message finds the button by its identifier, not by its position, since the mask does not
    // ask for an index.
    SendMessageA(h, TB_SETBUTTONINFOA, static_cast<WPARAM>(commandOf(self)), reinterpret_cast<LPARAM>(&info));
    // A new text can change the size the buttons need, so the bar's height is measured again.
    resize(get(self, "OPARENT"));
  }
  return a[1];
}

// The field and the window's button state are both updated: tbCommand goes by the field,
// btnGetEnabled by the window when there is one.
Value btnSetEnabled(const Value& self, Args& a) {
  if (!controls::checkLogical("TToolButton:lEnabled", a[1])) return a[1];
  put(self, "FLENABLED", a[1]);
  if (HWND h = barWindow(self))
    SendMessageA(h, TB_ENABLEBUTTON, static_cast<WPARAM>(commandOf(self)), MAKELPARAM(a[1].asLogical(), 0));
  return a[1];
}

Value btnGetEnabled(const Value& self, Args&) {
  if (HWND h = barWindow(self)) return lgc(SendMessageA(h, TB_ISBUTTONENABLED, static_cast<WPARAM>(commandOf(self)), 0) != 0);
  return lgc(getBool(self, "FLENABLED", true));
}

// Uses the same shift as addButton, so 1 is the first image and 0 removes the image.
Value btnSetImage(const Value& self, Args& a) {
  if (!controls::checkNumber("TToolButton:nImage", a[1])) return a[1];
  put(self, "FNIMAGE", a[1]);
  if (HWND h = barWindow(self)) {
    TBBUTTONINFOA info{};
    info.cbSize = sizeof info;
    info.dwMask = TBIF_IMAGE;
    info.iImage = a[1].asInteger() > 0 ? static_cast<int>(a[1].asInteger() - 1) : I_IMAGENONE;
    SendMessageA(h, TB_SETBUTTONINFOA, static_cast<WPARAM>(commandOf(self)), reinterpret_cast<LPARAM>(&info));
  }
  return a[1];
}

// Fires the event without looking at lEnabled; for a press on the bar, tbCommand has made that
// test before.
Value btnClick(const Value& self, Args&) { return fire(self, "OnClick"); }

Value btnCommandId(const Value& self, Args&) { return num(commandOf(self)); }

}  // namespace
}  // namespace tarvel::fw

using namespace tarvel;
using namespace tarvel::fw;

// No control style is given here, because tbCreate builds it from lFlat, lTransparent, lList and
// lAutoSize. Those four therefore have to be set before Create.
TARVEL_CLASS_FUNCTION(VTOOLBAR) {
  return FrameworkClass("VToolBar", {"TWinControl"})
      .property("lAutoSize", lgc(true))
      .property("lFlat", lgc(true))
      .property("lTransparent", lgc(true))
      .property("lList", lgc(false))
      .property("lTabStop", lgc(false))
      .property("nHeight", num(28))
      .property("nWidth", num(200))
      .property("oImageList", Value(), {.type = "TImageList", .get = fm("OIMAGELIST", &tbImageList<0>)})
      .property("oImageListHot", Value(), {.type = "TImageList", .get = fm("OIMAGELISTHOT", &tbImageList<1>)})
      .property("oImageListDis", Value(), {.type = "TImageList", .get = fm("OIMAGELISTDIS", &tbImageList<2>)})
      .data("cWinClassName", str(TOOLBARCLASSNAMEA))
      .data("aItems", list({}))
      .inlineMethod("Create", fm("CREATE", &tbCreate))
      .inlineMethod("AddItem", fm("ADDITEM", &tbAddItem))
      .inlineMethod("AddSeparator", fm("ADDSEPARATOR", &tbAddSeparator))
      .inlineMethod("Command", fm("COMMAND", &tbCommand))
      .inlineMethod("WMNotify", fm("WMNOTIFY", &tbWMNotify))
      .inlineMethod("WMDestroy", fm("WMDESTROY", &tbDestroyLists))
      .create();
}
TARVEL_CLASS_FUNCTION(TTOOLBAR) { return FrameworkClass("TToolBar", {"VToolBar"}).create(); }

// cTooltip needs no setter, as tbWMNotify reads it at each request. nCommand is a method because
// the number follows from the button's place in the bar.
TARVEL_CLASS_FUNCTION(VTOOLBUTTON) {
  return FrameworkClass("VToolButton", {"TComponent"})
      .property("cText", str(""), {.set = fm("_CTEXT", &btnSetText)})
      .property("cTooltip", str(""))
      .property("nImage", num(0), {.set = fm("_NIMAGE", &btnSetImage)})
      .property("lEnabled", lgc(true), {.get = fm("LENABLED", &btnGetEnabled), .set = fm("_LENABLED", &btnSetEnabled)})
      .event("OnClick", "oSender")
      .data("lSeparator", lgc(false))
      .inlineMethod("Click", fm("CLICK", &btnClick))
      .inlineMethod("nCommand", fm("NCOMMAND", &btnCommandId))
      .create();
}
TARVEL_CLASS_FUNCTION(TTOOLBUTTON) { return FrameworkClass("TToolButton", {"VToolButton"}).create(); }
