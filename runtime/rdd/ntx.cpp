// NTX indexes: a B-tree of fixed-size keys in 1024-byte pages.
//
// The header page holds the signature, a change counter, the root page, the key size and
// decimals, the number of items a page holds, and the key and FOR expressions as text. A page
// holds its item count, a table of item offsets (one more than the items, for the child at the
// right end), and the items: the child page (0 in a leaf), the record number and the key bytes.
// Equal keys are kept in record-number order, so (key, record) identifies an entry.
#include <algorithm>
#include <cstring>

#include "rdd.h"

namespace tarvel::rdd {

namespace {

// Page offsets are whole multiples of this size, and offset / kPage is the page's slot in the
// cache. Slot 0 would be the header, which is not kept there.
constexpr int kPage = 1024;
constexpr int kMaxExpr = 256;
// A descent that gets deeper than this is reported as damage, so child offsets that lead back up
// the tree cannot loop for ever.
constexpr size_t kMaxDepth = 64;

std::string cString(const unsigned char* p, size_t max) {
  size_t n = 0;
  while (n < max && p[n]) ++n;
  std::string s(reinterpret_cast<const char*>(p), n);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

// Turns a value into text whose byte order is the index order, because compare() looks at nothing
// but bytes. A value that does not match the key type becomes a blank key, "F" for logical or zero
// for numeric, so every record still gets a key.
std::string keyBytes(const Value& v, char type, int size, int dec) {
  std::string out;
  switch (type) {
    case 'C':
      if (v.isString()) out.assign(v.asString().substr(0, size_t(size)));
      out.resize(size_t(size), ' ');
      return out;
    case 'D':
      return v.isDateTime() ? dateToDtos(v.julian()) : std::string(8, ' ');
    case 'L':
      return v.isLogical() && v.asLogical() ? "T" : "F";
    case 'N': {
      double d = v.isNumeric() ? v.asDouble() : 0;
      bool negative = d < 0;
      out = numberToString(Value::number(negative ? -d : d, size, dec), size, dec);
      // A number too wide for the key becomes all nines. This also keeps the subtraction on the
      // next line from going below zero.
      if (int(out.size()) > size) out.assign(size_t(size), '9');
      out.insert(0, size_t(size) - out.size(), ' ');
      for (char& c : out)
        if (c == ' ') c = '0';
      // A negative number's digits are complemented below '0': it sorts before every positive
      // one, and the larger its magnitude the earlier.
      if (negative)
        for (char& c : out)
          if (c >= '0' && c <= '9') c = char('/' - (c - '0'));
      return out;
    }
  }
  return std::string(size_t(size), ' ');
}

// The child of item i leads to the entries that sort before item i, and the extra last item leads
// to those after all of them. Branch items are entries in their own right, not copies of leaf
// keys.
struct NtxIndex::Page {
  struct Item {
    uint32_t child = 0;
    uint32_t rec = 0;
    std::string key;
  };
  uint32_t offset = 0;
  bool dirty = false;
  std::vector<Item> items;  // count + 1: the last holds only the rightmost child
  int count() const { return int(items.size()) - 1; }
};

NtxIndex::NtxIndex() = default;

// Gives null for a page not loaded yet, and never reads the file, which lets the const methods use
// it.
NtxIndex::Page* NtxIndex::cached(uint32_t offset) const {
  size_t i = offset / kPage;
  return i < cache_.size() ? cache_[i].get() : nullptr;
}

// The cache owns each page through its own pointer, so growing the vector does not move the pages,
// and a Page* stays good until dropCache() or until its slot is filled again.
void NtxIndex::keep(uint32_t offset, std::unique_ptr<Page> p) {
  size_t i = offset / kPage;
  if (i >= cache_.size()) cache_.resize(i + 1);
  cache_[i] = std::move(p);
}
NtxIndex::~NtxIndex() {
  // close() may flush and so may fail, but an exception leaving a destructor would end the
  // program.
  try {
    close();
  } catch (DbAbort&) {
  }
}

// Without a stored tag the name comes from the file: "data/cust.ntx" gives "CUST".
std::string NtxIndex::tagName() const {
  if (!tag_.empty()) return tag_;
  std::string p = path_;
  size_t slash = p.find_last_of("/\\");
  if (slash != std::string::npos) p = p.substr(slash + 1);
  size_t dot = p.find_last_of('.');
  if (dot != std::string::npos) p.resize(dot);
  return upper(p);
}

// When one key is the start of the other, the shorter sorts first. Descending order is made here
// by turning the sign, so the tree itself is stored in reverse and the searches and cursor moves
// need no case for it.
int NtxIndex::compare(std::string_view a, std::string_view b) const {
  size_t n = std::min(a.size(), b.size());
  int c = std::memcmp(a.data(), b.data(), n);
  if (c == 0) c = a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
  return descend_ ? -c : c;
}

void NtxIndex::readHeader() {
  unsigned char h[kPage];
  int64_t size = file_.size();
  if (file_.readAt(0, h, kPage) != kPage) corrupt(path_, "index header");
  signature_ = le16(h);
  version_ = le16(h + 2);
  root_ = le32(h + 4);
  nextFree_ = le32(h + 8);
  itemSize_ = le16(h + 12);
  keySize_ = le16(h + 14);
  keyDec_ = le16(h + 16);
  maxItems_ = le16(h + 18);
  halfPage_ = le16(h + 20);
  keyExpr_ = cString(h + 22, kMaxExpr);
  unique_ = h[278] != 0;
  descend_ = h[280] != 0;
  forExpr_ = cString(h + 282, kMaxExpr);
  tag_ = upper(cString(h + 538, 12));
  int sig = signature_ & 0xFF;
  // Later code indexes page buffers with these numbers unchecked, so they must agree here: the
  // offset table and maxItems_ + 1 items have to fit in a page, and the root must be a page inside
  // the file, not the header.
  if ((sig != 6 && sig != 7) || keySize_ < 1 || keySize_ > kMaxExpr || itemSize_ != keySize_ + 8 ||
      maxItems_ < 2 || 2 + (maxItems_ + 1) * (itemSize_ + 2) > kPage || root_ % kPage != 0 || root_ == 0 ||
      root_ >= size || keyExpr_.empty())
    corrupt(path_, "index header");
  // A trailing part of a page is not counted: a file of 2500 bytes ends at 2048.
  fileEnd_ = uint32_t(size / kPage * kPage);
}

void NtxIndex::writeHeader() {
  unsigned char h[kPage] = {};
  put16(h, signature_);
  put16(h + 2, version_);
  put32(h + 4, root_);
  put32(h + 8, nextFree_);
  put16(h + 12, uint16_t(itemSize_));
  put16(h + 14, uint16_t(keySize_));
  put16(h + 16, uint16_t(keyDec_));
  put16(h + 18, uint16_t(maxItems_));
  put16(h + 20, uint16_t(halfPage_));
  // The buffer starts as zeros and at most 255 bytes are copied into the 256-byte field, so the
  // text keeps a closing zero for cString(). The tag, with 11 bytes of 12, works the same way.
  std::memcpy(h + 22, keyExpr_.data(), std::min<size_t>(keyExpr_.size(), kMaxExpr - 1));
  h[278] = unique_ ? 1 : 0;
  h[280] = descend_ ? 1 : 0;
  std::memcpy(h + 282, forExpr_.data(), std::min<size_t>(forExpr_.size(), kMaxExpr - 1));
  std::string tag = tag_.empty() ? tagName() : tag_;
  std::memcpy(h + 538, tag.data(), std::min<size_t>(tag.size(), 11));
  file_.writeAt(0, h, kPage);
  headerDirty_ = false;
}

void NtxIndex::open(const std::string& path, bool shared, bool readOnly) {
  close();
  path_ = path;
  shared_ = shared;
  readOnly_ = readOnly;
  if (!file_.open(path, readOnly, !shared)) fail(EG_OPEN, 1003, "DBSETINDEX", path, os::lastError());
  // readHeader() fills the fields before it checks them, so on failure the file is closed and the
  // index does not count as open with bad values.
  try {
    readHeader();
  } catch (DbAbort&) {
    file_.close();
    throw;
  }
}

void NtxIndex::create(const std::string& path, const std::string& keyExpr, const std::string& forExpr, char keyType,
                      int keySize, int keyDec, bool unique, bool descend, bool shared) {
  close();
  (void)keyType;
  // The limits are checked before the file is created, so a refused call leaves no new file. An
  // index open before the call is already closed by then.
  if (keySize < 1 || keySize > kMaxExpr) fail(EG_DATAWIDTH, 1026, "ORDCREATE", path);
  if (keyExpr.size() >= kMaxExpr || forExpr.size() >= kMaxExpr) fail(EG_LIMIT, 1027, "ORDCREATE", path);
  path_ = path;
  if (!file_.create(path)) fail(EG_CREATE, 1004, "ORDCREATE", path, os::lastError());
  shared_ = shared;
  readOnly_ = false;
  keyExpr_ = keyExpr;
  forExpr_ = forExpr;
  tag_.clear();
  keySize_ = keySize;
  keyDec_ = keyDec;
  itemSize_ = keySize + 8;
  // Each item costs its size plus a two-byte offset, and one place is given up for the right-end
  // child. A 10-byte key makes 18-byte items: 1022 / 20 - 1 = 50. The largest key, 256 bytes,
  // still gives 2, the least readHeader() accepts.
  maxItems_ = (kPage - 2) / (itemSize_ + 2) - 1;
  halfPage_ = maxItems_ / 2;
  unique_ = unique;
  descend_ = descend;
  signature_ = forExpr.empty() ? 6 : 7;
  version_ = 1;
  nextFree_ = 0;
  root_ = kPage;
  fileEnd_ = 2 * kPage;
  auto p = std::make_unique<Page>();
  p->offset = root_;
  // An empty leaf still has its right-end item, which makes count() 0 rather than -1.
  p->items.resize(1);
  p->dirty = true;
  keep(root_, std::move(p));
  writeHeader();
  flush();
}

void NtxIndex::close() {
  if (!file_.isOpen()) return;
  // Changed pages live only in the cache, so they must be written before dropCache() throws them
  // away.
  if (!readOnly_) flush();
  dropCache();
  file_.close();
}

void NtxIndex::dropCache() {
  cache_.clear();
  // The cursor goes with the cache: its offsets and item numbers describe the pages just dropped
  // and may not fit the tree read next.
  stack_.clear();
}

// Loads a page on first use and checks it whole before it enters the cache, so the tree code can
// trust item counts, key lengths and child offsets without testing them again.
NtxIndex::Page* NtxIndex::page(uint32_t offset) {
  if (Page* hit = cached(offset)) return hit;
  if (offset == 0 || offset % kPage != 0 || offset >= fileEnd_) corrupt(path_, "index page offset");
  unsigned char b[kPage];
  if (file_.readAt(offset, b, kPage) != kPage) corrupt(path_, "index page beyond the end of the file");
  auto p = std::make_unique<Page>();
  p->offset = offset;
  int count = le16(b);
  if (count > maxItems_) corrupt(path_, "index page item count");
  p->items.resize(size_t(count) + 1);
  for (int i = 0; i <= count; ++i) {
    int at = le16(b + 2 + 2 * i);
    // Room for a full item is required even for the right-end one, though only its child is of
    // use.
    if (at < 2 || at + itemSize_ > kPage) corrupt(path_, "index item offset");
    Page::Item& item = p->items[size_t(i)];
    item.child = le32(b + at);
    item.rec = le32(b + at + 4);
    if (item.child % kPage != 0 || item.child >= fileEnd_ || item.child == offset) corrupt(path_, "index child page");
    if (i < count) item.key.assign(reinterpret_cast<const char*>(b + at + 8), size_t(keySize_));
  }
  // A page has children on every item or on none.
  bool leaf = p->items[0].child == 0;
  for (const Page::Item& item : p->items)
    if ((item.child == 0) != leaf) corrupt(path_, "index page mixes leaf and branch items");
  Page* raw = p.get();
  keep(offset, std::move(p));
  return raw;
}

// The page exists only in the cache until flush(), and its count() is -1 until the caller adds the
// right-end item.
uint32_t NtxIndex::newPage() {
  uint32_t off = fileEnd_;
  fileEnd_ += kPage;
  auto p = std::make_unique<Page>();
  p->offset = off;
  p->dirty = true;
  keep(off, std::move(p));
  return off;
}

void NtxIndex::flush() {
  if (!file_.isOpen() || readOnly_) return;
  for (auto& p : cache_) {
    if (!p || !p->dirty) continue;
    uint32_t off = p->offset;
    unsigned char b[kPage] = {};
    int count = p->count();
    put16(b, uint16_t(count));
    // Items are laid out afresh at even distances, whatever offsets the page had when read. With
    // 50 items of 18 bytes the table ends at 104 and the item space at 104 + 51 * 18 = 1022.
    int base = 2 + 2 * (maxItems_ + 1);
    for (int i = 0; i <= maxItems_; ++i) put16(b + 2 + 2 * i, uint16_t(base + i * itemSize_));
    for (int i = 0; i <= count; ++i) {
      const Page::Item& item = p->items[size_t(i)];
      unsigned char* at = b + base + i * itemSize_;
      put32(at, item.child);
      put32(at + 4, item.rec);
      if (i < count) std::memcpy(at + 8, item.key.data(), size_t(keySize_));
    }
    file_.writeAt(off, b, kPage);
    p->dirty = false;
  }
  // The header goes last, so the root it names has already been written.
  if (headerDirty_) writeHeader();
}

// Calls may be nested, each paired with an end(), and only the outermost takes the lock. An index
// opened exclusively needs none of this, as no other process can change it.
void NtxIndex::beginRead() {
  if (!shared_) return;
  if (lockDepth_++ > 0) return;
  writing_ = false;
  file_.lock(kLockBase, 1, false, true);
  unsigned char h[4];
  // A different change counter means another process has written since, so cached pages, cursor
  // and header are all out of date. An equal one lets the cache be kept.
  if (file_.readAt(0, h, 4) == 4 && le16(h + 2) != version_) {
    dropCache();
    readHeader();
  }
  fileEnd_ = uint32_t(file_.size() / kPage * kPage);
}

void NtxIndex::beginWrite() {
  if (!shared_) return;
  if (lockDepth_++ > 0) {
    writing_ = true;
    return;
  }
  writing_ = true;
  file_.lock(kLockBase, 1, true, true);
  unsigned char h[4];
  if (file_.readAt(0, h, 4) == 4 && le16(h + 2) != version_) {
    dropCache();
    readHeader();
  }
  fileEnd_ = std::max<uint32_t>(fileEnd_, uint32_t(file_.size() / kPage * kPage));
}

void NtxIndex::end() {
  if (!shared_ || lockDepth_ == 0) return;
  if (--lockDepth_ > 0) return;
  if (writing_) {
    // The new counter is what makes other processes drop their caches. It must reach the file with
    // the changed pages before the lock is released.
    ++version_;
    headerDirty_ = true;
    flush();
  }
  writing_ = false;
  file_.unlock(kLockBase, 1);
}

// ---- cursor ----

bool NtxIndex::descendLeft(uint32_t offset) {
  // The stack is the path from the root, each level with an item number; the top level is the
  // current entry. On the levels below it, the number tells which child was taken, and that is
  // also the entry that follows the child's subtree.
  while (true) {
    if (stack_.size() > kMaxDepth) corrupt(path_, "index deeper than any valid tree");
    Page* p = page(offset);
    stack_.push_back({offset, 0});
    if (p->items[0].child == 0) break;
    offset = p->items[0].child;
  }
  while (!stack_.empty() && stack_.back().second >= page(stack_.back().first)->count()) stack_.pop_back();
  return !stack_.empty();
}

bool NtxIndex::descendRight(uint32_t offset) {
  while (true) {
    if (stack_.size() > kMaxDepth) corrupt(path_, "index deeper than any valid tree");
    Page* p = page(offset);
    stack_.push_back({offset, p->count()});
    if (p->items.back().child == 0) break;
    offset = p->items.back().child;
  }
  // Each level was pushed at its right-end child, one past its last entry, so stepping back by one
  // lands on an entry. An empty page gives -1 and is popped, and its parent steps back in turn.
  stack_.back().second -= 1;
  while (!stack_.empty() && stack_.back().second < 0) {
    stack_.pop_back();
    if (!stack_.empty()) stack_.back().second -= 1;
  }
  return !stack_.empty();
}

bool NtxIndex::first() {
  stack_.clear();
  return descendLeft(root_);
}

bool NtxIndex::last() {
  stack_.clear();
  return descendRight(root_);
}

bool NtxIndex::next() {
  if (stack_.empty()) return false;
  auto& [off, j] = stack_.back();
  Page* p = page(off);
  if (p->items[size_t(j) + 1].child) {
    // The number moves before the descent, so that climbing out of child j + 1 later finds entry j
    // + 1 next. It must also come first because descendLeft() pushes onto the stack, which can
    // leave the reference j dangling.
    j += 1;
    return descendLeft(p->items[size_t(j)].child);
  }
  j += 1;
  while (!stack_.empty() && stack_.back().second >= page(stack_.back().first)->count()) stack_.pop_back();
  return !stack_.empty();
}

bool NtxIndex::prev() {
  if (stack_.empty()) return false;
  auto& [off, j] = stack_.back();
  Page* p = page(off);
  // The branch keeps number j here: climbing back out of child j subtracts one and reaches entry j
  // - 1.
  if (p->items[size_t(j)].child) return descendRight(p->items[size_t(j)].child);
  j -= 1;
  while (!stack_.empty() && stack_.back().second < 0) {
    stack_.pop_back();
    if (!stack_.empty()) stack_.back().second -= 1;
  }
  return !stack_.empty();
}

uint32_t NtxIndex::curRec() const {
  if (stack_.empty()) return 0;
  const Page* p = cached(stack_.back().first);
  return p ? p->items[size_t(stack_.back().second)].rec : 0;
}

std::string NtxIndex::curKey() const {
  if (stack_.empty()) return {};
  const Page* p = cached(stack_.back().first);
  return p ? p->items[size_t(stack_.back().second)].key : std::string();
}

// Only the first key.size() bytes are compared, so a partial key finds the first entry that starts
// with it. On a miss the cursor rests on the next entry in order, or nowhere past the end. With
// after set, it passes all matches and the result is false.
bool NtxIndex::seek(std::string_view key, bool after, bool lastOne) {
  if (lastOne) {
    // The last entry of the key: the one before the first entry past it.
    seek(key, true, false);
    // With keys A, B, B, C, looking for the last B first lands on C and steps back to the second
    // B. If nothing follows the key, the candidate is the last entry of the index.
    if (!valid()) {
      if (!last()) return false;
    } else if (!prev()) {
      return false;
    }
    std::string k = curKey();
    return compare(std::string_view(k).substr(0, key.size()), key) == 0;
  }
  stack_.clear();
  uint32_t offset = root_;
  while (true) {
    if (stack_.size() > kMaxDepth) corrupt(path_, "index deeper than any valid tree");
    Page* p = page(offset);
    int lo = 0, hi = p->count();
    while (lo < hi) {
      int mid = (lo + hi) / 2;
      int c = compare(std::string_view(p->items[size_t(mid)].key).substr(0, key.size()), key);
      if (c < 0 || (after && c == 0))
        lo = mid + 1;
      else
        hi = mid;
    }
    // The search goes down to a leaf even when item lo matches, because earlier entries with the
    // same key may stand in its child. If the leaf has none, climbing returns to item lo.
    stack_.push_back({offset, lo});
    uint32_t child = p->items[size_t(lo)].child;
    if (!child) break;
    offset = child;
  }
  while (!stack_.empty() && stack_.back().second >= page(stack_.back().first)->count()) stack_.pop_back();
  if (stack_.empty()) return false;
  std::string k = curKey();
  return !after && compare(std::string_view(k).substr(0, key.size()), key) == 0;
}

// Walks the run of equal keys, so the cost grows with the number of duplicates. The key must have
// its full stored length: a shorter one can pass seek() but not the whole comparison here. On
// success the cursor stays on the entry.
bool NtxIndex::find(const std::string& key, uint32_t rec) {
  if (!seek(key, false, false)) return false;
  while (valid()) {
    std::string k = curKey();
    if (compare(k, key) != 0) return false;
    if (curRec() == rec) return true;
    next();
  }
  return false;
}

uint32_t NtxIndex::keyCount() {
  uint32_t n = 0;
  std::vector<uint32_t> todo{root_};
  size_t visited = 0;
  while (!todo.empty()) {
    uint32_t off = todo.back();
    todo.pop_back();
    // A sound tree reaches each page once, so more visits than the file has pages can only come
    // from damaged links.
    if (++visited > fileEnd_ / kPage + 1) corrupt(path_, "index pages form a cycle");
    Page* p = page(off);
    n += uint32_t(p->count());
    for (const Page::Item& item : p->items)
      if (item.child) todo.push_back(item.child);
  }
  return n;
}

// Counts from 1 by stepping back to the first entry, then puts the cursor back. It reads the whole
// tree once for the limit, so it is costly on a large index.
uint32_t NtxIndex::keyPosition() {
  if (stack_.empty()) return 0;
  auto saved = stack_;
  uint32_t limit = keyCount();  // pages shared between branches would make the walk endless
  stack_ = saved;
  uint32_t n = 1;
  while (prev())
    if (++n > limit) corrupt(path_, "index pages shared between branches");
  stack_ = saved;
  return n;
}

// ---- changes ----

// Where key k of record rec stands or would stand in a page: equal keys are kept in record order.
int NtxIndex::position(const Page& p, const std::string& k, uint32_t rec) const {
  int lo = 0, hi = p.count();
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    const Page::Item& it = p.items[size_t(mid)];
    int c = compare(it.key, k);
    if (c < 0 || (c == 0 && it.rec < rec))
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

void NtxIndex::insert(const std::string& key, uint32_t rec) {
  // In a unique index the first record with a key keeps it, and later ones are passed over without
  // an error.
  if (unique_ && seek(key, false, false)) return;
  std::string k = key;
  k.resize(size_t(keySize_), ' ');
  stack_.clear();
  uint32_t offset = root_;
  while (true) {
    if (stack_.size() > kMaxDepth) corrupt(path_, "index deeper than any valid tree");
    Page* p = page(offset);
    int lo = position(*p, k, rec);
    stack_.push_back({offset, lo});
    uint32_t child = p->items[size_t(lo)].child;
    if (!child) break;
    offset = child;
  }
  splitInsert(std::move(k), rec);
  stack_.clear();
  // In shared use end() marks the header on every write. An exclusive index gets nothing from
  // end(), so the mark is set here.
  headerDirty_ = headerDirty_ || !shared_;
}

// Inserts (key, rec) at the position on top of the stack, splitting full pages upwards.
void NtxIndex::splitInsert(std::string key, uint32_t rec) {
  uint32_t leftChild = 0;
  while (true) {
    auto [off, j] = stack_.back();
    stack_.pop_back();
    Page* p = page(off);
    Page::Item item;
    item.child = leftChild;
    item.rec = rec;
    item.key = std::move(key);
    // After a split below, the item that pointed to the split page moves one place right and still
    // points to it, now the right half. The new item before it carries the left half as its child.
    p->items.insert(p->items.begin() + j, std::move(item));
    p->dirty = true;
    if (p->count() <= maxItems_) return;
    // Split: the first half goes to a new page, the middle item moves up.
    int half = p->count() / 2;
    uint32_t leftOff = newPage();
    Page* left = page(leftOff);
    p = page(off);
    // With 50 items allowed, the 51st forces a split: items 0 to 24 go left, item 25 moves up and
    // 26 to 50 stay. The page keeps its offset, so its parent's link remains true.
    left->items.assign(p->items.begin(), p->items.begin() + half);
    Page::Item mid = std::move(p->items[size_t(half)]);
    Page::Item tail;
    // The middle item's child holds entries between the left half and the middle key, so it
    // becomes the right-end child of the left page.
    tail.child = mid.child;
    left->items.push_back(tail);
    p->items.erase(p->items.begin(), p->items.begin() + half + 1);
    key = std::move(mid.key);
    rec = mid.rec;
    leftChild = leftOff;
    if (stack_.empty()) {
      // The old root keeps its offset as the right child, and the tree grows by one level at the
      // top, which keeps all leaves at the same depth.
      uint32_t rootOff = newPage();
      Page* r = page(rootOff);
      Page::Item a;
      a.child = leftOff;
      a.rec = rec;
      a.key = std::move(key);
      Page::Item b;
      b.child = off;
      r->items.push_back(std::move(a));
      r->items.push_back(b);
      root_ = rootOff;
      headerDirty_ = true;
      return;
    }
  }
}

bool NtxIndex::remove(const std::string& key, uint32_t rec) {
  std::string k = key;
  k.resize(size_t(keySize_), ' ');
  stack_.clear();
  uint32_t offset = root_;
  while (true) {
    if (stack_.size() > kMaxDepth) corrupt(path_, "index deeper than any valid tree");
    Page* p = page(offset);
    int lo = position(*p, k, rec);
    stack_.push_back({offset, lo});
    // The entry may stand in a branch, so each level is tested on the way down, by key and record
    // together.
    if (lo < p->count() && p->items[size_t(lo)].rec == rec && compare(p->items[size_t(lo)].key, k) == 0) break;
    uint32_t child = p->items[size_t(lo)].child;
    if (!child) {
      stack_.clear();
      return false;
    }
    offset = child;
  }
  auto [off, j] = stack_.back();
  Page* p = page(off);
  if (p->items[size_t(j)].child) {
    // A branch entry is replaced by its predecessor, the last entry of the leaf to its left.
    uint32_t c = p->items[size_t(j)].child;
    while (true) {
      Page* q = page(c);
      // The path to the predecessor's leaf is pushed too, since the repair of an emptied leaf
      // finds its parent on the stack.
      stack_.push_back({c, q->count()});
      if (!q->items.back().child) break;
      c = q->items.back().child;
    }
    Page* leaf = page(stack_.back().first);
    if (leaf->count() == 0) corrupt(path_, "empty index page");
    Page::Item last = leaf->items[size_t(leaf->count() - 1)];
    p = page(off);
    p->items[size_t(j)].key = last.key;
    p->items[size_t(j)].rec = last.rec;
    p->dirty = true;
    stack_.back().second = leaf->count() - 1;
  }
  auto [leafOff, li] = stack_.back();
  Page* leaf = page(leafOff);
  leaf->items.erase(leaf->items.begin() + li);
  leaf->dirty = true;
  stack_.pop_back();
  if (leaf->count() == 0 && !stack_.empty()) {
    // An emptied leaf takes an entry from its parent: merged into a sibling with room, or
    // rotated through the parent from a full one.
    auto [parentOff, pj] = stack_.back();
    Page* parent = page(parentOff);
    if (pj > 0) {
      Page* left = page(parent->items[size_t(pj - 1)].child);
      parent = page(parentOff);
      leaf = page(leafOff);
      Page::Item sep = parent->items[size_t(pj - 1)];
      if (left->count() < maxItems_) {
        Page::Item down{0, sep.rec, sep.key};
        // The separator goes in before the left page's right-end item. The parent's next item then
        // takes over the link to the left page, and with the separator's removal nothing points to
        // the emptied leaf.
        left->items.insert(left->items.end() - 1, down);
        parent->items[size_t(pj)].child = sep.child;
        parent->items.erase(parent->items.begin() + (pj - 1));
        left->dirty = parent->dirty = true;
      } else {
        // With a full left page A, B, C and separator D, C moves up to the parent and D down into
        // the empty leaf, so the order is kept and no page is lost.
        Page::Item up = left->items[size_t(left->count() - 1)];
        left->items.erase(left->items.end() - 2);
        Page::Item down{0, sep.rec, sep.key};
        leaf->items.insert(leaf->items.begin(), down);
        parent->items[size_t(pj - 1)].key = up.key;
        parent->items[size_t(pj - 1)].rec = up.rec;
        left->dirty = parent->dirty = leaf->dirty = true;
      }
    } else if (parent->count() > 0) {
      Page* right = page(parent->items[1].child);
      parent = page(parentOff);
      leaf = page(leafOff);
      Page::Item sep = parent->items[0];
      if (right->count() < maxItems_) {
        Page::Item down{0, sep.rec, sep.key};
        right->items.insert(right->items.begin(), down);
        // The first item's child is the emptied leaf, so erasing the item drops the separator and
        // the link together.
        parent->items.erase(parent->items.begin());
        right->dirty = parent->dirty = true;
      } else {
        Page::Item up = right->items[0];
        right->items.erase(right->items.begin());
        Page::Item down{0, sep.rec, sep.key};
        leaf->items.insert(leaf->items.begin(), down);
        parent->items[0].key = up.key;
        parent->items[0].rec = up.rec;
        right->dirty = parent->dirty = leaf->dirty = true;
      }
    }
    parent = page(parentOff);
    // A root left without entries has a single child, which becomes the root, and the tree loses a
    // level.
    if (parent->count() == 0 && parentOff == root_ && parent->items[0].child) {
      root_ = parent->items[0].child;
      headerDirty_ = true;
    }
  }
  // Entries have moved between pages, so the old path is useless. The caller has to position the
  // cursor again.
  stack_.clear();
  return true;
}

void NtxIndex::bulkLoad(const std::vector<std::pair<std::string, uint32_t>>& sorted) {
  // Going through insert() applies the same padding, splitting and unique rule as for single
  // entries; in a unique index the first pair of each key in the list wins.
  for (const auto& [k, r] : sorted) insert(k, r);
}

}  // namespace tarvel::rdd
