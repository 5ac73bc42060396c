// Window binding: link records, the one window procedure, and the look-up from window to object.
//
// Every framework object that owns a window is bound to it by a link record kept in the window's
// user-data slot. The record holds a reference to the object, so the object lives as long as its
// window; when the window goes, the record moves to the release list and the reference is dropped
// at the next idle moment, after every message under way has finished with the object.
#include <cstring>
#include <new>
#include <unordered_set>

#include "framework/app/app.h"

namespace tarvel::fw {

namespace {

constexpr uint32_t kSignature = 0x4B4E4C56;  // "VLNK"

struct LinkRecord {
  uint32_t signature;
  Value object;
  WNDPROC previous;
  HWND window;
  Symbol* handler;
  LONG child;
  bool mdiChild;
  HWND mdiClient;
  bool unlinked;
  bool released;
  LinkRecord* prev;
  LinkRecord* next;
};

struct List {
  LinkRecord* head = nullptr;
  size_t count = 0;
  void push(LinkRecord* r) {
    r->prev = nullptr;
    r->next = head;
    if (head) head->prev = r;
    head = r;
    ++count;
  }
  void remove(LinkRecord* r) {
    if (r->prev) r->prev->next = r->next;
    else head = r->next;
    if (r->next) r->next->prev = r->prev;
    r->prev = r->next = nullptr;
    --count;
  }
};

List g_live, g_release;
LinkRecord* g_pending = nullptr;
std::unordered_set<LinkRecord*> g_records;  // every record allocated and not yet freed

// Message number -> method; names follow the message names without their "WM_" prefix.
constexpr int kTableSize = 1026;
struct TableEntry {
  const char* name = nullptr;
  Symbol* symbol = nullptr;
};
TableEntry g_table[kTableSize];
Symbol* g_handleEvent = nullptr;

struct Named {
  int number;
  const char* name;
};
constexpr Named kMessages[] = {
    {0x0001, "WMCreate"}, {0x0002, "WMDestroy"}, {0x0003, "WMMove"}, {0x0005, "WMSize"},
    {0x0006, "WMActivate"}, {0x0007, "WMSetFocus"}, {0x0008, "WMKillFocus"}, {0x000A, "WMEnable"},
    {0x000B, "WMSetRedraw"}, {0x000C, "WMSetText"}, {0x000D, "WMGetText"}, {0x000E, "WMGetTextLength"},
    {0x000F, "WMPaint"}, {0x0010, "WMClose"}, {0x0011, "WMQueryEndSession"}, {0x0012, "WMQuit"},
    {0x0013, "WMQueryOpen"}, {0x0014, "WMEraseBkgnd"}, {0x0015, "WMSysColorChange"},
    {0x0016, "WMEndSession"}, {0x0018, "WMShowWindow"}, {0x001A, "WMSettingChange"},
    {0x001B, "WMDevModeChange"}, {0x001C, "WMActivateApp"}, {0x001D, "WMFontChange"},
    {0x001E, "WMTimeChange"}, {0x001F, "WMCancelMode"}, {0x0020, "WMSetCursor"},
    {0x0021, "WMMouseActivate"}, {0x0022, "WMChildActivate"}, {0x0023, "WMQueueSync"},
    {0x0024, "WMGetMinMaxInfo"}, {0x0026, "WMPaintIcon"}, {0x0027, "WMIconEraseBkgnd"},
    {0x0028, "WMNextDlgCtl"}, {0x002A, "WMSpoolerStatus"}, {0x002B, "WMDrawItem"},
    {0x002C, "WMMeasureItem"}, {0x002D, "WMDeleteItem"}, {0x002E, "WMVKeyToItem"},
    {0x002F, "WMCharToItem"}, {0x0030, "WMSetFont"}, {0x0031, "WMGetFont"}, {0x0032, "WMSetHotKey"},
    {0x0033, "WMGetHotKey"}, {0x0037, "WMQueryDragIcon"}, {0x0039, "WMCompareItem"},
    {0x003D, "WMGetObject"}, {0x0041, "WMCompacting"}, {0x0044, "WMCommNotify"},
    {0x0046, "WMWindowPosChanging"}, {0x0047, "WMWindowPosChanged"}, {0x0048, "WMPower"},
    {0x004A, "WMCopyData"}, {0x004B, "WMCancelJournal"}, {0x004E, "WMNotify"},
    {0x0050, "WMInputLangChangeRequest"}, {0x0051, "WMInputLangChange"}, {0x0052, "WMTCard"},
    {0x0053, "WMHelp"}, {0x0054, "WMUserChanged"}, {0x0055, "WMNotifyFormat"},
    {0x007B, "WMContextMenu"}, {0x007C, "WMStyleChanging"}, {0x007D, "WMStyleChanged"},
    {0x007E, "WMDisplayChange"}, {0x007F, "WMGetIcon"}, {0x0080, "WMSetIcon"}, {0x0081, "WMNCCreate"},
    {0x0082, "WMNCDestroy"}, {0x0083, "WMNCCalcSize"}, {0x0084, "WMNCHitTest"}, {0x0085, "WMNCPaint"},
    {0x0086, "WMNCActivate"}, {0x0087, "WMGetDlgCode"}, {0x0088, "WMSyncPaint"},
    {0x00A0, "WMNCMouseMove"}, {0x00A1, "WMNCLButtonDown"}, {0x00A2, "WMNCLButtonUp"},
    {0x00A3, "WMNCLButtonDblClk"}, {0x00A4, "WMNCRButtonDown"}, {0x00A5, "WMNCRButtonUp"},
    {0x00A6, "WMNCRButtonDblClk"}, {0x00A7, "WMNCMButtonDown"}, {0x00A8, "WMNCMButtonUp"},
    {0x00A9, "WMNCMButtonDblClk"}, {0x0100, "WMKeyDown"}, {0x0101, "WMKeyUp"}, {0x0102, "WMChar"},
    {0x0103, "WMDeadChar"}, {0x0104, "WMSysKeyDown"}, {0x0105, "WMSysKeyUp"}, {0x0106, "WMSysChar"},
    {0x0107, "WMSysDeadChar"}, {0x010D, "WMIMEStartComposition"}, {0x010E, "WMIMEEndComposition"},
    {0x010F, "WMIMEComposition"}, {0x0110, "WMInitDialog"}, {0x0111, "WMCommand"},
    {0x0112, "WMSysCommand"}, {0x0113, "WMTimer"}, {0x0114, "WMHScroll"}, {0x0115, "WMVScroll"},
    {0x0116, "WMInitMenu"}, {0x0117, "WMInitMenuPopup"}, {0x011F, "WMMenuSelect"},
    {0x0120, "WMMenuChar"}, {0x0121, "WMEnterIdle"}, {0x0122, "WMMenuRButtonUp"},
    {0x0127, "WMChangeUIState"}, {0x0128, "WMUpdateUIState"}, {0x0129, "WMQueryUIState"},
    {0x0132, "WMCtlColorMsgBox"}, {0x0133, "WMCtlColorEdit"}, {0x0134, "WMCtlColorListBox"},
    {0x0135, "WMCtlColorBtn"}, {0x0136, "WMCtlColorDlg"}, {0x0137, "WMCtlColorScrollBar"},
    {0x0138, "WMCtlColorStatic"}, {0x0200, "WMMouseMove"}, {0x0201, "WMLButtonDown"},
    {0x0202, "WMLButtonUp"}, {0x0203, "WMLButtonDblClk"}, {0x0204, "WMRButtonDown"},
    {0x0205, "WMRButtonUp"}, {0x0206, "WMRButtonDblClk"}, {0x0207, "WMMButtonDown"},
    {0x0208, "WMMButtonUp"}, {0x0209, "WMMButtonDblClk"}, {0x020A, "WMMouseWheel"},
    {0x0210, "WMParentNotify"}, {0x0211, "WMEnterMenuLoop"}, {0x0212, "WMExitMenuLoop"},
    {0x0213, "WMNextMenu"}, {0x0214, "WMSizing"}, {0x0215, "WMCaptureChanged"}, {0x0216, "WMMoving"},
    {0x0218, "WMPowerBroadcast"}, {0x0219, "WMDeviceChange"}, {0x0220, "WMMDICreate"},
    {0x0221, "WMMDIDestroy"}, {0x0222, "WMMDIActivate"}, {0x0223, "WMMDIRestore"},
    {0x0224, "WMMDINext"}, {0x0225, "WMMDIMaximize"}, {0x0226, "WMMDITile"}, {0x0227, "WMMDICascade"},
    {0x0228, "WMMDIIconArrange"}, {0x0229, "WMMDIGetActive"}, {0x0230, "WMMDISetMenu"},
    {0x0231, "WMEnterSizeMove"}, {0x0232, "WMExitSizeMove"}, {0x0233, "WMDropFiles"},
    {0x0234, "WMMDIRefreshMenu"}, {0x02A1, "WMMouseHover"}, {0x02A3, "WMMouseLeave"},
    {0x0300, "WMCut"}, {0x0301, "WMCopy"}, {0x0302, "WMPaste"}, {0x0303, "WMClear"}, {0x0304, "WMUndo"},
    {0x0311, "WMPaletteChanged"}, {0x0312, "WMHotKey"}, {0x0317, "WMPrint"}, {0x0318, "WMPrintClient"},
    {0x031A, "WMThemeChanged"}, {0x0401, "WMVelmar"},
};

bool g_tableFilled = false;
bool g_tableResolved = false;  // every entry has its symbol: nothing left to retry

LinkRecord* recordOf(HWND hWnd) {
  if (!hWnd) return nullptr;
  auto* r = reinterpret_cast<LinkRecord*>(GetWindowLongPtrA(hWnd, GWLP_USERDATA));
  if (reinterpret_cast<uintptr_t>(r) <= 4) return nullptr;
  // Only records we made carry the signature; anything else in the slot is not ours to read, so
  // the address is checked against the records we hold before it is read.
  if (!g_records.count(r)) return nullptr;
  return r->signature == kSignature ? r : nullptr;
}

LinkRecord* newRecord() {
  void* p = HeapAlloc(privateHeap(), HEAP_ZERO_MEMORY, sizeof(LinkRecord));
  if (!p) return nullptr;
  auto* r = new (p) LinkRecord{};
  g_records.insert(r);
  return r;
}

void freeRecord(LinkRecord* r) {
  g_records.erase(r);
  r->signature = 0;
  r->~LinkRecord();
  HeapFree(privateHeap(), 0, r);
}

bool isFrameworkProc(WNDPROC p) { return p == &windowProc; }

LRESULT CALLBACK plainProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hWnd, msg, wParam, lParam);
}

