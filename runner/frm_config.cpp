// TFrmConfig, the preprocessor configuration dialog, and TForm1:Config, which fills it, shows it
// and keeps what the user confirms in the settings file.
#include "runner.h"

namespace tarvel::runner {

using namespace fw;

namespace {

// The form's own window is created before its controls, since they take it as parent.
// FORMINITIALIZE reads members such as OCHKPREPROCESS that are stored only further down, so the
// event has to arrive after this method has filled them.
Value cfgCreateForm(const Value& self, Args&) {
  call(self, "SETBOUNDS", {num(280), num(227), num(431), num(245)});
  call(self, "_CTEXT", {str("Preprocessor configuration")});
  call(self, "SETFONT", {call(callFunction("TFONT", {}), "CREATE", {str("MS Sans Serif"), num(8)})});
  call(self, "_NBORDERSTYLE", {num(3)});
  call(self, "SETCLIENTSIZE", {num(423), num(207)});
  call(self, "_LCENTERED", {lgc(true)});
  bindEvent(self, "OnInitialize", self, "FORMINITIALIZE");
  call(self, "CREATE");

  Value chk = newControl("TCHECKBOX", self, 12, 20, 306, 18, "Enable Preprocessor engline");
  addControl(self, "OCHKPREPROCESS", chk);
  addControl(self, "OLABEL1", newControl("TLABEL", self, 12, 52, 84, 14, "Include files path:"));
  Value memo = newControl("TMEMO", self, 12, 72, 302, 70);
  call(memo, "_VALUE", {str("")});
  addControl(self, "OMEMINCLUDE", memo);
  Value group = addControl(self, "OGROUPBOX1", newControl("TGROUPBOX", self, 12, 152, 302, 42, "Note"));

  // The label's parent is the group box, so its position counts from there: from 8, 16 with a size
  // of 290 by 26 it ends at 298, 42, just inside the box of 302 by 42. It is still stored on the
  // form, where the translation looks for it.
  Value label2 = newControl("TLABEL", group, 8, 16, 290, 26, "Indicate your INCLUDE directories separating them wih a ';'");
  call(label2, "_NCLRTEXT", {num(16711680)});
  call(label2, "_LAUTOSIZE", {lgc(false)});
  addControl(self, "OLABEL2", label2);

  addModalButton(self, "OBUTTON1", 332, 16, "OK", 1);
  addModalButton(self, "OBUTTON2", 332, 44, "Cancel", 2);
  return self.deref();
}

// The captions are English from CreateForm on, so there is nothing to do unless the parent window
// answers that it runs in Spanish.
Value cfgFormInitialize(const Value& self, Args&) {
  if (!inSpanish(get(self, "OPARENT"))) return Value();
  call(self, "_CTEXT", {text("Configuración del preprocesador")});
  call(get(self, "OCHKPREPROCESS"), "_CTEXT", {text("Habilitar preprocesador")});
  call(get(self, "OLABEL1"), "_CTEXT", {text("Directorios para ficheros Include:")});
  call(get(self, "OGROUPBOX1"), "_CTEXT", {text("Nota")});
  call(get(self, "OLABEL2"), "_CTEXT", {text("Indique los directorios separándolos con un ';'")});
  call(get(self, "OBUTTON1"), "_CTEXT", {text("Aceptar")});
  call(get(self, "OBUTTON2"), "_CTEXT", {text("Cancelar")});
  return Value();
}

}  // namespace

// The dialog works on copies of the two settings. They go back to the window and the file only
// when OK gives the modal result 1; any other result leaves both as they were.
Value config(const Value& self, Args&) {
  Value dlg = make("TFRMCONFIG", {self});
  call(get(dlg, "OCHKPREPROCESS"), "_LCHECKED", {lgc(getBool(self, "LPREPROCESS"))});
  Value inc = call(self, "CINCPATH");
  call(get(dlg, "OMEMINCLUDE"), "_VALUE", {inc.isString() ? inc : str("")});
  Value result = call(dlg, "SHOWMODAL");
  if (result.isNumeric() && result.asInteger() == 1) {
    Value checked = call(get(dlg, "OCHKPREPROCESS"), "LCHECKED");
    bool pre = checked.isLogical() && checked.asLogical();
    Value path = call(get(dlg, "OMEMINCLUDE"), "VALUE");
    put(self, "LPREPROCESS", lgc(pre));
    call(self, "_CINCPATH", {path.isString() ? path : str("")});
    // The section and key names must stay the same as those FormInitialize reads at the start, or
    // the saved choice is not found again.
    Value ini = make("TINI", {str(settingsFile())});
    call(ini, "SETENTRY", {str("Config"), str("Include path"), call(self, "CINCPATH")});
    call(ini, "SETENTRY", {str("Config"), str("Preprocess"), lgc(pre)});
  }
  // A new dialog is made on each call, so it is ended whether or not the user confirmed.
  call(dlg, "END");
  return Value();
}

TARVEL_CLASS_FUNCTION(TFRMCONFIG) {
  return FrameworkClass("TFrmConfig", {"TForm"})
      .component("oChkPreProcess")
      .component("oLabel1")
      .component("oMemInclude")
      .component("oGroupBox1")
      .component("oLabel2")
      .component("oButton1")
      .component("oButton2")
      .inlineMethod("CreateForm", fm("CREATEFORM", &cfgCreateForm))
      .inlineMethod("FormInitialize", fm("FORMINITIALIZE", &cfgFormInitialize))
      .create();
}

}  // namespace tarvel::runner
