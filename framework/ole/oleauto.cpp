// The OLE automation client class TOleAuto and its functions (see oleauto.h).
#include "framework/ole/oleauto.h"

#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace tarvel {

namespace {

constexpr const char* kSubsystem = "WINOLE";
// Julian day number of 30 December 1899, day 0 of an OLE date.
constexpr int32_t kOleDateEpoch = 2415019;

void ensureOle() {
  static bool started = false;
  if (started) return;
  started = true;
  // A caller that already chose another apartment model answers RPC_E_CHANGED_MODE: OLE is up
  // all the same.
  OleInitialize(nullptr);
}

// ---- text ----

std::wstring wide(std::string_view s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

std::string narrow(const wchar_t* w, size_t len) {
  if (!w || len == 0) return {};
  int n = WideCharToMultiByte(CP_ACP, 0, w, static_cast<int>(len), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, w, static_cast<int>(len), s.data(), n, nullptr, nullptr);
  return s;
}

std::string narrow(BSTR b) { return b ? narrow(b, SysStringLen(b)) : std::string(); }

// The system's text of an HRESULT, with a few automation codes named here where the system has
// no text for them; always followed by the code in hexadecimal.
std::string hresultText(HRESULT hr) {
  std::string text;
  wchar_t* buffer = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  if (n && buffer) text = narrow(buffer, n);
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' || text.back() == '.'))
    text.pop_back();
  if (text.empty()) {
    switch (hr) {
      case DISP_E_UNKNOWNNAME: text = "Unknown name"; break;
      case DISP_E_MEMBERNOTFOUND: text = "Member not found"; break;
      case DISP_E_TYPEMISMATCH: text = "Type mismatch"; break;
      case DISP_E_BADPARAMCOUNT: text = "Invalid number of parameters"; break;
      case DISP_E_PARAMNOTOPTIONAL: text = "Parameter not optional"; break;
      case DISP_E_PARAMNOTFOUND: text = "Parameter not found"; break;
      case DISP_E_BADVARTYPE: text = "Bad variable type"; break;
      case DISP_E_OVERFLOW: text = "Out of present range"; break;
      case DISP_E_EXCEPTION: text = "Exception occurred"; break;
      case DISP_E_BADINDEX: text = "Invalid index"; break;
      case CO_E_CLASSSTRING: text = "Invalid class string"; break;
      case REGDB_E_CLASSNOTREG: text = "Class not registered"; break;
      case MK_E_UNAVAILABLE: text = "Operation unavailable"; break;
      case E_NOINTERFACE: text = "No such interface supported"; break;
      case E_INVALIDARG: text = "The parameter is incorrect"; break;
      case E_OUTOFMEMORY: text = "Not enough memory"; break;
      case E_FAIL: text = "Unspecified error"; break;
      case E_NOTIMPL: text = "Not implemented"; break;
      default: break;
    }
  }
  if (text.empty() && HRESULT_FACILITY(hr) == FACILITY_CONTROL) {
    // Errors of the scripting servers, numbered as their own run-time errors.
    switch (HRESULT_CODE(hr)) {
      case 5: text = "Invalid procedure call or argument"; break;
      case 9: text = "Subscript out of range"; break;
      case 13: text = "Type mismatch"; break;
      case 52: text = "Bad file name or number"; break;
      case 53: text = "File not found"; break;
      case 54: text = "Bad file mode"; break;
      case 58: text = "File already exists"; break;
      case 61: text = "Disk full"; break;
      case 62: text = "Input past end of file"; break;
      case 70: text = "Permission denied"; break;
      case 75: text = "Path/File access error"; break;
      case 76: text = "Path not found"; break;
      case 424: text = "Object required"; break;
      case 438: text = "Object doesn't support this property or method"; break;
      case 457: text = "This key is already associated with an element of this collection"; break;
      case 32811: text = "Element not found"; break;
      default: break;
    }
  }
  if (text.empty()) text = "OLE error";
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
  return text + " (" + code + ")";
}

// ---- the object's IDispatch ----

// Owns one reference to an IDispatch. Kept alive by a codeblock in a hidden member of the object,
// so that the reference goes when the object does.
struct DispatchHolder {
  IDispatch* p;
  explicit DispatchHolder(IDispatch* d) : p(d) {}
  ~DispatchHolder() {
    if (p) p->Release();
  }
  DispatchHolder(const DispatchHolder&) = delete;
  DispatchHolder& operator=(const DispatchHolder&) = delete;
};

constexpr const char* kHolder = "PDISPATCH";

IDispatch* dispatchOf(const Value& object) {
  if (!object.isObject()) return nullptr;
  Class* cls = oleAutoClass();
  Class* own = object.asObject()->cls;
  if (own->real) own = own->real;
  if (!own->derivesFrom(cls)) return nullptr;
  Value holder = getData(object, kHolder);
  if (!holder.isBlock()) return nullptr;
  Value p = evalBlock(holder);
  return p.isPointer() ? static_cast<IDispatch*>(p.asPointer()) : nullptr;
}

// Takes over one reference of `d`.
void attach(const Value& object, IDispatch* d) {
  auto holder = std::make_shared<DispatchHolder>(d);
  setData(object, kHolder, nativeBlock([holder](Args&) { return Value::pointer(holder->p); }));
}

// A new TOleAuto object on `d` (taking over one reference); NIL for a null pointer.
Value wrap(IDispatch* d, std::string_view name) {
  if (!d) return Value();
  Value o = instantiate(oleAutoClass());
  attach(o, d);
  setData(o, "CCLASSNAME", Value::string(name));
  return o;
}

Value oleError(int genCode, int subCode, std::string_view operation, std::string description, HRESULT hr,
               Value args) {
  ErrorInfo info;
  info.genCode = genCode;
  info.subCode = subCode;
  info.subSystem = kSubsystem;
  info.operation = std::string(operation);
  info.description = std::move(description);
  info.osCode = static_cast<int>(hr);
  info.args = std::move(args);
  info.canSubstitute = true;
  return launchError(makeError(info));
}

Value argsArray(Value* args, int argc) {
  auto* a = make<Array>();
  Value v = Value::array(a);
  for (int i = 0; i < argc; ++i) a->items.push_back(args[i].deref());
  return v;
}

// ---- VARIANTs ----

struct ConversionError {
  std::string what;
};

void toVariant(const Value& vIn, VARIANT& out, int depth = 0);

SAFEARRAY* toSafeArray(const Array& a, int depth) {
  if (depth > 64) throw ConversionError{"array nested too deep"};
  SAFEARRAYBOUND bound{static_cast<ULONG>(a.size()), 0};
  SAFEARRAY* sa = SafeArrayCreate(VT_VARIANT, 1, &bound);
  if (!sa) throw ConversionError{"not enough memory for an array"};
  for (LONG i = 0; i < static_cast<LONG>(a.size()); ++i) {
    VARIANT v;
    VariantInit(&v);
    try {
      toVariant(a.items[static_cast<size_t>(i)], v, depth + 1);
    } catch (...) {
      SafeArrayDestroy(sa);
      throw;
    }
    SafeArrayPutElement(sa, &i, &v);  // copies
    VariantClear(&v);
  }
  return sa;
}

void toVariant(const Value& vIn, VARIANT& out, int depth) {
  const Value& v = vIn.deref();
  VariantInit(&out);
  switch (v.type()) {
    case Type::Nil:
      out.vt = VT_EMPTY;
      break;
    case Type::Logical:
      out.vt = VT_BOOL;
      out.boolVal = v.asLogical() ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    case Type::Integer: {
      int64_t n = v.asInteger();
      if (n >= INT32_MIN && n <= INT32_MAX) {
        out.vt = VT_I4;
        out.lVal = static_cast<LONG>(n);
      } else {
        out.vt = VT_R8;
        out.dblVal = static_cast<double>(n);
      }
      break;
    }
    case Type::Double:
      out.vt = VT_R8;
      out.dblVal = v.asDouble();
      break;
    case Type::String: {
      std::wstring w = wide(v.asString());
      out.vt = VT_BSTR;
      out.bstrVal = SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
      break;
    }
    case Type::Date:
      if (v.julian() == 0) {
        out.vt = VT_EMPTY;
      } else {
        out.vt = VT_DATE;
        out.date = static_cast<double>(v.julian() - kOleDateEpoch);
      }
      break;
    case Type::Timestamp: {
      // Before day 0 the fraction still counts forward from midnight: -1.25 is 29 Dec 1899, 6:00.
      double day = static_cast<double>(v.julian() - kOleDateEpoch);
      double frac = static_cast<double>(v.milliseconds()) / 86400000.0;
      out.vt = VT_DATE;
      out.date = day < 0 ? day - frac : day + frac;
      break;
    }
    case Type::Array:
      out.vt = VT_ARRAY | VT_VARIANT;
      out.parray = toSafeArray(*v.asArray(), depth);
      break;
    case Type::Object:
      if (IDispatch* d = dispatchOf(v)) {
        d->AddRef();
        out.vt = VT_DISPATCH;
        out.pdispVal = d;
        break;
      }
      throw ConversionError{"an object of class " + className(v) + " cannot be passed to an OLE object"};
    default:
      throw ConversionError{"a value of type " + className(v) + " cannot be passed to an OLE object"};
  }
}

Value fromVariant(const VARIANT& vIn, int depth = 0);

Value fromSafeArray(SAFEARRAY* sa, VARTYPE elementType, UINT dim, std::vector<LONG>& index, int depth) {
  UINT dims = SafeArrayGetDim(sa);
  LONG lo = 0, hi = -1;
  SafeArrayGetLBound(sa, dim, &lo);
  SafeArrayGetUBound(sa, dim, &hi);
  auto* a = make<Array>();
  Value result = Value::array(a);
  // The indexes of SafeArrayGetElement run from the rightmost dimension to the leftmost.
  LONG& slot = index[dims - dim];
  for (LONG i = lo; i <= hi; ++i) {
    slot = i;
    if (dim < dims) {
      a->items.push_back(fromSafeArray(sa, elementType, dim + 1, index, depth));
      continue;
    }
    VARIANT v;
    VariantInit(&v);
    HRESULT hr;
    if (elementType == VT_VARIANT) {
      hr = SafeArrayGetElement(sa, index.data(), &v);
    } else {
      v.vt = elementType;
      hr = SafeArrayGetElement(sa, index.data(), &v.llVal);  // the element lands in the union
    }
    if (FAILED(hr)) {
      VariantInit(&v);
      a->items.push_back(Value());
      continue;
    }
    a->items.push_back(fromVariant(v, depth + 1));
    VariantClear(&v);
  }
  return result;
}

Value fromVariant(const VARIANT& vIn, int depth) {
  if (depth > 64) return Value();
  const VARIANT* pv = &vIn;
  while (pv->vt == (VT_BYREF | VT_VARIANT) && pv->pvarVal) pv = pv->pvarVal;
  VARIANT local;
  VariantInit(&local);
  if (pv->vt & VT_BYREF) {
    // Other references: a copy of what they point at.
    if (FAILED(VariantCopyInd(&local, const_cast<VARIANT*>(pv)))) return Value();
    Value r = fromVariant(local, depth + 1);
    VariantClear(&local);
    return r;
  }
  const VARIANT& v = *pv;
  if (v.vt & VT_ARRAY) {
    SAFEARRAY* sa = v.parray;
    if (!sa || SafeArrayGetDim(sa) == 0) return Value::array(make<Array>());
    std::vector<LONG> index(SafeArrayGetDim(sa), 0);
    return fromSafeArray(sa, static_cast<VARTYPE>(v.vt & VT_TYPEMASK), 1, index, depth);
  }
  switch (v.vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_ERROR:
      return Value();
    case VT_BOOL: return Value::logical(v.boolVal != VARIANT_FALSE);
    case VT_I1: return Value::integer(v.cVal);
    case VT_UI1: return Value::integer(v.bVal);
    case VT_I2: return Value::integer(v.iVal);
    case VT_UI2: return Value::integer(v.uiVal);
    case VT_I4: return Value::integer(v.lVal);
    case VT_UI4: return Value::integer(v.ulVal);
    case VT_INT: return Value::integer(v.intVal);
    case VT_UINT: return Value::integer(v.uintVal);
    case VT_I8: return Value::integer(v.llVal);
    case VT_UI8:
      return v.ullVal > static_cast<ULONGLONG>(INT64_MAX) ? Value::number(static_cast<double>(v.ullVal), 0)
                                                           : Value::integer(static_cast<int64_t>(v.ullVal));
    case VT_R4: return Value::number(static_cast<double>(v.fltVal));
    case VT_R8: return Value::number(v.dblVal);
    case VT_CY: return Value::number(static_cast<double>(v.cyVal.int64) / 10000.0, 4);
    case VT_BSTR: return Value::string(narrow(v.bstrVal));
    case VT_DATE: {
      double whole = std::trunc(v.date);
      double frac = std::fabs(v.date - whole);
      int32_t julian = static_cast<int32_t>(whole) + kOleDateEpoch;
      auto ms = static_cast<int32_t>(std::llround(frac * 86400000.0));
      if (ms >= 86400000) {
        ++julian;
        ms = 0;
      }
      return ms == 0 ? Value::date(julian) : Value::timestamp(julian, ms);
    }
    case VT_DISPATCH:
      if (!v.pdispVal) return Value();
      v.pdispVal->AddRef();
      return wrap(v.pdispVal, "");
    case VT_UNKNOWN: {
      if (!v.punkVal) return Value();
      IDispatch* d = nullptr;
      if (SUCCEEDED(v.punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&d))) && d)
        return wrap(d, "");
      return Value();
    }
    default: {
      // Decimals and the rarer types: through a double, else through text.
      if (SUCCEEDED(VariantChangeType(&local, const_cast<VARIANT*>(&v), 0, VT_R8))) return Value::number(local.dblVal);
      if (SUCCEEDED(VariantChangeType(&local, const_cast<VARIANT*>(&v), 0, VT_BSTR))) {
        Value r = Value::string(narrow(local.bstrVal));
        VariantClear(&local);
        return r;
      }
      return Value();
    }
  }
}