// Binds a record to its window (the window's first message, or Link of an existing window).
void bind(LinkRecord* r, HWND hWnd) {
  r->window = hWnd;
  r->child = static_cast<LONG>(GetWindowLongPtrA(hWnd, GWL_STYLE) & WS_CHILD);
  SetWindowLongPtrA(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(r));
  if (isFrameworkProc(r->previous)) r->previous = nullptr;
  if (g_pending == r) g_pending = nullptr;
  // The object knows its window from the first message on, so that handlers of the messages sent
  // while the window is being created can use it.
  static Symbol* handle = intern("HANDLE");
  Value current = get(r->object, handle);
  if (!current.isNumeric() || current.asInteger() == 0) put(r->object, handle, handleValue(hWnd));
}

void releaseList(List& list) {
  // Releasing an object can run code that unlinks more windows: start again after each one.
  for (;;) {
    LinkRecord* r = list.head;
    while (r && r->released) r = r->next;
    if (!r) break;
    list.remove(r);
    r->released = true;
    Value object = std::move(r->object);
    r->object = Value();
    if (g_pending == r) g_pending = nullptr;
    freeRecord(r);
    object = Value();  // the framework's reference goes here
  }
}

Value asResult(const Value& v, bool& answered) {
  answered = v.isNumeric() || v.isLogical();
  return v;
}

}  // namespace

