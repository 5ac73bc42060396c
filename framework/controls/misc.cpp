// Small pieces scripts expect of a Windows framework: timers, the clipboard, ALERT and the arrow
// cursor.
#include "framework/app/app.h"

#include <map>

#include "controls.h"
#include "framework/services/services.h"

namespace tarvel::fw {
namespace {

Value self0(const Value& self) { return self.deref(); }

// ---- TTimer ----

// The running timers and their objects; a running timer keeps its object alive.
std::map<UINT_PTR, Value>& timers() {
  // Allocated once and not freed, so no static destructor releases the objects while the program
  // is shutting down.
  static auto* map = new std::map<UINT_PTR, Value>();
  return *map;
}

void CALLBACK timerTick(HWND, UINT, UINT_PTR id, DWORD) {
  auto it = timers().find(id);
  // A tick already waiting in the message queue can arrive after its timer was stopped; its
  // identifier is no longer in the map and it is ignored.
  if (it == timers().end()) return;
  // Holds the object through the event: a handler that disables its own timer erases the map
  // entry, possibly the last reference.
  Value timer = it->second;
  try {
    fire(timer, "OnTimer");
  } catch (...) {
    // A BREAK or QUIT must not cross the system's dispatch: it is raised again past it.
    keepPending(std::current_exception());
  }
}

// Identifier 0 means not running, so stopping twice does no harm. Erasing the entry also gives up
// the reference that kept the object alive.
void stopTimer(const Value& self) {
  UINT_PTR id = static_cast<UINT_PTR>(getInt(self, "NTIMERID"));
  if (id) {
    KillTimer(nullptr, id);
    timers().erase(id);
  }
  put(self, "NTIMERID", num(0));
}

void startTimer(const Value& self) {
  // A running timer is stopped first, or its old identifier would be lost and go on ticking beside
  // the new one.
  stopTimer(self);
  // The interval is at least 1 ms: 0 and -5 both become 1. Without a stored interval it is 1000.
  UINT ms = static_cast<UINT>(std::max<int64_t>(getInt(self, "FNINTERVAL", 1000), 1));
  // With no window the system picks the identifier itself, so the returned one is what KillTimer
  // and the map need.
  UINT_PTR id = SetTimer(nullptr, 0, ms, &timerTick);
  if (!id) return;
  timers()[id] = self0(self);
  put(self, "NTIMERID", num(static_cast<int64_t>(id)));
}

Value timerSetEnabled(const Value& self, Args& a) {
  if (!controls::checkLogical("TTimer:lEnabled", a[1])) return a[1];
  put(self, "FLENABLED", a[1]);
  if (a[1].asLogical()) startTimer(self);
  else stopTimer(self);
  return a[1];
}

Value timerSetInterval(const Value& self, Args& a) {
  if (!controls::checkNumber("TTimer:nInterval", a[1])) return a[1];
  put(self, "FNINTERVAL", a[1]);
  // A running timer starts over with the new interval, counting from now; a stopped one only
  // remembers it.
  if (getBool(self, "FLENABLED")) startTimer(self);
  return a[1];
}

Value timerDestroy(const Value& self, Args&) {
  stopTimer(self);
  put(self, "FLENABLED", lgc(false));
  return Value();
}

// ---- TClipboard ----

Value clipSetText(const Value&, Args& a) {
  Value empty = str("");
  std::string text = services::toString(a[1], &empty);
  // Fails while another window has the clipboard open, and the script gets .F. without a retry.
  // Once it is open, the paths below all have to reach CloseClipboard.
  if (!OpenClipboard(nullptr)) return lgc(false);
  EmptyClipboard();
  // The clipboard wants movable memory and CF_TEXT ends with a zero byte, so "abc" takes 4 bytes.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
  bool ok = false;
  if (memory) {
    char* p = static_cast<char*>(GlobalLock(memory));
    memcpy(p, text.c_str(), text.size() + 1);
    GlobalUnlock(memory);
    ok = SetClipboardData(CF_TEXT, memory) != nullptr;
    // After a successful call the system owns the memory and it must not be freed here; after a
    // failed one it is still ours.
    if (!ok) GlobalFree(memory);
  }
  CloseClipboard();
  return lgc(ok);
}

Value clipGetText(const Value&, Args&) {
  std::string text;
  if (OpenClipboard(nullptr)) {
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
      if (const char* p = static_cast<const char*>(GlobalLock(data))) {
        // The text is copied while the memory is locked, since the data belongs to the clipboard
        // and may vanish after it is closed. Without text the answer is an empty string.
        text = p;
        GlobalUnlock(data);
      }
    }
    CloseClipboard();
  }
  return str(text);
}

Value clipClear(const Value&, Args&) {
  if (!OpenClipboard(nullptr)) return lgc(false);
  EmptyClipboard();
  CloseClipboard();
  return lgc(true);
}

Value clipHasText(const Value&, Args&) { return lgc(IsClipboardFormatAvailable(CF_TEXT) != 0); }

// ---- ALERT ----

// A dialog template in memory: a static text and one push button per option.
class DialogTemplate {
 public:
  // Each control entry of a dialog template has to start on a 4-byte boundary: 26 bytes are padded
  // to 28.
  void align() {
    while (bytes_.size() % 4) bytes_.push_back(0);
  }
  // Low byte first, the order in which the system reads the template.
  void word(WORD w) {
    bytes_.push_back(static_cast<unsigned char>(w));
    bytes_.push_back(static_cast<unsigned char>(w >> 8));
  }
  void dword(DWORD d) {
    word(LOWORD(d));
    word(HIWORD(d));
  }
  void text(const std::string& s) {
    // The length -1 makes the count include the closing zero, so "Ok" adds three words and an
    // empty string one.
    int n = MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, w.data(), n);
    for (wchar_t c : w) word(static_cast<WORD>(c));
  }
  // Writes the fields in the fixed order of the platform's control entry: style, extended style,
  // position, size, identifier, class, caption, extra data.
  void item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD cls, const std::string& caption) {
    align();
    dword(style | WS_CHILD | WS_VISIBLE);
    dword(0);
    word(static_cast<WORD>(x));
    word(static_cast<WORD>(y));
    word(static_cast<WORD>(cx));
    word(static_cast<WORD>(cy));
    word(id);
    // This marker says that the next word is the number of a predefined class, not the start of a
    // class name.
    word(0xFFFF);
    word(cls);
    text(caption);
    word(0);
  }
  std::vector<unsigned char>& bytes() { return bytes_; }

 private:
  std::vector<unsigned char> bytes_;
};

