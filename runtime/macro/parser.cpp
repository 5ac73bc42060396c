// The macro compiler's parser (see parser.h).
#include "parser.h"

#include <algorithm>

namespace tarvel::macro {

namespace {

// How deep the parser may recurse (parentheses, braces, arguments, unary chains) and how tall
// the tree may grow (long operator chains build tall trees without recursing). Real expressions
// stay far below both; the limits only stop hostile or generated text from exhausting the stack.
constexpr int kMaxNesting = 100;
// grow() casts a depth to uint16_t, so a raised limit must still fit that type.
constexpr int kMaxDepth = 600;

// Binding power of the binary operators; 0 for tokens that are none. .NOT. sits between .AND.
// (2) and the relational level (4): its operand is parsed at level 3.
int precedence(Tok t) {
  switch (t) {
    case Tok::Or: return 1;
    case Tok::And: return 2;
    case Tok::Equal: case Tok::ExactEqual: case Tok::NotEqual: case Tok::Less: case Tok::LessEqual:
    case Tok::Greater: case Tok::GreaterEqual: case Tok::Dollar: return 4;
    case Tok::Plus: case Tok::Minus: return 5;
    case Tok::Star: case Tok::Slash: case Tok::Percent: return 6;
    case Tok::Power: return 7;
    default: return 0;
  }
}
constexpr int kNotOperandLevel = 3;

// Every operator listed here is absent from precedence(), which is why binary() stops in front of
// it and leaves it for expr() to handle.
bool isAssignOp(Tok t) {
  switch (t) {
    case Tok::Assign: case Tok::PlusAssign: case Tok::MinusAssign: case Tok::StarAssign:
    case Tok::SlashAssign: case Tok::PercentAssign: case Tok::PowerAssign: return true;
    default: return false;
  }
}

// Prefixes of MEMVAR and FIELD that name the pseudo-aliases (xBase keywords may be shortened to
// four letters).
bool isMemvarAlias(const std::string& n) { return n == "M" || n == "MEMV" || n == "MEMVA" || n == "MEMVAR"; }
// The match is exact and in upper case: FIEL is the pseudo-alias, while FIE or _FIEL falls through
// in aliased() and is taken as the name of a work area.
bool isFieldAlias(const std::string& n) { return n == "FIEL" || n == "FIELD" || n == "_FIELD"; }

class Parser {
 public:
  explicit Parser(const std::vector<Token>& tokens) : t_(tokens) {}

  // One list must use up the whole text. In "a b" the list ends after a, and the leftover b is
  // reported as unexpected; empty text fails earlier, in primary().
  AstPtr top() {
    AstPtr e = list();
    if (cur().kind != Tok::End) unexpected();
    return e;
  }

 private:
  // ---- token access ----
  const Token& cur() const { return t_[i_]; }
  // Looking past the end yields the last token again. The token vector must not be empty, or
  // size() - 1 wraps around.
  const Token& ahead(size_t n) const { return t_[std::min(i_ + n, t_.size() - 1)]; }
  // The cursor stays on the last token once it gets there, so cur() remains valid however often
  // this is called at the end.
  void next() {
    if (i_ + 1 < t_.size()) ++i_;
  }
  bool accept(Tok k) {
    if (cur().kind != k) return false;
    next();
    return true;
  }
  void expect(Tok k) {
    if (!accept(k)) fail(std::string("'") + tokenName(k) + "' expected");
  }
  // The reported position is that of the token under the cursor, so whether a check runs before or
  // after next() decides where the error points.
  [[noreturn]] void fail(const std::string& message) const { throw SyntaxError{message, cur().pos}; }
  [[noreturn]] void unexpected() const {
    const Token& t = cur();
    if (t.kind == Tok::End) fail("unexpected end of text");
    fail(std::string("unexpected ") + tokenName(t.kind));
  }

