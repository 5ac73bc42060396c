// Graphic objects and the process-wide companions of the application object: fonts, icons,
// brushes, the screen, the printer, the application data and the shared tool-tip windows. Each
// owns its system object and gives it back in Destroy.
#include "framework/app/app.h"

#include <commctrl.h>

namespace tarvel::fw {
namespace {

// Native bodies and class functions for the objects that wrap a system resource or a set of system
// values. A Create method makes the resource, stores it in the object's HANDLE member and answers
// the object itself; Destroy reads that member back, releases what the object owns and sets it to
// 0, so a second Destroy finds nothing to release. Icons and brushes may also hold handles they
// must not delete, and a second member (LSHARED, NCOLOR) records which case applies. The class
// functions at the end bind these bodies to method names and give the members their starting
// values.
Value self0(const Value& self) { return self.deref(); }

// The application's font scale in percent (100 without an application or a usable value).
int fontScale() {
  Value app = application();
  if (!app.isObject()) return 100;
  Value v = get(app, "NFONTSCALE");
  // A value outside 10 to 1000 is ignored, not clamped: 5 and 2000 both give 100.
  if (!v.isNumeric() || v.asInteger() < 10 || v.asInteger() > 1000) return 100;
  return static_cast<int>(v.asInteger());
}

// TFont():Create( [cFaceName], [nSize], [lBold], [lItalic] ): without a face, the system's message
// font; a size in points. The font is made at the application's font scale.
Value fontCreate(const Value& self, Args& a) {
  NONCLIENTMETRICSA ncm{};
  // The call below checks cbSize, so it has to be set first.
  ncm.cbSize = sizeof ncm;
  LOGFONTA lf{};
  if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0)) lf = ncm.lfMessageFont;
  else GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
  if (a[1].isString() && !a[1].asString().empty()) {
    std::string face(a[1].asString());
    // The copy stops at LF_FACESIZE - 1 characters and always ends with a null, so a longer face
    // name is cut instead of running past the field.
    lstrcpynA(lf.lfFaceName, face.c_str(), LF_FACESIZE);
  }
  HDC dc = GetDC(nullptr);
  int ppi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(nullptr, dc);
  // A negative height asks for character height without internal leading, which is how point sizes
  // are meant: 9 points at 96 pixels per inch give -12. A missing, zero or negative size keeps the
  // system font's height.
  if (a[2].isNumeric() && a[2].asInteger() > 0) lf.lfHeight = -MulDiv(static_cast<int>(a[2].asInteger()), ppi, 72);
  // Only a logical value overrides the weight; NIL leaves what the message font has. The same goes
  // for italic below.
  if (a[3].isLogical()) lf.lfWeight = a[3].asLogical() ? FW_BOLD : FW_NORMAL;
  if (a[4].isLogical()) lf.lfItalic = a[4].asLogical() ? 1 : 0;
  // nSize stays the size asked for; the system font is made at the application's font scale.
  int64_t size = lf.lfHeight < 0 ? MulDiv(-lf.lfHeight, 72, ppi) : lf.lfHeight;
  int scale = fontScale();
  // Scaling comes after size was worked out: at 150 percent a height of -12 becomes -18 while
  // NSIZE still says 9.
  if (scale != 100) lf.lfHeight = MulDiv(lf.lfHeight, scale, 100);
  HFONT h = CreateFontIndirectA(&lf);
  put(self, "HANDLE", handleValue(h));
  put(self, "CFACENAME", str(lf.lfFaceName));
  put(self, "NSIZE", num(size));
  // The members are read back from the final LOGFONT, so they also describe the font when
  // arguments were left out.
  put(self, "LBOLD", lgc(lf.lfWeight >= FW_BOLD));
  put(self, "LITALIC", lgc(lf.lfItalic != 0));
  return self0(self);
}

// Serves fonts as well as brushes made from a colour. The object must no longer be selected into a
// device context when it is deleted.
Value gdiDestroy(const Value& self, Args&) {
  HGDIOBJ h = toHandle<HGDIOBJ>(get(self, "HANDLE"));
  if (h) DeleteObject(h);
  put(self, "HANDLE", num(0));
  return Value();
}

// TIcon():Create( xIcon ): a resource number of the system's icons (32512 ...), a resource name of
// the program, or an icon file.
Value iconCreate(const Value& self, Args& a) {
  HICON h = nullptr;
  // LoadIcon hands out icons that the system shares and that must not be destroyed; only the file
  // branch below makes one this object owns.
  bool shared = true;
  if (a[1].isNumeric()) {
    h = LoadIconA(nullptr, MAKEINTRESOURCEA(a[1].asInteger()));
  } else if (a[1].isString()) {
    std::string name(a[1].asString());
    // The program's own resources are tried first, so a resource wins over a file of the same
    // name.
    h = LoadIconA(moduleInstance(), name.c_str());
    if (!h) {
      h = static_cast<HICON>(LoadImageA(nullptr, name.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE));
      shared = false;
    }
  }
  put(self, "HANDLE", handleValue(h));
  put(self, "LSHARED", lgc(shared));
  return self0(self);
}

Value iconDestroy(const Value& self, Args&) {
  HICON h = toHandle<HICON>(get(self, "HANDLE"));
  // If LSHARED is not a logical value the icon counts as shared and is left alone.
  if (h && !getBool(self, "LSHARED", true)) DestroyIcon(h);
  put(self, "HANDLE", num(0));
  return Value();
}

