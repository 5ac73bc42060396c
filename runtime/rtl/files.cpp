// Files and directories: the low-level file functions (FOpen, FRead, FWrite ...), whole-file
// reading and writing (MemoRead, MemoWrit), existence tests and listings (File, Directory),
// directories, and the file-name helpers (hb_FName*).
//
// Everything goes through the platform layer (runtime/os/os.h), so this file holds only the xBase
// rules on top of it. Names are used as given; only File() searches SET DEFAULT and SET PATH, as it
// always has. Failures answer the documented value (-1 for a handle, .F., "", {}) and leave the
// system's error code in FError().
//
// A script can only reach the handles it opened itself (and the standard streams 0, 1 and 2): a
// number that is not one of them is an invalid handle. Without that, a stray number could close or
// overwrite a file that another part of the program (a table, the alternate file) holds open.
// Output written to handles 1 and 2 goes through the same buffers as `?`, so it keeps its order.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <set>

#include "runtime/os/os.h"
#include "runtime/runtime.h"

namespace tarvel {

namespace {

int g_fileError = 0;
std::set<os::FileHandle> g_openHandles;

// Records the outcome of a low-level call for FError().
void noteResult(bool success) { g_fileError = success ? 0 : os::lastError(); }

// Argument errors of the handle functions: BASE/2021 ... in the order of this table.
Value argumentError(Args& args, const char* function) {
  static const char* const kOrder[] = {"FOPEN", "FCREATE", "FREAD", "FREADSTR", "FWRITE",
                                       "FSEEK", "FCLOSE",  "FERASE", "FRENAME"};
  int sub = 2020;
  for (int i = 0; i < 9; ++i)
    if (std::strcmp(kOrder[i], function) == 0) sub = 2021 + i;
  return raiseSubst(EG_ARG, sub, function, args.toArray());
}

enum class Standard { None, In, Out, Err };

// Resolves a script's handle number: one of its own open files, or a standard stream.
bool resolveHandle(const Value& v, os::FileHandle& handle, Standard& standard) {
  standard = Standard::None;
  if (!v.isNumeric()) return false;
  int64_t n = v.asInteger();
  if (n >= 0 && n <= 2) {
    standard = n == 0 ? Standard::In : n == 1 ? Standard::Out : Standard::Err;
    handle = os::standardHandle(static_cast<int>(n));
    return handle != os::kBadHandle || standard != Standard::In;
  }
  if (!g_openHandles.count(n)) return false;
  handle = n;
  return true;
}

// A handle just opened for a script: from now on the script may use it.
Value scriptHandle(os::FileHandle h) {
  noteResult(h != os::kBadHandle);
  if (h != os::kBadHandle) g_openHandles.insert(h);
  return Value::integer(h);
}

std::string stringArg(const Args& args, int i) { return std::string(args.string(i)); }

// ---- names ----

bool hasWildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

size_t lastSeparator(std::string_view path) {
  for (size_t i = path.size(); i-- > 0;)
    if (os::isPathSeparator(path[i])) return i;
  return std::string_view::npos;
}

struct NameParts {
  std::string drive, path, name, ext;
};

// Splits a file name into its directory (with the trailing separator), name and extension (with
// its dot). A leading dot belongs to the name: ".profile" has no extension.
NameParts splitName(std::string_view file) {
  NameParts p;
  size_t sep = lastSeparator(file);
  std::string_view rest = file;
  if (sep != std::string_view::npos) {
    p.path = std::string(file.substr(0, sep + 1));
    rest = file.substr(sep + 1);
  }
  size_t dot = rest.rfind('.');
  if (dot != std::string_view::npos && dot > 0 && rest != "..") {
    p.name = std::string(rest.substr(0, dot));
    p.ext = std::string(rest.substr(dot));
  } else {
    p.name = std::string(rest);
  }
  if (os::isPathSeparator(':') && file.size() >= 2 && file[1] == ':' &&
      std::isalpha(static_cast<unsigned char>(file[0])))
    p.drive = std::string(file.substr(0, 2));
  return p;
}

std::string mergeName(std::string_view path, std::string_view name, std::string_view ext) {
  std::string out(path);
  if (!out.empty() && !os::isPathSeparator(out.back()) && !name.empty()) out += os::pathSeparator();
  out += name;
  if (!ext.empty()) {
    if (ext[0] != '.') out += '.';
    out += ext;
  }
  return out;
}

std::string withSeparator(std::string dir) {
  if (!dir.empty() && !os::isPathSeparator(dir.back())) dir += os::pathSeparator();
  return dir;
}

char fold(char c, bool caseless) {
  return caseless ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
}

// DOS wildcards: '*' any run of characters, '?' one character; "*.*" is every name.
bool matchWildcard(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*" || pattern == "*") return true;
  bool caseless = !os::caseSensitiveNames();
  size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || fold(pattern[p], caseless) == fold(name[n], caseless))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// The entries of a directory that match a wildcard name and whose hidden, system and directory
// attributes are all among `allowed`.
std::vector<os::DirEntry> findEntries(std::string_view spec, int allowed) {
  std::vector<os::DirEntry> found;
  size_t sep = lastSeparator(spec);
  std::string dir = sep == std::string_view::npos ? std::string() : std::string(spec.substr(0, sep + 1));
  std::string pattern(sep == std::string_view::npos ? spec : spec.substr(sep + 1));
  if (pattern.empty()) pattern.push_back('*');
  std::vector<os::DirEntry> entries;
  if (!hasWildcard(pattern)) {
    // One name: ask for it directly rather than reading the whole directory.
    os::FileInfo info;
    if (os::fileInfo(dir + pattern, info)) entries.push_back({pattern, info});
  } else if (!os::listDirectory(dir, entries)) {
    return found;
  }
  const int filtered = os::kAttrHidden | os::kAttrSystem | os::kAttrDirectory;
  for (auto& e : entries) {
    if ((e.info.attributes & filtered & ~allowed) != 0) continue;
    if (!matchWildcard(pattern, e.name)) continue;
    found.push_back(std::move(e));
  }
  return found;
}

int attributeMask(std::string_view letters) {
  int mask = 0;
  for (char c : letters) {
    switch (std::toupper(static_cast<unsigned char>(c))) {
      case 'H': mask |= os::kAttrHidden; break;
      case 'S': mask |= os::kAttrSystem; break;
      case 'D': mask |= os::kAttrDirectory; break;
      default: break;
    }
  }
  return mask;
}

std::string attributeLetters(int a) {
  std::string s;
  if (a & os::kAttrReadOnly) s += 'R';
  if (a & os::kAttrHidden) s += 'H';
  if (a & os::kAttrSystem) s += 'S';
  if (a & os::kAttrDirectory) s += 'D';
  if (a & os::kAttrArchive) s += 'A';
  return s;
}

std::string timeText(const os::DateTime& t) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour % 100, t.minute % 100, t.second % 100);
  return buf;
}

