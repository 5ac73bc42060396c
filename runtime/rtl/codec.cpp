// Encodings of values and bytes: JSON (hb_jsonEncode/hb_jsonDecode), the run time's own binary
// serialization (hb_Serialize/hb_Deserialize), Base64, hexadecimal, and the checksums and digests
// CRC-32, MD5 and SHA-1.
//
// JSON maps xBase values onto JSON's few types: NIL is null, numbers are written exactly (integers
// as integers, other numbers in the shortest form that reads back to the same double), dates and
// timestamps become strings (DToS() and hb_TSToStr() forms), hashes become objects (keys written
// as text), and what JSON cannot hold (codeblocks, objects, pointers, an array that contains
// itself) becomes null. Decoding gives hashes for objects, arrays, strings (\u escapes as UTF-8),
// integers, and numbers with as many decimals as the text shows.
//
// The serialization is a byte format of our own, a tag per value, that brings back every value a
// script can hold, with its numeric width and decimals, and keeps shared arrays shared: the second
// time an array, hash or object is met, a reference to the first is written. That also makes cyclic
// structures round-trip. Codeblocks and pointers have no meaning outside the process and come back
// as NIL; objects come back as instances of the class of the same name when it exists. Decoding
// checks every length against the input, so damaged data gives NIL and never reads out of bounds.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "runtime/classes/classes.h"
#include "runtime/os/os.h"
#include "runtime/runtime.h"

namespace tarvel {

namespace {

constexpr int kMaxDepth = 1000;  // nesting beyond this is refused rather than risking the stack

// ---- JSON encoding ----

std::string shortestDouble(double d) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, d);
  std::string s(buf, r.ptr);
  // JSON has no "inf" or "nan"; callers have already sent those to null.
  return s;
}