// ---- calls ----

// The VARIANT arguments of one call, in the reversed order IDispatch::Invoke takes them, with the
// cells of arguments passed by reference.
struct CallArgs {
  std::vector<VARIANT> values;  // the values themselves
  std::vector<VARIANT> passed;  // what Invoke sees: the values, or references to them
  ~CallArgs() {
    for (VARIANT& v : values) VariantClear(&v);
  }
};

bool lookupName(IDispatch* d, std::string_view name, DISPID& id) {
  std::wstring w = wide(name);
  LPOLESTR names[1] = {w.data()};
  return SUCCEEDED(d->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id));
}

// Calls member `id` of `d`. `flags` is a DISPATCH_ kind; for a property write the last argument is
// the value. Answers the call's result, or raises the error and answers what the error block gave.
Value invokeMember(IDispatch* d, DISPID id, WORD flags, std::string_view name, Value* args, int argc) {
  CallArgs call;
  call.values.resize(static_cast<size_t>(argc));
  call.passed.resize(static_cast<size_t>(argc));
  for (VARIANT& v : call.values) VariantInit(&v);
  for (int i = 0; i < argc; ++i) {
    size_t slot = static_cast<size_t>(argc - 1 - i);
    try {
      toVariant(args[i], call.values[slot]);
    } catch (const ConversionError& e) {
      return oleError(EG_ARG, OLE_ERR_VALUE, name, "Argument " + std::to_string(i + 1) + ": " + e.what, E_INVALIDARG,
                      argsArray(args, argc));
    }
    VARIANT& p = call.passed[slot];
    VariantInit(&p);
    if (args[i].isRef() && flags != DISPATCH_PROPERTYPUT) {
      p.vt = VT_BYREF | VT_VARIANT;
      p.pvarVal = &call.values[slot];
    } else {
      p = call.values[slot];  // a shallow copy: the value stays owned by `values`
    }
  }
  DISPID putId = DISPID_PROPERTYPUT;
  DISPPARAMS params{};
  params.cArgs = static_cast<UINT>(argc);
  params.rgvarg = argc ? call.passed.data() : nullptr;
  if (flags == DISPATCH_PROPERTYPUT) {
    params.cNamedArgs = 1;
    params.rgdispidNamedArgs = &putId;
  }
  VARIANT result;
  VariantInit(&result);
  EXCEPINFO excep{};
  UINT badArg = 0;
  HRESULT hr = d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                         flags == DISPATCH_PROPERTYPUT ? nullptr : &result, &excep, &badArg);
  if (hr == DISP_E_MEMBERNOTFOUND && flags == DISPATCH_PROPERTYPUT && argc > 0 &&
      call.values[0].vt == VT_DISPATCH) {
    // Object-valued properties may take their value only by reference.
    hr = d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUTREF, &params, nullptr, &excep, &badArg);
  }
  if (FAILED(hr)) {
    std::string text;
    HRESULT code = hr;
    if (hr == DISP_E_EXCEPTION) {
      if (excep.pfnDeferredFillIn) excep.pfnDeferredFillIn(&excep);
      std::string source = narrow(excep.bstrSource);
      std::string description = narrow(excep.bstrDescription);
      if (excep.scode) code = excep.scode;
      if (description.empty()) description = hresultText(code);
      else {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(code));
        description += std::string(" (") + hex + ")";
      }
      text = source.empty() ? description : source + ": " + description;
      SysFreeString(excep.bstrSource);
      SysFreeString(excep.bstrDescription);
      SysFreeString(excep.bstrHelpFile);
    } else {
      text = hresultText(hr);
      if ((hr == DISP_E_TYPEMISMATCH || hr == DISP_E_PARAMNOTFOUND) && argc > 0) {
        // badArg counts from the end, as the arguments were passed.
        int which = argc - static_cast<int>(badArg);
        if (which >= 1 && which <= argc) text = "Argument " + std::to_string(which) + ": " + text;
      }
    }
    int gen = (hr == DISP_E_TYPEMISMATCH || hr == DISP_E_BADPARAMCOUNT || hr == DISP_E_PARAMNOTOPTIONAL ||
               hr == DISP_E_PARAMNOTFOUND || hr == E_INVALIDARG)
                  ? EG_ARG
                  : (hr == DISP_E_MEMBERNOTFOUND ? (flags == DISPATCH_PROPERTYPUT ? EG_NOVARMETHOD : EG_NOMETHOD)
                                                : EG_ARG);
    int sub = hr == DISP_E_MEMBERNOTFOUND ? OLE_ERR_MEMBER : OLE_ERR_CALL;
    VariantClear(&result);
    return oleError(gen, sub, name, text, code, argsArray(args, argc));
  }
  // Arguments passed by reference take back what the call left in them.
  Args a(args, argc);
  for (int i = 0; i < argc; ++i) {
    if (args[i].isRef() && flags != DISPATCH_PROPERTYPUT)
      a.setRef(i + 1, fromVariant(call.values[static_cast<size_t>(argc - 1 - i)]));
  }
  Value r = flags == DISPATCH_PROPERTYPUT ? (argc > 0 ? args[argc - 1].deref() : Value()) : fromVariant(result);
  VariantClear(&result);
  if (r.isObject() && r.asObject()->cls == oleAutoClass() && getData(r, "CCLASSNAME").isString() &&
      getData(r, "CCLASSNAME").asString().empty())
    setData(r, "CCLASSNAME", Value::string(name));
  return r;
}

