// The class system: declaring classes from C++ and through HBClass, sends, inheritance, casts,
// scopes, class data, the errors of messages nobody understands, the object functions.
#include <gtest/gtest.h>

#include <functional>

#include "runtime/runtime.h"

using namespace tarvel;

namespace {

Value str(const char* s) { return Value::string(s); }
Value num(int64_t n) { return Value::integer(n); }
// A value that is not text becomes its class name in angle brackets, for example "<NUMERIC>" for
// 5. A result of the wrong type then shows up as a readable mismatch.
std::string text(const Value& v) { return v.isString() ? std::string(v.asString()) : "<" + className(v) + ">"; }

Value call(const char* fn, std::vector<Value> args = {}) { return callFunction(fn, std::move(args)); }

// Runs body and answers the error it raised (genCode 0 when it raised none).
ErrorView errorOf(const std::function<void()>& body) {
  // Stays NIL when the body raises nothing, which is why it is turned into a view only after
  // catchErrors reports an error.
  Value e;
  if (!catchErrors(body, &e)) return ErrorView{};
  return ErrorView::of(e);
}

// Answers 0 when the error has no argument array, so callers can check the count before they
// index.
size_t argCount(const ErrorView& e) { return e.args.isArray() ? e.args.asArray()->size() : 0; }

// Expects an array value. Elements go through text(), so one that is not a string appears as its
// bracketed class name.
std::vector<std::string> strings(const Value& list) {
  std::vector<std::string> out;
  for (const Value& v : list.asArray()->items) out.push_back(text(v));
  return out;
}

// A block whose C++ body sees the arguments (an inline method's first one is Self).
Value block(std::function<Value(Args&)> fn) { return nativeBlock(std::move(fn)); }

}  // namespace

// ---- sends, data, errors ----

TEST(Classes, DataIsReadAndAssignedBySendAndEachObjectHasItsOwn) {
  Class* cls = ClassBuilder("TCARGO").data("CARGO").data("NCOUNT", num(5)).data("AITEMS", Value::array(make<Array>())).create();
  // Two objects of one class, so that a value assigned to one can be checked against the untouched
  // other.
  Value a = instantiate(cls), b = instantiate(cls);
  EXPECT_EQ(send(a, "NCOUNT").asInteger(), 5);
  EXPECT_EQ(send(a, "_CARGO", {str("x")}).asString(), "x");  // an assignment answers the value
  EXPECT_EQ(text(send(a, "cargo")), "x");                       // messages are case-insensitive
  EXPECT_TRUE(send(b, "CARGO").isNil());
  // An array initial value is copied per object.
  EXPECT_FALSE(send(a, "AITEMS").sameReference(send(b, "AITEMS")));
  // A reference argument is read through.
  Value cell = Value::ref(make<RefCell>(num(7)));
  // The member must receive the 7 inside the cell, not the cell itself.
  send(a, "_NCOUNT", {cell});
  EXPECT_EQ(send(a, "NCOUNT").asInteger(), 7);
}

