// The database drivers: DBF tables, their DBT and FPT memo files, NTX indexes, and the work areas
// that scripts select by number or alias.
//
//   Table     one open .dbf file: header, field descriptors, the current record's buffer, locks
//   MemoFile  the .dbt (DBFNTX) or .fpt (DBFFPT) file beside a table with memo fields
//   NtxIndex  one .ntx file: a B-tree of fixed-size keys with the key expression in its header
//   WorkArea  a table opened in an area: its orders, filter, relations and position flags
//
// Every reader checks what it reads against the size of the file it came from, so a damaged
// header, memo or index raises a run-time error (EG_CORRUPTION) instead of reading outside its
// buffers. Errors reach the caller as the error block's answer; the C++ code then unwinds with
// DbAbort to the native function that started the operation, which returns its default.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/date.h"
#include "runtime/os/os.h"
#include "runtime/runtime.h"

namespace tarvel::rdd {

// Unwinds an operation after its error was raised and answered.
struct DbAbort {};

// Raises a database error with the driver as the subsystem and unwinds.
[[noreturn]] void fail(int genCode, int subCode, std::string_view operation, std::string_view file = {},
                       int osCode = 0, std::string_view subsystem = "DBFNTX");
[[noreturn]] void corrupt(std::string_view file, std::string_view what);

// Little-endian numbers of the file headers.
inline uint32_t le32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
inline uint16_t le16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline void put32(unsigned char* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}
inline void put16(unsigned char* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

// The lock offsets the DBFNTX driver of the other xBase tools uses: a record lock is one byte at
// kLockBase + record number, a file lock covers kLockBase + 1 .. kLockBase + kLockBase, the append
// (header) lock is the byte at kLockBase.
constexpr int64_t kLockBase = 1000000000LL;

// A file of the database layer with positioned reads and writes.
class DbFile {
 public:
  DbFile() = default;
  ~DbFile() { close(); }
  DbFile(const DbFile&) = delete;
  DbFile& operator=(const DbFile&) = delete;

  bool open(const std::string& path, bool readOnly, bool exclusive);
  bool create(const std::string& path);
  void close();
  bool isOpen() const { return h_ != os::kBadHandle; }
  const std::string& path() const { return path_; }

  // Reads up to n bytes at pos, answers the count read.
  int64_t readAt(int64_t pos, void* buf, int64_t n);
  void writeAt(int64_t pos, const void* buf, int64_t n);  // fails with EG_WRITE
  int64_t size();
  void truncate(int64_t size);
  void flush();
  bool lock(int64_t pos, int64_t len, bool exclusive, bool wait);
  void unlock(int64_t pos, int64_t len);
  // Keeps the file's blocks in memory, reads and writes: only for a file no other process uses
  // (an exclusive open). Written blocks reach the file at flush(), truncate() and close().
  void keepBlocks(bool on) {
    writeBack();
    caching_ = on;
    cache_.clear();
  }

 private:
  static constexpr int64_t kCacheBlock = 65536;
  static constexpr size_t kCacheBlocks = 256;
  struct Block {
    std::string bytes;  // fewer than a block at the end of the file
    bool dirty = false;
  };
  Block& block(int64_t number);
  void writeBack();  // the changed blocks to the file; a failure raises the write error
  os::FileHandle h_ = os::kBadHandle;
  std::string path_;
  bool caching_ = false;
  std::map<int64_t, Block> cache_;
  int64_t pendingEnd_ = 0;  // the end of what was written, which the file may not have yet
};

struct Field {
  std::string name;  // upper case
  char type = 'C';   // C N L D M
  int len = 0;
  int dec = 0;
  int offset = 0;    // in the record, after the deleted flag
};

class MemoFile {
 public:
  virtual ~MemoFile() = default;
  virtual bool open(const std::string& path, bool readOnly, bool exclusive) = 0;
  virtual void create(const std::string& path) = 0;
  virtual std::string read(uint32_t block) = 0;
  // Writes text, reusing the old block when the text fits there; answers the block (0 for "").
  virtual uint32_t write(uint32_t oldBlock, std::string_view text) = 0;
  virtual const char* extension() const = 0;
  DbFile file;

 protected:
  bool shared_ = false;  // other processes may add memo text at the same time
};

std::unique_ptr<MemoFile> makeDbtMemo();
std::unique_ptr<MemoFile> makeFptMemo(int blockSize = 64);

// An open DBF table.
class Table {
 public:
  ~Table();
  // Opens a table, or raises the open error (whose default answer sets NetErr() when the file
  // is refused for sharing) and unwinds.
  void open(const std::string& path, const std::string& driver, bool shared, bool readOnly);
  static void create(const std::string& path, const std::vector<Field>& fields, const std::string& driver);
  void close();

  const std::vector<Field>& fields() const { return fields_; }
  int fieldIndex(std::string_view upperName) const;  // 0-based, -1 when missing
  uint32_t recCount();                               // re-read from the header when shared
  uint32_t recNo() const { return recNo_; }
  bool atPhantom() const { return recNo_ == 0 || recNo_ > cachedCount_; }
  int headerLen() const { return headerLen_; }
  int recLen() const { return recLen_; }
  int32_t lastUpdate() const { return lastUpdate_; }  // julian
  bool shared() const { return shared_; }
  bool readOnly() const { return readOnly_; }
  const std::string& path() const { return file_.path(); }
  const std::string& driver() const { return driver_; }
  bool hasMemo() const { return memo_ != nullptr; }

  // Positions on a record (0 or past the end: the phantom record of blanks).
  void go(uint32_t rec);
  void append();              // a blank record at the end, positioned on it
  bool deleted() const { return buf_[0] == '*'; }
  void setDeleted(bool d);

  Value getField(int i);
  void putField(int i, const Value& v);
  // The raw bytes of a field of the current record (what keys built from fields read).
  std::string_view rawField(int i) const { return {buf_.data() + 1 + fields_[i].offset, size_t(fields_[i].len)}; }
  const std::string& record() const { return buf_; }
  void setRecord(std::string_view bytes);  // the whole buffer, deleted flag included

  void flush();               // writes the current record when changed
  void commit();              // flush plus header, to disk
  void zap();
  void pack();

  // Locks of the shared mode.
  bool lockRecord(uint32_t rec);
  void unlockRecord(uint32_t rec);
  bool lockFile();
  void unlockAll();
  bool fileLocked() const { return fileLocked_; }
  const std::vector<uint32_t>& lockedRecords() const { return locks_; }
  bool canWrite(uint32_t rec) const;

 private:
  void readHeader();
  void writeHeader();
  void loadRecord();

  DbFile file_;
  std::unique_ptr<MemoFile> memo_;
  std::string driver_;
  std::vector<Field> fields_;
  std::map<std::string, int, std::less<>> byName_;
  std::string buf_;
  uint8_t version_ = 3;
  uint32_t cachedCount_ = 0;
  uint32_t recNo_ = 0;
  int headerLen_ = 0;
  int recLen_ = 1;
  int32_t lastUpdate_ = 0;
  bool shared_ = false;
  bool readOnly_ = false;
  bool dirty_ = false;
  bool appended_ = false;  // the current record is a new last one not yet written
  bool headerDirty_ = false;
  bool fileLocked_ = false;
  std::vector<uint32_t> locks_;
};

// The key of a value as it is stored in an NTX index of the given type and size.
std::string keyBytes(const Value& v, char type, int size, int dec);

class NtxIndex {
 public:
  NtxIndex();
  ~NtxIndex();
  // Opens an index file; the caller compiles the key expression read from its header.
  void open(const std::string& path, bool shared, bool readOnly);
  // Creates an empty index.
  void create(const std::string& path, const std::string& keyExpr, const std::string& forExpr, char keyType,
              int keySize, int keyDec, bool unique, bool descend, bool shared);
  void close();

  const std::string& path() const { return path_; }
  const std::string& keyExpr() const { return keyExpr_; }
  const std::string& forExpr() const { return forExpr_; }
  int keySize() const { return keySize_; }
  int keyDec() const { return keyDec_; }
  bool unique() const { return unique_; }
  bool descend() const { return descend_; }
  std::string tagName() const;

  // Inserts keys already in index order (what INDEX ON collects).
  void bulkLoad(const std::vector<std::pair<std::string, uint32_t>>& sorted);
  void insert(const std::string& key, uint32_t rec);
  bool remove(const std::string& key, uint32_t rec);

  // Cursor: positions on the first key >= key (or > key with after); answers whether a key is
  // there. Key comparison covers key.size() bytes only (partial keys).
  bool seek(std::string_view key, bool after, bool last);
  bool first();
  bool last();
  bool next();
  bool prev();
  // Positions on exactly (key, rec); false when the pair is not in the index.
  bool find(const std::string& key, uint32_t rec);
  bool valid() const { return !stack_.empty(); }
  uint32_t curRec() const;
  std::string curKey() const;
  uint32_t keyCount();
  uint32_t keyPosition();  // 1-based position of the cursor

  void flush();
  // Shared access: a read or write lock around each operation, with the cache dropped when
  // another process changed the file.
  void beginRead();
  void beginWrite();
  void end();

  // Compares key bytes in index order (descending reversed).
  int compare(std::string_view a, std::string_view b) const;

 private:
  struct Page;
  Page* page(uint32_t offset);
  int position(const Page& p, const std::string& k, uint32_t rec) const;
  uint32_t newPage();
  void writeHeader();
  void readHeader();
  void dropCache();
  void splitInsert(std::string key, uint32_t rec);
  bool descendLeft(uint32_t offset);
  bool descendRight(uint32_t offset);

  DbFile file_;
  std::string path_, keyExpr_, forExpr_, tag_;
  std::vector<std::unique_ptr<Page>> cache_;  // by page number (offset / 1024)
  Page* cached(uint32_t offset) const;
  void keep(uint32_t offset, std::unique_ptr<Page> p);
  std::vector<std::pair<uint32_t, int>> stack_;  // page offset, item index
  uint32_t root_ = 0, nextFree_ = 0, fileEnd_ = 0;
  uint16_t signature_ = 6, version_ = 0;
  int keySize_ = 0, keyDec_ = 0, itemSize_ = 0, maxItems_ = 0, halfPage_ = 0;
  bool unique_ = false, descend_ = false, shared_ = false, readOnly_ = false;
  bool headerDirty_ = false;
  int lockDepth_ = 0;
  bool writing_ = false;
};

}  // namespace tarvel::rdd
