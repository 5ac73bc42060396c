// The parts of the platform layer that are the same everywhere: the last error code, the check
// every function that takes a name makes before handing it to the system, whole-file reading and
// writing, and reading standard input.
#include "common.h"

#include <cstdio>

namespace tarvel::os {

namespace {
int g_lastError = 0;
}

int lastError() { return g_lastError; }
void setLastError(int code) { g_lastError = code; }

bool acceptableName(const std::string& name) {
  // A zero byte would end the name early on its way to the system, so a name a script built from
  // outside input could reach another file than the one it spells.
  if (name.empty() || name.find('\0') != std::string::npos) {
    setLastError(name.empty() ? kErrFileNotFound : kErrInvalidName);
    return false;
  }
  return true;
}

bool readWholeFile(const std::string& path, std::string& out, int64_t limit) {
  out.clear();
  FileHandle h = openFile(path, kOpenRead | kShareDenyNone);
  if (h == kBadHandle) return false;
  // Read to the end rather than by the size the system reports, which a device or a file that
  // grows meanwhile would not keep to.
  bool good = true;
  char buffer[65536];
  for (;;) {
    int64_t n = readFile(h, buffer, sizeof buffer);
    if (n <= 0) {
      good = n == 0;
      break;
    }
    if (static_cast<int64_t>(out.size()) + n > limit) {
      setLastError(kErrNotEnoughMemory);
      good = false;
      break;
    }
    out.append(buffer, static_cast<size_t>(n));
  }
  int err = lastError();
  closeFile(h);
  setLastError(good ? 0 : err);
  if (!good) out.clear();
  return good;
}

bool writeWholeFile(const std::string& path, std::string_view text) {
  FileHandle h = createFile(path, 0);
  if (h == kBadHandle) return false;
  int64_t n = static_cast<int64_t>(text.size());
  bool good = writeFile(h, text.data(), n) == n;
  int err = lastError();
  bool closed = closeFile(h);
  if (!good) setLastError(err);
  return good && closed;
}

void flushStdout() { std::fflush(stdout); }

bool readStdinLine(std::string& line) {
  std::fflush(stdout);  // a prompt written before must be visible
  line.clear();
  int c;
  bool any = false;
  while ((c = std::fgetc(stdin)) != EOF) {
    any = true;
    if (c == '\n') break;
    line += static_cast<char>(c);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return any;
}

}  // namespace tarvel::os