constexpr WORD FIRST_OPTION = 100;

INT_PTR CALLBACK alertProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_INITDIALOG) {
    RECT rc, desk;
    GetWindowRect(dialog, &rc);
    GetWindowRect(GetDesktopWindow(), &desk);
    // Centred across, with a third of the free height above: on a desktop 1080 high, a box 180
    // high starts at 300.
    SetWindowPos(dialog, nullptr, (desk.right - (rc.right - rc.left)) / 2, (desk.bottom - (rc.bottom - rc.top)) / 3, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER);
    return TRUE;
  }
  if (msg == WM_COMMAND) {
    WORD id = LOWORD(wParam);
    // Button 100 ends the dialog with 1, button 101 with 2. Esc and the close box arrive as
    // IDCANCEL, which lies below the options, and give 0.
    if (id >= FIRST_OPTION) EndDialog(dialog, id - FIRST_OPTION + 1);
    else if (id == IDCANCEL) EndDialog(dialog, 0);
    return TRUE;
  }
  return FALSE;
}

}  // namespace
}  // namespace tarvel::fw

using namespace tarvel;
using namespace tarvel::fw;

TARVEL_CLASS_FUNCTION(VTIMER) {
  return FrameworkClass("VTimer", {"TComponent"})
      .property("nInterval", num(1000), {.set = fm("_NINTERVAL", &timerSetInterval)})
      .property("lEnabled", lgc(false), {.set = fm("_LENABLED", &timerSetEnabled)})
      .event("OnTimer", "oSender")
      .data("nTimerId", num(0))
      .inlineMethod("Destroy", fm("DESTROY", &timerDestroy))
      .create();
}
TARVEL_CLASS_FUNCTION(TTIMER) { return FrameworkClass("TTimer", {"VTimer"}).create(); }