void jsonString(std::string& out, std::string_view s) {
  out += '"';
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

std::string numberText(const Value& v) {
  if (v.isInteger()) return std::to_string(v.asInteger());
  double d = v.asDouble();
  if (!std::isfinite(d)) return "null";
  if (d == std::floor(d) && std::fabs(d) < 1e15) return std::to_string(static_cast<int64_t>(d));
  return shortestDouble(d);
}

std::string keyText(const Value& k) {
  if (k.isString()) return std::string(k.asString());
  if (k.isNumeric()) return numberText(k);
  if (k.isDate()) return dateToDtos(k.julian());
  if (k.isTimestamp()) return timestampToString(k.julian(), k.milliseconds(), true);
  return "";
}

class JsonWriter {
 public:
  explicit JsonWriter(int indent) : indent_(indent) {}
  std::string out;

  void write(const Value& in, int depth) {
    const Value& v = in.deref();
    switch (v.type()) {
      case Type::Logical: out += v.asLogical() ? "true" : "false"; return;
      case Type::Integer:
      case Type::Double: out += numberText(v); return;
      case Type::String: jsonString(out, v.asString()); return;
      case Type::Date: jsonString(out, dateToDtos(v.julian())); return;
      case Type::Timestamp: jsonString(out, timestampToString(v.julian(), v.milliseconds(), true)); return;
      case Type::Array:
      case Type::Hash:
        if (depth >= kMaxDepth || onPath(v)) break;
        path_.push_back(v.asHeap());
        if (v.isArray()) writeArray(*v.asArray(), depth);
        else writeHash(*v.asHash(), depth);
        path_.pop_back();
        return;
      default: break;
    }
    out += "null";
  }

 private:
  bool onPath(const Value& v) const {
    for (const HeapObject* h : path_)
      if (h == v.asHeap()) return true;
    return false;
  }
  void newline(int depth) {
    if (!indent_) return;
    out += '\n';
    out.append(static_cast<size_t>(depth * indent_), ' ');
  }
  void writeArray(const Array& a, int depth) {
    out += '[';
    for (size_t i = 0; i < a.items.size(); ++i) {
      if (i) out += ',';
      newline(depth + 1);
      write(a.items[i], depth + 1);
    }
    if (!a.items.empty()) newline(depth);
    out += ']';
  }
  void writeHash(const Hash& h, int depth) {
    out += '{';
    for (size_t i = 0; i < h.size(); ++i) {
      if (i) out += ',';
      newline(depth + 1);
      jsonString(out, keyText(h.at(i).first));
      out += indent_ ? ": " : ":";
      write(h.at(i).second, depth + 1);
    }
    if (h.size()) newline(depth);
    out += '}';
  }

  int indent_;
  std::vector<const HeapObject*> path_;
};

// ---- JSON decoding ----

void appendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : s_(text) {}

  bool value(Value& out, int depth) {
    skipSpace();
    if (pos_ >= s_.size() || depth >= kMaxDepth) return false;
    char c = s_[pos_];
    if (c == '{') return object(out, depth);
    if (c == '[') return array(out, depth);
    if (c == '"') {
      std::string str;
      if (!string(str)) return false;
      out = Value::string(str);
      return true;
    }
    if (c == '-' || (c >= '0' && c <= '9')) return number(out);
    if (word("true")) out = Value::logical(true);
    else if (word("false")) out = Value::logical(false);
    else if (word("null")) out = Value();
    else return false;
    return true;
  }

  void skipSpace() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r')) ++pos_;
  }
  size_t position() const { return pos_; }
  bool atEnd() const { return pos_ >= s_.size(); }

 private:
  bool word(std::string_view w) {
    if (s_.substr(pos_, w.size()) != w) return false;
    pos_ += w.size();
    return true;
  }

  bool hex4(uint32_t& v) {
    if (pos_ + 4 > s_.size()) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) {
      char c = s_[pos_++];
      v <<= 4;
      if (c >= '0' && c <= '9') v |= static_cast<uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') v |= static_cast<uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') v |= static_cast<uint32_t>(c - 'A' + 10);
      else return false;
    }
    return true;
  }

  bool string(std::string& out) {
    ++pos_;  // opening quote
    while (pos_ < s_.size()) {
      unsigned char c = static_cast<unsigned char>(s_[pos_++]);
      if (c == '"') return true;
      if (c < 0x20) return false;
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      if (pos_ >= s_.size()) return false;
      char e = s_[pos_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          uint32_t cp;
          if (!hex4(cp)) return false;
          if (cp >= 0xD800 && cp < 0xDC00 && s_.substr(pos_, 2) == "\\u") {
            size_t save = pos_;
            pos_ += 2;
            uint32_t low;
            if (hex4(low) && low >= 0xDC00 && low < 0xE000) cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            else pos_ = save;
          }
          appendUtf8(out, cp);
          break;
        }
        default: return false;
      }
    }
    return false;
  }

  bool number(Value& out) {
    size_t start = pos_;
    if (s_[pos_] == '-') ++pos_;
    auto digits = [&] {
      size_t d = pos_;
      while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
      return pos_ - d;
    };
    if (digits() == 0) return false;
    size_t decimals = 0;
    bool exponent = false;
    if (pos_ < s_.size() && s_[pos_] == '.') {
      ++pos_;
      decimals = digits();
      if (decimals == 0) return false;
    }
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      exponent = true;
      ++pos_;
      if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
      if (digits() == 0) return false;
    }
    std::string_view text = s_.substr(start, pos_ - start);
    if (!decimals && !exponent) {
      int64_t n;
      auto r = std::from_chars(text.data(), text.data() + text.size(), n);
      if (r.ec == std::errc() && r.ptr == text.data() + text.size()) {
        out = Value::integer(n);
        return true;
      }
    }
    double d = std::strtod(std::string(text).c_str(), nullptr);
    if (exponent) out = Value::number(d);
    else out = Value::number(d, static_cast<int>(std::min<size_t>(decimals, 15)));
    return true;
  }

  bool array(Value& out, int depth) {
    ++pos_;
    auto* a = make<Array>();
    out = Value::array(a);
    skipSpace();
    if (pos_ < s_.size() && s_[pos_] == ']') {
      ++pos_;
      return true;
    }
    for (;;) {
      Value item;
      if (!value(item, depth + 1)) return false;
      a->items.push_back(std::move(item));
      skipSpace();
      if (pos_ >= s_.size()) return false;
      char c = s_[pos_++];
      if (c == ']') return true;
      if (c != ',') return false;
    }
  }

  bool object(Value& out, int depth) {
    ++pos_;
    auto* h = make<Hash>();
    out = Value::hash(h);
    skipSpace();
    if (pos_ < s_.size() && s_[pos_] == '}') {
      ++pos_;
      return true;
    }
    for (;;) {
      skipSpace();
      std::string key;
      if (pos_ >= s_.size() || s_[pos_] != '"' || !string(key)) return false;
      skipSpace();
      if (pos_ >= s_.size() || s_[pos_++] != ':') return false;
      Value item;
      if (!value(item, depth + 1)) return false;
      h->set(Value::string(key), std::move(item));
      skipSpace();
      if (pos_ >= s_.size()) return false;
      char c = s_[pos_++];
      if (c == '}') return true;
      if (c != ',') return false;
    }
  }

  std::string_view s_;
  size_t pos_ = 0;
};

