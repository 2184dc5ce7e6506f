// The readers of the answer's status and body. They stand apart from the
// exchange because the linker adds a function's imports as soon as it
// takes in its file, whether link-time optimisation then keeps the function
// or not: a program that reads no body carries none of this.
#include "win/http_component.h"
#include "win/http_exchange.h"

namespace vesperin {

void ReadHttpStatus(HttpComponent& component, HttpAnswer* answer) {
    VARIANT status;
    VariantInit(&status);
    // The component gives the status as a long.
    if (component.Call(L"status", DISPATCH_PROPERTYGET, nullptr, 0, &status) && status.vt == VT_I4) {
        answer->status = status.lVal;
    }
    VariantClear(&status);
}

void ReadHttpBody(HttpComponent& component, HttpAnswer* answer) {
    VARIANT body;
    VariantInit(&body);
    // An array of bytes of one dimension, read in place: nothing else
    // holds it while it is read.
    if (component.Call(L"responseBody", DISPATCH_PROPERTYGET, nullptr, 0, &body) && body.vt == (VT_ARRAY | VT_UI1) &&
        body.parray != nullptr && body.parray->cDims == 1) {
        const ULONG length = body.parray->rgsabound[0].cElements;
        if (length <= kNetworkAnswerMaxBytes) {
            answer->body = ByteSet::FromBytes(body.parray->pvData, static_cast<int32_t>(length));
        }
    }
    VariantClear(&body);
}

}  // namespace vesperin