Value dateOf(const os::DateTime& t) { return Value::date(julianFromYmd(t.year, t.month, t.day)); }

Value timestampOf(const os::DateTime& t) {
  int32_t ms = ((t.hour * 60 + t.minute) * 60 + t.second) * 1000 + t.millisecond;
  return Value::timestamp(julianFromYmd(t.year, t.month, t.day), ms);
}


}  // namespace

// ---- low-level file functions ----

TARVEL_FUNCTION(FOPEN) {
  if (!args.isString(1)) return argumentError(args, "FOPEN");
  return scriptHandle(os::openFile(stringArg(args, 1), static_cast<int>(args.integer(2, 0))));
}

TARVEL_FUNCTION(FCREATE) {
  if (!args.isString(1)) return argumentError(args, "FCREATE");
  return scriptHandle(os::createFile(stringArg(args, 1), static_cast<int>(args.integer(2, 0))));
}

// FRead( nHandle, @cBuffer, nBytes ): reads into the first bytes of the buffer, never past its end.
TARVEL_FUNCTION(FREAD) {
  if (!args.isNumeric(1) || !args[2].isString() || !args.isNumeric(3)) return argumentError(args, "FREAD");
  os::FileHandle h;
  Standard std;
  if (!resolveHandle(args[1], h, std) || std == Standard::Out || std == Standard::Err) {
    g_fileError = os::kErrInvalidHandle;
    return Value::integer(0);
  }
  // Without a reference there is nowhere to put the bytes: nothing is read.
  Value buffer = args[2];
  int64_t want = std::min<int64_t>(std::max<int64_t>(args.integer(3), 0), static_cast<int64_t>(buffer.length()));
  if (want == 0 || !args.isRef(2)) {
    g_fileError = 0;
    return Value::integer(0);
  }
  std::string data(static_cast<size_t>(want), '\0');
  int64_t got = os::readFile(h, data.data(), want);
  noteResult(got >= 0);
  if (got <= 0) return Value::integer(0);
  std::memcpy(buffer.mutableString(), data.data(), static_cast<size_t>(got));
  args.setRef(2, buffer);
  return Value::integer(got);
}