// ---- serialization ----

enum Tag : uint8_t {
  kNil = 'N', kTrue = 'T', kFalse = 'F', kInteger = 'I', kDouble = 'D', kString = 'C', kDate = 'd',
  kTimestamp = 't', kArray = 'A', kHash = 'H', kObject = 'O', kSymbol = 'S', kBackRef = 'R',
};

class Serializer {
 public:
  std::string out;

  void write(const Value& in, int depth) {
    const Value& v = in.deref();
    switch (v.type()) {
      case Type::Logical: out += static_cast<char>(v.asLogical() ? kTrue : kFalse); return;
      case Type::Integer:
        out += static_cast<char>(kInteger);
        put64(static_cast<uint64_t>(v.asInteger()));
        put16(static_cast<uint16_t>(v.width()));
        return;
      case Type::Double: {
        out += static_cast<char>(kDouble);
        double d = v.asDouble();
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        put64(bits);
        put16(static_cast<uint16_t>(v.width()));
        out += static_cast<char>(v.decimals());
        return;
      }
      case Type::String: out += static_cast<char>(kString); putBytes(v.asString()); return;
      case Type::Date: out += static_cast<char>(kDate); put32(static_cast<uint32_t>(v.julian())); return;
      case Type::Timestamp:
        out += static_cast<char>(kTimestamp);
        put32(static_cast<uint32_t>(v.julian()));
        put32(static_cast<uint32_t>(v.milliseconds()));
        return;
      case Type::Symbol: out += static_cast<char>(kSymbol); putBytes(v.asSymbol()->name); return;
      case Type::Array:
      case Type::Hash:
      case Type::Object: {
        auto seen = ids_.find(v.asHeap());
        if (seen != ids_.end()) {
          out += static_cast<char>(kBackRef);
          put32(seen->second);
          return;
        }
        if (depth >= kMaxDepth) break;
        ids_.emplace(v.asHeap(), static_cast<uint32_t>(ids_.size()));
        if (v.isArray()) {
          out += static_cast<char>(kArray);
          put32(static_cast<uint32_t>(v.asArray()->size()));
          for (const Value& item : v.asArray()->items) write(item, depth + 1);
        } else if (v.isHash()) {
          writeHash(*v.asHash(), depth);
        } else {
          settleData(v.asObject());
          const Object& o = *v.asObject();
          out += static_cast<char>(kObject);
          putBytes(o.cls->name);
          put32(static_cast<uint32_t>(o.data.size()));
          for (const Value& item : o.data) write(item, depth + 1);
        }
        return;
      }
      default: break;  // NIL, codeblocks, pointers
    }
    out += static_cast<char>(kNil);
  }