// The object's IDispatch; without one, raises the error and leaves its answer in `failed`.
IDispatch* requireDispatch(const Value& self, std::string_view name, Value* args, int argc, Value& failed) {
  IDispatch* d = dispatchOf(self);
  if (!d)
    failed = oleError(EG_NOMETHOD, OLE_ERR_NOOBJECT, name, "No OLE object: create it with New( cProgID ) first",
                      E_POINTER, argsArray(args, argc));
  return d;
}

// A message by name: "_NAME" with arguments writes property NAME (the last argument is the
// value); anything else is a method call or a property read.
Value dispatchMessage(const Value& self, std::string_view name, Value* args, int argc, bool write) {
  Value failed;
  IDispatch* d = requireDispatch(self, name, args, argc, failed);
  if (!d) return failed;
  DISPID id = 0;
  if (write) {
    if (lookupName(d, name, id)) return invokeMember(d, id, DISPATCH_PROPERTYPUT, name, args, argc);
    return oleError(EG_NOVARMETHOD, OLE_ERR_MEMBER, name, hresultText(DISP_E_UNKNOWNNAME), DISP_E_UNKNOWNNAME,
                    argsArray(args, argc));
  }
  if (lookupName(d, name, id))
    return invokeMember(d, id, DISPATCH_METHOD | DISPATCH_PROPERTYGET, name, args, argc);
  return oleError(EG_NOMETHOD, OLE_ERR_MEMBER, name, hresultText(DISP_E_UNKNOWNNAME), DISP_E_UNKNOWNNAME,
                  argsArray(args, argc));
}