// FReadStr( nHandle, nBytes ): the bytes read, up to the first zero byte.
TARVEL_FUNCTION(FREADSTR) {
  if (!args.isNumeric(1) || !args.isNumeric(2)) return argumentError(args, "FREADSTR");
  os::FileHandle h;
  Standard std;
  if (!resolveHandle(args[1], h, std) || std == Standard::Out || std == Standard::Err) {
    g_fileError = os::kErrInvalidHandle;
    return Value::string("");
  }
  int64_t want = std::min<int64_t>(std::max<int64_t>(args.integer(2), 0), 0x7FFFFFFF);
  std::string data(static_cast<size_t>(want), '\0');
  int64_t got = want ? os::readFile(h, data.data(), want) : 0;
  noteResult(got >= 0);
  data.resize(static_cast<size_t>(std::max<int64_t>(got, 0)));
  size_t zero = data.find('\0');
  if (zero != std::string::npos) data.resize(zero);
  return Value::string(data);
}

// FWrite( nHandle, cBuffer [, nBytes] ): writing no bytes cuts the file at the current position,
// as DOS did.
TARVEL_FUNCTION(FWRITE) {
  if (!args.isNumeric(1) || !args.isString(2)) return argumentError(args, "FWRITE");
  os::FileHandle h;
  Standard std;
  if (!resolveHandle(args[1], h, std) || std == Standard::In) {
    g_fileError = os::kErrInvalidHandle;
    return Value::integer(0);
  }
  std::string_view data = args.string(2);
  int64_t count = static_cast<int64_t>(data.size());
  if (args.isNumeric(3)) count = std::clamp<int64_t>(args.integer(3), 0, count);
  if (std == Standard::Out || std == Standard::Err) {
    std::string_view part = data.substr(0, static_cast<size_t>(count));
    if (std == Standard::Out) os::writeStdout(part);
    else os::writeStderr(part);
    g_fileError = 0;
    return Value::integer(count);
  }
  if (count == 0) {
    noteResult(os::truncateFile(h));
    return Value::integer(0);
  }
  int64_t put = os::writeFile(h, data.data(), count);
  noteResult(put == count);
  return Value::integer(std::max<int64_t>(put, 0));
}

TARVEL_FUNCTION(FSEEK) {
  if (!args.isNumeric(1) || !args.isNumeric(2)) return argumentError(args, "FSEEK");
  os::FileHandle h;
  Standard std;
  if (!resolveHandle(args[1], h, std)) {
    g_fileError = os::kErrInvalidHandle;
    return Value::integer(-1);
  }
  int origin = static_cast<int>(args.integer(3, 0));
  if (origin < 0 || origin > 2) origin = 0;
  int64_t pos = os::seekFile(h, args.integer(2), origin);
  noteResult(pos >= 0);
  return Value::integer(pos);
}

