// TFileOpenDlg and TFileSaveDlg: the system's open and save dialogs.
//
// The filter is written as pairs separated by vertical bars ("Scripts|*.scr|All|*.*"); Run shows
// the dialog and, when the user confirmed a file, fills cFullFileName, cFileNameOnly, cFilePath
// and cFileName.
#include "framework/app/app.h"

#include <commdlg.h>

#include "controls.h"

namespace tarvel::fw {
namespace {


// The starting folder of every dialog: the current folder when the class is first used.
const std::string& firstDirectory() {
  static const std::string dir = [] {
    char path[MAX_PATH] = {};
    DWORD n = GetCurrentDirectoryA(MAX_PATH, path);
    return std::string(path, n);
  }();
  // The folder is captured once per process; a later change of the current folder does not alter
  // it.
  return dir;
}

// Pairs the field behind a logical property with the one dialog flag it switches on; dlgRun walks
// the table, so a new flag needs an entry there and a property in declareCommon.
struct Flag {
  const char* field;
  DWORD bit;
};
// The logical properties and the platform's flags they stand for.
constexpr Flag FLAGS[] = {
    {"FLHIDEREADONLY", OFN_HIDEREADONLY},     {"FLNOCHANGEDIR", OFN_NOCHANGEDIR},
    {"FLDONTADDTORECENT", OFN_DONTADDTORECENT}, {"FLFILEMUSTEXIST", OFN_FILEMUSTEXIST},
    {"FLPATHMUSTEXIST", OFN_PATHMUSTEXIST},   {"FLOVERWRITEPROMPT", OFN_OVERWRITEPROMPT},
    {"FLENABLESIZING", OFN_ENABLESIZING},     {"FLEXPLORER", OFN_EXPLORER},
    {"FLALLOWMULTISELECT", OFN_ALLOWMULTISELECT}, {"FLCREATEPROMPT", OFN_CREATEPROMPT},
    {"FLNOVALIDATE", OFN_NOVALIDATE},
};

// Shows the dialog modally and copies its answer into the object's fields. Open and save share
// this code, and LSAVE picks the system call.
Value dlgRun(const Value& self, Args&) {
  bool save = getBool(self, "LSAVE");
  // OnShow runs before the filter, title, folder and flags are read, so a handler can still adjust
  // them for this very run.
  fire(self, "OnShow");
  std::string filter = getText(self, "FCFILTER");
  for (char& c : filter)
    if (c == '|') c = '\0';
  // The system expects the filter as null-separated strings closed by an empty one. "All|*.*"
  // becomes All, null, *.*, null, null; without the closing nulls the dialog would read past the
  // end.
  filter += std::string(2, '\0');
  std::string title = getText(self, "FCTITLE"), dir = getText(self, "FCINITIALDIR"), ext = getText(self, "FCDEFAULTEXT");
  std::vector<char> name(65535, '\0');
  std::string start = getText(self, "FCFILENAME");
  // At most size - 1 characters are copied, so the last zero of the buffer stays as terminator
  // however long the preset name is.
  start.copy(name.data(), std::min(start.size(), name.size() - 1));

  // The structure only borrows pointers to the local strings and the name buffer, so these must
  // stay alive and unchanged until the dialog returns.
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  // The active form is asked for only when the APPLICATION variable exists; otherwise the thread's
  // active window becomes the owner.
  Value form = Memvars::exists(intern("APPLICATION")) ? callFunction("GETACTIVEFORM") : Value();
  ofn.hwndOwner = form.isObject() ? hwndOf(form) : GetActiveWindow();
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = static_cast<DWORD>(getInt(self, "FNFILTERINDEX", 1));
  ofn.lpstrFile = name.data();
  ofn.nMaxFile = static_cast<DWORD>(name.size());
  // An empty title, folder or extension is passed as null, which leaves the choice to the system
  // instead of forcing an empty text.
  ofn.lpstrTitle = title.empty() ? nullptr : title.c_str();
  ofn.lpstrInitialDir = dir.empty() ? nullptr : dir.c_str();
  ofn.lpstrDefExt = ext.empty() ? nullptr : ext.c_str();
  for (const Flag& f : FLAGS)
    if (getBool(self, f.field)) ofn.Flags |= f.bit;
  BOOL ok = save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
  settle();
  // After a cancel or a failure the result fields keep the values of the previous run.
  if (ok) {
    std::string full(name.data());
    size_t slash = full.find_last_of("\\/");
    // The path keeps its trailing separator: "C:\Data\a.scr" has its last slash at 7 and splits
    // into "C:\Data\" and "a.scr". A name without a separator gives an empty path.
    std::string path = slash == std::string::npos ? std::string() : full.substr(0, slash + 1);
    put(self, "CFULLFILENAME", str(full));
    put(self, "CFILENAMEONLY", str(slash == std::string::npos ? full : full.substr(slash + 1)));
    put(self, "CFILEPATH", str(path));
    put(self, "FCFILENAME", str(path == dir ? full.substr(slash + 1) : full));
    // Remembers the filter the user picked, so the next run opens with it.
    put(self, "FNFILTERINDEX", num(ofn.nFilterIndex));
  }
  // Fires after a cancel as well, and after the result fields are filled, so a handler can read
  // them.
  fire(self, "OnClose");
  return lgc(ok != 0);
}

// Declares the shared members on the builder it is given and returns that same builder for
// chaining. The save argument sets the title, turns the overwrite prompt on and the must-exist
// check off, and is stored in lSave for dlgRun.
FrameworkClass& declareCommon(FrameworkClass& c, bool save) {
  c.property("cTitle", str(languageText(save ? 32772 : 32770)))
      .property("cInitialDir", str(firstDirectory()))
      .property("cFilter", str(languageText(32771)))
      .property("nFilterIndex", num(1))
      .property("cDefaultExt", str(""))
      .property("cFileName", str(""))
      .property("lHideReadOnly", lgc(true))
      .property("lNoChangeDir", lgc(true))
      .property("lDontAddToRecent", lgc(true))
      .property("lFileMustExist", lgc(!save))
      .property("lPathMustExist", lgc(true))
      .property("lOverwritePrompt", lgc(save))
      .property("lEnableSizing", lgc(true))
      .property("lExplorer", lgc(true))
      .property("lAllowMultiSelect", lgc(false))
      .property("lCreatePrompt", lgc(false))
      .property("lNoValidate", lgc(false))
      .event("OnShow", "oSender")
      .event("OnClose", "oSender")
      .data("lSave", lgc(save))
      .data("cFullFileName", str(""))
      .data("cFileNameOnly", str(""))
      .data("cFilePath", str(""))
      .inlineMethod("Run", fm("RUN", &dlgRun))
      .inlineMethod("Execute", fm("EXECUTE", &dlgRun));
  return c;
}

}  // namespace
}  // namespace tarvel::fw

using namespace tarvel;
using namespace tarvel::fw;

TARVEL_CLASS_FUNCTION(VFILEOPENDLG) {
  FrameworkClass c("VFileOpenDlg", {"TComponent"});
  return declareCommon(c, false).create();
}
TARVEL_CLASS_FUNCTION(TFILEOPENDLG) { return FrameworkClass("TFileOpenDlg", {"VFileOpenDlg"}).create(); }

// Descends from the open dialog but declares the common set again, so the save defaults and lSave
// = .T. apply here.
TARVEL_CLASS_FUNCTION(VFILESAVEDLG) {
  FrameworkClass c("VFileSaveDlg", {"TFileOpenDlg"});
  return declareCommon(c, true).create();
}
TARVEL_CLASS_FUNCTION(TFILESAVEDLG) { return FrameworkClass("TFileSaveDlg", {"VFileSaveDlg"}).create(); }
