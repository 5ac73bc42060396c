// DBF tables: the dBASE III+ header and field descriptors, records with their deleted flag, the
// end-of-file byte, record and file locks of the shared mode.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "rdd.h"

namespace tarvel::rdd {

void fail(int genCode, int subCode, std::string_view operation, std::string_view file, int osCode,
          std::string_view subsystem) {
  ErrorInfo info;
  info.genCode = genCode;
  info.subCode = subCode;
  info.subSystem = std::string(subsystem);
  info.operation = std::string(operation);
  info.filename = std::string(file);
  info.osCode = osCode;
  info.canDefault = genCode == EG_OPEN || genCode == EG_APPENDLOCK || genCode == EG_CREATE;
  launchError(makeError(info));
  throw DbAbort{};
}

void corrupt(std::string_view file, std::string_view what) {
  ErrorInfo info;
  info.genCode = EG_CORRUPTION;
  info.subCode = 1012;
  info.subSystem = "DBFNTX";
  info.description = "Corruption detected: " + std::string(what);
  info.filename = std::string(file);
  launchError(makeError(info));
  throw DbAbort{};
}

// ---- files ----

bool DbFile::open(const std::string& path, bool readOnly, bool exclusive) {
  close();
  int mode = (readOnly ? os::kOpenRead : os::kOpenReadWrite) | (exclusive ? os::kShareExclusive : os::kShareDenyNone);
  h_ = os::openFile(path, mode);
  if (h_ == os::kBadHandle) return false;
  if (!os::claimSharing(h_, exclusive)) {
    int err = os::lastError();
    os::closeFile(h_);
    h_ = os::kBadHandle;
    os::setLastError(err);
    return false;
  }
  path_ = path;
  return true;
}

bool DbFile::create(const std::string& path) {
  close();
  h_ = os::createFile(path, 0);
  if (h_ == os::kBadHandle) return false;
  path_ = path;
  return true;
}

void DbFile::close() {
  if (h_ != os::kBadHandle) {
    // What commit() did not write is written now, as well as it can be: a destructor raises nothing.
    for (auto& [n, b] : cache_)
      if (b.dirty) os::writeFileAt(h_, n * kCacheBlock, b.bytes.data(), int64_t(b.bytes.size()));
    os::closeFile(h_);
  }
  h_ = os::kBadHandle;
  cache_.clear();
  caching_ = false;
  pendingEnd_ = 0;
}

DbFile::Block& DbFile::block(int64_t number) {
  auto it = cache_.find(number);
  if (it != cache_.end()) return it->second;
  if (cache_.size() >= kCacheBlocks) {
    writeBack();
    cache_.clear();
  }
  Block b;
  b.bytes.assign(size_t(kCacheBlock), '\0');
  int64_t r = os::readFileAt(h_, number * kCacheBlock, b.bytes.data(), kCacheBlock);
  b.bytes.resize(size_t(r < 0 ? 0 : r));
  return cache_.emplace(number, std::move(b)).first->second;
}

void DbFile::writeBack() {
  for (auto& [n, b] : cache_) {
    if (!b.dirty) continue;
    if (os::writeFileAt(h_, n * kCacheBlock, b.bytes.data(), int64_t(b.bytes.size())) != int64_t(b.bytes.size())) {
      int err = os::lastError();
      cache_.clear();
      fail(EG_WRITE, 1011, "", path_, err);
    }
    b.dirty = false;
  }
}

int64_t DbFile::readAt(int64_t pos, void* buf, int64_t n) {
  if (!caching_ || pos < 0) {
    int64_t r = os::readFileAt(h_, pos, buf, n);
    return r < 0 ? 0 : r;
  }
  auto* out = static_cast<char*>(buf);
  int64_t done = 0;
  while (done < n) {
    int64_t at = pos + done;
    int64_t number = at / kCacheBlock;
    const Block& b = block(number);
    int64_t offset = at - number * kCacheBlock;
    int64_t avail = int64_t(b.bytes.size()) - offset;
    if (avail <= 0) break;
    int64_t take = std::min(avail, n - done);
    std::memcpy(out + done, b.bytes.data() + offset, size_t(take));
    done += take;
    if (int64_t(b.bytes.size()) < kCacheBlock) break;  // the end of the file
  }
  return done;
}

void DbFile::writeAt(int64_t pos, const void* buf, int64_t n) {
  if (!caching_ || pos < 0) {
    if (os::writeFileAt(h_, pos, buf, n) != n) fail(EG_WRITE, 1011, "", path_, os::lastError());
    return;
  }
  const auto* in = static_cast<const char*>(buf);
  for (int64_t number = pos / kCacheBlock; number <= (pos + n - 1) / kCacheBlock; ++number) {
    Block& b = block(number);
    int64_t start = std::max(pos, number * kCacheBlock), end = std::min(pos + n, (number + 1) * kCacheBlock);
    int64_t offset = start - number * kCacheBlock;
    if (offset + (end - start) > int64_t(b.bytes.size())) b.bytes.resize(size_t(offset + (end - start)), '\0');
    std::memcpy(b.bytes.data() + offset, in + (start - pos), size_t(end - start));
    b.dirty = true;
  }
  pendingEnd_ = std::max(pendingEnd_, pos + n);
}

int64_t DbFile::size() {
  int64_t s = os::seekFile(h_, 0, 2);
  return std::max<int64_t>(s < 0 ? 0 : s, caching_ ? pendingEnd_ : 0);
}

void DbFile::truncate(int64_t size) {
  writeBack();
  cache_.clear();
  pendingEnd_ = 0;
  if (os::seekFile(h_, size, 0) < 0 || !os::truncateFile(h_)) fail(EG_WRITE, 1011, "", path_, os::lastError());
}

void DbFile::flush() { writeBack(); }

bool DbFile::lock(int64_t pos, int64_t len, bool exclusive, bool wait) {
  return os::lockFile(h_, pos, len, exclusive, wait);
}

void DbFile::unlock(int64_t pos, int64_t len) { os::unlockFile(h_, pos, len); }

// ---- tables ----

namespace {

int32_t today() {
  int32_t j, ms;
  localNow(j, ms);
  return j;
}

std::string trimRight(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\0')) --n;
  return std::string(s.substr(0, n));
}

}  // namespace

Table::~Table() {
  try {
    close();
  } catch (DbAbort&) {
  }
}

void Table::readHeader() {
  unsigned char h[32];
  const std::string& name = file_.path();
  if (file_.readAt(0, h, 32) != 32) corrupt(name, "table header");
  version_ = h[0];
  int y = h[1], m = h[2], d = h[3];
  lastUpdate_ = julianFromYmd(y < 80 ? 2000 + y : 1900 + y, m, d);
  uint32_t count = le32(h + 4);
  headerLen_ = le16(h + 8);
  recLen_ = le16(h + 10);
  int64_t size = file_.size();
  if (headerLen_ < 33 + 32 || recLen_ < 1 || headerLen_ > size) corrupt(name, "table header");
  int nFields = (headerLen_ - 33) / 32;
  std::string desc(size_t(nFields) * 32, '\0');
  if (file_.readAt(32, desc.data(), int64_t(desc.size())) != int64_t(desc.size())) corrupt(name, "field descriptors");
  fields_.clear();
  byName_.clear();
  int offset = 0;
  for (int i = 0; i < nFields; ++i) {
    const unsigned char* f = reinterpret_cast<const unsigned char*>(desc.data()) + i * 32;
    if (f[0] == 0x0D) break;
    Field fd;
    size_t n = 0;
    while (n < 11 && f[n]) ++n;
    fd.name = upper(trimRight(std::string_view(reinterpret_cast<const char*>(f), n)));
    fd.type = char(std::toupper(f[11]));
    fd.len = f[16];
    fd.dec = f[17];
    if (fd.type == 'C') {  // character fields longer than 255 keep the high byte in the decimals
      fd.len += fd.dec * 256;
      fd.dec = 0;
    }
    if (fd.name.empty() || fd.len == 0 || !std::strchr("CNLDMF", fd.type)) corrupt(name, "field descriptor");
    if (fd.type == 'F') fd.type = 'N';
    fd.offset = offset;
    offset += fd.len;
    byName_[fd.name] = int(fields_.size());
    fields_.push_back(fd);
  }
  if (fields_.empty() || offset + 1 != recLen_) corrupt(name, "record length");
  // A writer that died in the middle of an append leaves the count behind the data: the size of
  // the file decides, as the other drivers do.
  int64_t fromSize = (size - headerLen_) / recLen_;
  if (fromSize < 0) fromSize = 0;
  if (int64_t(count) != fromSize) count = uint32_t(std::min<int64_t>(fromSize, 0xFFFFFFFF));
  cachedCount_ = count;
}

void Table::writeHeader() {
  unsigned char h[32] = {};
  h[0] = version_;
  int y, m, d;
  lastUpdate_ = today();
  ymdFromJulian(lastUpdate_, y, m, d);
  h[1] = uint8_t(y - 1900);
  h[2] = uint8_t(m);
  h[3] = uint8_t(d);
  put32(h + 4, cachedCount_);
  put16(h + 8, uint16_t(headerLen_));
  put16(h + 10, uint16_t(recLen_));
  file_.writeAt(0, h, 32);
  headerDirty_ = false;
}

void Table::create(const std::string& path, const std::vector<Field>& fields, const std::string& driver) {
  bool memo = std::any_of(fields.begin(), fields.end(), [](const Field& f) { return f.type == 'M'; });
  bool fpt = driver == "DBFFPT";
  int recLen = 1;
  for (const Field& f : fields) recLen += f.len;
  if (fields.empty() || fields.size() > 2046 || recLen > 65535) fail(EG_CREATE, 1014, "DBCREATE", path);
  DbFile file;
  if (!file.create(path)) fail(EG_CREATE, 1004, "DBCREATE", path, os::lastError());
  int headerLen = 32 + 32 * int(fields.size()) + 2;
  std::string head(size_t(headerLen) + 1, '\0');
  auto* h = reinterpret_cast<unsigned char*>(head.data());
  h[0] = memo ? (fpt ? 0xF5 : 0x83) : 0x03;
  int y, m, d;
  ymdFromJulian(today(), y, m, d);
  h[1] = uint8_t(y - 1900);
  h[2] = uint8_t(m);
  h[3] = uint8_t(d);
  put16(h + 8, uint16_t(headerLen));
  put16(h + 10, uint16_t(recLen));
  for (size_t i = 0; i < fields.size(); ++i) {
    unsigned char* f = h + 32 + i * 32;
    std::string n = upper(fields[i].name).substr(0, 10);
    std::memcpy(f, n.data(), n.size());
    f[11] = uint8_t(fields[i].type);
    if (fields[i].type == 'C') {
      f[16] = uint8_t(fields[i].len & 0xFF);
      f[17] = uint8_t(fields[i].len >> 8);
    } else {
      f[16] = uint8_t(fields[i].len);
      f[17] = uint8_t(fields[i].dec);
    }
  }
  h[headerLen - 2] = 0x0D;
  h[headerLen] = 0x1A;
  file.writeAt(0, head.data(), int64_t(head.size()));
  file.close();
  if (memo) {
    std::string base = path;
    size_t dot = base.find_last_of('.');
    size_t slash = base.find_last_of("/\\");
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base.resize(dot);
    std::unique_ptr<MemoFile> mf = fpt ? makeFptMemo() : makeDbtMemo();
    mf->create(base + mf->extension());
  }
}

void Table::open(const std::string& path, const std::string& driver, bool shared, bool readOnly) {
  shared_ = shared;
  readOnly_ = readOnly;
  driver_ = driver;
  if (!file_.open(path, readOnly, !shared)) {
    int err = os::lastError();
    fail(EG_OPEN, 1001, "DBUSEAREA", path, err);
  }
  readHeader();
  file_.keepBlocks(!shared);
  buf_.assign(size_t(recLen_), ' ');
  bool memo = std::any_of(fields_.begin(), fields_.end(), [](const Field& f) { return f.type == 'M'; });
  if (memo) {
    bool fpt = driver == "DBFFPT" || version_ == 0xF5 || version_ == 0x30;
    memo_ = fpt ? makeFptMemo() : makeDbtMemo();
    std::string base = path;
    size_t dot = base.find_last_of('.');
    size_t slash = base.find_last_of("/\\");
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base.resize(dot);
    std::string mpath = base + memo_->extension();
    if (!memo_->open(mpath, readOnly, !shared)) {
      int err = os::lastError();
      memo_.reset();
      file_.close();
      fail(EG_OPEN, 1002, "DBUSEAREA", mpath, err);
    }
  }
  go(cachedCount_ ? 1 : 0);
}

void Table::close() {
  if (!file_.isOpen()) return;
  try {
    commit();
  } catch (DbAbort&) {
  }
  unlockAll();
  if (memo_) memo_->file.close();
  memo_.reset();
  file_.close();
}

int Table::fieldIndex(std::string_view name) const {
  auto it = byName_.find(name);
  return it == byName_.end() ? -1 : it->second;
}

uint32_t Table::recCount() {
  if (shared_) {
    unsigned char h[8];
    if (file_.readAt(0, h, 8) == 8) {
      uint32_t c = le32(h + 4);
      // Records another process appended show in the header; a count past the data is not
      // trusted.
      int64_t fromSize = (file_.size() - headerLen_) / recLen_;
      cachedCount_ = uint32_t(std::max<int64_t>(0, std::min<int64_t>(c, fromSize)));
    }
  }
  return cachedCount_;
}

void Table::loadRecord() {
  int64_t pos = headerLen_ + int64_t(recNo_ - 1) * recLen_;
  if (file_.readAt(pos, buf_.data(), recLen_) != recLen_) corrupt(file_.path(), "record beyond the end of the file");
}

void Table::go(uint32_t rec) {
  flush();
  if (rec > cachedCount_ && shared_) recCount();
  if (rec == 0 || rec > cachedCount_) {
    recNo_ = cachedCount_ + 1;
    buf_.assign(size_t(recLen_), ' ');
    return;
  }
  recNo_ = rec;
  loadRecord();
}

bool Table::canWrite(uint32_t rec) const {
  if (!shared_ || fileLocked_) return true;
  return std::find(locks_.begin(), locks_.end(), rec) != locks_.end();
}

void Table::append() {
  flush();
  if (readOnly_) fail(EG_READONLY, 1025, "DBAPPEND", file_.path());
  if (shared_) {
    // The append lock keeps two writers from taking the same record number.
    if (!file_.lock(kLockBase, 1, true, true)) fail(EG_APPENDLOCK, 1024, "DBAPPEND", file_.path(), os::lastError());
    recCount();
  }
  uint32_t rec = cachedCount_ + 1;
  buf_.assign(size_t(recLen_), ' ');
  if (shared_) {
    // Others see the record at once; alone, it is written when the record is left.
    int64_t pos = headerLen_ + int64_t(rec - 1) * recLen_;
    std::string data = buf_;
    data.push_back('\x1A');
    try {
      file_.writeAt(pos, data.data(), int64_t(data.size()));
    } catch (...) {
      file_.unlock(kLockBase, 1);
      throw;
    }
  } else {
    dirty_ = true;
    appended_ = true;
  }
  cachedCount_ = rec;
  recNo_ = rec;
  headerDirty_ = true;
  if (shared_) {
    writeHeader();
    file_.unlock(kLockBase, 1);
    if (!fileLocked_ && std::find(locks_.begin(), locks_.end(), rec) == locks_.end()) {
      // The new record is locked for its writer, as the other drivers do.
      if (file_.lock(kLockBase + rec, 1, true, false)) locks_.push_back(rec);
    }
  }
}

void Table::setDeleted(bool d) {
  if (atPhantom()) return;
  if (readOnly_) fail(EG_READONLY, 1025, "DBDELETE", file_.path());
  if (!canWrite(recNo_)) fail(EG_UNLOCKED, 1022, "DBDELETE", file_.path());
  buf_[0] = d ? '*' : ' ';
  dirty_ = true;
}

Value Table::getField(int i) {
  const Field& f = fields_[size_t(i)];
  std::string_view raw = rawField(i);
  switch (f.type) {
    case 'C':
      return Value::string(raw);
    case 'N': {
      std::string t(raw);
      size_t b = t.find_first_not_of(' ');
      if (b == std::string::npos) return f.dec ? Value::number(0.0, f.len, f.dec) : Value::integer(0, f.len);
      char* end = nullptr;
      double d = std::strtod(t.c_str() + b, &end);
      if (f.dec == 0 && std::fabs(d) < 1e15) return Value::integer(int64_t(d), f.len);
      return Value::number(d, f.len, f.dec);
    }
    case 'L':
      return Value::logical(raw[0] == 'T' || raw[0] == 't' || raw[0] == 'Y' || raw[0] == 'y');
    case 'D':
      return Value::date(dateFromDtos(raw));
    case 'M': {
      std::string t(raw);
      uint32_t block = uint32_t(std::strtoul(t.c_str(), nullptr, 10));
      if (!memo_ || block == 0) return Value::string("");
      return Value::string(memo_->read(block));
    }
  }
  return Value();
}

void Table::putField(int i, const Value& v) {
  const Field& f = fields_[size_t(i)];
  if (readOnly_) fail(EG_READONLY, 1025, "FIELDPUT", file_.path());
  if (atPhantom()) return;  // writing to the phantom record changes nothing, as elsewhere
  if (!canWrite(recNo_)) fail(EG_UNLOCKED, 1022, "FIELDPUT", file_.path());
  char* p = buf_.data() + 1 + f.offset;
  bool typeOk = true;
  switch (f.type) {
    case 'C':
      if (!v.isString()) {
        typeOk = false;
        break;
      }
      {
        std::string_view s = v.asString();
        size_t n = std::min<size_t>(s.size(), size_t(f.len));
        std::memcpy(p, s.data(), n);
        std::memset(p + n, ' ', size_t(f.len) - n);
      }
      break;
    case 'N': {
      if (!v.isNumeric()) {
        typeOk = false;
        break;
      }
      std::string s = numberToString(v.isInteger() ? Value::number(v.asDouble(), f.len, f.dec) : v, f.len, f.dec);
      if (int(s.size()) > f.len) s.assign(size_t(f.len), '*');
      std::memcpy(p, s.data(), size_t(f.len));
      break;
    }
    case 'L':
      if (!v.isLogical()) {
        typeOk = false;
        break;
      }
      *p = v.asLogical() ? 'T' : 'F';
      break;
    case 'D': {
      if (!v.isDateTime()) {
        typeOk = false;
        break;
      }
      std::string s = dateToDtos(v.julian());
      std::memcpy(p, s.data(), 8);
      break;
    }
    case 'M': {
      if (!v.isString()) {
        typeOk = false;
        break;
      }
      if (!memo_) corrupt(file_.path(), "memo file missing");
      std::string t(std::string_view(p, size_t(f.len)));
      uint32_t old = uint32_t(std::strtoul(t.c_str(), nullptr, 10));
      uint32_t block = memo_->write(old, v.asString());
      std::string s = block ? std::to_string(block) : std::string();
      if (s.size() < size_t(f.len)) s.insert(0, size_t(f.len) - s.size(), ' ');
      std::memcpy(p, s.data(), size_t(f.len));
      break;
    }
  }
  if (!typeOk) fail(EG_DATATYPE, 1020, "FIELDPUT", file_.path());
  dirty_ = true;
}

void Table::setRecord(std::string_view bytes) {
  if (atPhantom() || bytes.size() != buf_.size()) return;
  buf_.assign(bytes);
  dirty_ = true;
}

void Table::flush() {
  if (!dirty_) return;
  dirty_ = false;
  if (atPhantom()) return;
  int64_t pos = headerLen_ + int64_t(recNo_ - 1) * recLen_;
  if (appended_ && recNo_ == cachedCount_) {
    // A new last record takes the end-of-file byte after it.
    buf_.push_back('\x1A');
    try {
      file_.writeAt(pos, buf_.data(), recLen_ + 1);
    } catch (...) {
      buf_.pop_back();
      throw;
    }
    buf_.pop_back();
    appended_ = false;
  } else {
    file_.writeAt(pos, buf_.data(), recLen_);
  }
  headerDirty_ = true;
}

void Table::commit() {
  flush();
  if (headerDirty_ && !readOnly_) {
    if (shared_) {
      // Another process may have appended since: its count stands unless ours is larger.
      uint32_t mine = cachedCount_;
      recCount();
      cachedCount_ = std::max(mine, cachedCount_);
    }
    writeHeader();
  }
  file_.flush();
}

void Table::zap() {
  flush();
  if (readOnly_) fail(EG_READONLY, 1025, "__DBZAP", file_.path());
  if (shared_) fail(EG_SHARED, 1023, "__DBZAP", file_.path());
  cachedCount_ = 0;
  unsigned char eof = 0x1A;
  file_.truncate(headerLen_);
  file_.writeAt(headerLen_, &eof, 1);
  if (memo_) memo_->create(memo_->file.path());
  writeHeader();
  go(0);
}

void Table::pack() {
  flush();
  if (readOnly_) fail(EG_READONLY, 1025, "__DBPACK", file_.path());
  if (shared_) fail(EG_SHARED, 1023, "__DBPACK", file_.path());
  std::string rec(size_t(recLen_), ' ');
  uint32_t out = 0;
  for (uint32_t r = 1; r <= cachedCount_; ++r) {
    int64_t pos = headerLen_ + int64_t(r - 1) * recLen_;
    if (file_.readAt(pos, rec.data(), recLen_) != recLen_) break;
    if (rec[0] == '*') continue;
    ++out;
    if (out != r) file_.writeAt(headerLen_ + int64_t(out - 1) * recLen_, rec.data(), recLen_);
  }
  cachedCount_ = out;
  unsigned char eof = 0x1A;
  file_.writeAt(headerLen_ + int64_t(out) * recLen_, &eof, 1);
  file_.truncate(headerLen_ + int64_t(out) * recLen_ + 1);
  writeHeader();
  go(out ? 1 : 0);
}

bool Table::lockRecord(uint32_t rec) {
  if (!shared_ || fileLocked_) return true;
  if (std::find(locks_.begin(), locks_.end(), rec) != locks_.end()) return true;
  if (!file_.lock(kLockBase + rec, 1, true, false)) return false;
  locks_.push_back(rec);
  if (rec == recNo_ && !dirty_ && rec <= cachedCount_) loadRecord();  // what others wrote before the lock
  return true;
}

void Table::unlockRecord(uint32_t rec) {
  auto it = std::find(locks_.begin(), locks_.end(), rec);
  if (it == locks_.end()) return;
  flush();
  file_.unlock(kLockBase + rec, 1);
  locks_.erase(it);
}

bool Table::lockFile() {
  if (!shared_ || fileLocked_) return true;
  flush();
  for (uint32_t r : locks_) file_.unlock(kLockBase + r, 1);
  locks_.clear();
  if (!file_.lock(kLockBase + 1, kLockBase, true, false)) return false;
  fileLocked_ = true;
  recCount();
  if (!atPhantom() && !dirty_) loadRecord();
  return true;
}

void Table::unlockAll() {
  if (!file_.isOpen()) return;
  flush();
  if (shared_ && headerDirty_) commit();
  for (uint32_t r : locks_) file_.unlock(kLockBase + r, 1);
  locks_.clear();
  if (fileLocked_) file_.unlock(kLockBase + 1, kLockBase);
  fileLocked_ = false;
}

}  // namespace tarvel::rdd