// ---- creation ----

HRESULT createByProgId(std::string_view progId, bool running, IDispatch** out) {
  ensureOle();
  *out = nullptr;
  std::wstring w = wide(progId);
  CLSID clsid;
  HRESULT hr = w.size() && w[0] == L'{' ? CLSIDFromString(w.data(), &clsid) : CLSIDFromProgID(w.data(), &clsid);
  if (FAILED(hr)) return hr;
  if (!running)
    return CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IID_IDispatch, reinterpret_cast<void**>(out));
  IUnknown* unknown = nullptr;
  hr = GetActiveObject(clsid, nullptr, &unknown);
  if (FAILED(hr)) return hr;
  hr = unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(out));
  unknown->Release();
  return hr;
}

// Creates (or attaches to) the object named by args[1] into `self`; answers Self, or what the
// error block gave when it failed.
Value open(const Value& self, Args& args, bool running) {
  const char* op = running ? "GETACTIVEOBJECT" : "CREATEOBJECT";
  const Value& what = args[1];
  if (what.isObject()) {
    // Another TOleAuto: share its object.
    IDispatch* d = dispatchOf(what);
    if (!d) return oleError(EG_ARG, OLE_ERR_NOOBJECT, op, "No OLE object to attach to", E_POINTER, args.toArray());
    d->AddRef();
    attach(self, d);
    setData(self, "CCLASSNAME", getData(what, "CCLASSNAME"));
    return self;
  }
  if (!what.isString() || what.asString().empty())
    return oleError(EG_ARG, OLE_ERR_CREATE, op, "A ProgID is required", E_INVALIDARG, args.toArray());
  IDispatch* d = nullptr;
  HRESULT hr = createByProgId(what.asString(), running, &d);
  if (FAILED(hr) || !d) {
    if (d) d->Release();
    std::string text = (running ? "Cannot attach to \"" : "Cannot create \"") + std::string(what.asString()) +
                       "\": " + hresultText(FAILED(hr) ? hr : E_NOINTERFACE);
    return oleError(EG_CREATE, OLE_ERR_CREATE, op, text, FAILED(hr) ? hr : E_NOINTERFACE, args.toArray());
  }
  attach(self, d);
  setData(self, "CCLASSNAME", what);
  return self;
}

