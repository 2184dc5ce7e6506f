// The readers of the answer's status and body. They stand apart from the
// exchange because the linker adds a function's imports as soon as it
// takes in its file, whether link-time optimisation then keeps the function
// or not: a program that reads no body imports no safe-array functions.
#include "win/http_component.h"
#include "win/http_exchange.h"

namespace vesperin {

void ReadHttpStatus(HttpComponent& component, HttpAnswer* answer) {
    VARIANT status;
    VariantInit(&status);
    if (component.Call(L"status", DISPATCH_PROPERTYGET, nullptr, 0, &status) &&
        SUCCEEDED(VariantChangeType(&status, &status, 0, VT_I4))) {
        answer->status = status.lVal;
    }
    VariantClear(&status);
}

void ReadHttpBody(HttpComponent& component, HttpAnswer* answer) {
    VARIANT body;
    VariantInit(&body);
    if (component.Call(L"responseBody", DISPATCH_PROPERTYGET, nullptr, 0, &body) && body.vt == (VT_ARRAY | VT_UI1) &&
        body.parray != nullptr && SafeArrayGetDim(body.parray) == 1) {
        void* bytes = nullptr;
        if (SUCCEEDED(SafeArrayAccessData(body.parray, &bytes))) {
            const ULONG length = body.parray->rgsabound[0].cElements;
            if (length <= kHttpBodyMaxBytes) answer->body = ByteSet::FromBytes(bytes, static_cast<int32_t>(length));
            SafeArrayUnaccessData(body.parray);
        }
    }
    VariantClear(&body);
}

}  // namespace vesperin
