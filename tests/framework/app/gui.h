// What the GUI tests share: the framework started once, forms made from C++, timers that act while
// a loop runs, windows found by class and text, and screenshots.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/app/app.h"

namespace tarvel::fw::test {

inline Value str(const char* s) { return Value::string(s); }

// Runs `action` once, `ms` milliseconds from now, from inside whatever message loop is running.
void after(int ms, std::function<void()> action);
// Cancels every pending action (a test's end).
void cancelTimers();

// A top-level window of this process with the class and, when given, the title.
HWND findWindow(const char* cls, const char* title = nullptr);
// A child window of `parent` with exactly this text.
HWND findChild(HWND parent, const char* text);
std::string windowText(HWND h);

// Saves the window's screen image as a BMP under TARVEL_SCREENSHOTS (or build/screenshots).
std::string screenshot(HWND h, const std::string& name);

// A form of the given class with bounds and a caption, window created.
Value makeForm(const char* classFunction = "TFORM", const char* caption = "Test form");
Value makeButton(const Value& form, const char* text, int x, int y);
void pump();  // dispatches what is queued and does the idle pass
void idle();  // the idle pass alone

// Dispatches messages until `done` or `ms` ran out; answers done().
bool waitFor(const std::function<bool()>& done, int ms = 3000);

}  // namespace tarvel::fw::test
