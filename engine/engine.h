// The script engine: turns script source into function objects made of compiled statements, runs
// them, and reports every error through the script object.
//
// TScript (the script object), TScrFun (one FUNCTION or PROCEDURE) and TScrLin (one statement) are
// ordinary classes of the run time: scripts, codeblocks and the runner reach every member and method
// by name with send(). Statements are compiled by the run time's macro compiler into codeblocks;
// script variables are PRIVATE memory variables found by name; structured statements become jump
// targets between statements. Nothing thrown inside the engine leaves Compile or Run: errors land
// in the script object's cError, nLine, cLine and oError.
//
// This header is what the runners use from C++; everything else goes through messages.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/runtime.h"

namespace tarvel {

// The classes, built on first use (registered with the class system under their names).
Class* tscriptClass();
Class* tscrfunClass();
Class* tscrlinClass();

// TScript():New( cText ).
Value newScript(std::string_view text = {});

// How MsgError shows an error: the text (lines separated by CR LF) and the title "Tarvel Error".
// Headless it goes to standard error; the GUI installs its message box. nullptr restores the default.
using ErrorPresenter = void (*)(const std::string& message, const std::string& title);
void setErrorPresenter(ErrorPresenter presenter);

// The preprocessor rules that give scripts their class declarations, TRY/CATCH, Self and WITH
// (AddRules adds them, in this order).
std::span<const char* const> engineRules();

}  // namespace tarvel