// ---- methods ----

Value oleNew(const Value& self, Args& args) { return open(self, args, false); }
Value oleGetActive(const Value& self, Args& args) { return open(self, args, true); }

Value oleHObj(const Value& self, Args&) {
  IDispatch* d = dispatchOf(self);
  return d ? Value::pointer(d) : Value();
}

// Invoke( cName, ... ): a method call or property read by name.
Value oleInvoke(const Value& self, Args& args) {
  if (!args[1].isString())
    return oleError(EG_ARG, OLE_ERR_MEMBER, "INVOKE", "A member name is required", E_INVALIDARG, args.toArray());
  std::string name(args[1].asString());
  return dispatchMessage(self, name, args.data() + 1, args.count() - 1, false);
}

Value oleGet(const Value& self, Args& args) { return oleInvoke(self, args); }

// Set( cName, [ index, ... ] xValue ): a property write by name.
Value oleSet(const Value& self, Args& args) {
  if (!args[1].isString() || args.count() < 2)
    return oleError(EG_ARG, OLE_ERR_MEMBER, "SET", "A member name and a value are required", E_INVALIDARG,
                    args.toArray());
  std::string name(args[1].asString());
  return dispatchMessage(self, name, args.data() + 1, args.count() - 1, true);
}

// Every message the class does not declare: args[1] is Self, the message's arguments follow.
Value oleUnknownMessage(Args& args) {
  Value self = args[1];
  Value message = callFunction(intern("__GETMESSAGE"), nullptr, 0);
  std::string name = message.isString() ? std::string(message.asString()) : std::string();
  Value* rest = args.data() + 1;
  int restCount = args.count() - 1;
  if (name.size() > 1 && name[0] == '_' && restCount >= 1) {
    // A property write, unless the object has a member whose name really starts with "_".
    Value failed;
    IDispatch* d = requireDispatch(self, name.substr(1), rest, restCount, failed);
    if (!d) return failed;
    DISPID id = 0;
    if (!lookupName(d, name.substr(1), id) && lookupName(d, name, id))
      return invokeMember(d, id, DISPATCH_METHOD | DISPATCH_PROPERTYGET, name, rest, restCount);
    return dispatchMessage(self, name.substr(1), rest, restCount, true);
  }
  return dispatchMessage(self, name, rest, restCount, false);
}