// Without a numeric colour the handle is the system colour index plus one, a form window
// backgrounds accept in place of a real brush. NCOLOR keeps the argument so that brushDestroy can
// tell the two apart.
Value brushCreate(const Value& self, Args& a) {
  HBRUSH h = a[1].isNumeric() ? CreateSolidBrush(static_cast<COLORREF>(a[1].asInteger()))
                              : reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  put(self, "HANDLE", handleValue(h));
  put(self, "NCOLOR", a[1]);
  return self0(self);
}

Value brushDestroy(const Value& self, Args& a) {
  // Only a numeric NCOLOR means CreateSolidBrush made the handle; otherwise there is no object to
  // delete and the member is just cleared.
  if (get(self, "NCOLOR").isNumeric()) return gdiDestroy(self, a);
  put(self, "HANDLE", num(0));
  return Value();
}

// Takes a snapshot: the members keep these values until GetValues is called again, for instance
// after a change of display mode. Width and height are those of the primary monitor.
Value screenGetValues(const Value& self, Args&) {
  HDC dc = GetDC(nullptr);
  put(self, "NPIXELSPERINCH", num(GetDeviceCaps(dc, LOGPIXELSY)));
  put(self, "NBITSPERPIXEL", num(GetDeviceCaps(dc, BITSPIXEL)));
  ReleaseDC(nullptr, dc);
  put(self, "NWIDTH", num(GetSystemMetrics(SM_CXSCREEN)));
  put(self, "NHEIGHT", num(GetSystemMetrics(SM_CYSCREEN)));
  return Value();
}

Value screenInitialize(const Value& self, Args& a) {
  screenGetValues(self, a);
  return self0(self);
}

Value plainInitialize(const Value& self, Args&) { return self0(self); }
Value plainEnd(const Value&, Args&) { return Value(); }

// LBALLOON is read only here, so changing it later has no effect on a window that already exists.
Value tooltipCreate(const Value& self, Args&) {
  DWORD style = WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP;
  if (getBool(self, "LBALLOON")) style |= TTS_BALLOON;
  HWND h = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, style, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, nullptr, nullptr, moduleInstance(), nullptr);
  put(self, "HANDLE", handleValue(h));
  return self0(self);
}

Value tooltipEnd(const Value& self, Args&) {
  HWND h = hwndOf(self);
  // The window may already be gone by the time this runs, hence the IsWindow test before
  // destroying it.
  if (h && IsWindow(h)) DestroyWindow(h);
  put(self, "HANDLE", num(0));
  return Value();
}

}  // namespace
}  // namespace tarvel::fw

using namespace tarvel;
using namespace tarvel::fw;

TARVEL_CLASS_FUNCTION(TFONT) {
  return FrameworkClass("TFont", {"TComponent"})
      .data("Handle", num(0))
      .data("cFaceName", str(""))
      .data("nSize", num(0))
      .data("lBold", lgc(false))
      .data("lItalic", lgc(false))
      .data("nCount", num(0))
      .inlineMethod("Create", fm("CREATE", &fontCreate))
      .inlineMethod("Destroy", fm("DESTROY", &gdiDestroy))
      .create();
}

// lShared starts as true, so an object whose Create never ran owns nothing.
TARVEL_CLASS_FUNCTION(TICON) {
  return FrameworkClass("TIcon", {"TComponent"})
      .data("Handle", num(0))
      .data("lShared", lgc(true))
      .inlineMethod("Create", fm("CREATE", &iconCreate))
      .inlineMethod("Destroy", fm("DESTROY", &iconDestroy))
      .create();
}

TARVEL_CLASS_FUNCTION(TBRUSH) {
  return FrameworkClass("TBrush", {"TComponent"})
      .data("Handle", num(0))
      .data("nColor")
      .inlineMethod("Create", fm("CREATE", &brushCreate))
      .inlineMethod("Destroy", fm("DESTROY", &brushDestroy))
      .create();
}

// Until Initialize or GetValues has run, the resolution reads 96 and the other values 0.
TARVEL_CLASS_FUNCTION(TSCREEN) {
  return FrameworkClass("TScreen", {"TComponent"})
      .data("nPixelsPerInch", num(96))
      .data("nBitsPerPixel", num(0))
      .data("nWidth", num(0))
      .data("nHeight", num(0))
      .inlineMethod("Initialize", fm("INITIALIZE", &screenInitialize))
      .inlineMethod("GetValues", fm("GETVALUES", &screenGetValues))
      .inlineMethod("End", fm("END", &plainEnd))
      .create();
}

TARVEL_CLASS_FUNCTION(TPRINTER) {
  return FrameworkClass("TPrinter", {"TComponent"})
      .inlineMethod("Initialize", fm("INITIALIZE", &plainInitialize))
      .inlineMethod("End", fm("END", &plainEnd))
      .create();
}

TARVEL_CLASS_FUNCTION(TAPPDATA) {
  return FrameworkClass("TAppData", {"TComponent"})
      .inlineMethod("Initialize", fm("INITIALIZE", &plainInitialize))
      .inlineMethod("End", fm("END", &plainEnd))
      .create();
}

TARVEL_CLASS_FUNCTION(TTOOLTIP) {
  return FrameworkClass("TTooltip", {"TComponent"})
      .data("Handle", num(0))
      .data("lBalloon", lgc(false))
      .inlineMethod("Create", fm("CREATE", &tooltipCreate))
      .inlineMethod("End", fm("END", &tooltipEnd))
      .inlineMethod("Destroy", fm("DESTROY", &tooltipEnd))
      .create();
}

// Only the default of lBalloon differs; the inherited Create reads it and adds the balloon style.
TARVEL_CLASS_FUNCTION(TBALLOON) {
  return FrameworkClass("TBalloon", {"TTooltip"}).data("lBalloon", lgc(true)).create();
}