  // ---- tree building ----
  AstPtr node(AstKind k, uint32_t pos) { return std::make_unique<Ast>(k, pos); }
  // A parent becomes at least one level taller than the child. Depth is not passed further up
  // afterwards, so a child must be complete before it is attached; growing it later would leave
  // its ancestors with too small a depth and slip past the limit.
  void grow(Ast& parent, const Ast& child) {
    int d = child.depth + 1;
    if (d > kMaxDepth) fail("expression too complex");
    parent.depth = static_cast<uint16_t>(std::max<int>(parent.depth, d));
  }
  // The child must not be null: its depth is read before ownership moves into the slot.
  void setKid(Ast& parent, int slot, AstPtr child) {
    grow(parent, *child);
    parent.kids[slot] = std::move(child);
  }
  void addItem(Ast& parent, AstPtr child) {
    grow(parent, *child);
    parent.list.push_back(std::move(child));
  }

  // Counts recursion for as long as the guard lives. expr() and the prefix operators in unary()
  // hold one, and every recursive path of the grammar (parentheses, arguments, elements, indexes,
  // macro expressions) runs through one of them. A new recursive path that avoids both needs its
  // own guard.
  struct Nesting {
    explicit Nesting(Parser& p) : p(p) {
      if (++p.nesting_ > kMaxNesting) p.fail("expression nested too deeply");
    }
    ~Nesting() { --p.nesting_; }
    Parser& p;
  };

  // ---- grammar ----

  // e1, e2, ... : one expression, or a List whose value is the last.
  AstPtr list() {
    AstPtr first = expr();
    if (cur().kind != Tok::Comma) return first;
    AstPtr l = node(AstKind::List, first->pos);
    addItem(*l, std::move(first));
    while (accept(Tok::Comma)) addItem(*l, expr());
    return l;
  }

  // Assignments: right associative, below every other operator.
  AstPtr expr() {
    Nesting guard(*this);
    AstPtr left = binary(1);
    if (!isAssignOp(cur().kind)) return left;
    // Checked before the operator is consumed, so the error points at the operator. The whole left
    // side counts: in a + b := 1 the target is the sum, which is refused.
    if (!isAssignable(*left)) fail("invalid assignment target");
    AstPtr a = node(AstKind::Assign, cur().pos);
    a->op = cur().kind;
    next();
    setKid(*a, 0, std::move(left));
    // Recursing into expr() groups to the right: a := b := 3 becomes a := (b := 3). The guard of
    // each level is still held, so a long chain of assignments uses up the nesting limit.
    setKid(*a, 1, expr());
    return a;
  }

  // Precedence climbing: takes operators of minLevel and above and leaves weaker ones to the
  // caller. For 1 + 2 * 3, the plus (5) calls binary(6), which accepts the star (6) and returns 2
  // * 3. For 1 - 2 - 3, binary(6) returns just 2, and the loop wraps 1 - 2 as the left side of the
  // second minus. Recursion through the right operand alone is bounded by the number of levels, so
  // no guard is held here.
  AstPtr binary(int minLevel) {
    AstPtr left = unary();
    for (;;) {
      int level = precedence(cur().kind);
      if (level == 0 || level < minLevel) return left;
      AstPtr b = node(AstKind::Binary, cur().pos);
      b->op = cur().kind;
      next();
      setKid(*b, 0, std::move(left));
      setKid(*b, 1, binary(level + 1));  // every binary operator is left associative
      left = std::move(b);
    }
  }

  AstPtr unary() {
    const Token& t = cur();
    switch (t.kind) {
      case Tok::Minus:
      case Tok::Plus: {
        Nesting guard(*this);
        AstPtr u = node(AstKind::Unary, t.pos);
        u->op = t.kind;
        next();
        // The operand comes from unary(), not binary(), so a sign binds tighter than every binary
        // operator, Power included: a minus before 2 raised to 2 squares -2.
        setKid(*u, 0, unary());
        return u;
      }
      case Tok::Not: {
        Nesting guard(*this);
        AstPtr u = node(AstKind::Unary, t.pos);
        u->op = Tok::Not;
        next();
        // Relational operators go into the operand, logical ones do not: .NOT. a = b .AND. c reads
        // as (.NOT. (a = b)) .AND. c.
        setKid(*u, 0, binary(kNotOperandLevel));
        return u;
      }
      case Tok::Inc:
      case Tok::Dec: {
        Nesting guard(*this);
        AstPtr u = node(AstKind::IncDec, t.pos);
        u->op = t.kind;
        next();
        AstPtr target = unary();
        if (!isAssignable(*target)) fail("invalid operand of ++ or --");
        setKid(*u, 0, std::move(target));
        return u;
      }
      default:
        return postfix();
    }
  }