HINSTANCE moduleInstance() { return moduleSlot(0); }

void completeMessageTable() {
  if (!g_tableFilled) {
    for (const Named& m : kMessages) g_table[m.number].name = m.name;
    g_tableFilled = true;
    g_handleEvent = intern("HANDLEEVENT");
  }
  if (g_tableResolved) return;
  for (TableEntry& e : g_table)
    if (e.name && !e.symbol) e.symbol = intern(e.name);
  g_tableResolved = true;
}

namespace {

// Where a bound window's default processing goes, as its record says.
struct DefaultRoute {
  WNDPROC previous = nullptr;
  HWND mdiClient = nullptr;
  bool mdiChild = false;
};

DefaultRoute routeOf(const LinkRecord* r) { return {r->previous, r->mdiClient, r->mdiChild}; }

LRESULT routeDefault(const DefaultRoute& route, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (route.mdiClient) return DefFrameProcA(hWnd, route.mdiClient, msg, wParam, lParam);
  if (route.mdiChild) return DefMDIChildProcA(hWnd, msg, wParam, lParam);
  if (route.previous) return CallWindowProcA(route.previous, hWnd, msg, wParam, lParam);
  return DefWindowProcA(hWnd, msg, wParam, lParam);
}

// The default processing of a message whose method may have unlinked the window (WMNCDestroy
// does): the window's procedure is then its previous one again, and the rest of this message goes
// there too, as the route stood when the message came in. A system class frees what it holds for
// the window at WM_NCDESTROY (an edit box its text, a combo box its drop-down list), so that
// message must reach it. A method that destroyed the window leaves nothing to process.
LRESULT finishMessage(const DefaultRoute& route, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (LinkRecord* now = recordOf(hWnd)) return routeDefault(routeOf(now), hWnd, msg, wParam, lParam);
  if (!IsWindow(hWnd)) return 0;
  return routeDefault(route, hWnd, msg, wParam, lParam);
}

}  // namespace