TARVEL_FUNCTION(FCLOSE) {
  if (!args.isNumeric(1)) return argumentError(args, "FCLOSE");
  int64_t n = args.integer(1);
  // The standard streams stay open: closing them would silence the rest of the program.
  if (!g_openHandles.count(n)) {
    g_fileError = os::kErrInvalidHandle;
    return Value::logical(false);
  }
  g_openHandles.erase(n);
  bool done = os::closeFile(n);
  noteResult(done);
  return Value::logical(done);
}

TARVEL_FUNCTION(HB_FCOMMIT) {
  os::FileHandle h;
  Standard std;
  if (!resolveHandle(args[1], h, std) || std != Standard::None) {
    g_fileError = os::kErrInvalidHandle;
    return Value();
  }
  noteResult(os::commitFile(h));
  return Value();
}

TARVEL_FUNCTION(HB_FEOF) {
  os::FileHandle h;
  Standard std;
  if (!resolveHandle(args[1], h, std) || std != Standard::None) {
    g_fileError = os::kErrInvalidHandle;
    return Value::logical(true);
  }
  int64_t pos = os::seekFile(h, 0, 1);
  int64_t end = pos < 0 ? -1 : os::seekFile(h, 0, 2);
  if (end >= 0) os::seekFile(h, pos, 0);
  noteResult(end >= 0);
  return Value::logical(end < 0 || pos >= end);
}

TARVEL_FUNCTION(FERASE) {
  if (!args.isString(1)) return argumentError(args, "FERASE");
  bool done = os::eraseFile(stringArg(args, 1));
  noteResult(done);
  return Value::integer(done ? 0 : -1);
}

TARVEL_FUNCTION(FRENAME) {
  if (!args.isString(1) || !args.isString(2)) return argumentError(args, "FRENAME");
  bool done = os::renameFile(stringArg(args, 1), stringArg(args, 2));
  noteResult(done);
  return Value::integer(done ? 0 : -1);
}

TARVEL_FUNCTION(FERROR) { return Value::integer(g_fileError); }

// ---- whole files ----

// MemoRead(): the file's bytes without one trailing end-of-file byte (26); "" when unreadable.
// hb_MemoRead() keeps that byte.
static Value memoRead(Args& args, bool dropEndOfFile) {
  std::string text;
  if (!args.isString(1) || !os::readWholeFile(stringArg(args, 1), text)) return Value::string("");
  if (dropEndOfFile && !text.empty() && text.back() == '\x1A') text.pop_back();
  return Value::string(text);
}

TARVEL_FUNCTION(MEMOREAD) { return memoRead(args, true); }
TARVEL_FUNCTION(HB_MEMOREAD) { return memoRead(args, false); }

// MemoWrit( cFile, cText [, lWriteEof] ): creates or truncates the file and writes the text and,
// unless lWriteEof is .F., one end-of-file byte; .T. when every byte was written and the file
// closed. hb_MemoWrit() never adds the byte.
static Value memoWrite(Args& args, bool endOfFile) {
  if (!args.isString(1) || !args.isString(2)) return Value::logical(false);
  std::string text(args.string(2));
  if (endOfFile) text += '\x1A';
  bool done = os::writeWholeFile(stringArg(args, 1), text);
  noteResult(done);
  return Value::logical(done);
}

TARVEL_FUNCTION(MEMOWRIT) { return memoWrite(args, args.logical(3, true)); }
TARVEL_FUNCTION(HB_MEMOWRIT) { return memoWrite(args, false); }

// ---- existence and listings ----

