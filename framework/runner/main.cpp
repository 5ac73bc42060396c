// tarvel-gui: runs a script as tarvel-run does, with the GUI framework started first, so that the
// script reaches the framework's classes and globals by name (Application, TForm, TButton ...).
// The same options and exit codes as tarvel-run's script mode.
#include <cstdio>
#include <string>
#include <vector>

#include "framework/app/app.h"
#include "script_mode.h"

int main(int argc, char** argv) {
  using namespace tarvel;
  fw::startFramework();
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::fputs("usage: tarvel-gui [options] script.scr [arguments]\n", stderr);
    std::fputs(scriptModeUsage(), stderr);
    return 3;
  }
  int code = 0;
  try {
    code = scriptMode(args);
  } catch (QuitException&) {
    code = Vm::get().errorLevel;
  }
  int level = fw::finishFramework();
  return code != 0 ? code : level;
}
