// The platform layer on Windows (see os.h), on the ANSI Win32 API.
//
// File handles are HANDLEs carried as numbers; error codes are GetLastError()'s, which are the DOS
// codes xBase programs already know. Only functions of Windows 2000 and later are used. The
// standard streams are switched to binary mode, because the run time writes the line ends it
// means (Set( _SET_EOL )) and the C library must not add a CR of its own.
#ifdef _WIN32

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>

#include "common.h"

namespace tarvel::os {

namespace {

bool fail() {
  DWORD e = GetLastError();
  setLastError(e ? static_cast<int>(e) : kErrInvalidParameter);
  return false;
}

bool ok() {
  setLastError(0);
  return true;
}

HANDLE handleOf(FileHandle h) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(h)); }
FileHandle numberOf(HANDLE h) { return static_cast<FileHandle>(reinterpret_cast<intptr_t>(h)); }

DateTime fromSystemTime(const SYSTEMTIME& st) {
  DateTime d;
  d.year = st.wYear;
  d.month = st.wMonth;
  d.day = st.wDay;
  d.hour = st.wHour;
  d.minute = st.wMinute;
  d.second = st.wSecond;
  d.millisecond = st.wMilliseconds;
  return d;
}

DateTime fromFileTime(const FILETIME& ft) {
  FILETIME local;
  SYSTEMTIME st;
  if (!FileTimeToLocalFileTime(&ft, &local) || !FileTimeToSystemTime(&local, &st)) return DateTime();
  return fromSystemTime(st);
}

int attributesOf(DWORD a) {
  int r = static_cast<int>(a & (kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrDirectory | kAttrArchive));
  return r;
}

int64_t sizeOf(DWORD high, DWORD low) { return (static_cast<int64_t>(high) << 32) | low; }

// The run time writes its own line ends (Set( _SET_EOL )), so its bytes go out untranslated; the
// streams stay in text mode otherwise, so that lines the program prints with "\n" end in CR LF.
void writeBinary(FILE* stream, std::string_view text) {
  if (text.empty()) return;
  std::fflush(stream);
  int previous = _setmode(_fileno(stream), _O_BINARY);
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
  if (previous != -1) _setmode(_fileno(stream), previous);
}

}  // namespace

// ---- open files ----

FileHandle openFile(const std::string& path, int mode) {
  if (!acceptableName(path)) return kBadHandle;
  DWORD access;
  switch (mode & kAccessMask) {
    case kOpenWrite: access = GENERIC_WRITE; break;
    case kOpenReadWrite: access = GENERIC_READ | GENERIC_WRITE; break;
    default: access = GENERIC_READ; break;
  }
  DWORD share;
  switch (mode & kShareMask) {
    case kShareExclusive: share = 0; break;
    case kShareDenyWrite: share = FILE_SHARE_READ; break;
    case kShareDenyRead: share = FILE_SHARE_WRITE; break;
    default: share = FILE_SHARE_READ | FILE_SHARE_WRITE; break;  // compatibility mode and deny none
  }
  HANDLE h = CreateFileA(path.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    fail();
    return kBadHandle;
  }
  ok();
  return numberOf(h);
}

FileHandle createFile(const std::string& path, int attributes, bool mustBeNew) {
  if (!acceptableName(path)) return kBadHandle;
  DWORD attr = static_cast<DWORD>(attributes & (kAttrReadOnly | kAttrHidden | kAttrSystem));
  if (attr == 0) attr = FILE_ATTRIBUTE_NORMAL;
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         mustBeNew ? CREATE_NEW : CREATE_ALWAYS, attr, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    fail();
    return kBadHandle;
  }
  ok();
  return numberOf(h);
}

int64_t readFile(FileHandle h, void* buffer, int64_t count) {
  int64_t done = 0;
  auto* p = static_cast<char*>(buffer);
  while (done < count) {
    DWORD chunk = static_cast<DWORD>(std::min<int64_t>(count - done, 1 << 30)), got = 0;
    if (!ReadFile(handleOf(h), p + done, chunk, &got, nullptr)) {
      if (GetLastError() == ERROR_BROKEN_PIPE) break;  // the writer closed a pipe: end of input
      fail();
      return done > 0 ? done : -1;
    }
    if (got == 0) break;
    done += got;
  }
  ok();
  return done;
}

