// TOleAuto against an automation object written here, for what the system's servers cannot show:
// arguments written back through references, a server's own exception text, and the release of
// the object when the last TOleAuto on it goes.
#include <gtest/gtest.h>

#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <string>

#include "framework/ole/oleauto.h"
#include "runtime/runtime.h"

namespace {

using namespace tarvel;

// Members: Twice( @n ) doubles n in place and answers .T.; Last, a property; Fail(), which raises
// an exception with a text of its own.
class Counter final : public IDispatch {
 public:
  LONG refs = 1;
  LONG last = 0;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch)) {
      *out = this;
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--refs); }  // lives on the stack
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (count != 1) return E_INVALIDARG;
    std::wstring n = names[0];
    if (_wcsicmp(n.c_str(), L"Twice") == 0) ids[0] = 1;
    else if (_wcsicmp(n.c_str(), L"Last") == 0) ids[0] = 2;
    else if (_wcsicmp(n.c_str(), L"Fail") == 0) ids[0] = 3;
    else {
      ids[0] = DISPID_UNKNOWN;
      return DISP_E_UNKNOWNNAME;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* p, VARIANT* result,
                                   EXCEPINFO* excep, UINT*) override {
    switch (id) {
      case 1: {
        if (p->cArgs != 1 || p->rgvarg[0].vt != (VT_BYREF | VT_VARIANT)) return DISP_E_TYPEMISMATCH;
        VARIANT* v = p->rgvarg[0].pvarVal;
        if (v->vt != VT_I4) return DISP_E_TYPEMISMATCH;
        v->lVal *= 2;
        last = v->lVal;
        if (result) {
          result->vt = VT_BOOL;
          result->boolVal = VARIANT_TRUE;
        }
        return S_OK;
      }
      case 2:
        if (flags & DISPATCH_PROPERTYPUT) {
          if (p->cArgs != 1 || p->cNamedArgs != 1 || p->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT ||
              p->rgvarg[0].vt != VT_I4)
            return DISP_E_TYPEMISMATCH;
          last = p->rgvarg[0].lVal;
          return S_OK;
        }
        if (result) {
          result->vt = VT_I4;
          result->lVal = last;
        }
        return S_OK;
      case 3:
        if (excep) {
          *excep = EXCEPINFO{};
          excep->bstrSource = SysAllocString(L"Counter");
          excep->bstrDescription = SysAllocString(L"The counter refuses");
          excep->scode = E_FAIL;
        }
        return DISP_E_EXCEPTION;
      default:
        return DISP_E_MEMBERNOTFOUND;
    }
  }
};

ErrorView errorOf(const std::function<void()>& body) {
  Value e;
  if (!catchErrors(body, &e)) return ErrorView{};
  return ErrorView::of(e);
}

TEST(OleAutoOwnServer, ReferencesExceptionsAndRelease) {
  initRuntime();
  Counter counter;
  {
    Value o = oleAutoFromDispatch(&counter, "Counter");
    ASSERT_TRUE(o.isObject());
    EXPECT_EQ(counter.refs, 2);

    // An argument passed by reference takes back what the object wrote into it.
    RefCell* cell = newCell(Value::integer(21));
    Value ref = Value::ref(cell);
    EXPECT_TRUE(send(o, "Twice", {ref}).asLogical());
    EXPECT_EQ(cell->value.asInteger(), 42);
    EXPECT_EQ(send(o, "Last").asInteger(), 42);

    // Property writes travel as the named property-put argument.
    send(o, "_Last", {Value::integer(7)});
    EXPECT_EQ(counter.last, 7);

    // The server's own text, with its source and code.
    ErrorView e = errorOf([&] { send(o, "Fail"); });
    EXPECT_EQ(e.subSystem, "WINOLE");
    EXPECT_EQ(e.subCode, OLE_ERR_CALL);
    EXPECT_EQ(e.description, "Counter: The counter refuses (0x80004005)");
    EXPECT_EQ(e.operation, "FAIL");

    // A copy shares the object; New( oOther ) attaches a second TOleAuto to it.
    Value second = send(callFunction("TOLEAUTO"), "New", {o});
    EXPECT_EQ(send(second, "Last").asInteger(), 7);
    EXPECT_EQ(counter.refs, 3);
  }
  collectGarbage();
  EXPECT_EQ(counter.refs, 1);  // every reference the TOleAuto objects took is given back
}

}  // namespace
