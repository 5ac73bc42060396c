// The profile (INI) file functions: thin wrappers over the platform's profile API, and the one
// writer every change of a settings file goes through.
//
// The platform rewrites a whole profile file for every change. If that rewrite fails half way
// (a full disk, a file held by another program) the user's settings are gone. So a change is made
// on a copy beside the file and the copy then replaces the file in one rename: the settings file
// is either the old one or the new one, never a cut one. A file that cannot be written (read-only,
// a missing folder) is reported to the caller instead of failing in silence.
#include <windows.h>

#include <algorithm>

#include "services.h"

namespace tarvel::services::profile {

namespace {

const char* orNull(const std::string* s) { return s ? s->c_str() : nullptr; }

int bufferSize(int buffer) { return std::max(buffer, 2); }

std::string systemMessage(DWORD code) {
  char text[512] = {};
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                           sizeof text, nullptr);
  std::string s(text, n);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '.')) s.pop_back();
  return s.empty() ? "error " + std::to_string(code) : s;
}

// Where the platform keeps a profile file: a name without a folder lives in the Windows folder.
std::string profilePath(std::string_view file) {
  std::string path(file);
  if (path.find_first_of("\\/:") == std::string::npos) {
    char dir[MAX_PATH] = {};
    UINT n = GetWindowsDirectoryA(dir, MAX_PATH);
    path = std::string(dir, n) + "\\" + path;
  }
  char full[MAX_PATH * 4] = {};
  DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  return n > 0 && n < sizeof full ? std::string(full, n) : path;
}

bool fail(std::string* error, const std::string& path, DWORD code) {
  if (error) *error = "The settings file " + path + " cannot be written: " + systemMessage(code);
  return false;
}

}  // namespace

std::string read(std::string_view file, std::string_view section, std::string_view key, std::string_view fallback,
                 int buffer) {
  std::string text(static_cast<size_t>(bufferSize(buffer)), '\0');
  std::string s(section), k(key), d(fallback), f(file);
  DWORD n = file.empty()
                ? GetProfileStringA(s.c_str(), k.c_str(), d.c_str(), text.data(), static_cast<DWORD>(text.size() - 1))
                : GetPrivateProfileStringA(s.c_str(), k.c_str(), d.c_str(), text.data(),
                                           static_cast<DWORD>(text.size() - 1), f.c_str());
  text.resize(std::min<size_t>(n, text.size()));
  return text;
}

std::string readSection(std::string_view file, std::string_view section, int buffer) {
  std::string text(static_cast<size_t>(bufferSize(buffer)), '\0');
  std::string s(section), f(file);
  DWORD n = file.empty() ? GetProfileSectionA(s.c_str(), text.data(), static_cast<DWORD>(text.size() - 1))
                         : GetPrivateProfileSectionA(s.c_str(), text.data(), static_cast<DWORD>(text.size() - 1),
                                                     f.c_str());
  text.resize(std::min<size_t>(n, text.size()));
  return text;
}

std::string readSectionNames(std::string_view file, int buffer) {
  std::string text(static_cast<size_t>(bufferSize(buffer)), '\0');
  std::string f(file);
  DWORD n = GetPrivateProfileSectionNamesA(text.data(), static_cast<DWORD>(text.size() - 1),
                                           f.empty() ? nullptr : f.c_str());
  text.resize(std::min<size_t>(n, text.size()));
  return text;
}