int64_t writeFile(FileHandle h, const void* data, int64_t count) {
  int64_t done = 0;
  const auto* p = static_cast<const char*>(data);
  while (done < count) {
    DWORD chunk = static_cast<DWORD>(std::min<int64_t>(count - done, 1 << 30)), put = 0;
    if (!WriteFile(handleOf(h), p + done, chunk, &put, nullptr)) {
      fail();
      return done > 0 ? done : -1;
    }
    if (put == 0) break;
    done += put;
  }
  ok();
  return done;
}

int64_t seekFile(FileHandle h, int64_t offset, int origin) {
  LARGE_INTEGER distance, result;
  distance.QuadPart = offset;
  DWORD method = origin == 1 ? FILE_CURRENT : origin == 2 ? FILE_END : FILE_BEGIN;
  if (!SetFilePointerEx(handleOf(h), distance, &result, method)) {
    fail();
    return -1;
  }
  ok();
  return result.QuadPart;
}

bool truncateFile(FileHandle h) { return SetEndOfFile(handleOf(h)) ? ok() : fail(); }
bool closeFile(FileHandle h) { return CloseHandle(handleOf(h)) ? ok() : fail(); }
bool commitFile(FileHandle h) { return FlushFileBuffers(handleOf(h)) ? ok() : fail(); }

bool lockFile(FileHandle h, int64_t offset, int64_t length, bool exclusive, bool wait) {
  OVERLAPPED ov{};
  ov.Offset = static_cast<DWORD>(offset);
  ov.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD flags = (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0) | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
  if (LockFileEx(handleOf(h), flags, 0, static_cast<DWORD>(length), static_cast<DWORD>(length >> 32), &ov))
    return ok();
  if (GetLastError() == ERROR_IO_PENDING) {
    setLastError(kErrLockViolation);
    return false;
  }
  return fail();
}

bool unlockFile(FileHandle h, int64_t offset, int64_t length) {
  return UnlockFile(handleOf(h), static_cast<DWORD>(offset), static_cast<DWORD>(offset >> 32),
                    static_cast<DWORD>(length), static_cast<DWORD>(length >> 32))
             ? ok()
             : fail();
}

bool claimSharing(FileHandle, bool) { return ok(); }

// Positioned transfers: the OVERLAPPED offset of a synchronous handle, in chunks that fit a DWORD.
int64_t readFileAt(FileHandle h, int64_t offset, void* buffer, int64_t count) {
  int64_t done = 0;
  auto* p = static_cast<char*>(buffer);
  while (done < count) {
    OVERLAPPED ov{};
    int64_t at = offset + done;
    ov.Offset = static_cast<DWORD>(at);
    ov.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD chunk = static_cast<DWORD>(std::min<int64_t>(count - done, 1 << 30)), got = 0;
    if (!ReadFile(handleOf(h), p + done, chunk, &got, &ov)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      fail();
      return done > 0 ? done : -1;
    }
    if (got == 0) break;
    done += got;
  }
  ok();
  return done;
}

int64_t writeFileAt(FileHandle h, int64_t offset, const void* data, int64_t count) {
  int64_t done = 0;
  const auto* p = static_cast<const char*>(data);
  while (done < count) {
    OVERLAPPED ov{};
    int64_t at = offset + done;
    ov.Offset = static_cast<DWORD>(at);
    ov.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD chunk = static_cast<DWORD>(std::min<int64_t>(count - done, 1 << 30)), put = 0;
    if (!WriteFile(handleOf(h), p + done, chunk, &put, &ov)) {
      fail();
      return done > 0 ? done : -1;
    }
    done += put;
  }
  ok();
  return done;
}