// File( cSpec ): any visible file matching the wildcard name. A name without a directory is looked
// for in SET DEFAULT and then in each directory of SET PATH.
TARVEL_FUNCTION(FILE) {
  if (!args.isString(1) || args.string(1).empty()) return Value::logical(false);
  std::string spec = stringArg(args, 1);
  if (findEntries(spec, 0).size()) return Value::logical(true);
  if (lastSeparator(spec) != std::string::npos) return Value::logical(false);
  std::vector<std::string> dirs;
  const Value& dflt = Settings::at(_SET_DEFAULT);
  if (dflt.isString() && !dflt.asString().empty()) dirs.emplace_back(dflt.asString());
  const Value& path = Settings::at(_SET_PATH);
  if (path.isString()) {
    std::string_view list = path.asString();
    size_t start = 0;
    while (start <= list.size()) {
      size_t end = list.find_first_of(";,", start);
      if (end == std::string_view::npos) end = list.size();
      std::string_view one = list.substr(start, end - start);
      while (!one.empty() && one.front() == ' ') one.remove_prefix(1);
      while (!one.empty() && one.back() == ' ') one.remove_suffix(1);
      if (!one.empty()) dirs.emplace_back(one);
      start = end + 1;
    }
  }
  for (const auto& dir : dirs)
    if (findEntries(withSeparator(dir) + spec, 0).size()) return Value::logical(true);
  return Value::logical(false);
}

TARVEL_FUNCTION(HB_FILEEXISTS) {
  os::FileInfo info;
  bool found = args.isString(1) && os::fileInfo(stringArg(args, 1), info) && !(info.attributes & os::kAttrDirectory);
  return Value::logical(found);
}

TARVEL_FUNCTION(HB_DIREXISTS) {
  os::FileInfo info;
  bool found = args.isString(1) && os::fileInfo(stringArg(args, 1), info) && (info.attributes & os::kAttrDirectory);
  return Value::logical(found);
}

// Directory( [cSpec] [, cAttributes] ): { { cName, nSize, dDate, cTime, cAttributes }, ... }.
// Hidden, system and directory entries are listed only when their letter is asked for.
TARVEL_FUNCTION(DIRECTORY) {
  std::string spec = stringArg(args, 1);
  if (spec.empty() || os::isPathSeparator(spec.back())) spec.push_back('*');
  std::vector<os::DirEntry> found = findEntries(spec, attributeMask(args.string(2)));
  auto* list = make<Array>();
  Value result = Value::array(list);
  list->items.reserve(found.size());
  for (const auto& e : found) {
    auto* row = make<Array>();
    Value r = Value::array(row);
    row->items = {Value::string(e.name), Value::integer(e.info.size), dateOf(e.info.modified),
                  Value::string(timeText(e.info.modified)), Value::string(attributeLetters(e.info.attributes))};
    list->items.push_back(std::move(r));
  }
  return result;
}

// hb_FSize( cFile ): the size in bytes, -1 for a file that is missing (or is a directory).
TARVEL_FUNCTION(HB_FSIZE) {
  os::FileInfo info;
  if (!args.isString(1) || !os::fileInfo(stringArg(args, 1), info)) {
    g_fileError = args.isString(1) ? os::lastError() : os::kErrFileNotFound;
    return Value::integer(-1);
  }
  if (info.attributes & os::kAttrDirectory) {
    g_fileError = os::kErrAccessDenied;
    return Value::integer(-1);
  }
  g_fileError = 0;
  return Value::integer(info.size);
}

// hb_FGetDateTime( cFile, @tDateTime ) or ( cFile, @dDate, @cTime ): the time of the last change.
TARVEL_FUNCTION(HB_FGETDATETIME) {
  os::FileInfo info;
  if (!args.isString(1) || !os::fileInfo(stringArg(args, 1), info)) {
    g_fileError = args.isString(1) ? os::lastError() : os::kErrFileNotFound;
    return Value::logical(false);
  }
  g_fileError = 0;
  if (args.count() >= 3) {
    args.setRef(2, dateOf(info.modified));
    args.setRef(3, Value::string(timeText(info.modified)));
  } else {
    args.setRef(2, timestampOf(info.modified));
  }
  return Value::logical(true);
}