 private:
  void writeHash(const Hash& h, int depth) {
    out += static_cast<char>(kHash);
    out += static_cast<char>((h.caseMatch ? 1 : 0) | (h.autoAdd ? 2 : 0) | (h.binary ? 4 : 0) |
                             (h.keepOrder ? 8 : 0) | (h.hasDefault ? 16 : 0));
    put32(static_cast<uint32_t>(h.size()));
    for (size_t i = 0; i < h.size(); ++i) {
      write(h.at(i).first, depth + 1);
      write(h.at(i).second, depth + 1);
    }
    if (h.hasDefault) write(h.defaultValue, depth + 1);
  }
  void put16(uint16_t v) {
    for (int i = 0; i < 2; ++i) out += static_cast<char>(v >> (8 * i));
  }
  void put32(uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i));
  }
  void put64(uint64_t v) {
    for (int i = 0; i < 8; ++i) out += static_cast<char>(v >> (8 * i));
  }
  void putBytes(std::string_view s) {
    put32(static_cast<uint32_t>(s.size()));
    out.append(s);
  }

  std::unordered_map<const HeapObject*, uint32_t> ids_;
};

class Deserializer {
 public:
  explicit Deserializer(std::string_view data) : s_(data) {}

  bool read(Value& out, int depth) {
    uint8_t tag;
    if (depth >= kMaxDepth || !get8(tag)) return false;
    switch (tag) {
      case kNil: out = Value(); return true;
      case kTrue: out = Value::logical(true); return true;
      case kFalse: out = Value::logical(false); return true;
      case kInteger: {
        uint64_t n;
        uint16_t w;
        if (!get64(n) || !get16(w)) return false;
        out = Value::integer(static_cast<int64_t>(n), w);
        return true;
      }
      case kDouble: {
        uint64_t bits;
        uint16_t w;
        uint8_t dec;
        if (!get64(bits) || !get16(w) || !get8(dec)) return false;
        double d;
        std::memcpy(&d, &bits, sizeof d);
        out = Value::number(d, w, dec);
        return true;
      }
      case kString: {
        std::string_view bytes;
        if (!getBytes(bytes)) return false;
        out = Value::string(bytes);
        return true;
      }
      case kSymbol: {
        std::string_view bytes;
        if (!getBytes(bytes)) return false;
        out = Value::symbol(intern(bytes));
        return true;
      }
      case kDate: {
        uint32_t j;
        if (!get32(j)) return false;
        out = Value::date(static_cast<int32_t>(j));
        return true;
      }
      case kTimestamp: {
        uint32_t j, ms;
        if (!get32(j) || !get32(ms)) return false;
        out = Value::timestamp(static_cast<int32_t>(j), static_cast<int32_t>(ms));
        return true;
      }
      case kBackRef: {
        uint32_t id;
        if (!get32(id) || id >= seen_.size()) return false;
        out = seen_[id];
        return true;
      }
      case kArray: {
        uint32_t n;
        if (!get32(n) || n > remaining()) return false;  // every element takes a byte at least
        auto* a = make<Array>();
        out = Value::array(a);
        seen_.push_back(out);
        a->items.reserve(n);
        for (uint32_t i = 0; i < n; ++i) {
          Value item;
          if (!read(item, depth + 1)) return false;
          a->items.push_back(std::move(item));
        }
        return true;
      }
      case kHash: return readHash(out, depth);
      case kObject: return readObject(out, depth);
      default: return false;
    }
  }

  bool atEnd() const { return pos_ == s_.size(); }