  // Each suffix wraps what was read so far, so a[1]:b->c style chains build from the inside out,
  // with the first primary at the bottom of the tree.
  AstPtr postfix() {
    AstPtr e = primary();
    for (;;) {
      switch (cur().kind) {
        case Tok::LBracket: {
          next();
          // a[i, j] is a[i][j]
          for (;;) {
            // For a[1, 2] the first pass builds Index(a, 1), and the comma sends the loop round
            // again with that node as the container of 2. The position is read from the container
            // before it is moved away.
            AstPtr ix = node(AstKind::Index, e->pos);
            setKid(*ix, 0, std::move(e));
            setKid(*ix, 1, expr());
            checkLiteralIndex(*ix);
            e = std::move(ix);
            if (accept(Tok::Comma)) continue;
            expect(Tok::RBracket);
            break;
          }
          break;
        }
        case Tok::Colon:
          e = send(std::move(e));
          break;
        case Tok::Arrow:
          e = aliased(std::move(e));
          break;
        case Tok::Inc:
        case Tok::Dec: {
          // The token is left unread when e cannot be assigned. No binary operator matches it
          // either, so the expression ends there and the caller reports it, as in 5++ or (x)++.
          if (!isAssignable(*e)) return e;
          AstPtr u = node(AstKind::IncDec, cur().pos);
          u->op = cur().kind;
          u->postfix = true;
          next();
          setKid(*u, 0, std::move(e));
          e = std::move(u);
          break;
        }
        default:
          return e;
      }
    }
  }

  // An index whose container is written as a literal is checked while compiling: a number, a
  // string, a date, a logical value, NIL or a codeblock cannot be indexed, and a constant
  // position outside a literal array is refused (the same holds for the literal arrays inside
  // one, reached by constant positions).
  void checkLiteralIndex(const Ast& ix) {
    // Looking through inner indexes lets nested literals be checked: in {{1, 2}, 3}[1][3] the base
    // reduces to {1, 2}, and 3 exceeds its size of 2. In {5}[1][1] it reduces to the literal 5,
    // which cannot be indexed at all.
    const Ast& base = reduced(*ix.kids[0]);
    if (base.kind == AstKind::Literal || base.kind == AstKind::Block || base.kind == AstKind::Empty)
      fail("this value cannot be indexed");
    // A position that is not constant skips the bounds check here. Testing n < 1 first keeps a
    // negative number from reaching the unsigned cast.
    int64_t n;
    if (base.kind == AstKind::Array && constantPosition(*ix.kids[1], &n) &&
        (n < 1 || static_cast<uint64_t>(n) > base.list.size()))
      fail("index out of the bounds of a literal array");
  }

  // What an expression stands for once the elements of literal arrays taken at constant
  // positions in range are looked up: the element itself, or the expression unchanged.
  static const Ast& reduced(const Ast& e) {
    // The result refers into the tree passed in and is valid only while that tree is.
    if (e.kind != AstKind::Index) return e;
    const Ast& outer = reduced(*e.kids[0]);
    int64_t n;
    if (outer.kind != AstKind::Array || !constantPosition(*e.kids[1], &n) || n < 1 ||
        static_cast<uint64_t>(n) > outer.list.size())
      return e;
    return *outer.list[static_cast<size_t>(n - 1)];
  }