// hb_FSetDateTime( cFile, tDateTime ) or ( cFile, dDate [, cTime] ).
TARVEL_FUNCTION(HB_FSETDATETIME) {
  const Value& when = args[2];
  if (!args.isString(1) || !when.isDateTime()) return Value::logical(false);
  os::DateTime t;
  ymdFromJulian(when.julian(), t.year, t.month, t.day);
  int32_t ms = when.isTimestamp() ? when.milliseconds() : 0;
  if (args.isString(3)) {
    int h = 0, m = 0, s = 0;
    std::sscanf(std::string(args.string(3)).c_str(), "%d:%d:%d", &h, &m, &s);
    ms = ((h * 60 + m) * 60 + s) * 1000;
  }
  t.hour = ms / 3600000;
  t.minute = ms / 60000 % 60;
  t.second = ms / 1000 % 60;
  t.millisecond = ms % 1000;
  bool done = os::setFileTime(stringArg(args, 1), t);
  noteResult(done);
  return Value::logical(done);
}

// __CopyFile( cSource, cTarget ): COPY FILE. A failure is an error the script must see: open error
// for the source, create error for the target.
TARVEL_FUNCTION(__COPYFILE) {
  if (!args.isString(1) || !args.isString(2)) {
    raise(EG_ARG, 2010, "__COPYFILE", args.toArray());
    return Value();
  }
  for (;;) {
    std::string from = stringArg(args, 1), to = stringArg(args, 2);
    if (os::copyFile(from, to)) return Value();
    os::FileInfo info;
    bool sourceMissing = !os::fileInfo(from, info);
    ErrorInfo e;
    e.genCode = sourceMissing ? EG_OPEN : EG_CREATE;
    e.subCode = sourceMissing ? 2012 : 2013;
    e.operation = "__COPYFILE";
    e.filename = sourceMissing ? from : to;
    e.osCode = g_fileError = os::lastError();
    e.canDefault = true;
    if (!raiseRetry(e)) return Value();
  }
}

// ---- directories ----

TARVEL_FUNCTION(DIRCHANGE) {
  bool done = args.isString(1) && os::changeDir(stringArg(args, 1));
  noteResult(done);
  return Value::integer(done ? 0 : (args.isString(1) ? os::lastError() : os::kErrPathNotFound));
}

TARVEL_FUNCTION(MAKEDIR) {
  bool done = args.isString(1) && os::makeDir(stringArg(args, 1));
  noteResult(done);
  return Value::integer(done ? 0 : (args.isString(1) ? os::lastError() : os::kErrPathNotFound));
}

TARVEL_FUNCTION(DIRREMOVE) {
  bool done = args.isString(1) && os::removeDir(stringArg(args, 1));
  noteResult(done);
  return Value::integer(done ? 0 : (args.isString(1) ? os::lastError() : os::kErrPathNotFound));
}

// CurDir(): the current directory without the drive and without leading or trailing separators.
TARVEL_FUNCTION(CURDIR) {
  std::string dir = os::currentDir();
  size_t start = 0;
  if (os::isPathSeparator(':') && dir.size() >= 2 && dir[1] == ':') start = 2;
  while (start < dir.size() && os::isPathSeparator(dir[start])) ++start;
  dir.erase(0, start);
  while (!dir.empty() && os::isPathSeparator(dir.back())) dir.pop_back();
  return Value::string(dir);
}

// hb_cwd( [cNewDir] ): the current directory with a trailing separator; with an argument, changes
// to it and answers the directory it left.
TARVEL_FUNCTION(HB_CWD) {
  std::string before = withSeparator(os::currentDir());
  if (args.isString(1)) noteResult(os::changeDir(stringArg(args, 1)));
  return Value::string(before);
}