 private:
  bool readHash(Value& out, int depth) {
    uint8_t flags;
    uint32_t n;
    if (!get8(flags) || !get32(n) || n > remaining() / 2) return false;
    auto* h = make<Hash>();
    out = Value::hash(h);
    seen_.push_back(out);
    h->caseMatch = flags & 1;
    h->autoAdd = flags & 2;
    h->binary = flags & 4;
    h->keepOrder = flags & 8;
    h->reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
      Value key, value;
      if (!read(key, depth + 1) || !read(value, depth + 1) || !Hash::validKey(key)) return false;
      h->set(key, std::move(value));
    }
    if (flags & 16) {
      if (!read(h->defaultValue, depth + 1)) return false;
      h->hasDefault = true;
    }
    return true;
  }

  bool readObject(Value& out, int depth) {
    std::string_view name;
    uint32_t n;
    if (!getBytes(name) || !get32(n) || n > remaining()) return false;
    Class* cls = findClass(name);
    // Reserve the object's place first, so that references back to it inside its data resolve.
    size_t slot = seen_.size();
    seen_.push_back(cls ? instantiate(cls) : Value());
    out = seen_[slot];
    for (uint32_t i = 0; i < n; ++i) {
      Value item;
      if (!read(item, depth + 1)) return false;
      if (cls && i < out.asObject()->data.size()) out.asObject()->data[i] = std::move(item);
    }
    return true;
  }

  size_t remaining() const { return s_.size() - pos_; }
  bool get8(uint8_t& v) {
    if (remaining() < 1) return false;
    v = static_cast<uint8_t>(s_[pos_++]);
    return true;
  }
  template <class T>
  bool getLE(T& v, int bytes) {
    if (remaining() < static_cast<size_t>(bytes)) return false;
    v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<T>(static_cast<uint8_t>(s_[pos_++])) << (8 * i);
    return true;
  }
  bool get16(uint16_t& v) { return getLE(v, 2); }
  bool get32(uint32_t& v) { return getLE(v, 4); }
  bool get64(uint64_t& v) { return getLE(v, 8); }
  bool getBytes(std::string_view& out) {
    uint32_t n;
    if (!get32(n) || n > remaining()) return false;
    out = s_.substr(pos_, n);
    pos_ += n;
    return true;
  }

  std::string_view s_;
  size_t pos_ = 0;
  std::vector<Value> seen_;
};

// ---- Base64 and hexadecimal ----

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64Encode(std::string_view in, size_t lineLength) {
  std::string out;
  out.reserve((in.size() + 2) / 3 * 4);
  size_t onLine = 0;
  auto put = [&](char c) {
    if (lineLength && onLine == lineLength) {
      out += "\r\n";
      onLine = 0;
    }
    out += c;
    ++onLine;
  };
  for (size_t i = 0; i < in.size(); i += 3) {
    uint32_t n = static_cast<uint32_t>(static_cast<uint8_t>(in[i])) << 16;
    if (i + 1 < in.size()) n |= static_cast<uint32_t>(static_cast<uint8_t>(in[i + 1])) << 8;
    if (i + 2 < in.size()) n |= static_cast<uint8_t>(in[i + 2]);
    put(kBase64[(n >> 18) & 63]);
    put(kBase64[(n >> 12) & 63]);
    put(i + 1 < in.size() ? kBase64[(n >> 6) & 63] : '=');
    put(i + 2 < in.size() ? kBase64[n & 63] : '=');
  }
  return out;
}

