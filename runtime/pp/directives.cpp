// Directives: #define and #undef, the #if family, #include, the rule directives and the rest.
//
// A directive is recognised by its first word in any case. Inside a branch that is not taken only
// the #if family is looked at, so whatever else such a branch holds (even a malformed directive)
// costs nothing. An #include file is read whole and its logical lines are applied in order; only
// its directives count. Its #if branches must close before it ends, and whatever way it ends
// (an error included) the branches it opened are dropped and the nesting depth is given back.
#include <algorithm>
#include <utility>

#include "../os/os.h"
#include "include.h"
#include "lines.h"
#include "pp.h"

namespace tarvel::pp {

namespace {

constexpr int kMaxIncludeDepth = 64;
constexpr int64_t kMaxIncludeBytes = 32 * 1024 * 1024;

}  // namespace

// ---- directives ----

bool Context::addRule(std::string_view line) {
  if (!isDirectiveLine(line)) return false;
  directive(line);
  return true;
}

void Context::directive(std::string_view line) {
  size_t p = line.find('#') + 1;
  while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
  size_t start = p;
  while (p < line.size() && isIdentChar(line[p])) ++p;
  std::string word = upperText(line.substr(start, p - start));
  std::string_view rest = line.substr(p);
  if (word == "IF" || word == "IFDEF" || word == "IFNDEF" || word == "ELIF" || word == "ELSE" || word == "ENDIF") {
    conditional(word, rest);
    return;
  }
  if (skipping()) return;
  if (word.empty()) return;  // a lone "#"
  struct RuleDirective {
    const char* name;
    RuleKind kind;
    bool abbreviate, caseSensitive, remove;
  };
  static const RuleDirective kRules[] = {
      {"COMMAND", RuleKind::Command, true, false, false},
      {"XCOMMAND", RuleKind::Command, false, false, false},
      {"YCOMMAND", RuleKind::Command, false, true, false},
      {"TRANSLATE", RuleKind::Translate, true, false, false},
      {"XTRANSLATE", RuleKind::Translate, false, false, false},
      {"YTRANSLATE", RuleKind::Translate, false, true, false},
      {"UNCOMMAND", RuleKind::Command, true, false, true},
      {"XUNCOMMAND", RuleKind::Command, false, false, true},
      {"YUNCOMMAND", RuleKind::Command, false, true, true},
      {"UNTRANSLATE", RuleKind::Translate, true, false, true},
      {"XUNTRANSLATE", RuleKind::Translate, false, false, true},
      {"YUNTRANSLATE", RuleKind::Translate, false, true, true},
  };
  for (const RuleDirective& d : kRules) {
    if (word != d.name) continue;
    if (d.remove) removeRule(rest, d.kind, d.abbreviate, d.caseSensitive);
    else addRuleText(rest, d.kind, d.abbreviate, d.caseSensitive);
    return;
  }
  if (word == "DEFINE") {
    define(rest);
  } else if (word == "UNDEF") {
    Tokens t;
    tokenizeLine(rest, t);
    if (t.empty() || !t[0].isIdent()) fail(PPE_DEFINE, "Bad #undef: a name is expected");
    defines_.erase(t[0].text);
  } else if (word == "INCLUDE") {
    include(rest);
  } else if (word == "ERROR") {
    std::string_view text = trim(rest);
    fail(PPE_USER, text.empty() ? std::string("#error") : std::string(text));
  } else if (word == "STDOUT") {
    writeStdout(std::string(trim(rest)) + os::newLine());
  } else if (word == "WARNING") {
    writeWarning("Warning: " + std::string(trim(rest)) + os::newLine());
  } else if (word != "PRAGMA" && word != "LINE") {
    fail(PPE_DIRECTIVE, "Unknown preprocessor directive '#" + word + "'");
  }
}

void Context::conditional(const std::string& word, std::string_view rest) {
  bool active = !skipping();
  if (word == "IF" || word == "IFDEF" || word == "IFNDEF") {
    bool value = false;
    if (active) {
      if (word == "IF") {
        value = evaluateCondition(rest);
      } else {
        Tokens t;
        tokenizeLine(rest, t);
        if (t.empty() || !t[0].isIdent()) fail(PPE_CONDITION, "Bad #" + word + ": a name is expected");
        value = isDefined(t[0].text) == (word == "IFDEF");
      }
    }
    branches_.push_back(Branch{active, active && value, active && value, false});
    return;
  }
  if (branches_.empty()) fail(PPE_CONDITION, "#" + word + " without #if");
  Branch& b = branches_.back();
  if (word == "ENDIF") {
    branches_.pop_back();
  } else if (word == "ELSE") {
    if (b.sawElse) fail(PPE_CONDITION, "#else after #else");
    b.sawElse = true;
    b.active = b.parentActive && !b.taken;
    b.taken = true;
  } else {  // ELIF
    if (b.sawElse) fail(PPE_CONDITION, "#elif after #else");
    b.active = false;
    if (b.parentActive && !b.taken) {
      b.active = evaluateCondition(rest);
      b.taken = b.active;
    }
  }
}

void Context::define(std::string_view rest) {
  Tokens t;
  tokenizeLine(rest, t);
  if (t.empty() || !t[0].isIdent()) fail(PPE_DEFINE, "Bad #define: a name is expected");
  Define d;
  size_t i = 1;
  if (i < t.size() && t[i].isOp("(") && !t[i].space) {  // NAME( params ), the parenthesis glued on
    d.function = true;
    ++i;
    bool expectName = true;
    for (;; ++i) {
      if (i >= t.size()) fail(PPE_DEFINE, "Bad #define " + t[0].text + ": unclosed parameter list");
      if (t[i].isOp(")") && (expectName ? d.params.empty() : true)) break;
      if (expectName ? !t[i].isIdent() : !t[i].isOp(","))
        fail(PPE_DEFINE, "Bad #define " + t[0].text + ": malformed parameter list");
      if (expectName) d.params.push_back(t[i].text);
      expectName = !expectName;
    }
    ++i;
  }
  d.body.assign(std::make_move_iterator(t.begin() + static_cast<ptrdiff_t>(i)), std::make_move_iterator(t.end()));
  defines_[t[0].text] = std::move(d);
}

void Context::addRuleText(std::string_view rest, RuleKind kind, bool abbreviate, bool caseSensitive) {
  std::shared_ptr<Rule> rule = parseRule(rest, kind, abbreviate, caseSensitive);
  rule->order = nextOrder_++;
  rules_.push_back(rule);
  index(rule.get());
}

void Context::removeRule(std::string_view rest, RuleKind kind, bool abbreviate, bool caseSensitive) {
  std::string signature = parseSignature(rest, kind, abbreviate, caseSensitive);
  for (size_t i = rules_.size(); i-- > 0;) {
    const Rule& r = *rules_[i];
    if (r.kind == kind && r.caseSensitive == caseSensitive && r.signature == signature) {
      rules_.erase(rules_.begin() + static_cast<ptrdiff_t>(i));
      rebuildIndex();
      return;
    }
  }
}

// ---- #include ----

static_assert(kIncludeOpenError == PPE_INCLUDE_OPEN);

std::string findIncludeFile(std::string_view written, const std::vector<std::string>& dirs) {
  if (written.empty()) return {};
  std::string name(written);
  if (os::pathSeparator() != '\\') std::replace(name.begin(), name.end(), '\\', os::pathSeparator());
  auto isFile = [](const std::string& p) {
    os::FileInfo info;
    return os::fileInfo(p, info) && !(info.attributes & os::kAttrDirectory);
  };
  bool ownPath = os::isPathSeparator(name[0]) || (name.size() > 1 && name[1] == ':');
  if (!ownPath) {
    for (const std::string& dir : dirs) {
      if (dir.empty()) continue;
      std::string candidate = dir;
      if (!os::isPathSeparator(candidate.back())) candidate += os::pathSeparator();
      candidate += name;
      if (isFile(candidate)) return candidate;
    }
  }
  return isFile(name) ? name : std::string();
}

bool Context::findInclude(const std::string& name, std::string& path) const {
  path = findIncludeFile(name, paths_);
  return !path.empty();
}

void Context::include(std::string_view rest) {
  std::string_view r = trim(rest);
  std::string name;
  if (!r.empty() && (r[0] == '"' || r[0] == '\'' || r[0] == '<')) {
    char close = r[0] == '<' ? '>' : r[0];
    size_t end = r.find(close, 1);
    if (end == std::string_view::npos) fail(PPE_DIRECTIVE, "Bad #include: unclosed file name");
    name.assign(trim(r.substr(1, end - 1)));
  } else {
    name.assign(r.substr(0, std::min(r.size(), r.find_first_of(" \t"))));
  }
  if (name.empty()) fail(PPE_DIRECTIVE, "Bad #include: a file name is expected");
  includeFile(name);
}

void Context::includeFile(const std::string& name) {
  if (includeDepth_ >= kMaxIncludeDepth) fail(PPE_INCLUDE_DEPTH, "#include nested too deeply at '" + name + "'");
  std::string path, text;
  if (name.empty() || !allowIncludes || !findInclude(name, path))
    fail(PPE_INCLUDE_OPEN, "Can't open #include file '" + name + "'");
  if (!os::readWholeFile(path, text, kMaxIncludeBytes)) {
    if (os::lastError() == os::kErrNotEnoughMemory) fail(PPE_INCLUDE_OPEN, "#include file too large: '" + path + "'");
    fail(PPE_INCLUDE_OPEN, "Can't open #include file '" + name + "'");
  }
  // Leaves the depth and the #if branches as they were, whichever way the file ends.
  struct Guard {
    Context& c;
    size_t branches;
    explicit Guard(Context& ctx) : c(ctx), branches(ctx.branches_.size()) { ++c.includeDepth_; }
    ~Guard() {
      --c.includeDepth_;
      if (c.branches_.size() > branches) c.branches_.resize(branches);
    }
  } guard(*this);
  int lastLine = 0;
  forEachLogicalLine(text, [&](std::string_view line, int number) {
    lastLine = number;
    if (!isDirectiveLine(line)) return;
    try {
      directive(line);
    } catch (PPError& e) {
      if (e.file.empty()) {
        e.file = path;
        e.line = number;
      }
      throw;
    }
  });
  if (branches_.size() != guard.branches)
    throw PPError{PPE_MISSING_ENDIF, "#endif missing at the end of #include file '" + name + "'", path, lastLine};
}

}  // namespace tarvel::pp