FileHandle standardHandle(int which) {
  DWORD id = which == 0 ? STD_INPUT_HANDLE : which == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
  if (which < 0 || which > 2) return kBadHandle;
  HANDLE h = GetStdHandle(id);
  return (h == nullptr || h == INVALID_HANDLE_VALUE) ? kBadHandle : numberOf(h);
}

// ---- names and directories ----

bool fileInfo(const std::string& path, FileInfo& info) {
  if (!acceptableName(path)) return false;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return fail();
  info.attributes = attributesOf(data.dwFileAttributes);
  info.size = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : sizeOf(data.nFileSizeHigh, data.nFileSizeLow);
  info.modified = fromFileTime(data.ftLastWriteTime);
  return ok();
}

bool setFileTime(const std::string& path, const DateTime& t) {
  if (!acceptableName(path)) return false;
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(t.year);
  st.wMonth = static_cast<WORD>(t.month);
  st.wDay = static_cast<WORD>(t.day);
  st.wHour = static_cast<WORD>(t.hour);
  st.wMinute = static_cast<WORD>(t.minute);
  st.wSecond = static_cast<WORD>(t.second);
  st.wMilliseconds = static_cast<WORD>(t.millisecond);
  FILETIME local, utc;
  if (!SystemTimeToFileTime(&st, &local) || !LocalFileTimeToFileTime(&local, &utc)) {
    setLastError(kErrInvalidParameter);
    return false;
  }
  HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail();
  bool done = SetFileTime(h, nullptr, &utc, &utc) != 0;
  if (!done) fail();
  CloseHandle(h);
  return done ? ok() : false;
}

bool eraseFile(const std::string& path) {
  if (!acceptableName(path)) return false;
  return DeleteFileA(path.c_str()) ? ok() : fail();
}

bool renameFile(const std::string& from, const std::string& to) {
  if (!acceptableName(from) || !acceptableName(to)) return false;
  return MoveFileA(from.c_str(), to.c_str()) ? ok() : fail();
}

bool copyFile(const std::string& from, const std::string& to) {
  if (!acceptableName(from) || !acceptableName(to)) return false;
  return CopyFileA(from.c_str(), to.c_str(), FALSE) ? ok() : fail();
}

bool listDirectory(const std::string& dir, std::vector<DirEntry>& entries) {
  std::string pattern = dir.empty() ? std::string(".") : dir;
  if (pattern.find('\0') != std::string::npos) return acceptableName(pattern);
  if (!isPathSeparator(pattern.back())) pattern += '\\';
  pattern += '*';
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA(pattern.c_str(), &fd);
  entries.clear();
  if (h == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return ok();  // an empty drive root
    return fail();
  }
  do {
    DirEntry e;
    e.name = fd.cFileName;
    e.info.attributes = attributesOf(fd.dwFileAttributes);
    e.info.size = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : sizeOf(fd.nFileSizeHigh, fd.nFileSizeLow);
    e.info.modified = fromFileTime(fd.ftLastWriteTime);
    entries.push_back(std::move(e));
  } while (FindNextFileA(h, &fd));
  FindClose(h);
  return ok();
}

bool changeDir(const std::string& path) {
  if (!acceptableName(path)) return false;
  return SetCurrentDirectoryA(path.c_str()) ? ok() : fail();
}

bool makeDir(const std::string& path) {
  if (!acceptableName(path)) return false;
  return CreateDirectoryA(path.c_str(), nullptr) ? ok() : fail();
}

bool removeDir(const std::string& path) {
  if (!acceptableName(path)) return false;
  return RemoveDirectoryA(path.c_str()) ? ok() : fail();
}

std::string currentDir() {
  DWORD n = GetCurrentDirectoryA(0, nullptr);
  if (n == 0) {
    fail();
    return "";
  }
  std::string s(n, '\0');
  n = GetCurrentDirectoryA(n, s.data());
  s.resize(n);
  ok();
  return s;
}