LRESULT defaultProcessing(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  LinkRecord* r = recordOf(hWnd);
  if (!r) return DefWindowProcA(hWnd, msg, wParam, lParam);
  return routeDefault(routeOf(r), hWnd, msg, wParam, lParam);
}

LRESULT CALLBACK windowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!hWnd) {  // the idle call of the message loops: releases, then one collection
    if (msg == WM_COMPACTING) idlePass();
    return 0;
  }
  if (msg == WM_COMPACTING) collectGarbage();
  if (msg >= 0xC000 && handleFinishHide(msg, wParam)) return 0;
  LinkRecord* r = recordOf(hWnd);
  if (!r && msg == WM_NCCREATE && g_pending && g_pending->signature == kSignature &&
      !GetWindowLongPtrA(hWnd, GWLP_USERDATA))
    bind(r = g_pending, hWnd);
  if (!r) return DefWindowProcA(hWnd, msg, wParam, lParam);
  if (transferPending()) return defaultProcessing(hWnd, msg, wParam, lParam);

  // The object answers through its method for the message, or through HandleEvent.
  Value object = r->object;  // held for the call: the method may unlink the window
  const DefaultRoute route = routeOf(r);
  Symbol* method = nullptr;
  bool generic = false;
  Class* cls = classOf(object);
  if (cls) {
    if (msg < static_cast<UINT>(kTableSize) && g_table[msg].symbol && cls->lookup(g_table[msg].symbol))
      method = g_table[msg].symbol;
    else if (r->handler) {
      method = r->handler;
      generic = true;
    }
  }
  if (method) {
    Value result;
    try {
      Value args[4];
      if (generic) {
        args[0] = num(msg);
        args[1] = num(static_cast<int64_t>(wParam));
        args[2] = num(static_cast<int64_t>(lParam));
        args[3] = handleValue(hWnd);
      } else {
        args[0] = num(static_cast<int64_t>(wParam));
        args[1] = num(static_cast<int64_t>(lParam));
        args[2] = handleValue(hWnd);
        args[3] = num(msg);
      }
      result = send(object, method, args, 4);
    } catch (...) {
      keepPending(std::current_exception());
      return finishMessage(route, hWnd, msg, wParam, lParam);
    }
    bool answered;
    asResult(result, answered);
    if (answered) {
      if (result.isLogical()) return result.asLogical() ? 1 : 0;
      return static_cast<LRESULT>(result.asInteger());
    }
    return finishMessage(route, hWnd, msg, wParam, lParam);
  }
  return routeDefault(route, hWnd, msg, wParam, lParam);
}

Value controlFromHandle(HWND hWnd) {
  LinkRecord* r = recordOf(hWnd);
  return r ? r->object : Value();
}

