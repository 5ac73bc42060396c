// What a program's windows hold, for the tests and benchmarks that check that nothing is left
// behind: the windows of the calling thread and the GDI objects of the process.
#pragma once

#include <windows.h>
#include <winternl.h>

#include <cstddef>
#include <cstdint>

namespace tarvel::fw::counts {

constexpr size_t kUnknown = static_cast<size_t>(-1);

inline BOOL CALLBACK countChild(HWND, LPARAM n) {
  ++*reinterpret_cast<size_t*>(n);
  return TRUE;
}

inline BOOL CALLBACK countTop(HWND h, LPARAM n) {
  ++*reinterpret_cast<size_t*>(n);
  EnumChildWindows(h, countChild, n);
  return TRUE;
}

// Every window of this thread, top-level or child.
inline size_t threadWindows() {
  size_t n = 0;
  EnumThreadWindows(GetCurrentThreadId(), countTop, reinterpret_cast<LPARAM>(&n));
  return n;
}

// The process's GDI objects. Wine answers GetGuiResources with 0; its 64-bit processes keep the
// GDI handle table where Windows does (the process block's GdiSharedHandleTable, 24-byte entries
// whose type byte is 0 for a free entry), and the table is the process's own. A 32-bit process
// under Wine has no table there: the count is unknown.
inline size_t gdiObjects() {
  if (DWORD n = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS)) return n;
#ifdef _WIN64
  struct Entry {
    uint64_t object;
    uint16_t process, count, unique;
    uint8_t type, flags;
    uint64_t user;
  };
  static_assert(sizeof(Entry) == 24);
  auto* peb = reinterpret_cast<const char*>(NtCurrentTeb()->ProcessEnvironmentBlock);
  auto* table = *reinterpret_cast<const Entry* const*>(peb + 0xF8);
  if (!table) return kUnknown;
  size_t n = 0;
  for (size_t i = 0; i < 0x10000; ++i)
    if (table[i].type) ++n;
  return n;
#else
  return kUnknown;
#endif
}

}  // namespace tarvel::fw::counts