TEST(Classes, MessagesNobodyUnderstandsRaiseTheNoMethodErrors) {
  Class* cls = ClassBuilder("TPLAIN").data("X").create();
  Value o = instantiate(cls);
  // The message and the operation differ on purpose. An assignment is sent with a leading
  // underscore, which the error leaves out, and it has its own codes: "_NOSUCH" gives 1005 for
  // NOSUCH, a plain message gives 1004.
  struct Case {
    Value receiver;
    const char* message;
    std::vector<Value> args;
    int genCode, subCode;
    const char* operation;
  };
  const Case cases[] = {
      {o, "NOSUCH", {num(1), num(2)}, EG_NOMETHOD, 1004, "NOSUCH"},
      {o, "_NOSUCH", {num(1)}, EG_NOVARMETHOD, 1005, "NOSUCH"},
      {Value(), "EVAL", {}, EG_NOMETHOD, 1004, "EVAL"},
      {num(3), "EVAL", {str("a")}, EG_NOMETHOD, 1004, "EVAL"},
      {str("abc"), "UPPER", {}, EG_NOMETHOD, 1004, "UPPER"},
      {Value::array(make<Array>()), "_LEN", {num(1)}, EG_NOVARMETHOD, 1005, "LEN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<Value> args = c.args;
    ErrorView e = errorOf([&] { send(c.receiver, c.message, args); });
    EXPECT_EQ(e.genCode, c.genCode);
    EXPECT_EQ(e.subCode, c.subCode);
    EXPECT_EQ(e.subSystem, "BASE");
    EXPECT_EQ(e.operation, c.operation);
    ASSERT_EQ(argCount(e), c.args.size() + 1);  // the receiver, then the arguments
    // Compares class names, as the receivers range from NIL to an object and have no common
    // accessor for their values.
    EXPECT_EQ(className(e.args.asArray()->items[0]), className(c.receiver));
  }
  EXPECT_EQ(errorOf([&] { send(o, "NOSUCH"); }).description, "No exported method");
}

TEST(Classes, TheErrorBlockAnswerIsTheResultOfAFailedSend) {
  // The block returns instead of breaking, so the send completes and its caller gets "substitute".
  // The old block is kept because the setting outlasts this test.
  Value previous = setErrorBlock(block([](Args&) { return str("substitute"); }));
  Value o = instantiate(ClassBuilder("TSUBST").create());
  EXPECT_EQ(text(send(o, "WHATEVER")), "substitute");
  setErrorBlock(previous);
}

TEST(Classes, EveryValueAnswersClassNameAndClassH) {
  Class* cls = ClassBuilder("TNAMED").create();
  struct Case {
    Value v;
    const char* name;
  };
  // One value for each built-in kind and one real object. An integer and a decimal number share
  // the name NUMERIC.
  const Case cases[] = {
      {Value(), "NIL"},
      {Value::logical(true), "LOGICAL"},
      {num(1), "NUMERIC"},
      {Value::number(1.5, 1), "NUMERIC"},
      {str("a"), "CHARACTER"},
      {Value::date(2450000), "DATE"},
      {Value::timestamp(2450000, 5), "TIMESTAMP"},
      {Value::array(make<Array>()), "ARRAY"},
      {Value::hash(make<Hash>()), "HASH"},
      {block([](Args&) { return Value(); }), "BLOCK"},
      {Value::pointer(nullptr), "POINTER"},
      {Value::symbol(intern("QOUT")), "SYMBOL"},
      {instantiate(cls), "TNAMED"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text(send(c.v, "ClassName")), c.name);
    // Built-in values have no class handle and answer 0. The object answers the handle of TNAMED,
    // which the lines after the loop turn back into the class and its name.
    EXPECT_EQ(send(c.v, "ClassH").asInteger(), c.v.isObject() ? int64_t(cls->handle) : 0);
  }
  EXPECT_EQ(classByHandle(cls->handle), cls);
  EXPECT_EQ(text(call("__CLASSNAME", {num(cls->handle)})), "TNAMED");
}

TEST(Classes, BlocksAnswerEvalAndSymbolsExec) {
  // Packs the argument count and the first argument into one number: two arguments starting with 4
  // give 2 * 10 + 4 = 24. The block is not passed to itself, or the count would be 3.
  Value b = block([](Args& a) { return Value::integer(a.count() * 10 + a.integer(1)); });
  EXPECT_EQ(send(b, "EVAL", {num(4), num(0)}).asInteger(), 24);
  // The symbol names the class function HBOBJECT, so EXEC calls that function and the result is an
  // object of that class.
  Value sym = Value::symbol(intern("HBOBJECT"));
  EXPECT_EQ(text(send(sym, "NAME")), "HBOBJECT");
  EXPECT_EQ(className(send(sym, "EXEC")), "HBOBJECT");
}

TEST(Classes, ARegisteredScalarClassAnswersForEveryValueOfItsType) {
  // Written like any class, but its Self is a date value and not an object, so the method reads
  // a[1] directly.
  Class* dates = ClassBuilder("TDATEMETHODS")
                     .inlineMethod("JULIAN", block([](Args& a) { return Value::integer(a[1].julian()); }))
                     .create();
  Value d = Value::date(2451545);
  // Before the registration a date does not know the message, which proves that the later answer
  // comes from the registered class.
  EXPECT_EQ(errorOf([&] { send(d, "JULIAN"); }).subCode, 1004);
  // Takes effect by type, so d answers from now on although it was made earlier.
  setScalarClass(Type::Date, dates);
  EXPECT_EQ(send(d, "JULIAN").asInteger(), 2451545);
  EXPECT_TRUE(call("__OBJHASMSG", {d, str("JULIAN")}).asLogical());
  // The registered class adds messages but not its name: a date still calls itself DATE, not
  // TDATEMETHODS.
  EXPECT_EQ(text(send(d, "CLASSNAME")), "DATE");
  // The registration applies to dates everywhere, so it is removed again, and the last check
  // confirms that the message is gone.
  setScalarClass(Type::Date, nullptr);
  EXPECT_FALSE(call("__OBJHASMSG", {d, str("JULIAN")}).asLogical());
}

// ---- methods ----

namespace {
// A native method gets Self apart from the arguments, so the message's first argument is number 1
// here, whereas an inline block finds it at 2.
Value pointSum(const Value& self, Args& args) {
  return Value::integer(send(self, "NX").asInteger() + send(self, "NY").asInteger() + args.integer(1));
}
}  // namespace

TEST(Classes, NativeInlineVirtualAndFunctionMethods) {
  // Answers Self, which lets the test check that the same object comes back and not a copy.
  Value inlineBlock = block([](Args& a) {
    // Self first, then the message's arguments.
    send(a[1], "_NX", {Value::integer(a.integer(2))});
    return a[1];
  });
  Class* cls = ClassBuilder("TPOINT")
                   .data("NX", num(1))
                   .data("NY", num(2))
                   .method("SUM", pointSum)
                   .inlineMethod("SETX", inlineBlock)
                   .virtualMethod("PAINT")
                   .functionMethod("SELFOF", intern("QSELF"))
                   .create();
  Value p = instantiate(cls);
  // NX and NY still have their initial values: 1 + 2 + 10 = 13.
  EXPECT_EQ(send(p, "SUM", {num(10)}).asInteger(), 13);
  EXPECT_TRUE(send(p, "SETX", {num(5)}).sameReference(p));
  EXPECT_EQ(send(p, "NX").asInteger(), 5);
  // A virtual method has no body, and sending it answers NIL instead of an error.
  EXPECT_TRUE(send(p, "PAINT").isNil());
  EXPECT_TRUE(send(p, "SELFOF").sameReference(p));  // a function method sees Self through QSelf()
  // Self is set just while the function method runs. A value left behind here would leak into
  // later calls of QSelf().
  EXPECT_TRUE(currentSelf().isNil());
}

namespace {
// A plain pointer that does not keep the cell alive. The test's own variable does, and the pointer
// is cleared before that variable goes.
RefCell* g_holder = nullptr;
// Clears the holder first and uses self afterwards. The order is the point: the second step works
// only if the running send keeps the object alive.
Value dropHolderThenRead(const Value& self, Args&) {
  g_holder->value = Value();  // the last reference the program had
  return send(self, "NX");
}
}  // namespace

TEST(Classes, AnObjectOutlivesItsMethodDroppingTheLastReference) {
  Class* cls = ClassBuilder("TSELFDROP").data("NX", num(5)).method("DROP", dropHolderThenRead).create();
  // The instance is put straight into the cell with no variable of its own, so the cell has the
  // one reference to it outside the send.
  Value cell = Value::ref(make<RefCell>(instantiate(cls)));
  g_holder = cell.asRef();
  // Counted while both the cell and the object are alive. Afterwards the cell remains and the
  // object is gone, hence one less.
  size_t before = liveHeapObjects();
  EXPECT_EQ(send(cell, "DROP").asInteger(), 5);
  EXPECT_TRUE(cell.deref().isNil());
  EXPECT_EQ(liveHeapObjects(), before - 1);  // freed once the method returned
  g_holder = nullptr;
}

TEST(Classes, OnErrorHandlerGetsUnknownMessagesWithTheirName) {
  // The arguments include Self, so the message's own count is one lower. Sending ANYTHING with two
  // values must give "ANYTHING/2".
  Value handler = block([](Args& a) {
    return Value::string(text(call("__GETMESSAGE")) + "/" + std::to_string(a.count() - 1));
  });
  Class* base = ClassBuilder("TFORGIVING").data("X").onError(handler).create();
  // Declares no handler of its own: unknown messages must find the one of the parent.
  Class* child = ClassBuilder("TFORGIVINGCHILD", {base}).create();
  EXPECT_EQ(text(send(instantiate(child), "ANYTHING", {num(1), num(2)})), "ANYTHING/2");
  EXPECT_TRUE(send(instantiate(child), "X").isNil());  // known messages do not reach it
}

TEST(Classes, DelegateSendsToTheObjectInAMember) {
  Class* engine = ClassBuilder("TENGINE").data("NPOWER", num(90)).create();
  // POWER on the car becomes NPOWER on the object in OENGINE. The member is hidden, so the
  // delegation has to reach it with the rights of the class, not those of the sender.
  Class* car = ClassBuilder("TCAR").data("OENGINE", Value(), SCOPE_HIDDEN).delegate("POWER", "OENGINE", "NPOWER").create();
  Value c = instantiate(car);
  // The C++ setter fills the hidden member directly, where a send of _OENGINE from here would be a
  // scope violation.
  setData(c, "OENGINE", instantiate(engine));
  EXPECT_EQ(send(c, "POWER").asInteger(), 90);
}

// ---- inheritance ----

namespace {
// Each Describe answers its class letter followed by what the parent's Describe answers.
template <char Letter>
Value describe(const Value& self, Args&) {
  std::string s(1, Letter);
  // __SUPER is relative to the class whose method is running, not to the class of the object. If
  // it went by the object, B's method on a C object would find B again and never end.
  Value super = send(self, "__SUPER");
  // Ends the climb where no parent knows the message, instead of raising an error.
  if (hasMessage(super, intern("DESCRIBE"))) s += text(send(super, "DESCRIBE"));
  return Value::string(s);
}
// Does not ask its parent, so it closes the chain. It also serves as ONLYA, where the same "A"
// shows that the method is inherited.
Value describeRoot(const Value&, Args&) { return Value::string("A"); }
}  // namespace

TEST(Classes, SubclassesInheritOverrideAndClimbWithSuper) {
  Class* a = ClassBuilder("TLEVELA").data("NA", num(1)).method("DESCRIBE", describeRoot).method("ONLYA", describeRoot).create();
  Class* b = ClassBuilder("TLEVELB", {a}).data("NB", num(2)).method("DESCRIBE", describe<'B'>).create();
  Class* c = ClassBuilder("TLEVELC", {b}).method("DESCRIBE", describe<'C'>).create();
  Value o = instantiate(c);
  // Super from B's method, running on a C object, reaches A: the chain climbs, it does not loop.
  EXPECT_EQ(text(send(o, "DESCRIBE")), "CBA");
  // NA is declared two levels above the object's class and still has its initial value.
  EXPECT_EQ(send(o, "NA").asInteger(), 1);
  EXPECT_EQ(text(send(o, "ONLYA")), "A");
  EXPECT_TRUE(c->derivesFrom(a));
  EXPECT_FALSE(a->derivesFrom(c));
  // The class in question can be given by name, by handle or by an object, as in this and the next
  // two checks.
  EXPECT_TRUE(send(o, "IsDerivedFrom", {str("TLEVELA")}).asLogical());
  EXPECT_TRUE(send(o, "IsKindOf", {num(b->handle)}).asLogical());
  EXPECT_FALSE(send(instantiate(a), "IsDerivedFrom", {o}).asLogical());
  // A cast by the ancestor's name runs the ancestor's method on the same object.
  EXPECT_EQ(text(send(send(o, "TLEVELB"), "DESCRIBE")), "BA");
  // The cast view reports the ancestor's name, although it stands for the same object.
  EXPECT_EQ(text(send(send(o, "TLEVELB"), "ClassName")), "TLEVELB");
  EXPECT_EQ(text(send(castTo(o, a), "DESCRIBE")), "A");  // the same from C++
  // TUNRELATED is not an ancestor of o, so the cast changes nothing and answers o itself.
  EXPECT_TRUE(castTo(o, instantiate(ClassBuilder("TUNRELATED").create()).asObject()->cls).sameReference(o));
}

TEST(Classes, MultipleParentsKeepSameNamedMembersApartAndCastsReachEach) {
  // Both parents declare VAR, while ONLY2 exists in the second alone. The two subclasses differ in
  // whether they add a VAR of their own.
  Class* p1 = ClassBuilder("TCLS1").data("VAR").create();
  Class* p2 = ClassBuilder("TCLS2").data("VAR").data("ONLY2", num(2)).create();
  Class* plain = ClassBuilder("TMULTI", {p1, p2}).create();
  Class* own = ClassBuilder("TMULTIOWN", {p1, p2}).data("VAR").create();

  Value m = instantiate(plain);
  send(m, "_VAR", {str("first")});
  // The cast selects the VAR of TCLS2. If the parents shared one slot, this would overwrite
  // "first".
  send(send(m, "TCLS2"), "_VAR", {str("second")});
  EXPECT_EQ(text(send(send(m, "TCLS1"), "VAR")), "first");  // the first parent's member wins the name
  EXPECT_EQ(text(send(send(m, "TCLS2"), "VAR")), "second");
  EXPECT_EQ(send(m, "ONLY2").asInteger(), 2);

  Value o = instantiate(own);
  // The empty name stands for the object without a cast. Three different texts are written before
  // any is read back, so two names sharing one slot would show.
  for (const char* cast : {"", "TCLS1", "TCLS2"}) {
    Value target = *cast ? send(o, cast) : o;
    send(target, "_VAR", {str(*cast ? cast : "own")});
  }
  EXPECT_EQ(text(send(o, "VAR")), "own");
  EXPECT_EQ(text(send(send(o, "TCLS1"), "VAR")), "TCLS1");
  EXPECT_EQ(text(send(send(o, "TCLS2"), "VAR")), "TCLS2");
  EXPECT_EQ(o.asObject()->data.size(), 4u);  // TCLS1's VAR, TCLS2's VAR and ONLY2, its own VAR
}

TEST(Classes, DiamondInheritanceKeepsOneAreaForTheCommonAncestor) {
  Class* a = ClassBuilder("TDIAMONDA").data("X", num(0)).create();
  Class* b = ClassBuilder("TDIAMONDB", {a}).data("B").create();
  Class* c = ClassBuilder("TDIAMONDC", {a}).data("C").create();
  Class* d = ClassBuilder("TDIAMONDD", {b, c}).create();
  Value o = instantiate(d);
  EXPECT_EQ(o.asObject()->data.size(), 3u);  // X once, B, C
  // Written through one branch and read through the other: 42 there means that both parents use
  // the same X.
  send(send(o, "TDIAMONDB"), "_X", {num(42)});
  EXPECT_EQ(send(send(o, "TDIAMONDC"), "X").asInteger(), 42);
  EXPECT_EQ(send(o, "X").asInteger(), 42);
}

// ---- scopes ----

namespace {
// Installed in the base as READSECRET and in the child as CHILDSECRET. The body is the same, so
// the different outcome comes from the class that owns the running method.
Value readSecret(const Value& self, Args&) { return send(self, "SECRET"); }
Value writeSecret(const Value& self, Args& args) { return send(self, "_SECRET", {args[1]}); }
Value readGuarded(const Value& self, Args&) { return send(self, "GUARDED"); }
// Reads from the object passed in, not from Self, so what counts is the relation between the
// method's class and the other object's class.
Value readOthersGuarded(const Value&, Args& args) { return send(args[1], "GUARDED"); }
Value writeFixed(const Value& self, Args& args) { return send(self, "_FIXED", {args[1]}); }
Value readThroughBlock(const Value& self, Args&) {
  // A codeblock evaluated inside a method sends with the method's rights.
  Value b = nativeBlock([self](Args&) { return send(self, "SECRET"); });
  // Evaluated before the method returns, while its rights are still in force.
  return evalBlock(b);
}
}  // namespace

TEST(Classes, ScopesAdmitTheirClassesAndRefuseOthers) {
  Class* base = ClassBuilder("TSCOPEBASE")
                    .data("SECRET", str("s"), SCOPE_HIDDEN)
                    .data("GUARDED", str("g"), SCOPE_PROTECTED)
                    .data("FIXED", str("f"), SCOPE_EXPORTED | SCOPE_READONLY)
                    .method("READSECRET", readSecret)
                    .method("WRITESECRET", writeSecret)
                    .method("VIABLOCK", readThroughBlock)
                    .create();
  Class* child = ClassBuilder("TSCOPECHILD", {base})
                     .method("CHILDSECRET", readSecret)
                     .method("CHILDGUARDED", readGuarded)
                     .method("CHILDFIXED", writeFixed)
                     .create();
  Class* stranger = ClassBuilder("TSTRANGER").method("PEEK", readOthersGuarded).create();
  Value o = instantiate(child);

  struct Allowed {
    const char* message;
    std::vector<Value> args;
    const char* result;
  };
  // The order matters, because the calls share one object: WRITESECRET stores the "t" that
  // VIABLOCK then reads, and CHILDFIXED leaves the "F" that the last line of the test expects.
  const Allowed allowed[] = {
      {"READSECRET", {}, "s"},          // a base method on a child object reaches the base's hidden data
      {"WRITESECRET", {str("t")}, "t"},
      {"VIABLOCK", {}, "t"},
      {"CHILDGUARDED", {}, "g"},        // protected: subclasses may
      {"FIXED", {}, "f"},               // read-only: anyone reads
      {"CHILDFIXED", {str("F")}, "F"},  // and the family assigns
  };
  for (const Allowed& c : allowed) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(text(send(o, c.message, c.args)), c.result);
  }

  struct Refused {
    std::function<void()> body;
    const char* description;
    const char* operation;
  };
  Value peeker = instantiate(stranger);
  // Some sends come from the test itself, where no method is running, others from a method whose
  // class lacks the right. __OBJSENDMSG gives no extra rights over a direct send.
  const Refused refused[] = {
      {[&] { send(o, "SECRET"); }, "Scope violation (hidden)", "SECRET"},
      {[&] { send(o, "CHILDSECRET"); }, "Scope violation (hidden)", "SECRET"},  // not even subclasses
      {[&] { send(o, "GUARDED"); }, "Scope violation (protected)", "GUARDED"},
      {[&] { send(peeker, "PEEK", {o}); }, "Scope violation (protected)", "GUARDED"},  // other classes may not
      {[&] { send(o, "_FIXED", {num(1)}); }, "Scope violation (readonly)", "FIXED"},
      {[&] { call("__OBJSENDMSG", {o, str("SECRET")}); }, "Scope violation (hidden)", "SECRET"},
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.description);
    ErrorView e = errorOf(c.body);
    EXPECT_EQ(e.description, c.description);
    EXPECT_EQ(e.operation, c.operation);
    EXPECT_EQ(e.genCode, EG_NOMETHOD);
    // The three kinds of violation share this code and the genCode, so only the description tells
    // them apart.
    EXPECT_EQ(e.subCode, 41);
    ASSERT_GE(argCount(e), 1u);
    // This holds for PEEK too: the receiver is the object whose member was refused, not the peeker
    // whose method sent the message.
    EXPECT_TRUE(e.args.asArray()->items[0].sameReference(o));  // the receiver comes first
  }
  EXPECT_EQ(text(send(o, "FIXED")), "F");  // the refused assignment changed nothing
}

