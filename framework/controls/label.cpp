// Labels: static text on a form, never a tab stop; an "&" in the text gives the label a shortcut.
#include "framework/app/app.h"

namespace tarvel::fw {
namespace {

Value labelShortCut(const Value& self, Args&) {
  // A label cannot take the focus: it hands it to the next control of the tab order.
  HWND h = hwndOf(self);
  HWND parent = h ? GetParent(h) : nullptr;
  if (!parent) return Value();
  HWND next = GetNextDlgTabItem(parent, h, FALSE);
  if (next) SetFocus(next);
  return num(0);
}

}  // namespace
}  // namespace tarvel::fw

using namespace tarvel;
using namespace tarvel::fw;

TARVEL_CLASS_FUNCTION(VLABEL) {
  return FrameworkClass("VLabel", {"TStdControl"})
      .property("lTabStop", lgc(false))
      .property("nWidth", num(80))
      .property("nHeight", num(17))
      .data("cWinClassName", str("STATIC"))
      .data("nCtlStyle", num(SS_LEFT | SS_NOTIFY))
      .inlineMethod("ShortCut", fm("SHORTCUT", &labelShortCut))
      .create();
}
TARVEL_CLASS_FUNCTION(TLABEL) { return FrameworkClass("TLabel", {"VLabel"}).create(); }
