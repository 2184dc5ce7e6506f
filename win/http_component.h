// The system's HTTP request component as the exchange's worker holds it: a
// late-bound object of the automation bridge, shared by the exchange
// (win/http_exchange.cpp) and the readers of the answer's parts.
#pragma once
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

namespace vesperin {

// Create, call, clear.
class HttpComponent {
public:
    HttpComponent() = default;
    HttpComponent(const HttpComponent&) = delete;
    HttpComponent& operator=(const HttpComponent&) = delete;
    ~HttpComponent() { Clear(); }

    bool Create(const wchar_t* className) {
        Clear();
        CLSID clsid;
        HRESULT result = CLSIDFromProgID(className, &clsid);
        if (FAILED(result)) return false;
        result = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&object_));
        if (result == E_INVALIDARG) {
            result = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER,
                                      IID_IUnknown, reinterpret_cast<void**>(&object_));
        }
        if (FAILED(result) || object_ == nullptr) {
            object_ = nullptr;
            return false;
        }
        if (FAILED(OleRun(object_))) {
            Clear();
            return false;
        }
        return true;
    }

    // Calls a method or reads a property (`kind` DISPATCH_METHOD or
    // DISPATCH_PROPERTYGET); `arguments` in natural order, `result` may be
    // null. True when the call succeeded.
    bool Call(const wchar_t* name, WORD kind, VARIANT* arguments, UINT count, VARIANT* result) {
        IDispatch* dispatch = nullptr;
        HRESULT outcome = object_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
        if (FAILED(outcome) || dispatch == nullptr) return false;
        DISPID id;
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        outcome = dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
        if (SUCCEEDED(outcome)) {
            // COM takes the arguments last first.
            VARIANT reversed[4];
            for (UINT i = 0; i < count; ++i) reversed[i] = arguments[count - 1 - i];
            DISPPARAMS parameters = {count > 0 ? reversed : nullptr, nullptr, count, 0};
            VARIANT ignored;
            VariantInit(&ignored);
            outcome = dispatch->Invoke(id, IID_NULL, 0, kind, &parameters, result != nullptr ? result : &ignored,
                                       nullptr, nullptr);
            VariantClear(&ignored);
        }
        dispatch->Release();
        return SUCCEEDED(outcome);
    }

private:
    void Clear() {
        if (object_ != nullptr) object_->Release();
        object_ = nullptr;
    }

    IUnknown* object_ = nullptr;
};

}  // namespace vesperin