bool diskSpace(const std::string& path, int type, double& bytes) {
  ULARGE_INTEGER avail, total, freeAll;
  if (!GetDiskFreeSpaceExA(path.empty() ? nullptr : path.c_str(), &avail, &total, &freeAll)) return fail();
  switch (type) {
    case 1: bytes = static_cast<double>(freeAll.QuadPart); break;
    case 2: bytes = static_cast<double>(total.QuadPart - freeAll.QuadPart); break;
    case 3: bytes = static_cast<double>(total.QuadPart); break;
    default: bytes = static_cast<double>(avail.QuadPart); break;
  }
  return ok();
}

char pathSeparator() { return '\\'; }
bool isPathSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }
bool caseSensitiveNames() { return false; }
const char* newLine() { return "\r\n"; }

// ---- process and environment ----

bool getEnv(const std::string& name, std::string& value) {
  if (name.empty() || name.find('\0') != std::string::npos) return false;
  DWORD n = GetEnvironmentVariableA(name.c_str(), nullptr, 0);
  if (n == 0) return false;
  std::string s(n, '\0');
  n = GetEnvironmentVariableA(name.c_str(), s.data(), n);
  s.resize(n);
  value = std::move(s);
  return true;
}

bool setEnv(const std::string& name, const std::string& value) {
  if (name.empty() || name.find_first_of(std::string("=\0", 2)) != std::string::npos ||
      value.find('\0') != std::string::npos) {
    setLastError(kErrInvalidParameter);
    return false;
  }
  return SetEnvironmentVariableA(name.c_str(), value.c_str()) ? ok() : fail();
}

bool unsetEnv(const std::string& name) {
  if (name.empty() || name.find_first_of(std::string("=\0", 2)) != std::string::npos) {
    setLastError(kErrInvalidParameter);
    return false;
  }
  if (SetEnvironmentVariableA(name.c_str(), nullptr)) return ok();
  return GetLastError() == ERROR_ENVVAR_NOT_FOUND ? ok() : fail();
}

std::string executablePath() {
  char buf[MAX_PATH * 2];
  DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
  return std::string(buf, n);
}

std::string systemDescription() {
  OSVERSIONINFOA v{};
  v.dwOSVersionInfoSize = sizeof v;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (!GetVersionExA(&v)) return "Windows";
#pragma GCC diagnostic pop
  std::string s = "Windows " + std::to_string(v.dwMajorVersion) + "." + std::to_string(v.dwMinorVersion) + "." +
                  std::to_string(v.dwBuildNumber);
  if (v.szCSDVersion[0]) s += std::string(" ") + v.szCSDVersion;
  return s;
}

int64_t availableMemoryKB() {
  MEMORYSTATUSEX m{};
  m.dwLength = sizeof m;
  if (!GlobalMemoryStatusEx(&m)) return 0;
  return static_cast<int64_t>(m.ullAvailPhys / 1024);
}

// ---- time ----

int64_t epochMilliseconds() {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  int64_t t = (static_cast<int64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  return (t - 116444736000000000LL) / 10000;  // 100 ns units since 1601 to ms since 1970
}

int64_t monotonicMilliseconds() {
  LARGE_INTEGER freq, now;
  if (!QueryPerformanceFrequency(&freq) || !QueryPerformanceCounter(&now) || freq.QuadPart == 0)
    return static_cast<int64_t>(GetTickCount());
  return static_cast<int64_t>(now.QuadPart / freq.QuadPart * 1000 + now.QuadPart % freq.QuadPart * 1000 / freq.QuadPart);
}

DateTime localNow() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  return fromSystemTime(st);
}

void sleepMilliseconds(int64_t ms) {
  while (ms > 0) {
    DWORD step = static_cast<DWORD>(std::min<int64_t>(ms, 0x7FFFFFFF));
    Sleep(step);
    ms -= step;
  }
}

// ---- standard streams ----

void writeStdout(std::string_view text) { writeBinary(stdout, text); }

void writeStderr(std::string_view text) {
  std::fflush(stdout);
  writeBinary(stderr, text);
}

}  // namespace tarvel::os

#endif  // _WIN32
