// THelp: opens a help file in the platform's viewer: compiled HTML help (.chm) through HTML Help,
// classic help (.hlp) through WinHelp.
//
// The HTML Help library is loaded on first use and stays loaded for the process; its entry point
// is looked up on each call, so a missing library or entry makes the call do nothing. A help file
// that is not there is the one failure a user can fix, so it is said plainly in a message box
// instead of opening an empty viewer.
#include <windows.h>

#include "framework/core/vlclass.h"
#include "services.h"

namespace tarvel::services {

namespace {

// The records HTML Help takes, laid out as the viewer reads them.
struct KeywordLink {
  int size;
  BOOL reserved;
  const char* keywords;
  const char* url;
  const char* messageText;
  const char* messageTitle;
  const char* window;
  BOOL indexOnFail;
};

struct PopupRecord {
  int size;
  HINSTANCE instance;
  UINT stringId;
  const char* text;
  POINT at;
  COLORREF foreground;
  COLORREF background;
  RECT margins;
  const char* font;
};

// The command codes of the two viewers.
enum : UINT {
  HTML_DISPLAY_TOPIC = 0, HTML_DISPLAY_TOC = 1, HTML_DISPLAY_INDEX = 2, HTML_DISPLAY_SEARCH = 3,
  HTML_KEYWORD_LOOKUP = 13, HTML_TEXT_POPUP = 14, HTML_HELP_CONTEXT = 15, HTML_CLOSE_ALL = 18,
  WIN_CONTEXT = 1, WIN_QUIT = 2, WIN_CONTENTS = 3, WIN_FINDER = 11, WIN_KEY = 257,
};

enum HelpType { CLASSIC = 0, HTML = 1, NONE = -1 };

using HtmlHelpFunction = HWND(WINAPI*)(HWND, const char*, UINT, DWORD_PTR);

HMODULE htmlHelpLibrary() {
  static HMODULE library = LoadLibraryA("HHCtrl.ocx");
  return library;
}

HWND htmlHelp(HWND caller, const char* file, UINT command, DWORD_PTR data) {
  HMODULE library = htmlHelpLibrary();
  if (!library) return nullptr;
  auto entry = reinterpret_cast<HtmlHelpFunction>(reinterpret_cast<void*>(GetProcAddress(library, "HtmlHelpA")));
  return entry ? entry(caller, file, command, data) : nullptr;
}

const PropertyField fileName("cFileName");
const PropertyField helpType("nType");

std::string helpFile(const Value& self) {
  Value v = fileName.get(self);
  return v.isString() ? std::string(v.asString()) : std::string();
}

int typeOf(const Value& self) {
  Value v = helpType.get(self);
  return v.isNumeric() ? static_cast<int>(v.asInteger()) : NONE;
}

int typeOfFile(const std::string& file) {
  size_t dot = file.rfind('.');
  size_t slash = file.find_last_of("\\/");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return NONE;
  std::string ext = upper(file.substr(dot + 1));
  if (ext.size() < 3) return NONE;
  ext = ext.substr(ext.size() - 3);
  return ext == "HLP" ? CLASSIC : ext == "CHM" ? HTML : NONE;
}

// Whether the file is there; when it is not, the user is told which file is missing.
bool fileReady(const Value& self, bool tell = true) {
  std::string file = helpFile(self);
  DWORD attributes = GetFileAttributesA(file.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
  if (tell) {
    std::string text = "The help file \"" + file + "\" cannot be found.";
    MessageBoxA(GetActiveWindow(), text.c_str(), "Help", MB_OK | MB_ICONEXCLAMATION | MB_TASKMODAL);
  }
  return false;
}

// One viewer call: the classic command and data, or the HTML command and data.
Value show(const Value& self, UINT classic, ULONG_PTR classicData, UINT html, DWORD_PTR htmlData) {
  int type = typeOf(self);
  if (type == NONE || !fileReady(self)) return Value();
  std::string file = helpFile(self);
  if (type == CLASSIC) WinHelpA(GetDesktopWindow(), file.c_str(), classic, classicData);
  else htmlHelp(GetDesktopWindow(), file.c_str(), html, htmlData);
  return Value();
}

// ---- methods ----

Value setFile(const Value& self, Args& args) {
  fileName.set(self, args[1]);
  helpType.set(self, Value::integer(args.isString(1) ? typeOfFile(std::string(args.string(1))) : NONE));
  return self;
}

Value create(const Value& self, Args& args) {
  if (!args[1].isNil()) fileName.set(self, args[1]);
  return send(self, "SETFILE", {fileName.get(self)});
}

Value newHelp(const Value& self, Args& args) { return send(self, intern("CREATE"), args.data(), args.count()); }

Value showTOC(const Value& self, Args&) { return show(self, WIN_CONTENTS, 0, HTML_DISPLAY_TOC, 0); }
Value showIndex(const Value& self, Args&) { return show(self, WIN_CONTENTS, 0, HTML_DISPLAY_INDEX, 0); }

Value showSearch(const Value& self, Args&) {
  // HTML Help wants a search record; an empty one opens the search page without a query.
  struct {
    int size;
    BOOL unicode;
    const char* query;
    int proximity;
    BOOL stemmed, titleOnly, execute;
    const char* window;
  } query{sizeof query, FALSE, nullptr, -1, FALSE, FALSE, FALSE, nullptr};
  return show(self, WIN_CONTENTS, 0, HTML_DISPLAY_SEARCH, reinterpret_cast<DWORD_PTR>(&query));
}

Value showFinder(const Value& self, Args&) { return show(self, WIN_FINDER, 0, HTML_DISPLAY_TOPIC, 0); }

Value showContext(const Value& self, Args& args) {
  ULONG_PTR id = static_cast<ULONG_PTR>(args.integer(1));
  return show(self, WIN_CONTEXT, id, HTML_HELP_CONTEXT, id);
}

Value showTopic(const Value& self, Args& args) {
  int type = typeOf(self);
  if (type == NONE || !fileReady(self)) return type == HTML ? Value::logical(false) : Value();
  std::string file = helpFile(self), topic(args.string(1));
  if (type == CLASSIC) {
    WinHelpA(GetDesktopWindow(), file.c_str(), WIN_KEY, reinterpret_cast<ULONG_PTR>(topic.c_str()));
    return Value();
  }
  std::string target = topic.empty() ? file : file + "::/" + topic;
  return Value::logical(htmlHelp(GetDesktopWindow(), target.c_str(), HTML_DISPLAY_TOPIC, 0) != nullptr);
}

// A keyword's topic. Its .F. answer is the caller's cue to fall back to the contents, so a missing
// file is not announced here (the fallback says it once).
Value showKeyword(const Value& self, Args& args) {
  int type = typeOf(self);
  if (type == NONE || !fileReady(self, false)) return Value::logical(false);
  std::string file = helpFile(self), keyword(args.string(1));
  if (type == CLASSIC)
    return Value::logical(WinHelpA(GetDesktopWindow(), file.c_str(), WIN_KEY,
                                   reinterpret_cast<ULONG_PTR>(keyword.c_str())) != 0);
  KeywordLink link{sizeof link, FALSE, keyword.c_str(), nullptr, nullptr, nullptr, nullptr, args.logical(2) ? TRUE : FALSE};
  HWND viewer = htmlHelp(GetDesktopWindow(), file.c_str(), HTML_KEYWORD_LOOKUP, reinterpret_cast<DWORD_PTR>(&link));
  if (!viewer) return Value::logical(false);
  PostMessageA(viewer, WM_COMMAND, 206, 0);
  PostMessageA(viewer, WM_KEYDOWN, VK_F6, 0);
  PostMessageA(viewer, WM_KEYUP, VK_F6, 0);
  return Value::logical(true);
}

Value popup(const Value& self, Args& args) {
  if (typeOf(self) != HTML || !args[1].isObject()) return Value();
  Value handle = send(args[1], "HANDLE");
  HWND control = handle.isNumeric() ? reinterpret_cast<HWND>(static_cast<intptr_t>(handle.asInteger()))
                 : handle.isPointer() ? static_cast<HWND>(handle.asPointer()) : nullptr;
  if (!control || !IsWindow(control) || !fileReady(self)) return Value();
  RECT rect{};
  GetWindowRect(control, &rect);
  Value id = send(args[1], "HELPID");
  PopupRecord record{sizeof record, nullptr, static_cast<UINT>(id.isNumeric() ? id.asInteger() : 0), nullptr,
                     {rect.right, rect.bottom}, 0, 0, {-1, -1, -1, -1}, nullptr};
  htmlHelp(control, helpFile(self).c_str(), HTML_TEXT_POPUP, reinterpret_cast<DWORD_PTR>(&record));
  return Value();
}

Value close(const Value& self, Args&) {
  int type = typeOf(self);
  if (type == CLASSIC) WinHelpA(nullptr, nullptr, WIN_QUIT, 0);
  else if (type == HTML) htmlHelp(nullptr, nullptr, HTML_CLOSE_ALL, 0);
  return Value();
}

}  // namespace

TARVEL_CLASS_FUNCTION(VHELP) {
  return FrameworkClass("VHelp", {"TComponent"})
      .property("cFileName", Value(), {.type = "CHARACTER", .set = Value::string("SetFile")})
      .property("nType", Value::integer(0), {.type = "NUMERIC", .scope = SCOPE_EXPORTED})
      .method("New", newHelp)
      .method("Create", create)
      .method("SetFile", setFile)
      .method("ShowTOC", showTOC)
      .method("ShowIndex", showIndex)
      .method("ShowSearch", showSearch)
      .method("ShowFinder", showFinder)
      .method("ShowContext", showContext)
      .method("ShowTopic", showTopic)
      .method("ShowKeyword", showKeyword)
      .method("Popup", popup)
      .method("Close", close)
      .create();
}

TARVEL_CLASS_FUNCTION(THELP) { return FrameworkClass("THelp", {"VHelp"}).create(); }

}  // namespace tarvel::services