Class* buildClass() {
  return ClassBuilder("TOLEAUTO")
      .data("CCLASSNAME", Value::string(""))
      .data(kHolder, Value(), SCOPE_HIDDEN)
      .method("NEW", &oleNew)
      .method("GETACTIVEOBJECT", &oleGetActive)
      .method("HOBJ", &oleHObj)
      .method("INVOKE", &oleInvoke)
      .method("GET", &oleGet)
      .method("SET", &oleSet)
      .onError(nativeBlock(&oleUnknownMessage))
      .create();
}

}  // namespace

Class* oleAutoClass() {
  static Class* cls = buildClass();
  return cls;
}

Value oleAutoFromDispatch(void* dispatch, std::string_view className) {
  auto* d = static_cast<IDispatch*>(dispatch);
  if (!d) return Value();
  d->AddRef();
  return wrap(d, className);
}

// TOleAuto(): a new, empty automation object; New( cProgID ) creates what it drives.
TARVEL_FUNCTION(TOLEAUTO) { return instantiate(oleAutoClass()); }

// CreateObject( cProgID ) and GetActiveObject( cProgID ): TOleAuto():New( ... ) and
// TOleAuto():GetActiveObject( ... ).
TARVEL_FUNCTION(CREATEOBJECT) {
  Value o = instantiate(oleAutoClass());
  return open(o, args, false);
}

TARVEL_FUNCTION(GETACTIVEOBJECT) {
  Value o = instantiate(oleAutoClass());
  return open(o, args, true);
}

}  // namespace tarvel