  // A whole number written as a constant used as a position: a literal, with its sign, or a sum,
  // difference or product of such constants.
  static bool constantPosition(const Ast& e, int64_t* n) {
    // *n is meaningful only when the answer is true; a failed fold may still have written to it.
    if (e.kind == AstKind::Unary && (e.op == Tok::Minus || e.op == Tok::Plus) && e.kids[0]) {
      if (!constantPosition(*e.kids[0], n)) return false;
      if (e.op == Tok::Minus) *n = -*n;
      return true;
    }
    if (e.kind == AstKind::Binary && (e.op == Tok::Plus || e.op == Tok::Minus || e.op == Tok::Star)) {
      int64_t a, b;
      if (!constantPosition(*e.kids[0], &a) || !constantPosition(*e.kids[1], &b)) return false;
      // Two factors near 1e15 overflow 64 bits, so the product needs this test even though each
      // operand is bounded. As an example of folding, 3 - 2 * 2 gives 3 - 4 = -1, which
      // checkLiteralIndex() then refuses.
      bool overflow = e.op == Tok::Plus    ? __builtin_add_overflow(a, b, n)
                      : e.op == Tok::Minus ? __builtin_sub_overflow(a, b, n)
                                           : __builtin_mul_overflow(a, b, n);
      // Bounding each intermediate result keeps the negation above from overflowing.
      return !overflow && *n > -1000000000000000 && *n < 1000000000000000;
    }
    if (e.kind != AstKind::Literal || !e.value.isNumeric()) return false;
    double d = e.value.asDouble();
    if (d != static_cast<double>(static_cast<int64_t>(d)) || d > 1e15 || d < -1e15) return false;
    *n = static_cast<int64_t>(d);
    return true;
  }

  // receiver:message, receiver:message( args ), receiver:&cMsg, receiver:&( expr )( args )
  AstPtr send(AstPtr receiver) {
    AstPtr s = node(AstKind::Send, cur().pos);
    next();  // :
    // Slot 0 holds the receiver and slot 1 the expression of a computed message; a fixed name goes
    // to sym and a macro's text to parts, so just one of the three is filled.
    setKid(*s, 0, std::move(receiver));
    const Token& m = cur();
    if (m.kind == Tok::Ident) {
      s->sym = intern(m.text);
      next();
    } else if (m.kind == Tok::MacroName) {
      s->parts = m.parts;
      next();
    } else if (m.kind == Tok::MacroParen) {
      next();
      setKid(*s, 1, list());
      expect(Tok::RParen);
    } else {
      fail("message name expected after ':'");
    }
    if (accept(Tok::LParen)) {
      // Set even for empty parentheses, which is what separates o:msg := 1 from the refused
      // o:msg() := 1.
      s->hasArgs = true;
      arguments(*s);
    }
    return s;
  }

  // alias->field, alias->( expr ), with the pseudo-aliases M->, MEMVAR->, FIELD->.
  AstPtr aliased(AstPtr operand) {
    uint32_t pos = cur().pos;
    AliasKind kind;
    Symbol* aliasSym = nullptr;
    // Parentheses change the meaning: nArea->x names the alias nArea, while (nArea)->x evaluates
    // nArea to find the area. The name's node is dropped once its symbol is taken, so slot 0 gets
    // filled for Dynamic alone.
    if (operand->kind == AstKind::Name && !operand->parenthesized) {
      const std::string& n = operand->sym->name;
      kind = isMemvarAlias(n) ? AliasKind::Memvar : isFieldAlias(n) ? AliasKind::Field : AliasKind::Named;
      if (kind == AliasKind::Named) aliasSym = operand->sym;
      operand.reset();
    } else if ((operand->kind == AstKind::MacroName && !operand->parenthesized) || operand->parenthesized ||
               (operand->kind == AstKind::Literal && operand->value.isNumeric())) {
      kind = AliasKind::Dynamic;
    } else {
      fail("invalid alias");
    }
    next();  // ->
    const Token& f = cur();
    AstPtr a;
    if (f.kind == Tok::Ident || f.kind == Tok::MacroName) {
      a = node(AstKind::Alias, pos);
      if (f.kind == Tok::Ident)
        a->sym = intern(f.text);
      else
        a->parts = f.parts;
      // A parenthesized expression is accepted just for Named and Dynamic, so M->( expr ) and
      // FIELD->( expr ) fail with the message about a field name.
      next();
    } else if (f.kind == Tok::LParen && (kind == AliasKind::Named || kind == AliasKind::Dynamic)) {
      next();
      a = node(AstKind::AliasExpr, pos);
      setKid(*a, 1, list());
      expect(Tok::RParen);
    } else {
      fail("field name expected after '->'");
    }
    a->alias = kind;
    a->aliasSym = aliasSym;
    if (operand) setKid(*a, 0, std::move(operand));
    return a;
  }