namespace {
// Appends the argument to TEMP and starts from "C1" while TEMP is still NIL. Calls with "X" and
// then "Y" give "C1:X" and "C1:X:Y".
Value plusMethod(const Value& self, Args& args) {
  Value t = send(self, "TEMP");
  send(self, "_TEMP", {Value::string((t.isString() ? std::string(t.asString()) : "C1") + ":" + text(args[1]))});
  return send(self, "TEMP");
}
// The same with another start and separator, so a TEMP shared between the two classes would mix
// both styles in one text.
Value minusMethod(const Value& self, Args& args) {
  Value t = send(self, "TEMP");
  send(self, "_TEMP", {Value::string((t.isString() ? std::string(t.asString()) : "c2") + ">" + text(args[1]))});
  return send(self, "TEMP");
}
}  // namespace

TEST(Classes, EachClassSeesItsOwnHiddenMemberOfAName) {
  Class* c1 = ClassBuilder("THIDDEN1").data("TEMP", Value(), SCOPE_HIDDEN).method("PLUS", plusMethod).create();
  Class* c2 = ClassBuilder("THIDDEN2").data("TEMP", Value(), SCOPE_HIDDEN).method("MINUS", minusMethod).create();
  // The object holds two members called TEMP. Which one a send reaches depends on the class of the
  // method that sends it.
  Value o = instantiate(ClassBuilder("THIDDENBOTH", {c1, c2}).create());
  EXPECT_EQ(text(send(o, "PLUS", {str("X")})), "C1:X");
  EXPECT_EQ(text(send(o, "MINUS", {str("x")})), "c2>x");
  EXPECT_EQ(text(send(o, "PLUS", {str("Y")})), "C1:X:Y");
  EXPECT_EQ(text(send(o, "MINUS", {str("y")})), "c2>x>y");

  // A subclass with an exported member of the same name does not disturb the parents' own.
  Value p = instantiate(ClassBuilder("THIDDENOVER", {c1, c2}).data("TEMP", str("mine")).create());
  EXPECT_EQ(text(send(p, "PLUS", {str("X")})), "C1:X");
  EXPECT_EQ(text(send(p, "MINUS", {str("x")})), "c2>x");
  // Sent from outside any method, so it gets the exported member, unchanged by what the parents'
  // methods wrote into theirs.
  EXPECT_EQ(text(send(p, "TEMP")), "mine");
}

