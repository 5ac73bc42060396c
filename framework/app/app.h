// The Win32 side of the framework: what its parts share.
//
// Every framework class is a class of the run time, declared through FrameworkClass, so scripts
// reach it and its members by name. The C++ code here reads and writes the members of those
// objects through the helpers below (fields by name, sends by name) and keeps nothing of an
// object's state on the C++ side, except the link record that binds a window to its object.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/vlclass.h"

namespace tarvel::fw {

// ---- values and members ----

inline Value str(std::string_view s) { return Value::string(s); }
inline Value num(int64_t n) { return Value::integer(n); }
inline Value lgc(bool b) { return Value::logical(b); }
Value list(std::vector<Value> items);

// Instance data by name (any scope), and sends by name.
Value get(const Value& o, Symbol* name);
void put(const Value& o, Symbol* name, Value v);
// The symbol of a member or message name as the framework's code spells it. The same spellings
// come back thousands of times a second: they are remembered as written, so that finding one
// again needs neither an upper-cased copy nor the run time's symbol table.
Symbol* nameSymbol(std::string_view name);
inline Value get(const Value& o, const char* name) { return get(o, nameSymbol(name)); }
inline void put(const Value& o, const char* name, Value v) { put(o, nameSymbol(name), std::move(v)); }
Value call(const Value& o, const char* message, std::vector<Value> args = {});
bool has(const Value& o, const char* message);
int64_t getInt(const Value& o, const char* name, int64_t dflt = 0);
bool getBool(const Value& o, const char* name, bool dflt = false);
std::string getText(const Value& o, const char* name);

// Handles travel in members as numbers.
inline Value handleValue(const void* h) { return num(static_cast<int64_t>(reinterpret_cast<intptr_t>(h))); }
template <class H = HWND>
H toHandle(const Value& v) {
  const Value& d = v.deref();
  if (d.isNumeric()) return reinterpret_cast<H>(static_cast<intptr_t>(d.asInteger()));
  if (d.isPointer()) return reinterpret_cast<H>(d.asPointer());
  return nullptr;
}
HWND hwndOf(const Value& o);  // o:Handle as a window, nullptr when none

// The public variable Application (NIL before the framework started or after it ended).
Value application();
Symbol* applicationSymbol();

// Events fired from C++: the handler bound to the object's event gets (sender, args...).
Value fire(const Value& o, std::string_view event, std::vector<Value> args = {});

// A C++ method as a framework method: after it returns, a BREAK or QUIT that a window procedure
// caught on its way is raised again here (see pending below).
Value fwMethod(NativeMethod fn);
// The same, made inside a frame of the method's name, so that ProcName() inside it names it.
Value fm(std::string_view name, NativeMethod fn);

// ---- control transfer across window procedures ----
//
// A run-time BREAK or QUIT must never unwind through the system's code between a window procedure
// and the caller of SendMessage or DispatchMessage. The window procedure catches it and keeps it
// here; the message loops return when one is pending, and framework code raises it again once it
// is back from the system.
bool transferPending();
bool quitPending();  // the pending transfer is a QUIT
void keepPending(std::exception_ptr e);
void settle();  // raises a pending transfer again, here

// ---- the binding of windows (binding.cpp) ----

LRESULT CALLBACK windowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT defaultProcessing(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
Value controlFromHandle(HWND hWnd);
void link(const Value& self, bool mdiChild);
void unlink(const Value& self, bool childrenToo);
void setMdiClient(HWND frame, HWND client);
void releasePending();        // the release list, as the idle pass does
void releaseEverything();     // the release list and then the live list (shut-down)
size_t liveLinks();
void completeMessageTable();
bool registerControlClass(const Value& self, std::string_view base, UINT classStyle);
HINSTANCE moduleInstance();
HINSTANCE moduleSlot(int n);
void addModule(HMODULE m);

// ---- the application (application.cpp) ----

void idlePass();
// The loops of RUNFORM and the modal loop; modal forms pass their window.
void messageLoop(const Value& form, bool modal);
void processMessages();
bool runningFlag();
void setRunningFlag(bool on);
void terminate(bool exit);
// What the run time's exit procedures do at the end: the application object's End runs with every
// error in it ignored, and the Application variable lets go of it.
void endApplication();
std::string languageText(int id, const Value* args = nullptr, int argc = 0);
int messageBox(HWND owner, const Value& value, std::string_view title, UINT flags);
std::string boxText(const Value& v);  // an object as "{ CLASS }", an array "{ ... }" ...
std::string toText(const Value& v);   // TOSTRING

// ---- start-up (entry.cpp) ----

// Prepares the process and the framework once: private heap, fatal-exception handler, argument
// vector, the framework's globals and the application object. Safe to call again.
void startFramework();
// Ends a framework program without leaving the process: shut-down and the application's end;
// answers the exit code (the run time's error level).
int finishFramework();
HANDLE privateHeap();
std::vector<std::string>& argumentVector();
std::vector<std::string> splitCommandLine(const std::string& text);
std::string fatalReport(DWORD code);  // "" for codes the handler lets pass

// ---- controls (controls.cpp) ----

// What VControl's Create does: registers the class, links and creates the child window.
Value controlCreate(const Value& self);
// The form a control sits on (its oForm, or its parents' form).
Value controlFormOf(const Value& self);

// ---- forms (form.cpp) ----

void centerWindow(HWND hWnd, HWND relativeTo);
// `keepWindow`: when the form closes by hiding, the window stays on screen for the form's next modal
// show, and hides only if something else comes first (see "a modal show that keeps its window").
Value showModal(const Value& form, const Value& showMode, bool center, bool keepWindow = false);
// Hides a form kept on screen by its last modal show, and enables what that show disabled; answers
// the window it hid.
HWND finishParkedForm();
// The message posted to a kept window, which finishes its hide; answers whether msg was it.
bool handleFinishHide(UINT msg, WPARAM ticket);
// Whether the modal loop of window h is to end: its form closed and keeps its window.
bool modalLoopEnds(HWND h);

// ---- the error system (errorsys.cpp) ----

Value defaultErrorBlock();
std::string errorMessage(const Value& error);
int showError(const std::string& message, const std::vector<std::string>& options);

// Class functions are created on first call; these make sure a class exists (by its function).
Class* classOfFunction(const char* name);
Value newObject(const char* classFunction);

}  // namespace tarvel::fw
