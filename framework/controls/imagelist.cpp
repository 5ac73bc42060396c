// TImageList: images of one size for tool bars and status bars, loaded from the program's
// resources or from files, optionally greyed.
#include "framework/app/app.h"

#include <commctrl.h>

#include "controls.h"
#include "imagelist.h"

namespace tarvel::fw {

namespace {

// Keeps a native image list behind a script object, with its handle stored as a number and 0
// meaning none. ilAdd calls ilCreate itself, so an explicit Create is optional, and ilDestroy
// resets the handle so that a later Add starts a new list. Normal images go straight into the
// list; greyed ones pass through a temporary list and copyImage, which recolours the pixels.
// lazyImageList lets an owner obtain its list at first need.
constexpr COLORREF KEY_COLOUR = RGB(255, 0, 255);

Value self0(const Value& self) { return self.deref(); }

HIMAGELIST listOf(const Value& self) { return toHandle<HIMAGELIST>(get(self, "HANDLE")); }

Value ilCreate(const Value& self, Args&) {
  // An existing list is kept, so changed width or height properties take effect only after
  // Destroy.
  if (listOf(self)) return self0(self);
  int w = static_cast<int>(getInt(self, "FNWIDTH", 16)), h = static_cast<int>(getInt(self, "FNHEIGHT", 16));
  // Sizes of zero or below fall back to 16. The list starts with room for 8 images and grows by 8.
  HIMAGELIST list = ImageList_Create(w > 0 ? w : 16, h > 0 ? h : 16, ILC_COLOR32 | ILC_MASK, 8, 8);
  put(self, "HANDLE", handleValue(list));
  put(self, "LCREATED", lgc(list != nullptr));
  return self0(self);
}

HANDLE loadImage(const std::string& name, UINT type, int w, int h) {
  // The program's resources are tried first, so a resource hides a file of the same name.
  HANDLE image = LoadImageA(moduleInstance(), name.c_str(), type, w, h, 0);
  if (!image) image = LoadImageA(nullptr, name.c_str(), type, w, h, LR_LOADFROMFILE);
  return image;
}

// Add( cName, [lGreyed] ): the named image (a bitmap or icon of the program, or a file) at the
// list's size; answers its 1-based index, 0 when it could not be loaded.
Value ilAdd(const Value& self, Args& a) {
  if (!controls::checkText("TImageList:Add", a[1])) return num(0);
  ilCreate(self, a);
  HIMAGELIST list = listOf(self);
  int w = 16, h = 16;
  ImageList_GetIconSize(list, &w, &h);
  std::string name(a[1].asString());
  // A greyed image is loaded beside the list first and joins it as a greyed copy.
  bool greyed = a.logical(2);
  HIMAGELIST target = greyed ? ImageList_Create(w, h, ILC_COLOR32 | ILC_MASK, 1, 1) : list;
  // Only the ending decides: "a.ico" skips the bitmap attempt, while other names are tried as a
  // bitmap and then as an icon.
  bool icon = name.size() > 4 && _stricmp(name.c_str() + name.size() - 4, ".ico") == 0;
  int index = -1;
  if (!icon) {
    if (HBITMAP bitmap = static_cast<HBITMAP>(loadImage(name, IMAGE_BITMAP, 0, 0))) {
      // The colour of the corner pixel is the bitmap's transparent colour.
      HDC dc = CreateCompatibleDC(nullptr);
      HGDIOBJ old = SelectObject(dc, bitmap);
      COLORREF key = GetPixel(dc, 0, 0);
      // The bitmap must leave the device context before ImageList_AddMasked can work with it.
      SelectObject(dc, old);
      DeleteDC(dc);
      index = ImageList_AddMasked(target, bitmap, key);
      // The image list holds its own copy, so the loaded bitmap is released here whether or not
      // adding worked.
      DeleteObject(bitmap);
    }
  }
  if (index < 0) {
    if (HICON hicon = static_cast<HICON>(loadImage(name, IMAGE_ICON, w, h))) {
      index = ImageList_AddIcon(target, hicon);
      DestroyIcon(hicon);
    }
  }
  if (greyed) {
    // copyImage reports only success, so the index is taken from the end of the list: with 5
    // images after the append it is 4, and Add answers 5.
    if (index >= 0) index = controls::copyImage(target, index, list, true) ? ImageList_GetImageCount(list) - 1 : -1;
    ImageList_Destroy(target);
  }
  // A failure leaves index at -1, which becomes the answer 0.
  return num(index + 1);
}

Value ilCount(const Value& self, Args&) {
  HIMAGELIST list = listOf(self);
  return num(list ? ImageList_GetImageCount(list) : 0);
}

Value ilDestroy(const Value& self, Args&) {
  if (HIMAGELIST list = listOf(self)) ImageList_Destroy(list);
  // Clearing the handle makes a second Destroy harmless and stops ilCount from using the freed
  // list.
  put(self, "HANDLE", num(0));
  put(self, "LCREATED", lgc(false));
  return Value();
}

}  // namespace
}  // namespace tarvel::fw