TARVEL_CLASS_FUNCTION(VCLIPBOARD) {
  return FrameworkClass("VClipboard", {"TComponent"})
      .inlineMethod("SetText", fm("SETTEXT", &clipSetText))
      .inlineMethod("GetText", fm("GETTEXT", &clipGetText))
      .inlineMethod("Clear", fm("CLEAR", &clipClear))
      .inlineMethod("lHasText", fm("LHASTEXT", &clipHasText))
      .create();
}
TARVEL_CLASS_FUNCTION(TCLIPBOARD) { return FrameworkClass("TClipboard", {"VClipboard"}).create(); }

// ALERT( xMessage, [aOptions], [cTitle] ) -> the number of the option chosen, 0 when the box was
// closed without one. Semicolons in the message break lines, as in the classic ALERT.
TARVEL_FUNCTION(ALERT) {
  finishParkedForm();
  Value empty = str("");
  std::string message = services::toString(args[1], &empty);
  for (char& c : message)
    if (c == ';') c = '\n';
  std::vector<std::string> options;
  if (args[2].isArray())
    for (const Value& o : args[2].asArray()->items) options.push_back(services::toString(o, &empty));
  if (options.empty()) options.push_back("Ok");
  std::string title = args.isString(3) ? std::string(args.string(3)) : std::string();
  if (title.empty()) {
    Value app = application();
    if (app.isObject()) title = getText(app, "FCTITLE");
  }

  // Measures the message in characters: "Save;Now" gives two lines and a widest one of 4.
  int lines = 1, widest = 0, current = 0;
  for (char c : message) {
    if (c == '\n') {
      ++lines;
      current = 0;
    } else {
      widest = std::max(widest, ++current);
    }
  }
  // Sizes are in dialog units, which follow the font. Three options take 3 * 56 - 6 = 162, so the
  // box is at least 182 wide even if a 30-character message needs only 140. The message's share
  // stops at 360, and longer lines wrap.
  short buttonWidth = 50, gap = 6;
  short buttonsWidth = static_cast<short>(options.size() * (buttonWidth + gap) - gap);
  short width = static_cast<short>(std::max<int>(std::min(widest * 4 + 20, 360), buttonsWidth + 20));
  short textHeight = static_cast<short>(lines * 9 + 4);
  short height = static_cast<short>(textHeight + 40);

  DialogTemplate t;
  t.dword(DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU);
  t.dword(0);
  // The count must match the entries written below: the message text and one button per option.
  t.word(static_cast<WORD>(options.size() + 1));
  t.word(0);
  t.word(0);
  t.word(static_cast<WORD>(width));
  t.word(static_cast<WORD>(height));
  t.word(0);  // no menu
  t.word(0);  // the dialog class
  t.text(title);
  // The point size and font name are expected here only because DS_SETFONT is among the styles.
  t.word(8);
  t.text("MS Shell Dlg");
  t.item(SS_LEFT, 10, 8, static_cast<short>(width - 20), textHeight, 0xFFFF, 0x0082, message);
  short x = static_cast<short>((width - buttonsWidth) / 2);
  for (size_t i = 0; i < options.size(); ++i) {
    // The first option is the default button, chosen by Enter. Identifiers run upwards from
    // FIRST_OPTION in the order of the options, which alertProc turns back into option numbers.
    t.item((i == 0 ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP, x, static_cast<short>(textHeight + 16), buttonWidth,
           14, static_cast<WORD>(FIRST_OPTION + i), 0x0080, options[i]);
    x = static_cast<short>(x + buttonWidth + gap);
  }
  t.align();
  Value form = callFunction("GETACTIVEFORM");
  // The owner is disabled while the box is open. Without an active form, the thread's active
  // window takes that part.
  HWND owner = form.isObject() ? hwndOf(form) : GetActiveWindow();
  INT_PTR chosen = DialogBoxIndirectParamA(GetModuleHandleA(nullptr),
                                           reinterpret_cast<LPCDLGTEMPLATEA>(t.bytes().data()), owner, &alertProc, 0);
  settle();
  // A dialog that could not be created reports -1, which scripts see as 0, like a box closed
  // without a choice.
  return num(chosen < 0 ? 0 : static_cast<int64_t>(chosen));
}

// CURSORARROW(): the normal arrow cursor again (after CURSORWAIT).
TARVEL_FUNCTION(CURSORARROW) {
  SetCursor(LoadCursor(nullptr, IDC_ARROW));
  return Value();
}