TEST(Classes, FriendClassesPassProtectedChecks) {
  // Both classes use the same method and neither is related to the owner, so the friendship alone
  // decides the outcome.
  Class* reader = ClassBuilder("TFRIENDREADER").method("PEEK", readOthersGuarded).create();
  Class* other = ClassBuilder("TNOFRIEND").method("PEEK", readOthersGuarded).create();
  Class* owner = ClassBuilder("TFRIENDOWNER").data("GUARDED", str("g"), SCOPE_PROTECTED).friendClass(reader).create();
  Value o = instantiate(owner);
  EXPECT_EQ(text(send(instantiate(reader), "PEEK", {o})), "g");
  EXPECT_EQ(errorOf([&] { send(instantiate(other), "PEEK", {o}); }).subCode, 41);

  // Through HBClass, by name or straight into the member.
  Value decl = send(call("HBCLASS"), "New", {str("TFRIENDLY")});
  send(decl, "AddData", {str("GUARDED"), str("h"), num(SCOPE_PROTECTED)});
  send(decl, "AddFriendClass", {str("TFRIENDREADER")});
  // The message answers the declaration's own array and not a copy, so an element pushed here is
  // part of the declaration. It has to be there before Create.
  send(decl, "asFriendClass").asArray()->items.push_back(str("TNOFRIEND"));
  send(decl, "Create");
  Value f = send(decl, "Instance");
  EXPECT_EQ(text(send(instantiate(reader), "PEEK", {f})), "h");
  EXPECT_EQ(text(send(instantiate(other), "PEEK", {f})), "h");
}

