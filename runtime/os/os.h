// The platform layer: files, directories, time, environment and the standard streams.
//
// Everything above this layer is portable; everything that differs between Windows and POSIX is
// behind these plain functions, implemented once in win32.cpp and once in posix.cpp. Failures are
// reported the way xBase programs expect them: a failing call answers false (or -1, or a bad
// handle) and leaves an error code in lastError(). The codes are the DOS/Windows ones on every
// platform (2 file not found, 3 path not found, 5 access denied, 6 invalid handle, 32 sharing
// violation, 33 lock violation, 80 file exists ...), so FError() means the same thing wherever a
// script runs; the POSIX side translates errno into them.
//
// Names are byte strings in the system's narrow encoding (the ANSI code page on Windows) and are
// used exactly as given: nothing here adds a default directory, an extension or a search path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::os {

// ---- errors ----

int lastError();            // the code of the last failing call, 0 after a successful one
void setLastError(int code);

// A few codes that callers test for by name.
constexpr int kErrFileNotFound = 2;
constexpr int kErrPathNotFound = 3;
constexpr int kErrAccessDenied = 5;
constexpr int kErrInvalidHandle = 6;
constexpr int kErrNotEnoughMemory = 8;
constexpr int kErrSharingViolation = 32;
constexpr int kErrLockViolation = 33;
constexpr int kErrFileExists = 80;
constexpr int kErrInvalidParameter = 87;
constexpr int kErrNegativeSeek = 131;
constexpr int kErrAlreadyExists = 183;  // a rename or a new directory whose name is taken

// ---- open files ----

// A file handle is the operating system's own (a descriptor on POSIX, a HANDLE on Windows),
// carried as a number because that is what scripts hold.
using FileHandle = int64_t;
constexpr FileHandle kBadHandle = -1;

// Open modes, as FOpen() takes them: an access mode plus a sharing mode.
enum OpenMode : int {
  kOpenRead = 0,
  kOpenWrite = 1,
  kOpenReadWrite = 2,
  kAccessMask = 3,
  kShareCompat = 0,
  kShareExclusive = 16,
  kShareDenyWrite = 32,
  kShareDenyRead = 48,
  kShareDenyNone = 64,
  kShareMask = 112,
};

// File attributes, as FCreate() takes them and Directory() reports them.
enum Attribute : int {
  kAttrReadOnly = 1,
  kAttrHidden = 2,
  kAttrSystem = 4,
  kAttrVolume = 8,
  kAttrDirectory = 16,
  kAttrArchive = 32,
};

FileHandle openFile(const std::string& path, int mode);
// Creates (or truncates) a file and opens it for reading and writing. With mustBeNew an existing
// file is an error (80) instead.
FileHandle createFile(const std::string& path, int attributes, bool mustBeNew = false);
int64_t readFile(FileHandle h, void* buffer, int64_t count);         // bytes read, -1 on error
int64_t writeFile(FileHandle h, const void* data, int64_t count);    // bytes written, -1 on error
int64_t seekFile(FileHandle h, int64_t offset, int origin);          // new position, -1 on error
// Reads / writes at a position without moving the file pointer (one system call each).
int64_t readFileAt(FileHandle h, int64_t offset, void* buffer, int64_t count);
int64_t writeFileAt(FileHandle h, int64_t offset, const void* data, int64_t count);
bool truncateFile(FileHandle h);                                     // at the current position
bool closeFile(FileHandle h);
bool commitFile(FileHandle h);
// Record locks on a byte range; `wait` blocks until the range is free.
bool lockFile(FileHandle h, int64_t offset, int64_t length, bool exclusive, bool wait);
bool unlockFile(FileHandle h, int64_t offset, int64_t length);
// The sharing mode of an open file where the system has none of its own: a shared or exclusive
// claim that another process's opposite claim refuses (a sharing violation, 32). On Windows the
// sharing mode given to openFile() already does this, and the call answers true.
bool claimSharing(FileHandle h, bool exclusive);
// The handles of the standard streams (0, 1, 2 as scripts know them).
FileHandle standardHandle(int which);

// ---- whole files ----

// The whole content of a file into `out` (replaced). False, with the error set, when the file
// cannot be opened or read, or when it holds more than `limit` bytes (the error is then 8).
bool readWholeFile(const std::string& path, std::string& out, int64_t limit = 0x7FFFFFFE);
// Creates (or truncates) a file and writes `text` to it, adding nothing. True when every byte was
// written and the file closed; otherwise the error is set.
bool writeWholeFile(const std::string& path, std::string_view text);

// ---- names and directories ----

struct DateTime {  // local time
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};

struct FileInfo {
  int64_t size = 0;
  DateTime modified;
  int attributes = 0;  // Attribute bits
};

struct DirEntry {
  std::string name;
  FileInfo info;
};

bool fileInfo(const std::string& path, FileInfo& info);
bool setFileTime(const std::string& path, const DateTime& modified);
bool eraseFile(const std::string& path);
bool renameFile(const std::string& from, const std::string& to);
bool copyFile(const std::string& from, const std::string& to);
// Every entry of a directory, "." and ".." included where the system reports them.
bool listDirectory(const std::string& dir, std::vector<DirEntry>& entries);
bool changeDir(const std::string& path);
bool makeDir(const std::string& path);
bool removeDir(const std::string& path);
std::string currentDir();  // absolute, without a trailing separator (except at a root)
// Bytes on the volume holding path: type 0 available to the caller, 1 free, 2 used, 3 total.
bool diskSpace(const std::string& path, int type, double& bytes);

// Path conventions of the system.
char pathSeparator();               // '\\' or '/'
bool isPathSeparator(char c);       // also ':' after a drive letter counts on Windows
bool caseSensitiveNames();
const char* newLine();              // "\r\n" or "\n"

// ---- process and environment ----

bool getEnv(const std::string& name, std::string& value);  // false when unset
bool setEnv(const std::string& name, const std::string& value);
bool unsetEnv(const std::string& name);
std::string executablePath();
std::string systemDescription();    // "Windows 10.0.19045", "Linux 6.1.0" ...
int64_t availableMemoryKB();

// ---- time ----

int64_t epochMilliseconds();        // wall clock, UTC, since 1970-01-01
int64_t monotonicMilliseconds();    // for intervals
DateTime localNow();
void sleepMilliseconds(int64_t ms);

// ---- standard streams ----

// Output to a pipe or a file is buffered, output to a terminal is not; writing to standard error
// first flushes standard output, so text arrives in the order the program wrote it.
void writeStdout(std::string_view text);
void writeStderr(std::string_view text);
void flushStdout();
bool readStdinLine(std::string& line);  // false at end of input

}  // namespace tarvel::os
