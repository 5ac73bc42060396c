// PUBLIC and PRIVATE variables (see memvar.h).
#include "memvar.h"

#include <cctype>

#include "error.h"
#include "vm.h"

namespace tarvel {

namespace memvar_detail {
constinit PrivateStack g_privateStack;

PrivateStack::~PrivateStack() {
  for (PrivateEntry* e = begin_; e != end_; ++e) e->~PrivateEntry();
  if (begin_) ::operator delete(begin_, std::align_val_t{alignof(PrivateEntry)});
}

void PrivateStack::grow() {
  size_t count = size_;
  size_t capacity = count ? count * 2 : 64;
  auto* fresh = static_cast<PrivateEntry*>(
      ::operator new(capacity * sizeof(PrivateEntry), std::align_val_t{alignof(PrivateEntry)}));
  for (size_t i = 0; i < count; ++i) {
    new (fresh + i) PrivateEntry(std::move(begin_[i]));
    begin_[i].~PrivateEntry();
  }
  if (begin_) ::operator delete(begin_, std::align_val_t{alignof(PrivateEntry)});
  begin_ = fresh;
  end_ = fresh + count;
  capacity_ = fresh + capacity;
}
}

namespace {
using memvar_detail::PrivateEntry;
inline memvar_detail::PrivateStack& privates() { return memvar_detail::g_privateStack; }

// Case-insensitive wildcard match with * and ?, as RELEASE ALL LIKE uses.
bool wildMatch(std::string_view mask, std::string_view name) {
  size_t m = 0, n = 0, starM = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || std::toupper(static_cast<unsigned char>(mask[m])) == name[n])) {
      ++m;
      ++n;
    } else if (m < mask.size() && mask[m] == '*') {
      starM = m++;
      starN = n;
    } else if (starM != std::string_view::npos) {
      m = starM + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}
}  // namespace

void Memvars::declarePublic(Symbol* sym) {
  if (sym->memvar) return;
  auto* cell = make<RefCell>(Value::logical(false));
  cell->retain();
  sym->memvar = cell;
  sym->memvarOwner = 0;
}

void Memvars::declarePrivate(Symbol* sym, Value value) {
  uint32_t owner = Memvars::currentOwner();
  if (sym->memvar && sym->memvarOwner == owner) {
    sym->memvar->value = std::move(value);
    return;
  }
  RefCell* bound = sym->memvar;
  if (bound && bound->refCount() == 1) {
    privates().push_back({sym, bound, sym->memvarOwner, std::move(bound->value)});
    bound->value = std::move(value);
    sym->memvarOwner = owner;
    return;
  }
  privates().push_back({sym, bound, sym->memvarOwner, Value()});
  RefCell* cell = newCell(std::move(value));
  cell->retain();
  sym->memvar = cell;
  sym->memvarOwner = owner;
}

void Memvars::declarePrivateElsewise(Symbol* sym, const Value& value) { declarePrivate(sym, value); }

Value Memvars::get(Symbol* sym) {
  if (sym->memvar) return sym->memvar->value;
  return raiseSubst(EG_NOVAR, 1003, sym->name, Value());
}

void Memvars::put(Symbol* sym, Value value) {
  if (!sym->memvar) declarePrivate(sym);
  sym->memvar->value = std::move(value);
}

RefCell* Memvars::cell(Symbol* sym, bool create) {
  if (!sym->memvar && create) declarePrivate(sym);
  return sym->memvar;
}

void Memvars::release(Symbol* sym) {
  if (!sym->memvar) return;
  if (sym->memvarOwner != 0) {
    sym->memvar->value = Value();
    return;
  }
  sym->memvar->release();
  sym->memvar = nullptr;
}

void Memvars::releaseMatching(std::string_view mask, bool include) {
  uint32_t owner = Memvars::currentOwner();
  for (auto& e : privates()) {
    Symbol* s = e.symbol;
    if (s->memvar && s->memvarOwner == owner && wildMatch(mask, s->name) == include)
      s->memvar->value = Value();
  }
}

int Memvars::scope(Symbol* sym) {
  if (!sym) return HB_MV_NOT_FOUND;
  if (!sym->memvar) return HB_MV_UNKNOWN;
  if (sym->memvarOwner == 0) return HB_MV_PUBLIC;
  return sym->memvarOwner == Memvars::currentOwner() ? HB_MV_PRIVATE_LOCAL : HB_MV_PRIVATE_GLOBAL;
}

void Memvars::popPrivates(size_t height) {
  auto& stack = privates();
  while (stack.size() > height) {
    PrivateEntry& e = stack.back();
    Symbol* sym = e.symbol;
    RefCell* c = sym->memvar;
    if (c && c == e.hidden) {
      // Rebound in place: the hidden value comes back into the cell, unless a reference still
      // holds the variable, which then keeps the cell to itself.
      if (c->refCount() == 1) {
        c->value = std::move(e.hiddenValue);
      } else {
        RefCell* fresh = newCell(std::move(e.hiddenValue));
        fresh->retain();
        c->release();
        sym->memvar = fresh;
      }
    } else {
      if (c) {
        if (c->refCount() == 1)
          recycleCell(c);
        else
          c->release();
      }
      sym->memvar = e.hidden;
    }
    sym->memvarOwner = e.hiddenOwner;
    stack.pop_back();
  }
}

std::vector<Symbol*> Memvars::visiblePrivates() {
  std::vector<Symbol*> out;
  for (auto& e : privates())
    if (e.symbol->memvarOwner != 0) out.push_back(e.symbol);
  return out;
}

void Memvars::clearPrivates() { popPrivates(0); }

void Memvars::clearAll() {
  popPrivates(0);
  forEachSymbol([](Symbol* s) {
    if (s->memvar) {
      s->memvar->release();
      s->memvar = nullptr;
    }
  });
}

}  // namespace tarvel