TARVEL_FUNCTION(DISKSPACE) {
  std::string path;
  int64_t drive = args.integer(1, 0);
  if (os::isPathSeparator(':') && drive > 0 && drive <= 26)  // drive letters exist: 1 is A:
    path = std::string(1, static_cast<char>('A' + drive - 1)) + ":\\";
  double bytes = 0;
  noteResult(os::diskSpace(path, 0, bytes));
  return Value::number(bytes, 0);
}

TARVEL_FUNCTION(HB_DISKSPACE) {
  double bytes = 0;
  std::string path = args.isString(1) ? stringArg(args, 1) : std::string();
  noteResult(os::diskSpace(path, static_cast<int>(args.integer(2, 0)), bytes));
  return Value::number(bytes, 0);
}

// ---- file names ----

TARVEL_FUNCTION(HB_PS) { return Value::string(std::string(1, os::pathSeparator())); }

TARVEL_FUNCTION(HB_PROGNAME) { return Value::string(os::executablePath()); }

TARVEL_FUNCTION(HB_DIRBASE) { return Value::string(splitName(os::executablePath()).path); }

// hb_FNameSplit( cFile, @cPath, @cName, @cExt, @cDrive )
TARVEL_FUNCTION(HB_FNAMESPLIT) {
  NameParts p = splitName(args.string(1));
  args.setRef(2, Value::string(p.path));
  args.setRef(3, Value::string(p.name));
  args.setRef(4, Value::string(p.ext));
  args.setRef(5, Value::string(p.drive));
  return Value();
}

TARVEL_FUNCTION(HB_FNAMEMERGE) {
  return Value::string(mergeName(args.string(1), args.string(2), args.string(3)));
}

TARVEL_FUNCTION(HB_FNAMEDIR) { return Value::string(splitName(args.string(1)).path); }
TARVEL_FUNCTION(HB_FNAMENAME) { return Value::string(splitName(args.string(1)).name); }
TARVEL_FUNCTION(HB_FNAMEEXT) { return Value::string(splitName(args.string(1)).ext); }

TARVEL_FUNCTION(HB_FNAMENAMEEXT) {
  NameParts p = splitName(args.string(1));
  return Value::string(p.name + p.ext);
}

// hb_FNameExtSet( cFile [, cExt] ): the name with its extension replaced (removed when cExt is
// missing or empty).
TARVEL_FUNCTION(HB_FNAMEEXTSET) {
  NameParts p = splitName(args.string(1));
  return Value::string(mergeName(p.path, p.name, args.string(2)));
}

// hb_FNameExtSetDef( cFile, cExt ): the extension is added only to a name that has none.
TARVEL_FUNCTION(HB_FNAMEEXTSETDEF) {
  NameParts p = splitName(args.string(1));
  if (!p.ext.empty() || p.name.empty()) return Value::string(args.string(1));
  return Value::string(mergeName(p.path, p.name, args.string(2)));
}

TARVEL_FUNCTION(HB_DIRSEPADD) { return Value::string(withSeparator(stringArg(args, 1))); }

TARVEL_FUNCTION(HB_DIRSEPDEL) {
  std::string dir = stringArg(args, 1);
  // A root ("/" or "C:\") keeps its separator: without it the name means something else.
  size_t keep = (os::isPathSeparator(':') && dir.size() >= 2 && dir[1] == ':') ? 3 : 1;
  while (dir.size() > keep && os::isPathSeparator(dir.back()) && dir.back() != ':') dir.pop_back();
  return Value::string(dir);
}

TARVEL_FUNCTION(HB_DIRSEPTOOS) {
  std::string path = stringArg(args, 1);
  for (char& c : path)
    if (c == '/' || c == '\\') c = os::pathSeparator();
  return Value::string(path);
}

}  // namespace tarvel