  AstPtr primary() {
    const Token& t = cur();
    switch (t.kind) {
      case Tok::Number:
      case Tok::String:
      case Tok::Date:
      case Tok::Logical: {
        AstPtr l = node(AstKind::Literal, t.pos);
        l->value = t.kind == Tok::String ? Value::string(t.text) : t.value;
        next();
        return l;
      }
      case Tok::Ident: {
        uint32_t pos = t.pos;
        const std::string& name = t.text;
        // The parenthesis is tested before the special names, so IF without one is an ordinary
        // variable and NIL followed by one is parsed as a call.
        if (ahead(1).kind == Tok::LParen) {
          bool iif = name == "IIF" || name == "IF";
          AstPtr c = node(iif ? AstKind::Iif : AstKind::Call, pos);
          if (!iif) c->sym = intern(name);
          next();
          next();
          arguments(*c);
          if (iif) {
            if (c->list.size() != 3) fail("IIF() needs three arguments");
            // Depth was already counted when arguments() added the items, so they move without
            // setKid(). An omitted argument counts towards the three: IIF(a,,b) is accepted, with
            // an Empty node in the middle.
            for (int k = 0; k < 3; ++k) c->kids[k] = std::move(c->list[k]);
            // The moved-from entries are null pointers and must not stay in the list.
            c->list.clear();
          }
          return c;
        }
        if (name == "NIL") {
          next();
          return node(AstKind::Literal, pos);
        }
        AstPtr n = node(AstKind::Name, pos);
        n->sym = intern(name);
        next();
        return n;
      }
      case Tok::MacroName: {
        bool call = ahead(1).kind == Tok::LParen;
        AstPtr m = node(call ? AstKind::MacroCall : AstKind::MacroName, t.pos);
        m->parts = t.parts;
        next();
        if (call) {
          next();
          arguments(*m);
        }
        return m;
      }
      case Tok::MacroParen: {
        AstPtr m = node(AstKind::MacroExpr, t.pos);
        next();
        setKid(*m, 0, list());
        expect(Tok::RParen);
        return m;
      }
      case Tok::LParen: {
        next();
        AstPtr e = list();
        expect(Tok::RParen);
        // Parentheses get no node of their own, just this mark, which isAssignable(), aliased()
        // and reference() consult.
        e->parenthesized = true;
        return e;
      }
      case Tok::LBrace:
        return brace();
      default:
        unexpected();
    }
  }

  // After '(': arguments up to ')'. A missing argument is NIL; @ passes by reference.
  void arguments(Ast& call) {
    // f() has no arguments, but f(,) has two: an Empty before the comma and another before the
    // closing parenthesis.
    if (accept(Tok::RParen)) return;
    for (;;) {
      if (cur().kind == Tok::Comma || cur().kind == Tok::RParen)
        addItem(call, node(AstKind::Empty, cur().pos));
      else if (cur().kind == Tok::At)
        addItem(call, reference());
      else
        addItem(call, expr());
      if (accept(Tok::Comma)) continue;
      expect(Tok::RParen);
      return;
    }
  }

  AstPtr reference() {
    uint32_t pos = cur().pos;
    next();  // @
    // Parsing stops at a binary operator, so in f(@x + 1) arguments() finds the plus where it
    // expects a comma or ')'.
    AstPtr e = postfix();
    // @f() refers to the function itself; with any argument inside the parentheses it falls
    // through and is refused.
    if (e->kind == AstKind::Call && e->list.empty() && !e->parenthesized) {
      AstPtr f = node(AstKind::FuncRef, pos);
      f->sym = e->sym;
      return f;
    }
    // M->x qualifies because it is a memory variable with a fixed name. M->&c has no symbol, and
    // elements, fields and messages are refused.
    bool ok = !e->parenthesized && (e->kind == AstKind::Name || e->kind == AstKind::MacroName ||
                                   (e->kind == AstKind::Alias && e->alias == AliasKind::Memvar && e->sym));
    if (!ok) fail("only a variable can be passed by reference");
    AstPtr r = node(AstKind::Ref, pos);
    setKid(*r, 0, std::move(e));
    return r;
  }