// ---- class data, typed data ----

TEST(Classes, ClassDataIsSharedWithSubclassesOnlyWhenDeclaredShared) {
  Class* a = ClassBuilder("TCOUNTERS").classData("NOWN", num(0)).classData("NSHARED", num(0), SCOPE_EXPORTED | SCOPE_SHARED).create();
  // Declares nothing, so whatever differs between the two counters below comes from how the parent
  // declared them.
  Class* b = ClassBuilder("TCOUNTERSCHILD", {a}).create();
  Value oa1 = instantiate(a), oa2 = instantiate(a), ob = instantiate(b);
  send(oa1, "_NOWN", {num(1)});
  EXPECT_EQ(send(oa2, "NOWN").asInteger(), 1);  // one slot for all objects of the class
  // Assigning through the child must leave the parent's NOWN at 1, while NSHARED set to 3 here
  // must be visible through the parent.
  send(ob, "_NOWN", {num(2)});
  send(ob, "_NSHARED", {num(3)});
  EXPECT_EQ(send(oa1, "NOWN").asInteger(), 1);  // the subclass has its own copy
  EXPECT_EQ(send(ob, "NOWN").asInteger(), 2);
  EXPECT_EQ(send(oa1, "NSHARED").asInteger(), 3);  // a shared one is the same slot
}

TEST(Classes, TypedDataStartsEmptyAndRefusesOtherTypes) {
  // A type may be a full name in either case or a single letter. "TFont" is none of the known
  // value types, so ANY takes a string without complaint.
  Class* cls = ClassBuilder("TTYPED")
                   .data("N", Value(), SCOPE_EXPORTED, "NUMERIC")
                   .data("C", Value(), SCOPE_EXPORTED, "Character")
                   .data("L", Value(), SCOPE_EXPORTED, "L")
                   .data("RAW", Value(), SCOPE_EXPORTED, "N", true)
                   .data("ANY", Value(), SCOPE_EXPORTED, "TFont")
                   .create();
  Value o = instantiate(cls);
  EXPECT_EQ(send(o, "N").asInteger(), 0);
  EXPECT_EQ(text(send(o, "C")), "");
  EXPECT_FALSE(send(o, "L").asLogical());
  EXPECT_TRUE(send(o, "RAW").isNil());  // no initialisation asked
  send(o, "_N", {Value::number(2.5, 1)});
  send(o, "_ANY", {str("anything")});
  send(o, "_N", {Value()});  // NIL is always accepted
  // A refused value has the genCode of an unknown assignment but subCode 44, and the operation
  // again lacks the underscore.
  ErrorView e = errorOf([&] { send(o, "_C", {num(1)}); });
  EXPECT_EQ(e.genCode, EG_NOVARMETHOD);
  EXPECT_EQ(e.subCode, 44);
  EXPECT_EQ(e.operation, "C");
  // The refused assignment left the member at its empty start value.
  EXPECT_EQ(text(send(o, "C")), "");
}

// ---- HBClass ----

namespace {
// Builds a class the way a script's class function does, through messages only.
Value declare(const char* name, Value parents = Value()) {
  // Sends New and nothing more. The caller adds members and then sends Create, so errors about the
  // parents already arise here.
  Value decl = send(call("HBCLASS"), "New", {str(name), parents});
  return decl;
}
Value handleOf(const Value& decl) { return send(decl, "hClass"); }
}  // namespace

TEST(Classes, HBClassDeclaresAClassThatScriptsUseByMessages) {
  Value decl = declare("TSCRIPTPOINT");
  send(decl, "AddData", {str("nX"), num(1)});
  // Declares nY and nZ together, with one type and one scope. The initial value is left out, so
  // the type decides it.
  send(decl, "AddMultiData", {str("N"), Value(), num(SCOPE_EXPORTED), argArray({str("nY"), str("nZ")})});
  send(decl, "AddClassData", {str("nCount"), num(0)});
  // Takes Self and the constructor argument. New( 21 ) passes its argument on to this method,
  // which puts 21 into NX, and Area then doubles it to 42.
  send(decl, "AddInline", {str("Init"), block([](Args& a) {
                             send(a[1], "_NX", {a[2]});
                             return a[1];
                           })});
  send(decl, "AddInline", {str("Area"), block([](Args& a) { return Value::integer(send(a[1], "NX").asInteger() * 2); })});
  // A symbol in place of a block makes the named function the method, and that function finds Self
  // through QSELF.
  send(decl, "AddMethod", {str("Me"), Value::symbol(intern("QSELF"))});
  send(decl, "AddVirtual", {str("Paint")});
  // Until Create there is a declaration but no class: both the handle and Instance answer NIL,
  // without an error.
  EXPECT_TRUE(handleOf(decl).isNil());
  EXPECT_TRUE(send(decl, "Instance").isNil());
  send(decl, "Create");
  ASSERT_TRUE(handleOf(decl).isNumeric());

  Value o = send(decl, "Instance");
  EXPECT_EQ(className(o), "TSCRIPTPOINT");
  EXPECT_EQ(send(o, "NX").asInteger(), 1);
  EXPECT_EQ(send(o, "NY").asInteger(), 0);  // typed N without a value starts at 0
  EXPECT_TRUE(send(o, "New", {num(21)}).sameReference(o));  // New() calls Init() and answers Self
  EXPECT_EQ(send(o, "Area").asInteger(), 42);
  EXPECT_TRUE(send(o, "Me").sameReference(o));
  EXPECT_TRUE(send(o, "Paint").isNil());
  EXPECT_TRUE(send(o, "IsDerivedFrom", {str("HBOBJECT")}).asLogical());
  // The declaration keeps the name as it was written, whereas the message list below gives it in
  // capitals.
  EXPECT_EQ(strings(send(decl, "aDatas").asArray()->items[0]).front(), "nX");
  // Sorted by name, with the class data NCOUNT among the object's own data. The methods are left
  // out.
  EXPECT_EQ(strings(call("__OBJGETMSGLIST", {o})), (std::vector<std::string>{"NCOUNT", "NX", "NY", "NZ"}));
}

