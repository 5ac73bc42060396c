// TForm1, the editor window: a memo for one script under a menu bar and a tool bar, a status bar
// below, and the commands that check, run, step through, open and save scripts.
#include "runner.h"

#include <cstdio>

#include "engine/engine.h"
#include "framework/services/services.h"

namespace tarvel::runner {

using namespace fw;

// Goes through UTF-16, as Windows has no direct conversion. Each step calls the function twice,
// first without a buffer to learn the size and then to fill it. The lengths are explicit, so no
// closing zero is counted. On code page 1252 the two bytes of "é" become one wide character and
// then one byte. Characters the code page lacks are replaced, so the result may not convert back.
std::string ansi(std::string_view utf8) {
  // The Windows call fails for a length of zero, so empty text is answered here.
  if (utf8.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  int m = WideCharToMultiByte(CP_ACP, 0, wide.data(), n, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(m), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.data(), n, out.data(), m, nullptr, nullptr);
  return out;
}

// The class function gives the class, and NEW on it gives the object; args go to NEW alone.
Value make(const char* classFunction, std::vector<Value> args) {
  return call(callFunction(classFunction, {}), "NEW", std::move(args));
}

// Makes, places and labels the control but does not create its window. Callers can so set further
// properties before addControl sends CREATE. A null text, as for a memo, leaves the caption alone.
Value newControl(const char* classFunction, const Value& parent, int l, int t, int w, int h, const char* text) {
  Value control = make(classFunction, {parent});
  call(control, "SETBOUNDS", {num(l), num(t), num(w), num(h)});
  if (text) call(control, "_CTEXT", {str(text)});
  return control;
}

Value addControl(const Value& form, const char* member, const Value& control) {
  call(control, "CREATE");
  put(form, member, control);
  return control;
}

// The modal result also chooses the button's role: 1 makes it the default button, anything else
// the cancel button. The callers then compare the result of the modal form with 1.
Value addModalButton(const Value& form, const char* member, int l, int t, const char* text, int modalResult) {
  Value button = newControl("TBUTTON", form, l, t, 80, 25, text);
  call(button, modalResult == 1 ? "_LDEFAULT" : "_LCANCEL", {lgc(true)});
  call(button, "_NMODALRESULT", {num(modalResult)});
  return addControl(form, member, button);
}

// A handler is a pair of target and method name kept in the member "F" plus the event's name:
// "OnClick" goes to "FOnClick". There is one such member for an event, so a second binding
// replaces the first. The method must be registered in the target's class under the upper-case
// name given here.
void bindEvent(const Value& object, const char* event, const Value& target, const char* method) {
  put(object, (std::string("F") + event).c_str(), list({target.deref(), Value::symbol(intern(method))}));
}

// Asks by message, so the dialogs can pass their parent here without knowing its class. An answer
// that is not a logical counts as English.
bool inSpanish(const Value& form) {
  Value answer = call(form, "INSPANISH");
  return answer.isLogical() && answer.asLogical();
}

// The program's own path with another extension: "C:\Apps\Runner.exe" gives "C:\Apps\Runner.INI".
// The file therefore follows the program when it is renamed or moved.
std::string settingsFile() {
  return services::fileSetExtension(textOf(call(application(), "CFILENAME")), "INI");
}

namespace {

// The two texts of every bilingual message: English first.
Value pick(const Value& form, std::string_view english, std::string_view spanish) {
  return text(inSpanish(form) ? spanish : english);
}

// Each filter is a row of pairs, the text shown and then its pattern, separated by "|". Index 0 is
// English and 1 Spanish, as runDialog picks them.
const char* const kSourceFilter[2] = {
    "Script files ( *.scr)|*.scr|Clipper files ( *.prg)|*.prg|All files (*.*) |*.*",
    "Archivos Script ( *.scr)|*.scr|Archivos Clipper ( *.prg)|*.prg|Cualquier archivo (*.*) |*.*"};
const char* const kCompiledFilter[2] = {"Preprocesed Script files ( *.pscr)|*.pscr",
                                        "Archivos script preprocesados ( *.pscr)|*.pscr"};

Value component(const Value& self, const char* name) { return get(self, name); }
// Counts from 1: the notice, line, column and modified mark. Nil comes back when the bar has too
// few items, so callers test for an object before they use it.
Value panel(const Value& self, int n) {
  Value items = get(component(self, "OSTATUSBAR1"), "AITEMS");
  if (!items.isArray() || items.asArray()->size() < static_cast<size_t>(n)) return Value();
  return items.asArray()->items[static_cast<size_t>(n - 1)];
}
// The numbers follow the order in which createForm adds the images: 1 is the grey star, 2 the red
// one that marks changed text.
void setPanelImage(const Value& self, int image) {
  Value p = panel(self, 4);
  if (p.isObject()) call(p, "_NIMAGE", {num(image)});
}

// ---- the file dialogs ----

// Runs the window's open or save dialog with a filter; answers the chosen path, or "" when the
// user cancelled.
std::string runDialog(const Value& self, const char* component, const char* const filters[2]) {
  Value dlg = get(self, component);
  // Set before every run because one dialog object serves both source and compiled files, and
  // would otherwise keep the filter of its last use.
  call(dlg, "_CFILTER", {str(filters[inSpanish(self) ? 1 : 0])});
  Value ok = call(dlg, "RUN");
  if (!ok.isLogical() || !ok.asLogical()) return {};
  return getText(dlg, "FCFILENAME");
}
std::string openDialog(const Value& self, const char* const filters[2]) {
  return runDialog(self, "OFILEOPENDLG1", filters);
}
std::string saveDialog(const Value& self, const char* const filters[2]) {
  return runDialog(self, "OFILESAVEDLG1", filters);
}

// ---- building the window ----

Value addMenuItem(const Value& menu, const char* caption, const Value& form, const char* handler) {
  Value item = call(menu, "ADDITEM", {str(caption)});
  if (handler) bindEvent(item, "OnClick", form, handler);
  return item;
}

// Builds the window from the top down and stores each part in a member. The handlers are bound by
// name and find these parts through the members, as FORMINITIALIZE does with the menu, the tool
// bar and the status bar.
Value createForm(const Value& self, Args& a) {
  if (a.logical(1)) {
    call(self, "SETBOUNDS", {num(276), num(192), num(808), num(546)});
    call(self, "SETCLIENTSIZE", {num(792), num(508)});
    call(self, "_CTEXT", {str("Tarvel runner")});
    call(self, "SETFONT", {call(callFunction("TFONT", {}), "CREATE", {str("MS Sans Serif"), num(8)})});
    call(self, "_LPARENTICON", {lgc(false)});
    call(self, "_OICON", {str("gear")});
    call(self, "_LCENTERED", {lgc(true)});
    bindEvent(self, "OnInitialize", self, "FORMINITIALIZE");
    call(self, "CREATE");
  }

  // Menu bar.
  Value menu = make("TMENU", {self});
  call(menu, "CREATE");
  put(self, "OMENU1", menu);
  // Separators count as positions: Open is 1, the first separator 4, Save pre-processed 6 and Exit
  // 10. formInitialize translates the items and places the recent files by these numbers, so an
  // item added or moved here needs the same change there.
  Value file = call(call(menu, "ADDITEM", {str("File")}), "ADDMENU");
  addMenuItem(file, "Open", self, "MENU1ITEM1_1CLICK");
  addMenuItem(file, "Save", self, "MENU1ITEM1_2CLICK");
  addMenuItem(file, "Save as", self, "MENU1ITEM1_3CLICK");
  call(file, "ADDSEPARATOR");
  addMenuItem(file, "Open pre-processed script file", self, "MENU1ITEM1_5CLICK");
  Value savePcode = addMenuItem(file, "Save pre-processed script file", self, "MENU1ITEM1_6CLICK");
  // The item's state comes from canSaveCompiled, which allows it only while the compiled code
  // matches the text.
  bindEvent(savePcode, "OnCheckState", self, "MENU1ITEM1_6CHECKSTATE");
  call(file, "ADDSEPARATOR");
  addMenuItem(file, "Preprocessor configuration", self, "MENU1ITEM1_8CLICK");
  call(file, "ADDSEPARATOR");
  addMenuItem(file, "Exit", self, "EXIT");
  Value script = call(call(menu, "ADDITEM", {str("Script")}), "ADDMENU");
  addMenuItem(script, "Syntax check", self, "MENU1ITEM2_1CLICK");
  addMenuItem(script, "Run", self, "MENU1ITEM2_2CLICK");
  addMenuItem(script, "Step y step", self, "MENU1ITEM2_3CLICK");
  Value help = call(call(menu, "ADDITEM", {str("Help")}), "ADDMENU");
  addMenuItem(help, "Help file", self, "MENU1ITEM3_1CLICK");
  addMenuItem(help, "Velmar web page", self, "MENU1ITEM3_2CLICK");
  call(help, "ADDSEPARATOR");
  addMenuItem(help, "About Tarvel", self, "MENU1ITEM3_4CLICK");
  call(menu, "SETMENU");

  Value openDlg = make("TFILEOPENDLG", {self});
  call(openDlg, "_CTITLE", {str("Open file")});
  call(openDlg, "_CINITIALDIR", {str("")});
  call(openDlg, "_CFILTER", {str("")});
  // CREATE is sent only when the dialog's class has such a method.
  if (has(openDlg, "CREATE")) call(openDlg, "CREATE");
  put(self, "OFILEOPENDLG1", openDlg);
  Value saveDlg = make("TFILESAVEDLG", {self});
  call(saveDlg, "_CINITIALDIR", {str("")});
  call(saveDlg, "_CFILTER", {str("")});
  if (has(saveDlg, "CREATE")) call(saveDlg, "CREATE");
  put(self, "OFILESAVEDLG1", saveDlg);

  // Rebar with one band, and the tool bar in it.
  Value rebar = make("TREBAR", {self});
  call(rebar, "SETBOUNDS", {num(0), num(0), num(792), num(48)});
  call(rebar, "ADDITEM");
  call(rebar, "CREATE");
  put(self, "OREBAR1", rebar);

  Value bar = make("TTOOLBAR", {rebar});
  call(bar, "SETBOUNDS", {num(11), num(0), num(441), num(46)});
  call(bar, "_LAUTOSIZE", {lgc(false)});
  // The order matters: an image's place in this list, counted from 1, is the number used in the
  // tools table below, so "door2" is 7 for Exit.
  const char* images[] = {"folder_document", "disk_blue", "Herramientas", "gear_ok", "gear_run", "gear_view", "door2"};
  const char* lists[] = {"OIMAGELIST", "OIMAGELISTHOT", "OIMAGELISTDIS"};
  for (const char* l : lists) {
    Value il = call(bar, l);
    call(il, "_NWIDTH", {num(24)});
    call(il, "_NHEIGHT", {num(24)});
    for (const char* image : images) {
      // This compares pointers, not text, which works because l is taken from the array itself.
      // Only the third list, for disabled buttons, gets the extra .T.
      if (l == lists[2]) call(il, "ADD", {str(image), lgc(true)});
      else call(il, "ADD", {str(image)});
    }
  }
  // A row with a null text stands for a separator and takes up a position like a button.
  // Configuration is thus item 4 and Exit item 10, the numbers that formInitialize uses for the
  // Spanish tips.
  struct Tool { const char* text; int image; const char* tip; const char* handler; };
  const Tool tools[] = {
      {"Open file", 1, "Open script file", "TOOLBAR1ITEM1CLICK"},
      {"Save file", 2, "Save script file", "TOOLBAR1ITEM2CLICK"},
      {nullptr, 0, nullptr, nullptr},
      {"Configuration", 3, "Preprocessor configuration", "TOOLBAR1ITEM4CLICK"},
      {nullptr, 0, nullptr, nullptr},
      {"Syntax check", 4, "Check the syntax of the current script", "TOOLBAR1ITEM6CLICK"},
      {"Run script", 5, "Run current script", "TOOLBAR1ITEM7CLICK"},
      {"Step by step", 6, "Run script step by step", "TOOLBAR1ITEM8CLICK"},
      {nullptr, 0, nullptr, nullptr},
      {"Exit", 7, "Exit from the application", "EXIT"},
  };
  for (const Tool& t : tools) {
    if (!t.text) {
      call(bar, "ADDSEPARATOR");
      continue;
    }
    Value item = call(bar, "ADDITEM", {str(t.text), num(t.image), str(t.tip)});
    bindEvent(item, "OnClick", self, t.handler);
  }
  call(bar, "CREATE");
  put(self, "OTOOLBAR1", bar);

  // Status bar: the notice, line, column and the modified mark.
  Value status = make("TSTATUSBAR", {self});
  call(status, "SETBOUNDS", {num(0), num(465), num(792), num(23)});
  call(status, "ADDITEM", {str("Tarvel"), num(230), Value(), Value(), Value(), Value(), Value(), Value(), Value(), num(1)});
  call(status, "ADDITEM", {str("Row: ")});
  call(status, "ADDITEM", {str("Col: ")});
  call(status, "ADDITEM", {str(""), num(50), Value(), num(1)});
  Value sil = call(status, "OIMAGELIST");
  call(sil, "_NWIDTH", {num(16)});
  call(sil, "_NHEIGHT", {num(16)});
  call(sil, "ADD", {str("star_grey")});
  call(sil, "ADD", {str("star_red")});
  bindEvent(status, "OnCreate", self, "STATUSBAR1CREATE");
  // Stored before CREATE, unlike in addControl: the OnCreate handler writes the notice through
  // panel, which finds the bar by this member.
  put(self, "OSTATUSBAR1", status);
  call(status, "CREATE");

  // The memo fills the rest.
  Value memo = make("TMEMO", {self});
  // As with the status bar, the member must be set before CREATE, because MEMO1CREATE reaches the
  // memo through it.
  put(self, "OMEMO1", memo);
  // The memo starts under the rebar's 48 and ends where the status bar begins: 48 + 417 = 465.
  call(memo, "SETBOUNDS", {num(0), num(48), num(792), num(417)});
  call(memo, "_NALIGN", {num(5)});
  call(memo, "_NANCHORS", {num(15)});
  call(memo, "_LPARENTFONT", {lgc(false)});
  call(memo, "SETFONT", {call(callFunction("TFONT", {}), "CREATE", {str("Courier New"), num(11)})});
  call(memo, "_VALUE", {str("")});
  call(memo, "_LHSCROLL", {lgc(true)});
  call(memo, "_LAUTOVSCROLL", {lgc(false)});
  call(memo, "_LWANTTAB", {lgc(true)});
  // Moving the caret by key or mouse changes no text, so OnChange alone would leave the line and
  // column out of date.
  bindEvent(memo, "OnKeyUp", self, "UPDATESTATUSBAR");
  bindEvent(memo, "OnClick", self, "UPDATESTATUSBAR");
  bindEvent(memo, "OnChange", self, "MEMO1CHANGE");
  bindEvent(memo, "OnCreate", self, "MEMO1CREATE");
  call(memo, "CREATE");
  return self.deref();
}

Value statusBar1Create(const Value& self, Args&) {
  Value p = panel(self, 1);
  // The notice is kept nowhere else: the About command reads it back from this panel.
  std::string notice = "Tarvel 1.7 for " + std::string(callFunction("VERSION", {}).asString()) + ". " +
                       "Made by the Tarvel developers";
  if (p.isObject()) call(p, "_CTEXT", {str(notice)});
  return Value();
}

Value memo1Create(const Value& self, Args&) {
  call(component(self, "OMEMO1"), "SETTABSTOPS", {num(10), lgc(true)});
  return Value();
}

// Every change of the text makes the compiled code stale. With LNEEDCMP set, the next run compiles
// again and saving the compiled script is refused.
Value memo1Change(const Value& self, Args&) {
  setPanelImage(self, 2);
  call(self, "UPDATESTATUSBAR");
  put(self, "LNEEDCMP", lgc(true));
  return Value();
}

Value exitForm(const Value& self, Args&) {
  call(self, "CLOSE");
  return Value();
}

// The handler's second argument carries the file chosen from the recent list, which openFile then
// opens without a dialog. appHelp passes on its help topic in the same way.
Value mruClick(const Value& self, Args& a) { return call(self, "OPENFILE", {a[2]}); }
Value appHelp(const Value& self, Args& a) { return call(self, "SHOWHELP", {a[2]}); }

// Completes the window that createForm built: the recent files, the saved settings, and then the
// Spanish texts if they are wanted.
Value formInitialize(const Value& self, Args&) {
  // Recent files, after File's Exit.
  Value mru = make("TRECENTLISTMENU", {self});
  call(mru, "_LNUMERATE", {lgc(true)});
  call(mru, "_LPREFIX", {lgc(true)});
  call(mru, "_LFULLPATH", {lgc(true)});
  // Menu 1 is File and position 10 is its Exit, with separators counted.
  call(mru, "_NMENU", {num(1)});
  call(mru, "_NMENUPOS", {num(10)});
  call(mru, "_LSUBMENU", {lgc(false)});
  // The list is read first so that its files are known when CREATE adds them to the menu.
  call(mru, "READ");
  call(mru, "CREATE", {component(self, "OMENU1")});
  bindEvent(mru, "OnClick", self, "MRUCLICK");
  put(self, "OMENUMRU", mru);

  // Settings.
  Value ini = make("TINI", {str(settingsFile())});
  // The INCLUDE environment variable serves only as the default for a settings file without an
  // include path; a saved path wins over it.
  Value include = callFunction("GETENV", {str("INCLUDE")});
  call(self, "_CINCPATH", {call(ini, "GETENTRY", {str("Config"), str("Include path"), include.isString() ? include : str("")})});
  Value pre = call(ini, "GETENTRY", {str("Config"), str("Preprocess"), lgc(false)});
  put(self, "LPREPROCESS", lgc(pre.isLogical() && pre.asLogical()));

  // This must come before the first call of inSpanish below. Until then NLANG is 0, which counts
  // as English.
  put(self, "NLANG", callFunction("GETWINDOWSLANGUAGE", {}));
  bindEvent(application(), "OnHelp", self, "APPHELP");

  if (inSpanish(self)) {
    call(panel(self, 2), "_CTEXT", {str("Fila:")});
    call(panel(self, 3), "_CTEXT", {str("Col:")});
    struct Tip { int item; const char* text; const char* tip; };
    // The numbers are positions on the tool bar with separators counted, so 3, 5 and 9 are left
    // out.
    const Tip tips[] = {
        {1, "Abrir fichero", "Abrir fichero de script"},
        {2, "Guardar fichero", "Guardar fichero de script"},
        {4, "Configuración", "Configuración del preprocesador"},
        {6, "Comprobar sintaxis", "Copmrobar la sintaxis del script"},
        {7, "Ejecutar script", "Ejecuta el script"},
        {8, "Paso a paso", "Ejecuta el script paso a paso"},
        {10, "Salir", "Salir de la aplicación"},
    };
    Value items = get(component(self, "OTOOLBAR1"), "AITEMS");
    for (const Tip& t : tips) {
      // The positions rise through the table, so once one lies beyond the end all later ones do
      // too, and the loop can stop.
      if (!items.isArray() || items.asArray()->size() < static_cast<size_t>(t.item)) break;
      Value item = items.asArray()->items[static_cast<size_t>(t.item - 1)];
      call(item, "_CTEXT", {text(t.text)});
      call(item, "_CTOOLTIP", {text(t.tip)});
    }
    // top is the menu's place in the bar and pos the item's place below it; pos 0 means the bar's
    // own caption. So {1, 0} is "File" itself and {1, 10} its Exit.
    struct Entry { int top; int pos; const char* text; };
    const Entry entries[] = {
        {1, 0, "Fichero"}, {1, 1, "Abrir"}, {1, 2, "Guardar"}, {1, 3, "Guardar como"},
        {1, 5, "Abrir fichero script preprocesado"}, {1, 6, "Guardar fichero script preprocesado"},
        {1, 8, "Configuración del preprocesador"}, {1, 10, "Salir"},
        {2, 0, "Script"}, {2, 1, "Comprobar sintaxis"}, {2, 2, "Ejecutar script"}, {2, 3, "Paso a paso"},
        {3, 0, "Ayuda"}, {3, 1, "Fichero de ayuda"}, {3, 2, "Página web de Velmar"}, {3, 4, "Acerca de Tarvel"},
    };
    Value tops = get(component(self, "OMENU1"), "AITEMS");
    for (const Entry& e : entries) {
      if (!tops.isArray() || tops.asArray()->size() < static_cast<size_t>(e.top)) break;
      Value top = tops.asArray()->items[static_cast<size_t>(e.top - 1)];
      Value item = top;
      if (e.pos > 0) {
        Value subItems = get(get(top, "OSUBMENU"), "AITEMS");
        // Only this entry is skipped, since a later one may belong to another menu that is long
        // enough.
        if (!subItems.isArray() || subItems.asArray()->size() < static_cast<size_t>(e.pos)) continue;
        item = subItems.asArray()->items[static_cast<size_t>(e.pos - 1)];
      }
      call(item, "_CTEXT", {text(e.text)});
    }
  }
  return Value();
}

// ---- the commands ----

Value updateStatusBar(const Value& self, Args&) {
  Value memo = component(self, "OMEMO1");
  // Without a window the memo has no caret to ask for, so the panels stay as they are.
  if (!hwndOf(memo)) return Value();
  int64_t line = call(memo, "NLINE").isNumeric() ? call(memo, "NLINE").asInteger() : 1;
  int64_t column = call(memo, "NCOLUMN").isNumeric() ? call(memo, "NCOLUMN").asInteger() : 1;
  Value p2 = panel(self, 2), p3 = panel(self, 3);
  if (p2.isObject()) call(p2, "_CTEXT", {text((inSpanish(self) ? "Línea: " : "Line: ") + std::to_string(line))});
  if (p3.isObject()) call(p3, "_CTEXT", {str("Col: " + std::to_string(column))});
  return Value();
}

// The answer is a string in every case, so callers may use asString on it without a test.
Value memoText(const Value& self) {
  Value v = call(component(self, "OMEMO1"), "VALUE");
  return v.isString() ? v : str("");
}

// Relies on OSCRIPT being the script that has just failed. A line of 0, or none, leaves the caret
// where it is, while the status bar is brought up to date either way.
void moveCaretToError(const Value& self) {
  Value line = get(get(self, "OSCRIPT"), "NLINE");
  if (line.isNumeric() && line.asInteger() > 0) call(component(self, "OMEMO1"), "_NLINE", {line});
  call(self, "UPDATESTATUSBAR");
}

// Has to run before COMPILE, which works with these settings. The include path loses the blanks
// around it: "  c:\inc " has its first and last other characters at 2 and 7, which gives the six
// characters "c:\inc". A path of blanks only is not passed on at all.
void configureScript(const Value& self, const Value& script) {
  call(script, "_LPREPROCESS", {get(self, "LPREPROCESS")});
  std::string inc = getText(self, "FCINCPATH");
  size_t b = inc.find_first_not_of(" \t\r\n");
  size_t e = inc.find_last_not_of(" \t\r\n");
  if (b != std::string::npos) call(script, "_CINCLUDEPATH", {str(inc.substr(b, e - b + 1))});
}

bool hasError(const Value& script) {
  Value e = get(script, "CERROR");
  return e.isString() && !e.asString().empty();
}

// The editor holds a script in a system edit control, which slows to a crawl long before it
// runs out of room; a file beyond this size is refused with a message and nothing changes.
constexpr int64_t kLargestFile = 8 * 1024 * 1024;

// Answers true when the file may be opened; otherwise says why and answers false.
bool fitsTheEditor(const Value& self, const std::string& file) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExA(file.c_str(), GetFileExInfoStandard, &data)) return true;  // missing: opens empty
  // The size comes in two halves of 32 bits. The high half is widened before the shift, because
  // shifting a 32-bit value by 32 is undefined. A file of exactly 8 MB (8388608 bytes) still
  // passes; one of 9000000 bytes is refused and reported as 8.6 MB.
  int64_t size = (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  if (size <= kLargestFile) return true;
  char mb[32];
  snprintf(mb, sizeof mb, "%.1f MB", static_cast<double>(size) / (1024.0 * 1024.0));
  callFunction("MSGALERT", {pick(self, "The file " + file + " is too large to open: " + mb +
                                           ". The editor takes files of up to 8 MB.",
                                 "El fichero " + file + " es demasiado grande para abrirlo: " + mb +
                                     ". El editor admite ficheros de hasta 8 MB.")});
  return false;
}

// Called with a name from the recent list, or with none from the menu and the tool bar, when the
// dialog asks for it. Cancelling and the size check both come before anything is changed, so a .F.
// leaves the current file and text in place.
Value openFile(const Value& self, Args& a) {
  std::string file = a[1].isString() ? std::string(a[1].asString()) : std::string();
  if (file.empty()) {
    file = openDialog(self, kSourceFilter);
    if (file.empty()) return lgc(false);
  }
  if (!fitsTheEditor(self, file)) return lgc(false);
  // The assignment runs setFile, which puts the name into the window's title as well.
  call(self, "_CFILE", {str(file)});
  Value content = callFunction("MEMOREAD", {str(file)});
  call(component(self, "OMEMO1"), "_VALUE", {content.isString() ? content : str("")});
  call(self, "UPDATESTATUSBAR");
  Value mru = get(self, "OMENUMRU");
  if (mru.isObject()) {
    // ADD changes the list in memory; WRITE then stores it for the next start, when formInitialize
    // reads it.
    call(mru, "ADD", {str(file)});
    call(mru, "WRITE");
  }
  Value script = get(self, "OSCRIPT");
  if (script.isObject()) {
    // The old script was compiled from the previous text, so its code is dropped and the next run
    // has to compile.
    call(script, "RESET");
    put(self, "LNEEDCMP", lgc(true));
  }
  return lgc(true);
}

// Save passes the current file name and Save as passes none. Before a file has been named that
// name is Nil, so the first Save also ends up in the dialog. The answer is that of MEMOWRIT, or
// .F. when the user cancelled.
Value saveFile(const Value& self, Args& a) {
  std::string file = a[1].isString() ? std::string(a[1].asString()) : std::string();
  if (file.empty()) {
    file = saveDialog(self, kSourceFilter);
    if (file.empty()) return lgc(false);
  }
  call(self, "_CFILE", {str(file)});
  setPanelImage(self, 1);
  Value mru = get(self, "OMENUMRU");
  if (mru.isObject()) {
    call(mru, "ADD", {str(file)});
    call(mru, "WRITE");
  }
  return callFunction("MEMOWRIT", {str(file), memoText(self)});
}

// Loads a compiled script and shows the source text that LOADPCODE gives back. The memo is changed
// last, once that text is known to be there.
Value openCompiled(const Value& self, Args&) {
  std::string file = openDialog(self, kCompiledFilter);
  if (file.empty() || !fitsTheEditor(self, file)) return lgc(false);
  call(self, "_CFILE", {str(file)});
  call(self, "UPDATESTATUSBAR");
  Value script = get(self, "OSCRIPT");
  if (script.isObject()) {
    call(script, "RESET");
    // LNEEDCMP is true on the other path too: it is cleared only after a compilation, and by then
    // a script exists. The next run therefore compiles the text in the memo.
    put(self, "LNEEDCMP", lgc(true));
  } else {
    script = newScript();
    put(self, "OSCRIPT", script);
  }
  // Noted before the load, so that comparing the counter afterwards tells whether an error has
  // already been shown and a second message would be too much.
  int errorsBefore = g_errorsShown;
  Value source = call(script, "LOADPCODE", {str(file)});
  // A damaged file gives no text, and the memo keeps the user's. The load has reported an error
  // at a line of the file; a file with no compiled function in it at all is reported here.
  if (!source.isString() || source.asString().empty()) {
    if (g_errorsShown == errorsBefore)
      callFunction("MSGALERT", {pick(self, "The file " + file + " holds no compiled script.",
                                     "El fichero " + file + " no contiene ningún script compilado.")});
    return lgc(false);
  }
  call(component(self, "OMEMO1"), "_VALUE", {source.isString() ? source : str("")});
  return lgc(true);
}

Value saveCompiled(const Value& self, Args&) {
  Value script = get(self, "OSCRIPT");
  // Code that no longer matches the text must not be saved. A missing LNEEDCMP counts as true and
  // so refuses as well.
  if (getBool(self, "LNEEDCMP", true) || !script.isObject()) return lgc(false);
  std::string file = saveDialog(self, kCompiledFilter);
  if (file.empty()) return lgc(false);
  setPanelImage(self, 1);
  Value pcode = call(script, "SAVEPCODE", {str(file)});
  return callFunction("MEMOWRIT", {str(file), pcode.isString() ? pcode : str("")});
}

Value canSaveCompiled(const Value& self, Args&) { return lgc(!getBool(self, "LNEEDCMP", true)); }

// Compiles the memo's text into a new script without running it. Mind the answer: .T. means that
// errors were found and .F. that there were none, the opposite of runScript.
Value testScript(const Value& self, Args&) {
  Value old = get(self, "OSCRIPT");
  if (old.isObject()) call(old, "RESET");
  Value script = newScript(memoText(self).asString());
  put(self, "OSCRIPT", script);
  configureScript(self, script);
  call(script, "COMPILE");
  if (hasError(script)) {
    call(script, "MSGERROR");
    moveCaretToError(self);
    return lgc(true);
  }
  // From here the code counts as current: Run uses it without compiling again, and it may be saved
  // in compiled form.
  put(self, "LNEEDCMP", lgc(false));
  callFunction("MSGINFO", {pick(self, "No syntax errors on Script", "No se encontraron errores de sintaxis en el Script"),
                           pick(self, "Script Syntax Check", "Comprobación de sintaxis del Script")});
  return lgc(false);
}

// A normal run can be stopped with Ctrl+Break: the hook before each statement looks for the key
// now and then, and once it was pressed answers .F. at every statement, which ends each running
// function in turn. The line where that happened is kept for the message.
struct StopState {
  bool stopped = false;
  // The tick count, in milliseconds, of the last look at the keyboard.
  DWORD lastLook = 0;
  int64_t line = 0;
};
// Global because the hook is a plain function and can carry no state of its own. runScript resets
// it before each normal run and reads it afterwards.
StopState g_stop;

Value stopHook(const Value& line, Args&) {
  if (!g_stop.stopped) {
    DWORD now = GetTickCount();
    // Looking at the message queue before every statement would slow the script down, so it is
    // done at most every 50 ms. The unsigned subtraction stays right when the tick counter wraps:
    // from 0xFFFFFFF0 to 0x10 it gives 32.
    if (now - g_stop.lastLook < 50) return lgc(true);
    g_stop.lastLook = now;
    MSG msg;
    // Takes key messages for any window of this thread off the queue, so keys typed before the
    // break are used up here. The loop ends at the break, and later keys stay queued.
    while (PeekMessageA(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
      // Windows reports Ctrl+Break as the key VK_CANCEL.
      if (msg.message == WM_KEYDOWN && msg.wParam == VK_CANCEL) {
        g_stop.stopped = true;
        Value n = get(line, "NLINE");
        g_stop.line = n.isNumeric() ? n.asInteger() : 0;
        break;
      }
    }
  }
  return lgc(!g_stop.stopped);
}

// Runs the script in OSCRIPT, compiling it first if the text has changed, with one of two hooks
// before each statement: the step window when the first argument is true, else the check for
// Ctrl+Break. It answers .T. only for a run that was neither stopped nor ended with an error.
Value runScript(const Value& self, Args& a) {
  bool stepping = a.logical(1);
  Value script = get(self, "OSCRIPT");
  if (!script.isObject()) {
    script = newScript(memoText(self).asString());
    put(self, "OSCRIPT", script);
  }
  if (getBool(self, "LNEEDCMP", true)) {
    call(script, "RESET");
    configureScript(self, script);
    // The text is passed anew because an existing script object may have been made from an older
    // one.
    call(script, "COMPILE", {memoText(self)});
    Value shown = call(script, "MSGERROR");
    if (shown.isLogical() && shown.asLogical()) {
      moveCaretToError(self);
      // LNEEDCMP stays true here, so the next attempt compiles again.
      return lgc(false);
    }
    put(self, "LNEEDCMP", lgc(false));
  }
  if (stepping) {
    // The block is compiled from text and cannot hold self, so it finds the window through the
    // function __TarvelMainForm. Its answer is that of debugStep.
    call(script, "_BRUN", {macroBlock("{|oLine| __TarvelMainForm():Debug(oLine)}")});
  } else {
    // Clears what an earlier run left behind. The clock starts now, so the first look at the
    // keyboard comes after about 50 ms.
    g_stop = StopState{false, GetTickCount(), 0};
    call(script, "_BRUN", {methodBlock(&stopHook)});
  }
  // RUN gets eleven arguments: Nil, then the numbers 1 to 10.
  std::vector<Value> args{Value()};
  for (int i = 1; i <= 10; ++i) args.push_back(num(i));
  Value result = call(script, "RUN", std::move(args));
  if (!stepping) call(script, "_BRUN", {Value()});
  // Tested before the result is shown: a stopped run ends with the message about its line and the
  // caret there, not with a result.
  if (!stepping && g_stop.stopped) {
    std::string where = std::to_string(g_stop.line);
    callFunction("MSGALERT", {pick(self, "Script stopped by the user at line " + where,
                                   "Script detenido por el usuario en la línea " + where)});
    call(component(self, "OMEMO1"), "_NLINE", {num(g_stop.line)});
    call(self, "UPDATESTATUSBAR");
    g_stop.stopped = false;
    return lgc(false);
  }
  // A script that returns nothing gets no result window.
  if (!result.isNil()) callFunction("MSGINFO", {result, pick(self, "Script Result", "Resultado del Script")});
  // Present only if debugStep opened it in this run. Clearing the member makes the next stepped
  // run build a new one.
  Value debug = get(self, "OFRMDEBUG");
  if (debug.isObject()) {
    call(debug, "END");
    put(self, "OFRMDEBUG", Value());
  }
  call(script, "MSGERROR");
  // MSGERROR has shown an error of the run, if there was one; CERROR then decides the answer and
  // whether the caret moves.
  if (hasError(script)) {
    moveCaretToError(self);
    return lgc(false);
  }
  return lgc(true);
}

// The help object is made at the first call and kept, so the language is chosen only once. When
// the file is missing nothing is stored, and the next call looks for it again.
Value showHelp(const Value& self, Args& a) {
  Value help = get(self, "OHELP");
  if (!help.isObject()) {
    std::string path = getText(application(), "CDIRECTORY") +
                       (inSpanish(self) ? ".\\help\\TarvelEs.chm" : ".\\help\\TarvelEn.chm");
    Value exists = callFunction("FILE", {str(path)});
    if (!exists.isLogical() || !exists.asLogical()) return Value();
    help = make("THELP", {str(path)});
    put(self, "OHELP", help);
  }
  const Value& id = a[1];
  // Nil, 0 and an empty string all mean no particular topic and open the table of contents. The
  // Help menu comes here with no argument, so it takes that way too.
  bool empty = id.isNil() || (id.isNumeric() && id.asInteger() == 0) || (id.isString() && id.asString().empty());
  if (empty) call(help, "SHOWTOC");
  else call(help, "SHOWCONTEXT", {id});
  return Value();
}

Value webPage(const Value& self, Args&) {
  bool ok = false;
  try {
    // While this error block is in place a run-time error becomes a BreakException, which is
    // caught below and turned into the message. The former block has to be put back on every way
    // out, or later errors elsewhere in the program would end up here.
    Value saved = callFunction("ERRORBLOCK", {macroBlock("{|e| VL_Break(e)}")});
    try {
      Value ie = callFunction("TOLEAUTO", {});
      ie = call(ie, "NEW", {str("InternetExplorer.Application")});
      call(ie, "NAVIGATE", {str("https://tarvel.example.org/velmar")});
      call(ie, "_VISIBLE", {lgc(true)});
      // Reached only when all the calls above have worked, so a failure at any of them leads to
      // the message.
      ok = true;
    } catch (...) {
      // Restored here before the exception travels on. Exceptions other than a BreakException
      // leave this function.
      callFunction("ERRORBLOCK", {saved});
      throw;
    }
    callFunction("ERRORBLOCK", {saved});
  } catch (BreakException&) {
    ok = false;
  }
  if (!ok) callFunction("MSGSTOP", {pick(self, "Internet Explorer not found", "No se econtro Internet Explorer")});
  return Value();
}

Value about(const Value& self, Args&) {
  Value p = panel(self, 1);
  callFunction("MSGINFO", {p.isObject() ? call(p, "CTEXT") : str("Tarvel")});
  return Value();
}

// The setter behind cFile, so every assignment to it also changes the title. It stores into FCFILE
// directly, since assigning cFile here would call the setter again.
Value setFile(const Value& self, Args& a) {
  put(self, "FCFILE", a[1]);
  call(self, "_CTEXT", {str("Tarvel - " + textOf(a[1]))});
  return a[1];
}

// Depends on the language number that formInitialize stores in NLANG; any number not listed here
// means English.
Value inSpanishMethod(const Value& self, Args&) {
  int64_t lang = getInt(self, "NLANG");
  return lgc(lang == 3 || lang == 10 || lang == 86);
}

// Makes a handler that calls another method of the window and drops the event's own arguments, so
// that openFile does not take one for a file name. A negative Arg calls it without arguments; 0
// and 1 pass .F. and .T., so forward<kRun, 1> starts a stepped run.
template <const char* Method, int Arg>
Value forward(const Value& self, Args&) {
  if (Arg < 0) return call(self, Method);
  return call(self, Method, {lgc(Arg == 1)});
}

Value forwardSaveCurrent(const Value& self, Args&) { return call(self, "SAVEFILE", {get(self, "FCFILE")}); }

// Named arrays are needed because a string literal cannot be a template argument.
constexpr char kOpen[] = "OPENFILE";
constexpr char kSave[] = "SAVEFILE";
constexpr char kConfig[] = "CONFIG";
constexpr char kTest[] = "TESTSCRIPT";
constexpr char kRun[] = "RUNSCRIPT";
constexpr char kHelp[] = "SHOWHELP";

}  // namespace

// The main window while it exists: the step hook reaches it through this.
Value g_mainForm;

// Makes the window reachable by name from code compiled at run time, such as the block for
// stepping.
TARVEL_FUNCTION(__TARVELMAINFORM) { return g_mainForm; }

// The upper-case names are those that bindEvent and call use, so renaming a method means changing
// its callers too. lNeedCmp starts as true because nothing has been compiled yet.
TARVEL_CLASS_FUNCTION(TFORM1) {
  return FrameworkClass("TForm1", {"TForm"})
      .property("cFile", Value(), {.set = fm("_CFILE", &setFile)})
      .property("cIncPath", str(""))
      .data("oScript")
      .data("oFrmDebug")
      .data("oMenuMru")
      .data("oHelp")
      .data("lPreProcess", lgc(false))
      .data("nLang", num(0))
      .data("lNeedCmp", lgc(true))
      .component("oMenu1")
      .component("oReBar1")
      .component("oToolBar1")
      .component("oStatusBar1")
      .component("oMemo1")
      .component("oFileOpenDlg1")
      .component("oFileSaveDlg1")
      .inlineMethod("InSpanish", fm("INSPANISH", &inSpanishMethod))
      .inlineMethod("CreateForm", fm("CREATEFORM", &createForm))
      .inlineMethod("FormInitialize", fm("FORMINITIALIZE", &formInitialize))
      .inlineMethod("Exit", fm("EXIT", &exitForm))
      .inlineMethod("OpenFile", fm("OPENFILE", &openFile))
      .inlineMethod("SaveFile", fm("SAVEFILE", &saveFile))
      .inlineMethod("TestScript", fm("TESTSCRIPT", &testScript))
      .inlineMethod("RunScript", fm("RUNSCRIPT", &runScript))
      .inlineMethod("UpdateStatusBar", fm("UPDATESTATUSBAR", &updateStatusBar))
      .inlineMethod("ShowHelp", fm("SHOWHELP", &showHelp))
      .inlineMethod("Config", fm("CONFIG", &config))
      .inlineMethod("Debug", fm("DEBUG", &debugStep))
      .inlineMethod("StatusBar1Create", fm("STATUSBAR1CREATE", &statusBar1Create))
      .inlineMethod("Memo1Create", fm("MEMO1CREATE", &memo1Create))
      .inlineMethod("Memo1Change", fm("MEMO1CHANGE", &memo1Change))
      .inlineMethod("MruClick", fm("MRUCLICK", &mruClick))
      .inlineMethod("AppHelp", fm("APPHELP", &appHelp))
      .inlineMethod("Menu1Item1_1Click", fm("MENU1ITEM1_1CLICK", &forward<kOpen, -1>))
      .inlineMethod("Menu1Item1_2Click", fm("MENU1ITEM1_2CLICK", &forwardSaveCurrent))
      .inlineMethod("Menu1Item1_3Click", fm("MENU1ITEM1_3CLICK", &forward<kSave, -1>))
      .inlineMethod("Menu1Item1_5Click", fm("MENU1ITEM1_5CLICK", &openCompiled))
      .inlineMethod("Menu1Item1_6Click", fm("MENU1ITEM1_6CLICK", &saveCompiled))
      .inlineMethod("Menu1Item1_6CheckState", fm("MENU1ITEM1_6CHECKSTATE", &canSaveCompiled))
      .inlineMethod("Menu1Item1_8Click", fm("MENU1ITEM1_8CLICK", &forward<kConfig, -1>))
      .inlineMethod("Menu1Item2_1Click", fm("MENU1ITEM2_1CLICK", &forward<kTest, -1>))
      .inlineMethod("Menu1Item2_2Click", fm("MENU1ITEM2_2CLICK", &forward<kRun, 0>))
      .inlineMethod("Menu1Item2_3Click", fm("MENU1ITEM2_3CLICK", &forward<kRun, 1>))
      .inlineMethod("Menu1Item3_1Click", fm("MENU1ITEM3_1CLICK", &forward<kHelp, -1>))
      .inlineMethod("Menu1Item3_2Click", fm("MENU1ITEM3_2CLICK", &webPage))
      .inlineMethod("Menu1Item3_4Click", fm("MENU1ITEM3_4CLICK", &about))
      .inlineMethod("ToolBar1Item1Click", fm("TOOLBAR1ITEM1CLICK", &forward<kOpen, -1>))
      .inlineMethod("ToolBar1Item2Click", fm("TOOLBAR1ITEM2CLICK", &forwardSaveCurrent))
      .inlineMethod("ToolBar1Item4Click", fm("TOOLBAR1ITEM4CLICK", &forward<kConfig, -1>))
      .inlineMethod("ToolBar1Item6Click", fm("TOOLBAR1ITEM6CLICK", &forward<kTest, -1>))
      .inlineMethod("ToolBar1Item7Click", fm("TOOLBAR1ITEM7CLICK", &forward<kRun, 0>))
      .inlineMethod("ToolBar1Item8Click", fm("TOOLBAR1ITEM8CLICK", &forward<kRun, 1>))
      .create();
}

}  // namespace tarvel::runner
