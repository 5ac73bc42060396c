// Memo files: DBT (dBASE III, 512-byte blocks, text ended by two 0x1A bytes) and FPT (a block
// size in the header, each memo a type and a length before its text, big-endian numbers).
#include <algorithm>
#include <cstring>

#include "rdd.h"

namespace tarvel::rdd {

namespace {

constexpr int kDbtBlock = 512;
// The longest memo read back: a length beyond it is damage, not data.
constexpr uint32_t kMaxMemo = 64u << 20;

uint32_t be32(const unsigned char* p) { return (uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }
void putBe32(unsigned char* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

// Taking blocks from the end of a shared memo file reads and moves the header's next free block;
// two processes doing that at once would both write their text to the same blocks. The taking
// runs under a lock on the memo file at the base offset of the table's locks, beyond any data.
class NextFreeLock {
 public:
  NextFreeLock(DbFile& file, bool shared) : file_(file), held_(shared && file.lock(kLockBase, 1, true, true)) {
    if (shared && !held_) fail(EG_LOCK, 1038, "MEMO", file.path(), os::lastError());
  }
  ~NextFreeLock() {
    if (held_) file_.unlock(kLockBase, 1);
  }
  NextFreeLock(const NextFreeLock&) = delete;
  NextFreeLock& operator=(const NextFreeLock&) = delete;

 private:
  DbFile& file_;
  bool held_;
};

class DbtMemo final : public MemoFile {
 public:
  const char* extension() const override { return ".dbt"; }

  bool open(const std::string& path, bool readOnly, bool exclusive) override {
    if (!file.open(path, readOnly, exclusive)) return false;
    shared_ = !exclusive;
    unsigned char h[4];
    if (file.readAt(0, h, 4) != 4) {
      file.close();
      corrupt(path, "memo header");
    }
    return true;
  }

  void create(const std::string& path) override {
    if (!file.create(path)) fail(EG_CREATE, 1004, "DBCREATE", path, os::lastError());
    unsigned char h[kDbtBlock] = {};
    h[0] = 1;      // the next free block
    h[16] = 0x03;  // dBASE III
    file.writeAt(0, h, kDbtBlock);
  }

  std::string read(uint32_t block) override {
    int64_t size = file.size();
    int64_t pos = int64_t(block) * kDbtBlock;
    if (pos >= size) corrupt(file.path(), "memo block beyond the end of the file");
    std::string out;
    char chunk[kDbtBlock];
    while (pos < size) {
      int64_t n = file.readAt(pos, chunk, kDbtBlock);
      if (n <= 0) break;
      const char* end = static_cast<const char*>(std::memchr(chunk, 0x1A, size_t(n)));
      if (end) {
        out.append(chunk, size_t(end - chunk));
        return out;
      }
      out.append(chunk, size_t(n));
      pos += n;
      if (out.size() > kMaxMemo) corrupt(file.path(), "memo without its end mark");
    }
    return out;  // the last memo of a file cut short ends with the file
  }

  uint32_t write(uint32_t oldBlock, std::string_view text) override {
    if (text.empty()) return 0;
    // A text without 0x1A fits in place when its blocks are no more than the old memo's.
    std::string data(text);
    std::replace(data.begin(), data.end(), '\x1A', ' ');
    data.append("\x1A\x1A");
    int64_t size = file.size();
    uint32_t block = oldBlock;
    if (oldBlock) {
      int64_t oldPos = int64_t(oldBlock) * kDbtBlock;
      if (oldPos >= size) {
        block = 0;
      } else {
        std::string old = read(oldBlock);
        size_t oldBlocks = (old.size() + 2 + kDbtBlock - 1) / kDbtBlock;
        size_t newBlocks = (data.size() + kDbtBlock - 1) / kDbtBlock;
        if (newBlocks > oldBlocks) block = 0;
      }
    }
    unsigned char h[4];
    if (!block) {
      NextFreeLock guard(file, shared_);
      file.readAt(0, h, 4);
      uint32_t next = le32(h);
      uint32_t atEnd = uint32_t((size + kDbtBlock - 1) / kDbtBlock);
      if (next > atEnd + 1) corrupt(file.path(), "memo header points past the end of the file");
      block = std::max<uint32_t>({next, atEnd, 1});
      uint32_t after = block + uint32_t((data.size() + kDbtBlock - 1) / kDbtBlock);
      put32(h, after);
      file.writeAt(0, h, 4);
    }
    size_t padded = (data.size() + kDbtBlock - 1) / kDbtBlock * kDbtBlock;
    data.resize(padded, '\0');
    file.writeAt(int64_t(block) * kDbtBlock, data.data(), int64_t(data.size()));
    return block;
  }
};

class FptMemo final : public MemoFile {
 public:
  explicit FptMemo(int blockSize) : blockSize_(blockSize) {}
  const char* extension() const override { return ".fpt"; }

  bool open(const std::string& path, bool readOnly, bool exclusive) override {
    if (!file.open(path, readOnly, exclusive)) return false;
    shared_ = !exclusive;
    unsigned char h[8];
    if (file.readAt(0, h, 8) != 8) {
      file.close();
      corrupt(path, "memo header");
    }
    blockSize_ = (h[6] << 8) | h[7];
    if (blockSize_ == 0) {
      file.close();
      corrupt(path, "memo block size");
    }
    return true;
  }

  void create(const std::string& path) override {
    if (!file.create(path)) fail(EG_CREATE, 1004, "DBCREATE", path, os::lastError());
    unsigned char h[512] = {};
    uint32_t first = uint32_t((512 + blockSize_ - 1) / blockSize_);
    putBe32(h, first);
    h[6] = uint8_t(blockSize_ >> 8);
    h[7] = uint8_t(blockSize_);
    file.writeAt(0, h, 512);
  }

  std::string read(uint32_t block) override {
    unsigned char h[8];
    int64_t pos = int64_t(block) * blockSize_;
    int64_t size = file.size();
    if (pos < 512 || file.readAt(pos, h, 8) != 8) corrupt(file.path(), "memo block beyond the end of the file");
    uint32_t len = be32(h + 4);
    if (len > kMaxMemo || pos + 8 + int64_t(len) > size) corrupt(file.path(), "memo length");
    std::string out(len, '\0');
    if (len && file.readAt(pos + 8, out.data(), len) != int64_t(len)) corrupt(file.path(), "memo text");
    return out;
  }

  uint32_t write(uint32_t oldBlock, std::string_view text) override {
    if (text.empty()) return 0;
    int64_t need = 8 + int64_t(text.size());
    uint32_t block = 0;
    if (oldBlock) {
      unsigned char h[8];
      int64_t pos = int64_t(oldBlock) * blockSize_;
      if (pos >= 512 && file.readAt(pos, h, 8) == 8) {
        int64_t oldBlocks = (8 + int64_t(be32(h + 4)) + blockSize_ - 1) / blockSize_;
        if ((need + blockSize_ - 1) / blockSize_ <= oldBlocks) block = oldBlock;
      }
    }
    if (!block) {
      NextFreeLock guard(file, shared_);
      unsigned char h[4];
      file.readAt(0, h, 4);
      uint32_t next = be32(h);
      uint32_t atEnd = uint32_t((file.size() + blockSize_ - 1) / blockSize_);
      if (next > atEnd + 1) corrupt(file.path(), "memo header points past the end of the file");
      block = std::max({next, atEnd, uint32_t((512 + blockSize_ - 1) / blockSize_)});
      putBe32(h, block + uint32_t((need + blockSize_ - 1) / blockSize_));
      file.writeAt(0, h, 4);
    }
    std::string data(size_t((need + blockSize_ - 1) / blockSize_ * blockSize_), '\0');
    auto* p = reinterpret_cast<unsigned char*>(data.data());
    putBe32(p, 1);  // text
    putBe32(p + 4, uint32_t(text.size()));
    std::memcpy(p + 8, text.data(), text.size());
    file.writeAt(int64_t(block) * blockSize_, data.data(), int64_t(data.size()));
    return block;
  }

 private:
  int blockSize_;
};

}  // namespace

std::unique_ptr<MemoFile> makeDbtMemo() { return std::make_unique<DbtMemo>(); }
std::unique_ptr<MemoFile> makeFptMemo(int blockSize) { return std::make_unique<FptMemo>(blockSize); }

}  // namespace tarvel::rdd