TEST(Classes, CreateAgainBuildsTheClassAnewAndOldObjectsKeepTheirs) {
  Value decl = declare("TREBUILT");
  send(decl, "AddData", {str("A"), num(1)});
  send(decl, "AddInline", {str("WHO"), block([](Args&) { return str("first"); })});
  send(decl, "Create");
  Value before = send(decl, "Instance");
  // Kept now, because after the second Create the declaration answers the handle of the new class.
  Value firstHandle = handleOf(decl);

  send(decl, "AddData", {str("A"), num(2)});  // declared again: one member, the later value
  send(decl, "AddData", {str("B"), num(3)});
  // Removes WHO from the class already built, which the object in before still uses. The
  // declaration itself is extended on the next line.
  call("__CLSDELMSG", {firstHandle, str("WHO")});
  send(decl, "AddInline", {str("WHO"), block([](Args&) { return str("second"); })});
  send(decl, "Create");
  Value after = send(decl, "Instance");

  EXPECT_NE(handleOf(decl).asInteger(), firstHandle.asInteger());
  // Two members and not three: the second declaration of A replaced the first instead of adding
  // another.
  EXPECT_EQ(after.asObject()->data.size(), 2u);
  EXPECT_EQ(send(after, "A").asInteger(), 2);
  EXPECT_EQ(text(send(after, "WHO")), "second");
  EXPECT_FALSE(call("__OBJHASMSG", {before, str("WHO")}).asLogical());  // deleted from the old class
  EXPECT_FALSE(call("__OBJHASMSG", {before, str("B")}).asLogical());
  // Looking the class up by name finds the latest one, though the older class lives on for its
  // objects.
  EXPECT_EQ(findClass("TREBUILT")->handle, handleOf(decl).asInteger());
  call("__CLSDELMSG", {Value(), str("A")});  // no class: nothing happens
}

namespace {
// Puts the class name of self into the answer, which shows whether the method got the whole object
// or a view of it as its parent.
Value nativeHello(const Value& self, Args&) { return Value::string("hello from " + className(self)); }
}  // namespace

TEST(Classes, ScriptAndNativeClassesDeriveFromEachOther) {
  Class* native = ClassBuilder("TNATIVEBASE", {hbObjectClass()}).data("NBASE", num(7)).method("HELLO", nativeHello).create();
  // The parent is a class built in C++, named by a string.
  Value decl = declare("TSCRIPTCHILD", argArray({str("TNATIVEBASE")}));
  send(decl, "AddData", {str("NCHILD"), num(8)});
  send(decl, "AddInline", {str("HELLO"), block([](Args& a) {
                             return Value::string(text(send(send(a[1], "__SUPER"), "HELLO")) + "!");
                           })});
  send(decl, "Create");
  Value child = send(decl, "Instance");
  // HELLO arrives here through __SUPER, yet the name is that of the child: the method's self is
  // the real object. The "!" comes from the script's override.
  EXPECT_EQ(text(send(child, "HELLO")), "hello from TSCRIPTCHILD!");
  EXPECT_EQ(send(child, "NBASE").asInteger() + send(child, "NCHILD").asInteger(), 15);
  // The parent was given by name but is stored as a class handle, hence the bracketed class name
  // of a number.
  EXPECT_EQ(strings(send(decl, "asSuper")), std::vector<std::string>{"<NUMERIC>"});

  Class* grandchild = ClassBuilder("TNATIVEGRANDCHILD", {classByHandle(uint32_t(handleOf(decl).asInteger()))}).create();
  Value g = instantiate(grandchild);
  // The grandchild inherits the script's inline method, and __SUPER inside it still leads to the
  // native one.
  EXPECT_EQ(text(send(g, "HELLO")), "hello from TNATIVEGRANDCHILD!");
  EXPECT_TRUE(g.asObject()->cls->derivesFrom(native));

  // A parent given by a class function that builds its class on first call.
  Value byFunction = declare("TBYFUNCTION", argArray({Value::symbol(intern("HBCLASS"))}));
  // No Create was sent to this declaration, so New itself called the function and stored the
  // handle of the class it answers for.
  EXPECT_EQ(text(call("__CLASSNAME", {send(byFunction, "asSuper").asArray()->items[0]})), "HBCLASS");
  // No class has this handle. The error comes from New, since declare does not send Create.
  ErrorView e = errorOf([] { declare("TORPHAN", argArray({num(999999)})); });
  EXPECT_EQ(e.subCode, 3103);
}