// Characters outside the alphabet (line breaks, blanks) are skipped; decoding stops at '='.
std::string base64Decode(std::string_view in) {
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (char c : in) {
    if (c == '=') break;
    const char* p = c ? std::strchr(kBase64, c) : nullptr;
    if (!p) continue;
    bits = (bits << 6) | static_cast<uint32_t>(p - kBase64);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

std::string toHex(std::string_view bytes, bool upperCase, std::string_view separator = {}) {
  const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * (2 + separator.size()));
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += separator;
    auto b = static_cast<uint8_t>(bytes[i]);
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// ---- CRC-32 ----

uint32_t crc32(std::string_view data, uint32_t start) {
  static const auto table = [] {
    std::vector<uint32_t> t(256);
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t crc = ~start;
  for (char ch : data) crc = table[(crc ^ static_cast<uint8_t>(ch)) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// ---- MD5 (RFC 1321) and SHA-1 (FIPS 180) ----

uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// What the two digests share: the message is cut into 64-byte blocks, and the last one is padded
// with 0x80, zeros and the message's length in bits. MD5 reads and writes its words little-endian,
// SHA-1 big-endian. Impl supplies compress(words) and its state h_.
template <class Impl, bool BigEndian>
class BlockDigest {
 public:
  void update(std::string_view data) {
    for (char c : data) {
      block_[fill_++] = static_cast<uint8_t>(c);
      if (fill_ == 64) {
        uint32_t words[16];
        for (int i = 0; i < 16; ++i) words[i] = word(block_ + i * 4);
        static_cast<Impl*>(this)->compress(words);
        fill_ = 0;
      }
    }
    length_ += data.size();
  }
  std::string digest() {
    uint64_t bits = length_ * 8;
    update(std::string_view("\x80", 1));
    while (fill_ != 56) update(std::string_view("\0", 1));
    std::string tail;
    for (int i = 0; i < 8; ++i) tail += static_cast<char>(bits >> (8 * (BigEndian ? 7 - i : i)));
    update(tail);
    std::string out;
    for (uint32_t v : static_cast<Impl*>(this)->h_)
      for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * (BigEndian ? 3 - i : i)));
    return out;
  }

 private:
  static uint32_t word(const uint8_t* p) {
    return BigEndian ? (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]
                     : (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
  }
  uint8_t block_[64] = {};
  size_t fill_ = 0;
  uint64_t length_ = 0;
};

class Md5 : public BlockDigest<Md5, false> {
 public:
  uint32_t h_[4] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};

  void compress(const uint32_t* m) {
    // The additive constants are the integer parts of 2^32 * |sin(i + 1)|.
    static const auto sines = [] {
      std::vector<uint32_t> t(64);
      for (int i = 0; i < 64; ++i) t[i] = static_cast<uint32_t>(std::fabs(std::sin(i + 1.0)) * 4294967296.0);
      return t;
    }();
    static const int shifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
    uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3];
    for (int i = 0; i < 64; ++i) {
      int round = i / 16;
      uint32_t f;
      int g;
      switch (round) {
        case 0: f = (b & c) | (~b & d); g = i; break;
        case 1: f = (d & b) | (~d & c); g = (5 * i + 1) % 16; break;
        case 2: f = b ^ c ^ d; g = (3 * i + 5) % 16; break;
        default: f = c ^ (b | ~d); g = (7 * i) % 16; break;
      }
      uint32_t next = b + rotl(a + f + sines[static_cast<size_t>(i)] + m[g], shifts[round][i % 4]);
      a = d;
      d = c;
      c = b;
      b = next;
    }
    h_[0] += a;
    h_[1] += b;
    h_[2] += c;
    h_[3] += d;
  }
};

class Sha1 : public BlockDigest<Sha1, true> {
 public:
  uint32_t h_[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};

  void compress(const uint32_t* m) {
    uint32_t w[80];
    for (int i = 0; i < 16; ++i) w[i] = m[i];
    for (int i = 16; i < 80; ++i) w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4];
    for (int i = 0; i < 80; ++i) {
      uint32_t f, k;
      if (i < 20) {
        f = (b & c) | (~b & d);
        k = 0x5A827999;
      } else if (i < 40) {
        f = b ^ c ^ d;
        k = 0x6ED9EBA1;
      } else if (i < 60) {
        f = (b & c) | (b & d) | (c & d);
        k = 0x8F1BBCDC;
      } else {
        f = b ^ c ^ d;
        k = 0xCA62C1D6;
      }
      uint32_t t = rotl(a, 5) + f + e + k + w[i];
      e = d;
      d = c;
      c = rotl(b, 30);
      b = a;
      a = t;
    }
    h_[0] += a;
    h_[1] += b;
    h_[2] += c;
    h_[3] += d;
    h_[4] += e;
  }
};

Value digestResult(const std::string& raw, const Args& args) {
  return Value::string(args.logical(2, false) ? raw : toHex(raw, false));
}

}  // namespace

// hb_jsonEncode( xValue [, lHuman | nIndent] ): JSON text; lHuman indents by two blanks.
TARVEL_FUNCTION(HB_JSONENCODE) {
  int indent = 0;
  if (args[2].isLogical() && args[2].asLogical()) indent = 2;
  else if (args.isNumeric(2)) indent = static_cast<int>(std::clamp<int64_t>(args.integer(2), 0, 16));
  JsonWriter w(indent);
  w.write(args[1], 0);
  return Value::string(w.out);
}

