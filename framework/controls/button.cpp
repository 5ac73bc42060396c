// Push buttons: the system's button class, with the default, cancel and modal-result protocol of
// forms.
#include "framework/app/app.h"

namespace tarvel::fw {
namespace {

// Wraps the system's push button as a control class whose click can also end a form. The property
// setters record the default and cancel marks in fields; without a window that is as far as they
// reach the form, and buttonCreate later turns the default mark into a style bit and registers the
// button. With a window, the setters register at once. A click runs the OnClick handler first and
// only then considers the modal result.
Value self0(const Value& self) { return self.deref(); }

void registerWithForm(const Value& self) {
  Value form = controlFormOf(self);
  if (!form.isObject()) return;
  // The default mark wins: a button carrying both marks is entered as the form's default button
  // only.
  if (getBool(self, "FLDEFAULT")) put(form, "ODEFAULTBUTTON", self0(self));
  else if (getBool(self, "FLCANCEL")) put(form, "OCANCELBUTTON", self0(self));
}

Value buttonCreate(const Value& self, Args&) {
  if (getBool(self, "LCREATED")) return self0(self);
  // The default bit is rebuilt from FLDEFAULT, so a bit left in NCTLSTYLE cannot disagree with the
  // property.
  int64_t style = getInt(self, "NCTLSTYLE") & ~static_cast<int64_t>(BS_DEFPUSHBUTTON);
  if (getBool(self, "FLDEFAULT")) style |= BS_DEFPUSHBUTTON;
  put(self, "NCTLSTYLE", num(style));
  controlCreate(self);
  registerWithForm(self);
  return self0(self);
}

Value buttonSetDefault(const Value& self, Args& a) {
  put(self, "FLDEFAULT", lgc(a.logical(1)));
  if (HWND h = hwndOf(self)) {
    SendMessageA(h, BM_SETSTYLE, a.logical(1) ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
    registerWithForm(self);
  }
  return a[1];
}

Value buttonSetCancel(const Value& self, Args& a) {
  put(self, "FLCANCEL", lgc(a.logical(1)));
  // Marking as cancel overwrites any earlier modal result with 2 (mrCANCEL); clearing the mark
  // leaves the result as it is.
  if (a.logical(1)) put(self, "FNMODALRESULT", num(2));
  if (hwndOf(self)) registerWithForm(self);
  return a[1];
}

// Fires OnClick; then, unless the handler answered .F., a modal result closes the form with it.
Value buttonClick(const Value& self, Args&) {
  Value r = fire(self, "OnClick");
  // Read after the handler has run, so OnClick can still change the result. Negative values such
  // as mrALL (-1) count too; only 0 keeps the form open.
  int64_t result = getInt(self, "FNMODALRESULT");
  if (result != 0 && !(r.isLogical() && !r.asLogical())) {
    Value form = controlFormOf(self);
    if (form.isObject()) {
      // Stored before CLOSE, so the result is already on the form while it closes.
      put(form, "NMODALRESULT", num(result));
      call(form, "CLOSE");
    }
  }
  return num(0);
}

}  // namespace
}  // namespace tarvel::fw

using namespace tarvel;
using namespace tarvel::fw;

TARVEL_CLASS_FUNCTION(VBUTTON) {
  return FrameworkClass("VButton", {"TStdControl"})
      .property("lDefault", lgc(false), {.set = fm("_LDEFAULT", &buttonSetDefault)})
      .property("lCancel", lgc(false), {.set = fm("_LCANCEL", &buttonSetCancel)})
      .property("nModalResult", num(0),
                {.values = {{"mrNONE", 0}, {"mrOK", 1}, {"mrCANCEL", 2}, {"mrABORT", 3}, {"mrRETRY", 4}, {"mrIGNORE", 5},
                            {"mrYES", 6}, {"mrNO", 7}, {"mrCLOSE", 8}, {"mrHELP", 9}, {"mrTRYAGAIN", 10},
                            {"mrCONTINUE", 11}, {"mrALL", -1}, {"mrNOTOALL", -2}, {"mrYESTOALL", -3}}})
      .property("nWidth", num(75))
      .property("nHeight", num(25))
      .data("cWinClassName", str("BUTTON"))
      .data("nCtlStyle", num(BS_PUSHBUTTON | BS_NOTIFY))
      .inlineMethod("Create", fm("CREATE", &buttonCreate))
      .inlineMethod("Click", fm("CLICK", &buttonClick))
      .create();
}
TARVEL_CLASS_FUNCTION(TBUTTON) { return FrameworkClass("TButton", {"VButton"}).create(); }
