// Tarvel, the script runner: its main window (TForm1), the preprocessor configuration dialog
// (TFrmConfig) and the step-by-step window (TFrmDebug). All three are classes of the run time, so
// their members and event handlers are reached by name like every other framework class.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "framework/app/app.h"

namespace tarvel::runner {

// A text of the runner, written in UTF-8 here, in the program's ANSI code page.
std::string ansi(std::string_view utf8);
inline Value text(std::string_view utf8) { return Value::string(ansi(utf8)); }

// A new object of a framework class: Class():New( args... ).
Value make(const char* classFunction, std::vector<Value> args = {});
// Binds an object's event to a method of the target, by name.
void bindEvent(const Value& object, const char* event, const Value& target, const char* method);
// The window's own InSpanish() answer.
bool inSpanish(const Value& form);

// A control of a dialog, placed on its parent at l, t with size w × h and captioned with text (none
// when text is null); its window is made by addControl, after the caller set what else it needs.
Value newControl(const char* classFunction, const Value& parent, int l, int t, int w, int h,
                 const char* text = nullptr);
// Creates the control's window and keeps the control in the form's member.
Value addControl(const Value& form, const char* member, const Value& control);
// The OK (nModalResult 1, the default button) or Cancel (2, the cancel button) button of a dialog.
Value addModalButton(const Value& form, const char* member, int l, int t, const char* text, int modalResult);

// The settings file: the program's path with the extension INI.
std::string settingsFile();

}  // namespace tarvel::runner

namespace tarvel::runner {

// TForm1:Config(): the preprocessor configuration dialog, and the settings it confirms.
Value config(const Value& self, Args& args);
// TForm1:Debug( oLine ): the step window for one statement; .T. runs it, .F. stops the function.
Value debugStep(const Value& self, Args& args);

// How many script errors have been shown to the user so far.
extern int g_errorsShown;

// The main window while it exists (the step hook reaches it through this).
extern Value g_mainForm;

}  // namespace tarvel::runner


namespace tarvel::runner {

// A value's text: the text itself, "" for anything else.
inline std::string textOf(const Value& v) {
  const Value& d = v.deref();
  return d.isString() ? std::string(d.asString()) : std::string();
}

}  // namespace tarvel::runner