// hb_jsonDecode( cJson [, @xValue] ): with a reference, stores the value there and answers how
// many bytes it took (0 for invalid text); without one, answers the value (NIL for invalid text).
TARVEL_FUNCTION(HB_JSONDECODE) {
  Value result;
  size_t used = 0;
  if (args.isString(1)) {
    JsonReader r(args.string(1));
    Value v;
    if (r.value(v, 0)) {
      used = r.position();
      r.skipSpace();
      if (args.isRef(2) || r.atEnd()) result = std::move(v);
      else used = 0;
    }
  }
  if (args.isRef(2)) {
    args.setRef(2, used ? result : Value());
    return Value::integer(static_cast<int64_t>(used));
  }
  return used ? result : Value();
}

TARVEL_FUNCTION(HB_SERIALIZE) {
  Serializer s;
  s.write(args[1], 0);
  return Value::string(s.out);
}

TARVEL_FUNCTION(HB_DESERIALIZE) {
  if (!args.isString(1)) return Value();
  Deserializer d(args.string(1));
  Value v;
  if (!d.read(v, 0)) return Value();
  return v;
}

// hb_Base64Encode( cData [, nLineLength] ): lines of nLineLength characters joined by CR LF.
TARVEL_FUNCTION(HB_BASE64ENCODE) {
  size_t line = static_cast<size_t>(std::max<int64_t>(args.integer(2, 0), 0));
  return Value::string(base64Encode(args.string(1), line));
}

TARVEL_FUNCTION(HB_BASE64DECODE) { return Value::string(base64Decode(args.string(1))); }

// hb_StrToHex( cData [, cSeparator] ) and hb_HexToStr( cHex ): two digits a byte.
TARVEL_FUNCTION(HB_STRTOHEX) { return Value::string(toHex(args.string(1), true, args.string(2))); }

TARVEL_FUNCTION(HB_HEXTOSTR) {
  std::string out;
  int nibble = -1;
  for (char c : args.string(1)) {
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else continue;  // separators
    if (nibble < 0) {
      nibble = v;
    } else {
      out += static_cast<char>(nibble * 16 + v);
      nibble = -1;
    }
  }
  return Value::string(out);
}

// hb_CRC32( cData [, nStartCrc] ): continuing from nStartCrc checksums data given in pieces.
TARVEL_FUNCTION(HB_CRC32) {
  uint32_t start = static_cast<uint32_t>(args.integer(2, 0));
  return Value::integer(crc32(args.string(1), start));
}

// hb_MD5( cData [, lRaw] ) and hb_SHA1( cData [, lRaw] ): lower-case hex, or the raw bytes.
TARVEL_FUNCTION(HB_MD5) {
  Md5 m;
  m.update(args.string(1));
  return digestResult(m.digest(), args);
}

TARVEL_FUNCTION(HB_SHA1) {
  Sha1 s;
  s.update(args.string(1));
  return digestResult(s.digest(), args);
}

// hb_MD5File( cFile [, lRaw] ): the digest of a file's bytes, "" when it cannot be read.
TARVEL_FUNCTION(HB_MD5FILE) {
  if (!args.isString(1)) return Value::string("");
  os::FileHandle h = os::openFile(std::string(args.string(1)), os::kOpenRead | os::kShareDenyNone);
  if (h == os::kBadHandle) return Value::string("");
  Md5 m;
  std::string buffer(1 << 16, '\0');
  bool good = true;
  for (;;) {
    int64_t n = os::readFile(h, buffer.data(), static_cast<int64_t>(buffer.size()));
    if (n < 0) good = false;
    if (n <= 0) break;
    m.update(std::string_view(buffer.data(), static_cast<size_t>(n)));
  }
  os::closeFile(h);
  return good ? digestResult(m.digest(), args) : Value::string("");
}

}  // namespace tarvel