  // { ... }: an array, a hash { k => v, ... } / {=>}, or a codeblock {| params | body }.
  AstPtr brace() {
    uint32_t pos = cur().pos;
    next();  // {
    if (cur().kind == Tok::Pipe) return block(pos);
    if (accept(Tok::HashArrow)) {
      expect(Tok::RBrace);
      return node(AstKind::Hash, pos);
    }
    // Must come before element(), which would answer Empty at the brace and turn {} into an array
    // of one element.
    if (accept(Tok::RBrace)) return node(AstKind::Array, pos);
    AstPtr first = element();
    // Array or hash is decided only here, by what follows the first element.
    if (cur().kind == Tok::HashArrow) {
      if (first->kind == AstKind::Empty) unexpected();
      AstPtr h = node(AstKind::Hash, pos);
      addItem(*h, std::move(first));
      for (;;) {
        expect(Tok::HashArrow);
        addItem(*h, expr());
        if (!accept(Tok::Comma)) break;
        // Keys and values alternate in one list, so its length is always even. Both are read by
        // expr(), so a trailing comma is an error in a hash, whereas {1,} is an array of two
        // elements.
        addItem(*h, expr());
      }
      expect(Tok::RBrace);
      return h;
    }
    AstPtr a = node(AstKind::Array, pos);
    addItem(*a, std::move(first));
    while (accept(Tok::Comma)) addItem(*a, element());
    expect(Tok::RBrace);
    return a;
  }

  AstPtr element() {
    // Nothing is consumed for a gap; the caller's loop still sees the comma or brace.
    if (cur().kind == Tok::Comma || cur().kind == Tok::RBrace) return node(AstKind::Empty, cur().pos);
    return expr();
  }

  AstPtr block(uint32_t pos) {
    AstPtr b = node(AstKind::Block, pos);
    next();  // |
    if (cur().kind != Tok::Pipe) {
      for (;;) {
        if (cur().kind != Tok::Ident) fail("parameter name expected");
        Symbol* p = intern(cur().text);
        // Parameters are compared as interned symbols, before next(), so the error points at the
        // repeated name.
        if (std::find(b->params.begin(), b->params.end(), p) != b->params.end()) fail("duplicate parameter " + p->name);
        b->params.push_back(p);
        next();
        if (!accept(Tok::Comma)) break;
      }
    }
    expect(Tok::Pipe);
    // An empty body leaves the list empty. Several expressions become separate items of the block
    // itself, without a List node around them.
    if (cur().kind != Tok::RBrace) {
      addItem(*b, expr());
      while (accept(Tok::Comma)) addItem(*b, expr());
    }
    expect(Tok::RBrace);
    return b;
  }

  // Borrowed, not copied: the tokens must outlive the parser, and the references returned by cur()
  // stay valid across next() because the vector is never changed.
  const std::vector<Token>& t_;
  size_t i_ = 0;
  int nesting_ = 0;
};

}  // namespace

// Judges the form only. A macro passes whatever its text turns out to be, since that is known only
// at run time.
bool isAssignable(const Ast& e) {
  if (e.parenthesized) return false;
  switch (e.kind) {
    case AstKind::Name:
    case AstKind::MacroName:
    case AstKind::MacroExpr:
    case AstKind::Index:
    case AstKind::Alias:
      return true;
    case AstKind::Send:
      return !e.hasArgs;
    default:
      return false;
  }
}

// Throws SyntaxError on bad text; the partly built tree is released by its owning pointers as the
// exception unwinds.
AstPtr parse(const std::vector<Token>& tokens) { return Parser(tokens).top(); }

}  // namespace tarvel::macro