// Script text, through the macro compiler: each line runs in turn; "" means any result, "E:n"
// an error of that subCode.
TEST(Classes, ClassesDeclaredAndUsedFromMacroText) {
  // The steps build on each other through shared variables. oMc2 starts at 0: its Move( 1 ) adds
  // 10, the parent's Move( 1 ) through the cast gives 11, and Move with 2 adds 20 for 31.
  const std::pair<const char*, const char*> steps[] = {
      {"oMcBase := HBClass():New( 'TMCBASE' )", ""},
      {"oMcBase:AddData( 'nX', 0 )", ""},
      {"oMcBase:AddData( 'nSecret', 42, , 4 )", ""},
      {"oMcBase:AddInline( 'Move', {| Self, n | Self:nX := Self:nX + n, Self } )", ""},
      {"oMcBase:AddInline( 'Peek', {| Self | Self:nSecret } )", ""},
      {"oMcBase:Create()", ""},
      {"oMc := oMcBase:Instance()", ""},
      {"oMc:Move( 5 ):Move( 2 ):nX", "7"},
      {"oMc:nX += 3", "10"},
      {"oMc:Peek()", "42"},
      {"oMc:nSecret", "E:41"},
      {"oMc:nSecret := 1", "E:41"},
      {"oMc:NoSuchThing( 1 )", "E:1004"},
      {"oMcSub := HBClass():New( 'TMCSUB', { 'TMCBASE' } )", ""},
      {"oMcSub:AddInline( 'Move', {| Self, n | Self:__Super():Move( n * 10 ) } )", ""},
      {"oMcSub:Create()", ""},
      {"oMc2 := oMcSub:Instance()", ""},
      {"oMc2:Move( 1 ):nX", "10"},
      {"oMc2:TMCBASE:Move( 1 ):nX", "11"},
      {"oMc2:Peek()", "42"},
      {"oMc2:ClassName() + '/' + oMc2:TMCBASE:ClassName()", "TMCSUB/TMCBASE"},
      {"__objHasMsg( oMc2, 'MOVE' ) .AND. ! __objHasMsg( oMc2, 'JUMP' )", ".T."},
      {"__objSendMsg( oMc2, 'Move', 2 ):nX", "31"},
      {"{| x | x * 2 }:Eval( 21 )", "42"},
      {"NIL:Eval()", "E:1004"},
  };
  for (const auto& [exprText, expected] : steps) {
    SCOPED_TRACE(exprText);
    std::string_view expr = exprText;  // clang 14 cannot capture a structured binding in a lambda
    Value result;
    ErrorView e = errorOf([&] { result = macroEval(expr); });
    // An error takes precedence over the result. Blanks in front of the displayed value are
    // stripped next, so a number can be compared as "7".
    std::string got = e.genCode ? "E:" + std::to_string(e.subCode) : displayText(result);
    while (!got.empty() && got.front() == ' ') got.erase(got.begin());
    // With an empty expectation the value does not matter, but the step must still run without an
    // error.
    if (*expected) EXPECT_EQ(got, expected);
    else EXPECT_EQ(e.genCode, 0) << got;
  }
}

// ---- object functions ----

TEST(Classes, ObjectFunctionsAnswerWhatSendsWouldDo) {
  // GETA borrows a method body that asks for a member this class does not have. That is harmless
  // as the test lists the method without sending it.
  Class* cls = ClassBuilder("TINSPECTED")
                   .data("NA", num(1))
                   .data("NB", num(2), SCOPE_EXPORTED | SCOPE_PERSIST)
                   .classData("NSHARED", num(3))
                   .method("GETA", readGuarded)
                   .virtualMethod("DOIT")
                   .create();
  Value o = instantiate(cls);
  struct HasCase {
    Value v;
    const char* msg;
    bool has;
  };
  // The assignment form counts as a message of its own, and CLASSNAME is understood even by a
  // number.
  const HasCase has[] = {
      {o, "NA", true}, {o, "_NA", true}, {o, "DOIT", true}, {o, "CLASSNAME", true}, {o, "NOPE", false},
      {num(5), "NA", false}, {num(5), "CLASSNAME", true}, {block([](Args&) { return Value(); }), "EVAL", true},
  };
  for (const HasCase& c : has) {
    SCOPED_TRACE(c.msg);
    EXPECT_EQ(call("__OBJHASMSG", {c.v, str(c.msg)}).asLogical(), c.has);
  }
  // The underscore form assigns and answers the new value, just as a direct send does.
  EXPECT_EQ(call("__OBJSENDMSG", {o, str("_NA"), num(9)}).asInteger(), 9);
  EXPECT_EQ(call("__OBJSENDMSG", {o, str("NA")}).asInteger(), 9);

  EXPECT_EQ(strings(call("__OBJGETMSGLIST", {o})), (std::vector<std::string>{"NA", "NB", "NSHARED"}));
  // The last argument narrows the data list: 1 gives the class data, 2 the data that each object
  // holds.
  EXPECT_EQ(strings(call("__OBJGETMSGLIST", {o, Value::logical(true), num(1)})), std::vector<std::string>{"NSHARED"});
  EXPECT_EQ(strings(call("__OBJGETMSGLIST", {o, Value::logical(true), num(2)})), (std::vector<std::string>{"NA", "NB"}));
  // The lists are alphabetical whatever order the class was declared in.
  EXPECT_EQ(strings(call("__OBJGETMSGLIST", {o, Value::logical(false)})), (std::vector<std::string>{"DOIT", "GETA"}));
  // Of the three data members only NB was declared with SCOPE_PERSIST.
  EXPECT_EQ(strings(call("__CLSGETPROPERTIES", {num(cls->handle)})), std::vector<std::string>{"NB"});
  EXPECT_TRUE(call("__OBJHASDATA", {o, str("nShared")}).asLogical());
  EXPECT_FALSE(call("__OBJHASDATA", {o, str("DOIT")}).asLogical());
  EXPECT_TRUE(call("__OBJHASMETHOD", {o, str("DOIT")}).asLogical());

  // The second argument names members to leave out. Without NB a single pair remains, NA, because
  // class data is not part of the list.
  Value values = call("__OBJGETVALUELIST", {o, argArray({str("NB")})});
  ASSERT_EQ(values.asArray()->size(), 1u);
  EXPECT_EQ(strings(values.asArray()->items[0])[0], "NA");
  // Takes pairs of name and value in the shape the value list has. The lower case name still finds
  // NB.
  call("__OBJSETVALUELIST", {o, argArray({argArray({str("nb"), num(20)})})});
  EXPECT_EQ(send(o, "NB").asInteger(), 20);

  // Deletes from the class, so an object that already exists loses the message as well.
  call("__CLSDELMSG", {num(cls->handle), str("DOIT")});
  EXPECT_FALSE(call("__OBJHASMSG", {o, str("DOIT")}).asLogical());
  EXPECT_EQ(errorOf([&] { send(o, "DOIT"); }).subCode, 1004);

  // A number is no object, and these functions raise an argument error for it instead of answering
  // an empty list or false.
  for (const char* fn : {"__OBJGETMSGLIST", "__OBJHASDATA", "__OBJGETVALUELIST"}) {
    SCOPED_TRACE(fn);
    ErrorView e = errorOf([&] { call(fn, {num(1), str("X")}); });
    EXPECT_EQ(e.genCode, EG_ARG);
    EXPECT_EQ(e.subCode, 3101);
  }
}

