// Image lists as the tool bar and the status bar use them.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include "runtime/runtime.h"

namespace tarvel::controls {

// Appends image `index` of one list to another of the same size, greyed when asked.
bool copyImage(HIMAGELIST from, int index, HIMAGELIST to, bool greyed);

// The image list kept in a field of a control, made on first use (so images can be added before
// the control is created).
Value lazyImageList(const Value& self, const char* field, const Value& owner);

}  // namespace tarvel::controls
