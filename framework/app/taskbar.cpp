// The application's task-bar button: progress and an overlay icon, through the shell's task-bar
// list. Where the system has no such service (or the program has no window with a button yet),
// the calls answer .F. and change nothing.
#include "framework/app/app.h"

#include <shobjidl.h>

#include <algorithm>

namespace tarvel::fw {

namespace {

ITaskbarList3* g_taskbar = nullptr;
bool g_taskbarTried = false;

ITaskbarList3* taskbar() {
  if (g_taskbar || g_taskbarTried) return g_taskbar;
  g_taskbarTried = true;
  void* p = nullptr;
  if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3, &p)) || !p) return nullptr;
  auto* list = static_cast<ITaskbarList3*>(p);
  if (FAILED(list->HrInit())) {
    list->Release();
    return nullptr;
  }
  g_taskbar = list;
  return g_taskbar;
}

// The window whose task-bar button is meant: the main form's.
HWND buttonWindow(const Value& app) {
  HWND h = hwndOf(get(app, "FOMAINFORM"));
  return h && IsWindow(h) ? h : nullptr;
}

}  // namespace

// SetProgress( [nValue], [nMax], [nState] ) -> .T. when the task bar took it. NIL clears the
// progress; nMax defaults to 100; nState is the task bar's state (1 busy without a value, 2 normal,
// 4 error, 8 paused), normal by default.
Value appSetProgress(const Value& self, Args& a) {
  const Value& value = a[1];
  if (!value.isNil() && !value.isNumeric()) return lgc(false);
  HWND h = buttonWindow(self);
  ITaskbarList3* list = h ? taskbar() : nullptr;
  if (!list) return lgc(false);
  if (value.isNil()) return lgc(SUCCEEDED(list->SetProgressState(h, TBPF_NOPROGRESS)));
  int64_t max = a[2].isNumeric() && a[2].asInteger() > 0 ? a[2].asInteger() : 100;
  int64_t v = std::min(std::max<int64_t>(value.asInteger(), 0), max);
  int64_t state = a[3].isNumeric() ? a[3].asInteger() : static_cast<int64_t>(TBPF_NORMAL);
  if (state != TBPF_INDETERMINATE && state != TBPF_NORMAL && state != TBPF_ERROR && state != TBPF_PAUSED) return lgc(false);
  bool ok = SUCCEEDED(list->SetProgressState(h, static_cast<TBPFLAG>(state)));
  if (ok && state != TBPF_INDETERMINATE)
    ok = SUCCEEDED(list->SetProgressValue(h, static_cast<ULONGLONG>(v), static_cast<ULONGLONG>(max)));
  return lgc(ok);
}

// SetOverlayIcon( [xIcon], [cDescription] ) -> .T. when the task bar took it. NIL removes the
// overlay; an icon object or a value for TIcon():Create. The icon is kept until it is replaced.
Value appSetOverlayIcon(const Value& self, Args& a) {
  Value icon = a[1];
  if (!icon.isNil() && !icon.isObject()) icon = call(callFunction("TICON", {}), "CREATE", {icon});
  HICON hIcon = icon.isObject() ? toHandle<HICON>(get(icon, "HANDLE")) : nullptr;
  bool made = !a[1].isObject() && icon.isObject();
  if (!icon.isNil() && !hIcon) {  // nothing to show: a name or file that is no icon
    if (made) call(icon, "DESTROY");
    return lgc(false);
  }
  HWND h = buttonWindow(self);
  ITaskbarList3* list = h ? taskbar() : nullptr;
  if (!list) {
    if (made) call(icon, "DESTROY");
    return lgc(false);
  }
  std::string description = a[2].isString() ? std::string(a[2].asString()) : "";
  std::wstring wide;
  if (!description.empty()) {
    int n = MultiByteToWideChar(CP_ACP, 0, description.c_str(), -1, nullptr, 0);
    wide.assign(static_cast<size_t>(n > 0 ? n - 1 : 0), L'\0');
    if (n > 1) MultiByteToWideChar(CP_ACP, 0, description.c_str(), -1, wide.data(), n);
  }
  bool ok = SUCCEEDED(list->SetOverlayIcon(h, hIcon, wide.empty() ? nullptr : wide.c_str()));
  Value previous = get(self, "OOVERLAYICON");
  if (ok) {
    if (previous.isObject() && getBool(self, "LOVERLAYOWNED") && !(icon.isObject() && previous.asObject() == icon.asObject()))
      call(previous, "DESTROY");
    put(self, "OOVERLAYICON", icon);
    put(self, "LOVERLAYOWNED", lgc(made));
  } else if (made) {
    call(icon, "DESTROY");
  }
  return lgc(ok);
}

// At the application's end: the overlay icon it made and the task-bar service.
void releaseTaskbar(const Value& app) {
  Value icon = get(app, "OOVERLAYICON");
  if (icon.isObject() && getBool(app, "LOVERLAYOWNED")) call(icon, "DESTROY");
  put(app, "OOVERLAYICON", Value());
  if (g_taskbar) g_taskbar->Release();
  g_taskbar = nullptr;
  g_taskbarTried = false;
}

}  // namespace tarvel::fw
