// TFrmDebug, the step-by-step window, and TForm1:Debug, which shows it before each statement.
#include "runner.h"

namespace tarvel::runner {

using namespace fw;

namespace {

// Column i shows element i + 1 of each variable's row. The widths add up to 57 + 88 + 304 = 449,
// which fits in the browse's 470.
const char* const kColumns[3] = {"Type", "Name", "Value"};
const int kWidths[3] = {57, 88, 304};

// With a true first argument the form's own window is set up and created first; otherwise only the
// controls are added.
Value dbgCreateForm(const Value& self, Args& a) {
  if (a.logical(1)) {
    call(self, "SETBOUNDS", {num(285), num(227), num(524), num(335)});
    call(self, "SETCLIENTSIZE", {num(508), num(297)});
    call(self, "_CTEXT", {str("Tarvel: Step by step")});
    call(self, "SETFONT", {call(callFunction("TFONT", {}), "CREATE", {str("MS Sans Serif"), num(8)})});
    call(self, "_NBORDERSTYLE", {num(1)});
    // debugStep shows this same form again at the next statement, so closing it must not destroy
    // it.
    call(self, "_LHIDEONCLOSE", {lgc(true)});
    bindEvent(self, "OnInitialize", self, "FORMINITIALIZE");
    call(self, "CREATE");
  }
  Value g1 = addControl(self, "OGROUPBOX1", newControl("TGROUPBOX", self, 8, 12, 486, 82, "Source code"));
  Value source = newControl("TMEMO", g1, 8, 16, 470, 60);
  call(source, "_LPARENTFONT", {lgc(false)});
  call(source, "SETFONT", {call(callFunction("TFONT", {}), "CREATE", {str("Courier New"), num(10)})});
  call(source, "_VALUE", {str("")});
  addControl(self, "OMEMSOURCE", source);

  Value g2 = addControl(self, "OGROUPBOX2", newControl("TGROUPBOX", self, 8, 100, 486, 146, "Variables"));
  Value vars = newControl("TARRAYBROWSE", g2, 8, 16, 470, 126);
  for (int i = 0; i < 3; ++i) call(vars, "ADDCOLUMN", {str(kColumns[i]), num(i + 1), num(kWidths[i])});
  // The setting is sent only to a browse that has it.
  if (has(vars, "_LRECORDSELECTOR")) call(vars, "_LRECORDSELECTOR", {lgc(false)});
  addControl(self, "OBRWVARS", vars);

  Value l1 = newControl("TLABEL", self, 8, 260, 64, 14, "Line Number:");
  call(l1, "_NALIGNMENT", {num(2)});
  addControl(self, "OLABEL1", l1);
  Value line = newControl("TLABEL", self, 104, 260, 64, 14, "Line Number:");
  call(line, "_NCLRTEXT", {num(16711680)});
  addControl(self, "OLBLLINE", line);

  addModalButton(self, "OBTNNEXT", 328, 256, "Next", 1);
  addModalButton(self, "OBTNSTOP", 412, 256, "Stop", 2);
  return self.deref();
}

Value dbgFormInitialize(const Value& self, Args&) {
  if (!inSpanish(get(self, "OPARENT"))) return Value();
  call(self, "_CTEXT", {str("Tarvel: Paso a paso")});
  call(get(self, "OGROUPBOX1"), "_CTEXT", {text("Código fuente")});
  call(get(self, "OLABEL1"), "_CTEXT", {text("Número de línea:")});
  Value vars = get(self, "OBRWVARS");
  Value cols = get(vars, "ACOLUMNS");
  const char* heads[3] = {"Tipo", "Nombre", "Valor"};
  // Headings are replaced by position, and only for as many columns as the browse really has.
  if (cols.isArray())
    for (size_t i = 0; i < 3 && i < cols.asArray()->size(); ++i) call(cols.asArray()->items[i], "_CHEADER", {str(heads[i])});
  call(get(self, "OBTNNEXT"), "_CTEXT", {str("Siguiente")});
  call(get(self, "OBTNSTOP"), "_CTEXT", {str("Parar")});
  return Value();
}

}  // namespace

// Called by the block that runScript installs, once before each statement. It fills the window
// from the line object and waits for a button; its logical answer tells the engine whether to go
// on.
Value debugStep(const Value& self, Args& a) {
  Value line = a[1];
  Value dbg = get(self, "OFRMDEBUG");
  // Made at the first step and kept in OFRMDEBUG for the following ones. runScript ends it and
  // clears the member after the run, so the next stepped run starts with a new window.
  if (!dbg.isObject()) {
    dbg = make("TFRMDEBUG", {self});
    put(self, "OFRMDEBUG", dbg);
  }
  Value n = get(line, "NLINE");
  call(get(dbg, "OLBLLINE"), "_CTEXT", {str(std::to_string(n.isNumeric() ? n.asInteger() : 0))});
  Value rows = call(get(line, "OFUNCTION"), "GETVARS");
  Value vars = get(dbg, "OBRWVARS");
  // The browse is given an empty list when there are no variables to show, so the rows of the
  // previous statement do not stay.
  call(vars, "SETARRAY", {rows.isArray() ? rows : list({})});
  Value src = get(line, "CLINE");
  call(get(dbg, "OMEMSOURCE"), "_VALUE", {src.isString() ? src : str("")});
  // Kept on screen from one statement to the next, unless something else shows first.
  Value result = showModal(dbg, Value(), false, true);
  // Next alone, with the result 1, goes on. Stop, closing the window or a result that is not a
  // number all answer .F.
  return lgc(result.isNumeric() && result.asInteger() == 1);
}

TARVEL_CLASS_FUNCTION(TFRMDEBUG) {
  return FrameworkClass("TFrmDebug", {"TForm"})
      .component("oGroupBox1")
      .component("oGroupBox2")
      .component("oMemSource")
      .component("oBrwVars")
      .component("oLabel1")
      .component("oLblLine")
      .component("oBtnNext")
      .component("oBtnStop")
      .inlineMethod("CreateForm", fm("CREATEFORM", &dbgCreateForm))
      .inlineMethod("FormInitialize", fm("FORMINITIALIZE", &dbgFormInitialize))
      .create();
}

}  // namespace tarvel::runner