void link(const Value& self, bool mdiChild) {
  HWND hWnd = hwndOf(self);
  releasePending();
  if (hWnd) completeMessageTable();
  LinkRecord* r = newRecord();
  if (!r) return;
  r->window = nullptr;
  r->previous = nullptr;
  if (!hWnd || (GetWindowLongPtrA(hWnd, GWL_STYLE) & WS_CHILD)) {
    std::string base = getText(self, "CWINCLASSNAME");
    WNDCLASSA wc{};
    if (!base.empty() && (GetClassInfoA(nullptr, base.c_str(), &wc) || GetClassInfoA(moduleInstance(), base.c_str(), &wc)) &&
        !isFrameworkProc(wc.lpfnWndProc))
      r->previous = wc.lpfnWndProc;
  }
  r->signature = kSignature;
  r->object = self.deref();
  static Symbol* handleEvent = intern("HANDLEEVENT");
  r->handler = hasMessage(self, handleEvent) ? handleEvent : nullptr;
  r->child = 0;
  r->mdiChild = mdiChild;
  r->mdiClient = nullptr;
  g_live.push(r);
  g_pending = r;
  if (hWnd) {
    LinkRecord* bound = recordOf(hWnd);
    if (!bound) bound = r;
    if (bound->signature == kSignature) {
      bind(bound, hWnd);
      auto current = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(hWnd, GWLP_WNDPROC));
      r->previous = isFrameworkProc(current) ? nullptr : current;
      SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&windowProc));
    }
    if (g_pending == r) g_pending = nullptr;
  }
}

namespace {
void unlinkWindow(HWND hWnd) {
  LinkRecord* r = recordOf(hWnd);
  if (!r || r->unlinked) return;
  WNDPROC back = r->previous ? r->previous : &plainProc;
  if (reinterpret_cast<WNDPROC>(GetWindowLongPtrA(hWnd, GWLP_WNDPROC)) == &windowProc || r->previous)
    SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(back));
  SetWindowLongPtrA(hWnd, GWLP_USERDATA, 0);
  r->unlinked = true;
  g_live.remove(r);
  g_release.push(r);
}

void unlinkChildren(const Value& self) {
  static Symbol* aControls = intern("ACONTROLS");
  Class* cls = classOf(self);
  if (!cls || !cls->lookup(aControls)) return;
  Value controls = get(self, aControls);
  if (!controls.isArray()) return;
  std::vector<Value> items = controls.asArray()->items;
  for (const Value& c : items) {
    HWND h = hwndOf(c);
    if (h && recordOf(h)) {
      unlinkWindow(h);
      unlinkChildren(c);
    }
  }
}
}  // namespace

void unlink(const Value& self, bool childrenToo) {
  HWND hWnd = hwndOf(self);
  if (!hWnd || !recordOf(hWnd)) return;
  unlinkWindow(hWnd);
  if (childrenToo) unlinkChildren(self);
}

void setMdiClient(HWND frame, HWND client) {
  if (LinkRecord* r = recordOf(frame)) r->mdiClient = client;
}

void releasePending() { releaseList(g_release); }

void releaseEverything() {
  releaseList(g_release);
  while (LinkRecord* r = g_live.head) {
    g_live.remove(r);
    if (r->window && IsWindow(r->window) &&
        GetWindowLongPtrA(r->window, GWLP_USERDATA) == reinterpret_cast<LONG_PTR>(r)) {
      SetWindowLongPtrA(r->window, GWLP_USERDATA, 0);
      WNDPROC back = r->previous ? r->previous : &plainProc;
      SetWindowLongPtrA(r->window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(back));
    }
    r->unlinked = true;
    g_release.push(r);
  }
  g_pending = nullptr;
  releaseList(g_release);
}

size_t liveLinks() { return g_live.count + g_release.count; }

bool registerControlClass(const Value& self, std::string_view base, UINT classStyle) {
  completeMessageTable();
  std::string name = getText(self, "CLASSNAME");
  if (name.empty()) return false;
  WNDCLASSA existing{};
  if (GetClassInfoA(moduleInstance(), name.c_str(), &existing)) return true;
  WNDCLASSA wc{};
  wc.style = classStyle;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  if (!base.empty()) {
    WNDCLASSA sys{};
    std::string b(base);
    if (GetClassInfoA(nullptr, b.c_str(), &sys) || GetClassInfoA(moduleInstance(), b.c_str(), &sys)) {
      wc = sys;
    } else {
      return false;
    }
  }
  wc.lpfnWndProc = &windowProc;
  wc.hInstance = moduleInstance();
  wc.lpszClassName = name.c_str();
  wc.lpszMenuName = nullptr;
  return RegisterClassA(&wc) != 0;
}

}  // namespace tarvel::fw

using namespace tarvel;
using namespace tarvel::fw;