bool write(std::string_view file, const std::string* section, const std::string* key, const std::string* value,
           std::string* error) {
  if (error) error->clear();
  if (file.empty()) {
    if (WriteProfileStringA(orNull(section), orNull(key), orNull(value))) return true;
    return fail(error, "WIN.INI", GetLastError());
  }
  std::string path = profilePath(file);
  DWORD attributes = GetFileAttributesA(path.c_str());
  bool exists = attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
  // Deleting from a file that is not there changes nothing.
  if (!exists && (!value || !section)) return true;
  if (exists && (attributes & FILE_ATTRIBUTE_READONLY)) return fail(error, path, ERROR_ACCESS_DENIED);

  std::string folder = path.substr(0, path.find_last_of("\\/") + 1);
  char copy[MAX_PATH * 4] = {};
  if (!GetTempFileNameA(folder.empty() ? "." : folder.c_str(), "ini", 0, copy)) return fail(error, path, GetLastError());
  DWORD code = 0;
  if (exists && !CopyFileA(path.c_str(), copy, FALSE)) code = GetLastError();
  if (!code && !WritePrivateProfileStringA(orNull(section), orNull(key), orNull(value), copy)) code = GetLastError();
  if (!code) WritePrivateProfileStringA(nullptr, nullptr, nullptr, copy);
  if (!code && !MoveFileExA(copy, path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    code = GetLastError();
  if (code) {
    DeleteFileA(copy);
    return fail(error, path, code ? code : ERROR_WRITE_FAULT);
  }
  return true;
}

bool commit(std::string_view file) {
  std::string f(file);
  return file.empty() ? WriteProfileStringA(nullptr, nullptr, nullptr) != 0
                      : WritePrivateProfileStringA(nullptr, nullptr, nullptr, f.c_str()) != 0;
}

std::vector<std::string> splitZeros(std::string_view list) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find('\0', start);
    if (end == std::string_view::npos) end = list.size();
    if (end == start) break;  // the double zero that ends the list
    pieces.emplace_back(list.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

// ---- the wrappers scripts call ----

namespace {

int bufferArg(Args& args, int i) {
  return args.isNumeric(i) ? static_cast<int>(std::clamp<int64_t>(args.integer(i), 2, 1 << 24)) : DEFAULT_BUFFER;
}

std::string text(Args& args, int i) { return std::string(args.string(i)); }

Value writeResult(std::string_view file, const std::string* section, const std::string* key,
                  const std::string* value) {
  return Value::logical(write(file, section, key, value));
}

}  // namespace

// GETPROFILESTRING( cSection, cEntry, [cDefault], [nBuffer] )
TARVEL_FUNCTION(GETPROFILESTRING) {
  return Value::string(read("", args.string(1), args.string(2), args.string(3), bufferArg(args, 4)));
}

// GETPRIVATEPROFILESTRING( cSection, cEntry, [cDefault], cFile, [nBuffer] )
TARVEL_FUNCTION(GETPRIVATEPROFILESTRING) {
  if (args.string(4).empty()) return Value::string(std::string(args.string(3)));
  return Value::string(read(args.string(4), args.string(1), args.string(2), args.string(3), bufferArg(args, 5)));
}

// WRITEPROFILESTRING( cSection, cEntry, cValue )
TARVEL_FUNCTION(WRITEPROFILESTRING) {
  std::string s = text(args, 1), k = text(args, 2), v = text(args, 3);
  return writeResult("", &s, &k, args.isString(3) ? &v : nullptr);
}

// WRITEPRIVATEPROFILESTRING( cSection, cEntry, cValue, cFile )
TARVEL_FUNCTION(WRITEPRIVATEPROFILESTRING) {
  if (args.string(4).empty()) return Value::logical(false);
  std::string s = text(args, 1), k = text(args, 2), v = text(args, 3);
  return writeResult(args.string(4), &s, &k, args.isString(3) ? &v : nullptr);
}

// DELETEPROFILEENTRY( cSection, cEntry )
TARVEL_FUNCTION(DELETEPROFILEENTRY) {
  std::string s = text(args, 1), k = text(args, 2);
  return writeResult("", &s, &k, nullptr);
}

// DELETEPRIVATEPROFILEENTRY( cSection, cEntry, cFile )
TARVEL_FUNCTION(DELETEPRIVATEPROFILEENTRY) {
  if (args.string(3).empty()) return Value::logical(false);
  std::string s = text(args, 1), k = text(args, 2);
  return writeResult(args.string(3), &s, &k, nullptr);
}

// DELETEPRIVATEPROFILESECTION( cSection, cFile )
TARVEL_FUNCTION(DELETEPRIVATEPROFILESECTION) {
  if (args.string(2).empty()) return Value::logical(false);
  std::string s = text(args, 1);
  return writeResult(args.string(2), &s, nullptr, nullptr);
}

// GETPROFILESECTION( cSection, [nBuffer] )
TARVEL_FUNCTION(GETPROFILESECTION) { return Value::string(readSection("", args.string(1), bufferArg(args, 2))); }

// GETPRIVATEPROFILESECTION( cSection, cFile, [nBuffer] )
TARVEL_FUNCTION(GETPRIVATEPROFILESECTION) {
  if (args.string(2).empty()) return Value::string("");
  return Value::string(readSection(args.string(2), args.string(1), bufferArg(args, 3)));
}

// GETPRIVATEPROFILESECTIONNAMES( cFile, [nBuffer] )
TARVEL_FUNCTION(GETPRIVATEPROFILESECTIONNAMES) {
  return Value::string(readSectionNames(args.string(1), bufferArg(args, 2)));
}

// COMMITPROFILEFILE()
TARVEL_FUNCTION(COMMITPROFILEFILE) { return Value::logical(commit("")); }

// COMMITPRIVATEPROFILEFILE( cFile )
TARVEL_FUNCTION(COMMITPRIVATEPROFILEFILE) {
  if (args.string(1).empty()) return Value::logical(false);
  return Value::logical(commit(args.string(1)));
}

}  // namespace tarvel::services::profile