namespace tarvel::controls {

bool copyImage(HIMAGELIST from, int index, HIMAGELIST to, bool greyed) {
  int w = 0, h = 0;
  if (!from || !to || !ImageList_GetIconSize(from, &w, &h)) return false;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap) {
    DeleteDC(dc);
    return false;
  }
  HGDIOBJ old = SelectObject(dc, bitmap);
  // Areas the image leaves undrawn keep this magenta, which the final ImageList_AddMasked turns
  // into transparency.
  HBRUSH key = CreateSolidBrush(RGB(255, 0, 255));
  RECT all{0, 0, w, h};
  FillRect(dc, &all, key);
  DeleteObject(key);
  ImageList_Draw(from, index, dc, 0, 0, ILD_TRANSPARENT);
  // GDI may batch its drawing; the flush makes sure the pixels are in memory before they are read
  // directly.
  GdiFlush();
  if (greyed) {
    auto* px = static_cast<uint32_t*>(bits);
    for (int i = 0; i < w * h; ++i) {
      // The top byte is not part of the colour and would upset the comparison with the key.
      uint32_t c = px[i] & 0xFFFFFF;
      if (c == 0xFF00FF) continue;
      unsigned r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
      // The weights add up to 100, so dividing by 200 halves the brightness, and 128 lifts it into
      // the upper half: black gives 128, pure red 166, white 255. Equal channels can never produce
      // the magenta key.
      unsigned grey = 128 + (r * 30 + g * 59 + b * 11) / 200;
      px[i] = (grey << 16) | (grey << 8) | grey;
    }
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  bool ok = ImageList_AddMasked(to, bitmap, RGB(255, 0, 255)) >= 0;
  DeleteObject(bitmap);
  return ok;
}

Value lazyImageList(const Value& self, const char* field, const Value& owner) {
  // Once the field holds an object it is returned as it is; the owner matters only in the call
  // that creates the list.
  Value list = fw::get(self, field);
  if (list.isObject()) return list;
  list = send(fw::newObject("TIMAGELIST"), "NEW", {owner});
  fw::put(self, field, list);
  return list;
}

}  // namespace tarvel::controls

using namespace tarvel;
using namespace tarvel::fw;

TARVEL_CLASS_FUNCTION(VIMAGELIST) {
  return FrameworkClass("VImageList", {"TComponent"})
      .property("nWidth", num(16))
      .property("nHeight", num(16))
      .data("Handle", num(0))
      .inlineMethod("Create", fm("CREATE", &ilCreate))
      .inlineMethod("Add", fm("ADD", &ilAdd))
      .inlineMethod("nCount", fm("NCOUNT", &ilCount))
      .inlineMethod("Destroy", fm("DESTROY", &ilDestroy))
      .create();
}
TARVEL_CLASS_FUNCTION(TIMAGELIST) { return FrameworkClass("TImageList", {"VImageList"}).create(); }