// The exported procedures, for code outside the program that subclasses our windows.
extern "C" __declspec(dllexport) LRESULT CALLBACK WindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return windowProc(hWnd, msg, wParam, lParam);
}
extern "C" __declspec(dllexport) LRESULT CALLBACK PrevWindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return defaultProcessing(hWnd, msg, wParam, lParam);
}

namespace {

WPARAM messageArgument(const Value& v, std::vector<std::string>& keep) {
  const Value& d = v.deref();
  if (d.isNumeric()) return static_cast<WPARAM>(static_cast<intptr_t>(d.asInteger()));
  if (d.isLogical()) return d.asLogical() ? 1 : 0;
  if (d.isString()) {
    keep.emplace_back(d.asString());
    return reinterpret_cast<WPARAM>(keep.back().data());
  }
  if (d.isPointer()) return reinterpret_cast<WPARAM>(d.asPointer());
  return 0;
}

}  // namespace

TARVEL_FUNCTION(SENDMESSAGE) {
  HWND h = toHandle(args[1]);
  if (!h) return num(0);
  std::vector<std::string> keep;
  keep.reserve(2);
  WPARAM w = messageArgument(args[3], keep);
  LPARAM l = static_cast<LPARAM>(messageArgument(args[4], keep));
  LRESULT r = SendMessageA(h, static_cast<UINT>(args.integer(2)), w, l);
  settle();
  return num(static_cast<int64_t>(r));
}

TARVEL_FUNCTION(POSTMESSAGE) {
  HWND h = toHandle(args[1]);
  if (!h) return num(0);
  std::vector<std::string> keep;
  WPARAM w = messageArgument(args[3], keep);
  LPARAM l = static_cast<LPARAM>(messageArgument(args[4], keep));
  // A posted text would outlive its buffer: only numbers travel by post.
  if (args[3].isString()) w = 0;
  if (args[4].isString()) l = 0;
  return lgc(PostMessageA(h, static_cast<UINT>(args.integer(2)), w, l) != 0);
}

TARVEL_FUNCTION(GETCONTROLFROMHANDLE) { return controlFromHandle(toHandle(args[1])); }

TARVEL_FUNCTION(PREVWINDOWPROC) {
  HWND h = toHandle(args[1]);
  LRESULT r = defaultProcessing(h, static_cast<UINT>(args.integer(2)),
                                static_cast<WPARAM>(static_cast<intptr_t>(args.integer(3))),
                                static_cast<LPARAM>(static_cast<intptr_t>(args.integer(4))));
  settle();
  return num(static_cast<int64_t>(r));
}

TARVEL_FUNCTION(WNDLINK) {
  Value self = currentSelf();
  link(self, args.logical(1));
  return Value();
}

TARVEL_FUNCTION(WNDUNLINK) {
  Value self = currentSelf();
  unlink(self, args.logical(1));
  return Value();
}

TARVEL_FUNCTION(REGISTERCLASS) {
  completeMessageTable();
  std::string name(args.string(1));
  if (name.empty()) return num(0);
  WNDCLASSA wc{};
  wc.style = static_cast<UINT>(args.integer(2));
  wc.lpfnWndProc = &windowProc;
  wc.hInstance = moduleInstance();
  wc.hCursor = args[3].isNumeric() ? toHandle<HCURSOR>(args[3]) : LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = toHandle<HBRUSH>(args[4]);
  wc.lpszClassName = name.c_str();
  return num(RegisterClassA(&wc));
}

TARVEL_FUNCTION(GETCLASSINFO) {
  WNDCLASSA wc{};
  std::string name(args.string(1));
  return lgc(!name.empty() && GetClassInfoA(moduleInstance(), name.c_str(), &wc));
}

TARVEL_FUNCTION(CREATEWINDOW) {
  std::string cls(args.string(1)), title(args.string(2));
  auto coord = [&](int i) {
    int64_t v = args.integer(i);
    return v == 2147483648LL ? CW_USEDEFAULT : static_cast<int>(v);
  };
  HWND h = CreateWindowExA(static_cast<DWORD>(args.integer(4)), cls.c_str(), args[2].isString() ? title.c_str() : nullptr,
                           static_cast<DWORD>(args.integer(3)), coord(5), coord(6), coord(7), coord(8),
                           toHandle(args[9]), reinterpret_cast<HMENU>(static_cast<intptr_t>(args.integer(10))),
                           moduleInstance(), nullptr);
  settle();
  return handleValue(h);
}
