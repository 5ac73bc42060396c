// Values as the settings file keeps them (TOSTRING) and file names with a new extension
// (FILESETEXTENSION): two helpers the services and the controls share.
#include "services.h"

namespace tarvel::services {

namespace {

std::string trimLeft(std::string s) {
  size_t first = s.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : s.substr(first);
}

// A number that carries decimals: printed with 16 of them, then the trailing zeros that the value
// does not own are dropped (all of them with allDecimals), and a point left at the end.
std::string decimalText(const Value& n, bool allDecimals) {
  std::string s = numberToString(n, 64, 16);
  if (s.find('*') != std::string::npos) return {};
  int removable = allDecimals ? 16 : 16 - n.decimals();
  while (removable-- > 0 && !s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return trimLeft(s);
}

}  // namespace

std::string toString(const Value& value, const Value* nilText, bool allDecimals) {
  const Value& v = value.deref();
  switch (v.type()) {
    case Type::Nil:
      return nilText ? displayText(nilText->deref()) : std::string("NIL");
    case Type::Logical:
      return v.asLogical() ? ".T." : ".F.";
    case Type::Block:
      return "{|| ... }";
    default:
      break;
  }
  if (v.isNumeric()) {
    if (v.isDouble() && v.decimals() > 0) return decimalText(v, allDecimals);
    return trimLeft(numberToString(v, -1, 0));
  }
  if (v.isString()) return std::string(v.asString());
  return displayText(v);
}

std::string fileSetExtension(std::string_view file, std::string_view extension) {
  std::string name(file);
  size_t dot = name.rfind('.');
  size_t slash = name.find_last_of("\\/");
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.erase(dot);
  if (extension.find('.') == std::string_view::npos) name += '.';
  name += extension;
  return name;
}

// TOSTRING( xValue, [xNil], [lAllDecimals] )
TARVEL_FUNCTION(TOSTRING) {
  Value nilText = args[2];
  return Value::string(toString(args[1], args.count() >= 2 && !nilText.isNil() ? &nilText : nullptr,
                                args.logical(3)));
}

// FILESETEXTENSION( cFile, cExtension )
TARVEL_FUNCTION(FILESETEXTENSION) {
  return Value::string(fileSetExtension(args.string(1), args.string(2)));
}

}  // namespace tarvel::services
