// The platform layer on POSIX systems (see os.h).
//
// File handles are descriptors. errno is translated into the DOS/Windows codes that xBase programs
// test with FError(), and the few DOS rules that scripts rely on are kept: a directory cannot be
// opened as a file, renaming never replaces an existing file, and names beginning with a dot are
// hidden. Directory listings are sorted by name, since readdir() gives no useful order.
#ifndef _WIN32

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "common.h"

namespace tarvel::os {

namespace {

int codeOf(int err) {
  switch (err) {
    case 0: return 0;
    case ENOENT: return kErrFileNotFound;
    case ENOTDIR: return kErrPathNotFound;
    case EMFILE:
    case ENFILE: return 4;  // too many open files
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return kErrAccessDenied;
    case EBADF: return kErrInvalidHandle;
    case ENOMEM: return 8;
    case EXDEV: return 17;  // not the same device
    case ENOSPC: return 112;
    case EEXIST: return kErrFileExists;
    case EINVAL: return kErrInvalidParameter;
    case EBUSY:
    case ETXTBSY: return kErrSharingViolation;
    case EAGAIN:
    case EDEADLK: return kErrLockViolation;
    case ENAMETOOLONG: return 206;
    case ENOTEMPTY: return 145;
    case EIO: return 29;  // write fault
    default: return err;
  }
}

bool fail() {
  setLastError(codeOf(errno));
  return false;
}

bool ok() {
  setLastError(0);
  return true;
}

int fd(FileHandle h) { return (h < 0 || h > INT_MAX) ? -1 : static_cast<int>(h); }

// Moves count bytes through step(done, chunk) in chunks of at most 1 GB, taking up a call that a
// signal interrupted; a call that moves nothing ends the transfer (the end of the file). Answers
// the bytes moved, or -1 when the first call failed.
template <class Step>
int64_t transfer(int64_t count, Step step) {
  int64_t done = 0;
  while (done < count) {
    ssize_t n = step(done, static_cast<size_t>(std::min<int64_t>(count - done, 1 << 30)));
    if (n < 0) {
      if (errno == EINTR) continue;
      fail();
      return done > 0 ? done : -1;
    }
    if (n == 0) break;
    done += n;
  }
  ok();
  return done;
}

DateTime toDateTime(time_t seconds, long nanoseconds) {
  struct tm t{};
  localtime_r(&seconds, &t);
  DateTime d;
  d.year = t.tm_year + 1900;
  d.month = t.tm_mon + 1;
  d.day = t.tm_mday;
  d.hour = t.tm_hour;
  d.minute = t.tm_min;
  d.second = t.tm_sec;
  d.millisecond = static_cast<int>(nanoseconds / 1000000);
  return d;
}

std::string baseName(const std::string& path) {
  size_t end = path.find_last_not_of('/');
  if (end == std::string::npos) return "/";
  size_t slash = path.find_last_of('/', end);
  size_t start = slash == std::string::npos ? 0 : slash + 1;
  return path.substr(start, end - start + 1);
}

FileInfo infoOf(const struct stat& st, const std::string& name) {
  FileInfo info;
  info.size = S_ISDIR(st.st_mode) ? 0 : static_cast<int64_t>(st.st_size);
  info.modified = toDateTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  int a = 0;
  if (S_ISDIR(st.st_mode)) a |= kAttrDirectory;
  else a |= kAttrArchive;
  if (!(st.st_mode & S_IWUSR)) a |= kAttrReadOnly;
  if (name.size() > 1 && name[0] == '.' && name != "..") a |= kAttrHidden;
  info.attributes = a;
  return info;
}

}  // namespace

// ---- open files ----

FileHandle openFile(const std::string& path, int mode) {
  if (!acceptableName(path)) return kBadHandle;
  int flags = O_CLOEXEC;
  switch (mode & kAccessMask) {
    case kOpenWrite: flags |= O_WRONLY; break;
    case kOpenReadWrite: flags |= O_RDWR; break;
    default: flags |= O_RDONLY; break;
  }
  int d;
  do d = ::open(path.c_str(), flags);
  while (d < 0 && errno == EINTR);
  if (d < 0) {
    fail();
    return kBadHandle;
  }
  struct stat st{};
  if (fstat(d, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(d);
    setLastError(kErrAccessDenied);
    return kBadHandle;
  }
  ok();
  return d;
}

FileHandle createFile(const std::string& path, int attributes, bool mustBeNew) {
  if (!acceptableName(path)) return kBadHandle;
  int flags = O_CLOEXEC | O_RDWR | O_CREAT | (mustBeNew ? O_EXCL : O_TRUNC);
  mode_t perms = (attributes & kAttrReadOnly) ? 0444 : 0666;
  int d;
  do d = ::open(path.c_str(), flags, perms);
  while (d < 0 && errno == EINTR);
  if (d < 0) {
    fail();
    return kBadHandle;
  }
  ok();
  return d;
}

int64_t readFile(FileHandle h, void* buffer, int64_t count) {
  int d = fd(h);
  if (d < 0) {
    setLastError(kErrInvalidHandle);
    return -1;
  }
  auto* p = static_cast<char*>(buffer);
  return transfer(count, [&](int64_t done, size_t n) { return ::read(d, p + done, n); });
}

int64_t writeFile(FileHandle h, const void* data, int64_t count) {
  int d = fd(h);
  if (d < 0) {
    setLastError(kErrInvalidHandle);
    return -1;
  }
  const auto* p = static_cast<const char*>(data);
  return transfer(count, [&](int64_t done, size_t n) { return ::write(d, p + done, n); });
}

int64_t readFileAt(FileHandle h, int64_t offset, void* buffer, int64_t count) {
  int d = fd(h);
  if (d < 0 || offset < 0) {
    setLastError(d < 0 ? kErrInvalidHandle : kErrNegativeSeek);
    return -1;
  }
  auto* p = static_cast<char*>(buffer);
  return transfer(count, [&](int64_t done, size_t n) { return ::pread(d, p + done, n, static_cast<off_t>(offset + done)); });
}

int64_t writeFileAt(FileHandle h, int64_t offset, const void* data, int64_t count) {
  int d = fd(h);
  if (d < 0 || offset < 0) {
    setLastError(d < 0 ? kErrInvalidHandle : kErrNegativeSeek);
    return -1;
  }
  const auto* p = static_cast<const char*>(data);
  return transfer(count, [&](int64_t done, size_t n) { return ::pwrite(d, p + done, n, static_cast<off_t>(offset + done)); });
}

int64_t seekFile(FileHandle h, int64_t offset, int origin) {
  int d = fd(h);
  if (d < 0) {
    setLastError(kErrInvalidHandle);
    return -1;
  }
  int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
  off_t pos = ::lseek(d, static_cast<off_t>(offset), whence);
  if (pos < 0) {
    setLastError(errno == EINVAL ? kErrNegativeSeek : codeOf(errno));
    return -1;
  }
  ok();
  return static_cast<int64_t>(pos);
}

bool truncateFile(FileHandle h) {
  int d = fd(h);
  off_t pos = d < 0 ? -1 : ::lseek(d, 0, SEEK_CUR);
  if (pos < 0) return fail();
  return ::ftruncate(d, pos) == 0 ? ok() : fail();
}

bool closeFile(FileHandle h) {
  int d = fd(h);
  if (d < 0) {
    setLastError(kErrInvalidHandle);
    return false;
  }
  // POSIX leaves the descriptor closed even when close() reports EINTR: never retry.
  return ::close(d) == 0 || errno == EINTR ? ok() : fail();
}

bool commitFile(FileHandle h) {
  int d = fd(h);
  return d >= 0 && ::fsync(d) == 0 ? ok() : fail();
}

bool lockFile(FileHandle h, int64_t offset, int64_t length, bool exclusive, bool wait) {
  struct flock fl{};
  fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  int d = fd(h);
  int r;
  do r = d < 0 ? (errno = EBADF, -1) : ::fcntl(d, wait ? F_SETLKW : F_SETLK, &fl);
  while (r < 0 && errno == EINTR);
  if (r < 0 && (errno == EACCES || errno == EAGAIN)) {
    setLastError(kErrLockViolation);
    return false;
  }
  return r == 0 ? ok() : fail();
}

bool unlockFile(FileHandle h, int64_t offset, int64_t length) {
  struct flock fl{};
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  int d = fd(h);
  return d >= 0 && ::fcntl(d, F_SETLK, &fl) == 0 ? ok() : fail();
}

bool claimSharing(FileHandle h, bool exclusive) {
  // One byte far past any data and past the record-lock ranges of the database drivers.
  struct flock fl{};
  fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(0x7FFFFFFE);
  fl.l_len = 1;
  int d = fd(h);
  if (d < 0) {
    setLastError(kErrInvalidHandle);
    return false;
  }
  int r;
  do r = ::fcntl(d, F_SETLK, &fl);
  while (r < 0 && errno == EINTR);
  if (r < 0 && errno == EBADF && exclusive) {
    // A file open for reading only can hold a shared claim alone: it still keeps writers out.
    fl.l_type = F_RDLCK;
    do r = ::fcntl(d, F_SETLK, &fl);
    while (r < 0 && errno == EINTR);
  }
  if (r < 0 && (errno == EACCES || errno == EAGAIN)) {
    setLastError(kErrSharingViolation);
    return false;
  }
  return r == 0 ? ok() : fail();
}

FileHandle standardHandle(int which) { return which >= 0 && which <= 2 ? which : kBadHandle; }

// ---- names and directories ----

bool fileInfo(const std::string& path, FileInfo& info) {
  if (!acceptableName(path)) return false;
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return fail();
  info = infoOf(st, baseName(path));
  return ok();
}

bool setFileTime(const std::string& path, const DateTime& t) {
  if (!acceptableName(path)) return false;
  struct tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  tm.tm_isdst = -1;
  time_t secs = mktime(&tm);
  if (secs == static_cast<time_t>(-1) && t.year != 1969) {
    setLastError(kErrInvalidParameter);
    return false;
  }
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = secs;
  times[0].tv_nsec = times[1].tv_nsec = static_cast<long>(t.millisecond) * 1000000;
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0 ? ok() : fail();
}

bool eraseFile(const std::string& path) {
  if (!acceptableName(path)) return false;
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    setLastError(kErrAccessDenied);
    return false;
  }
  return ::unlink(path.c_str()) == 0 ? ok() : fail();
}

bool renameFile(const std::string& from, const std::string& to) {
  if (!acceptableName(from) || !acceptableName(to)) return false;
  struct stat st{};
  if (::lstat(from.c_str(), &st) != 0) return fail();
  // rename() would silently replace the target; a DOS rename refuses, and so do we.
  if (::lstat(to.c_str(), &st) == 0) {
    setLastError(kErrAlreadyExists);
    return false;
  }
  return ::rename(from.c_str(), to.c_str()) == 0 ? ok() : fail();
}

bool copyFile(const std::string& from, const std::string& to) {
  FileHandle in = openFile(from, kOpenRead);
  if (in == kBadHandle) return false;
  struct stat st{};
  ::fstat(fd(in), &st);
  FileHandle out = createFile(to, (st.st_mode & S_IWUSR) ? 0 : kAttrReadOnly);
  if (out == kBadHandle) {
    int err = lastError();
    closeFile(in);
    setLastError(err);
    return false;
  }
  std::vector<char> buffer(1 << 16);
  bool good = true;
  for (;;) {
    int64_t n = readFile(in, buffer.data(), static_cast<int64_t>(buffer.size()));
    if (n < 0) {
      good = false;
      break;
    }
    if (n == 0) break;
    if (writeFile(out, buffer.data(), n) != n) {
      good = false;
      break;
    }
  }
  int err = lastError();
  closeFile(in);
  bool closed = closeFile(out);
  if (!good || !closed) {
    setLastError(good ? lastError() : err);
    return false;
  }
  return ok();
}

bool listDirectory(const std::string& dir, std::vector<DirEntry>& entries) {
  std::string base = dir.empty() ? "." : dir;
  if (base.find('\0') != std::string::npos) return acceptableName(base);
  DIR* d = ::opendir(base.c_str());
  if (!d) return fail();
  std::string prefix = base.back() == '/' ? base : base + "/";
  entries.clear();
  while (struct dirent* e = ::readdir(d)) {
    DirEntry entry;
    entry.name = e->d_name;
    struct stat st{};
    std::string full = prefix + entry.name;
    if (::stat(full.c_str(), &st) != 0 && ::lstat(full.c_str(), &st) != 0) continue;
    entry.info = infoOf(st, entry.name);
    entries.push_back(std::move(entry));
  }
  ::closedir(d);
  auto rank = [](const std::string& n) { return n == "." ? 0 : n == ".." ? 1 : 2; };
  std::sort(entries.begin(), entries.end(), [&](const DirEntry& a, const DirEntry& b) {
    int ra = rank(a.name), rb = rank(b.name);
    return ra != rb ? ra < rb : a.name < b.name;
  });
  return ok();
}

bool changeDir(const std::string& path) {
  if (!acceptableName(path)) return false;
  return ::chdir(path.c_str()) == 0 ? ok() : fail();
}

bool makeDir(const std::string& path) {
  if (!acceptableName(path)) return false;
  if (::mkdir(path.c_str(), 0777) == 0) return ok();
  if (errno != EEXIST) return fail();
  setLastError(kErrAlreadyExists);  // what Windows answers for a directory name that is taken
  return false;
}

bool removeDir(const std::string& path) {
  if (!acceptableName(path)) return false;
  return ::rmdir(path.c_str()) == 0 ? ok() : fail();
}

std::string currentDir() {
  std::vector<char> buf(4096);
  while (!::getcwd(buf.data(), buf.size())) {
    if (errno != ERANGE || buf.size() > (1u << 20)) {
      fail();
      return "";
    }
    buf.resize(buf.size() * 2);
  }
  ok();
  return buf.data();
}

bool diskSpace(const std::string& path, int type, double& bytes) {
  struct statvfs s{};
  if (::statvfs(path.empty() ? "." : path.c_str(), &s) != 0) return fail();
  double unit = static_cast<double>(s.f_frsize);
  double total = static_cast<double>(s.f_blocks) * unit;
  double freeAll = static_cast<double>(s.f_bfree) * unit;
  switch (type) {
    case 1: bytes = freeAll; break;
    case 2: bytes = total - freeAll; break;
    case 3: bytes = total; break;
    default: bytes = static_cast<double>(s.f_bavail) * unit; break;
  }
  return ok();
}

char pathSeparator() { return '/'; }
bool isPathSeparator(char c) { return c == '/'; }
bool caseSensitiveNames() { return true; }
const char* newLine() { return "\n"; }

// ---- process and environment ----

bool getEnv(const std::string& name, std::string& value) {
  if (name.empty() || name.find('\0') != std::string::npos) return false;
  const char* v = std::getenv(name.c_str());
  if (!v) return false;
  value = v;
  return true;
}

bool setEnv(const std::string& name, const std::string& value) {
  if (name.empty() || name.find_first_of(std::string("=\0", 2)) != std::string::npos ||
      value.find('\0') != std::string::npos) {
    setLastError(kErrInvalidParameter);
    return false;
  }
  return ::setenv(name.c_str(), value.c_str(), 1) == 0 ? ok() : fail();
}

bool unsetEnv(const std::string& name) {
  if (name.empty() || name.find_first_of(std::string("=\0", 2)) != std::string::npos) {
    setLastError(kErrInvalidParameter);
    return false;
  }
  return ::unsetenv(name.c_str()) == 0 ? ok() : fail();
}

std::string executablePath() {
  std::vector<char> buf(4096);
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return "";
  return std::string(buf.data(), static_cast<size_t>(n));
}

std::string systemDescription() {
  struct utsname u{};
  if (::uname(&u) != 0) return "Unknown";
  return std::string(u.sysname) + " " + u.release;
}

int64_t availableMemoryKB() {
  long pages = ::sysconf(_SC_AVPHYS_PAGES), size = ::sysconf(_SC_PAGESIZE);
  if (pages < 0 || size < 0) return 0;
  return static_cast<int64_t>(pages) * size / 1024;
}

// ---- time ----

int64_t epochMilliseconds() {
  struct timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int64_t monotonicMilliseconds() {
  struct timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

DateTime localNow() {
  struct timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return toDateTime(ts.tv_sec, ts.tv_nsec);
}

void sleepMilliseconds(int64_t ms) {
  if (ms <= 0) return;
  struct timespec req{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
  while (nanosleep(&req, &req) != 0 && errno == EINTR) {
  }
}

// ---- standard streams ----

void writeStdout(std::string_view text) {
  // A terminal shows each piece at once (a line that `?` begins is otherwise held until the next
  // one); a pipe or a file keeps the buffer.
  static const bool terminal = ::isatty(STDOUT_FILENO) != 0;
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stdout);
  if (terminal) std::fflush(stdout);
}

void writeStderr(std::string_view text) {
  std::fflush(stdout);
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace tarvel::os

#endif  // !_WIN32