TEST(Classes, ObjectsGainAndLoseMessagesAtRunTime) {
  Class* cls = ClassBuilder("TGROWING").data("A", num(1)).create();
  // Made before the class is changed, so its data has room for A alone at this point.
  Value old = instantiate(cls);
  call("__OBJADDDATA", {old, str("B")});
  call("__OBJADDINLINE", {old, str("TWICE"), block([](Args& a) { return Value::integer(send(a[1], "A").asInteger() * 2); })});
  send(old, "_B", {num(5)});  // an object made before grows to the new member
  EXPECT_EQ(send(old, "B").asInteger(), 5);
  EXPECT_EQ(send(old, "TWICE").asInteger(), 2);
  // Replaces the body of an existing message: the answer drops from 1 * 2 = 2 to 0 while the name
  // stays.
  call("__OBJMODINLINE", {old, str("TWICE"), block([](Args&) { return num(0); })});
  EXPECT_EQ(send(old, "TWICE").asInteger(), 0);
  call("__OBJDELDATA", {old, str("B")});
  EXPECT_FALSE(call("__OBJHASDATA", {old, str("B")}).asLogical());
  EXPECT_TRUE(call("__OBJDERIVEDFROM", {old, str("TGROWING")}).asLogical());
  // The clone has data of its own, so assigning 9 to its A leaves the original at 1.
  Value copy = call("__OBJCLONE", {old});
  send(copy, "_A", {num(9)});
  EXPECT_EQ(send(old, "A").asInteger(), 1);
}

TEST(Classes, ClassDefinitionLockTellsWhoBuildsTheClass) {
  // Passed by reference, because unlocking stores the finished declaration in it.
  Value var = Value::ref(make<RefCell>());
  // True tells the caller that the variable is still empty and that it has to build the class.
  ASSERT_TRUE(call("__CLSLOCKDEF", {var}).asLogical());
  Value decl = declare("TLOCKED");
  call("__CLSUNLOCKDEF", {var, decl});
  EXPECT_TRUE(var.deref().sameReference(decl));
  // The variable now holds the declaration, so there is nothing left to build and the lock is not
  // given again.
  EXPECT_FALSE(call("__CLSLOCKDEF", {var}).asLogical());
}

// ---- memory ----

TEST(Classes, TheCollectorReclaimsCyclesOfObjectsAndCasts) {
  Class* base = ClassBuilder("TNODEBASE").data("PARENT").create();
  Class* node = ClassBuilder("TNODE", {base}).data("CHILDREN", Value::array(make<Array>())).create();
  // Taken after both classes exist, as what they hold, such as the initial array, stays alive
  // beyond the block below.
  size_t before = liveHeapObjects();
  {
    Value root = instantiate(node);
    for (int i = 0; i < 3; ++i) {
      Value child = instantiate(node);
      send(child, "_PARENT", {root});
      // The send answers the array that the root itself holds, so the push changes the root. Root
      // and child now refer to each other.
      send(root, "CHILDREN").asArray()->items.push_back(child);
      // A cast kept inside the cycle holds its object too.
      send(child, "_CHILDREN", {argArray({send(root, "TNODEBASE")})});
    }
  }
  // The variables are gone but the nodes are not, which shows that reference counts alone cannot
  // free them.
  EXPECT_GT(liveHeapObjects(), before);
  collectGarbage();
  EXPECT_EQ(liveHeapObjects(), before);
}

TEST(Classes, DestructorsRunOnceWhenTheObjectIsFreed) {
  // Static, like lastSelf, so that the destructor block can use both without capturing them.
  static int runs = 0;
  static Value lastSelf;
  runs = 0;
  Value decl = declare("TDESTRUCTED");
  send(decl, "AddData", {str("xOther")});
  send(decl, "SetDestructor", {block([](Args& a) {
                                 ++runs;
                                 // Runs only when xOther holds a logical. The earlier objects have
                                 // NIL or an array there and are freed as usual.
                                 if (send(a[1], "xOther").isLogical()) lastSelf = a[1];  // keeps itself alive
                                 return Value();
                               })});
  send(decl, "Create");
  // Declares no destructor and takes its parent by handle, so a run for its object must come from
  // inheritance.
  Value child = declare("TDESTRUCTEDCHILD", argArray({handleOf(decl)}));
  send(child, "Create");

  { Value o = send(decl, "Instance"); }
  // The object went with its last reference at the end of the block, without help from the
  // collector.
  EXPECT_EQ(runs, 1);
  { Value o = send(child, "Instance"); }
  EXPECT_EQ(runs, 2);  // inherited

  // An object in a cycle runs its destructor when the collector frees the cycle.
  {
    Value o = send(decl, "Instance");
    send(o, "_xOther", {argArray({o})});
  }
  // The array in xOther refers back to the object, so leaving the block does not free it and the
  // count stays at 2.
  EXPECT_EQ(runs, 2);
  collectGarbage();
  EXPECT_EQ(runs, 3);

  // A destructor that stores Self keeps the object; it does not run again when it is freed later.
  {
    Value o = send(decl, "Instance");
    send(o, "_xOther", {Value::logical(true)});
  }
  // The destructor ran on leaving the block even though it saved the object.
  EXPECT_EQ(runs, 4);
  ASSERT_TRUE(lastSelf.isObject());
  // Drops the last reference to the saved object. Its destructor has had its run, so the count
  // must stay at 4.
  lastSelf = Value();
  EXPECT_EQ(runs, 4);
}

TEST(Classes, AnErrorInADestructorReachesTheErrorBlock) {
  Value decl = declare("TBADDESTRUCTOR");
  // Adding a number and a string raises an error whose operation is "+", which is what the error
  // block records.
  send(decl, "SetDestructor", {block([](Args&) { return macroEval("1 + 'a'"); })});
  send(decl, "Create");
  static std::string seen;
  Value previous = setErrorBlock(block([](Args& a) {
    seen = text(send(a[1], "Operation"));
    return Value::integer(0);
  }));
  { Value o = send(decl, "Instance"); }
  EXPECT_EQ(seen, "+");
  // What leaves a destructor by throwing surfaces at the next call.
  setErrorBlock(block([](Args& a) -> Value { throw BreakException{a[1]}; }));
  { Value o = send(decl, "Instance"); }
  // LEN itself has nothing to complain about here. The exception was held back when the destructor
  // threw and comes out at this call.
  EXPECT_THROW(call("LEN", {str("x")}), BreakException);
  // The same call now works: the held exception is delivered once and then forgotten.
  EXPECT_EQ(call("LEN", {str("x")}).asInteger(), 1);
  setErrorBlock(previous);
}
