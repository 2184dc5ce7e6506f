// One HTTP GET through the system's HTTP request component (MSXML2.XMLHTTP,
// else Microsoft.XMLHTTP), for all three Windows programs. The request runs
// on a worker thread of its own, because a server that accepts the
// connection and never answers would hold the component for minutes (it has
// no time-out we could rely on): the caller waits as long as it chooses and
// in its own way (the viewers behind their wait window, vesperin.exe plainly
// with HttpGet), then takes the answer or abandons the worker. The worker and
// the caller share one block; whoever finishes last frees it. Nothing here
// shows anything.
#pragma once
#include <windows.h>

#include <cstdint>

#include "runtime/text.h"

namespace vesperin {

// What came back; only what the request's reader read is filled in.
struct HttpAnswer {
    bool componentMissing = false;  // the system has no HTTP request component
    // The HTTP status; 0 when no answer came (nothing listening, the
    // connection closed without a reply).
    int32_t status = 0;
    // The header block in GBK, "Name: value" lines joined by CR LF, as the
    // component rebuilds it; a character GBK cannot hold becomes "?".
    Text headers;
    ByteSet body;  // the body's bytes as sent; empty when over kNetworkAnswerMaxBytes
};

// The component as the worker holds it while a reader reads the answer.
class HttpComponent;

// Reads part of a finished request's answer, on the worker thread. A
// program links only the readers it names (the classic viewer carries no
// body reader); one of its own may call several.
using HttpReader = void (*)(HttpComponent& component, HttpAnswer* answer);
void ReadHttpStatus(HttpComponent& component, HttpAnswer* answer);
void ReadHttpHeaders(HttpComponent& component, HttpAnswer* answer);
void ReadHttpBody(HttpComponent& component, HttpAnswer* answer);

struct HttpRequest {
    TextRef url;          // an absolute http:// or https:// URL, ASCII
    TextRef headerName;   // one request header to send, or "" for none
    TextRef headerValue;
    HttpReader read;      // what to read of the answer
};

// What the caller and the worker share (win/http_exchange.cpp).
struct HttpShared;

// One request on its worker thread.
class HttpExchange {
public:
    HttpExchange() = default;
    HttpExchange(const HttpExchange&) = delete;
    HttpExchange& operator=(const HttpExchange&) = delete;
    // Abandons a worker that has not finished: it ends by itself when the
    // component gives up, or with the process.
    ~HttpExchange();

    // Starts the request (the worker keeps its own copies of the texts).
    // False when no worker thread could be started: there is no answer.
    bool Start(const HttpRequest& request);
    // Signalled once the worker has finished and the answer is in.
    HANDLE Worker() const { return worker_; }
    // The answer, once Worker() was signalled; it lives as long as the
    // exchange.
    HttpAnswer& Answer();

private:
    HttpShared* shared_ = nullptr;
    HANDLE worker_ = nullptr;
};

// For a program without windows: the request, awaited at most `waitMs`
// milliseconds. False, with `answer` left empty, when no answer came in
// time (the worker is abandoned) or no worker could start.
bool HttpGet(const HttpRequest& request, DWORD waitMs, HttpAnswer* answer);

// How many workers HttpGet stopped waiting for. Each may still be inside
// the component, and ExitProcess would run the component's detach code
// under it: a program that ends while this is not 0 ends without it
// (TerminateProcess, once its output is flushed). The count never goes
// down, since a worker's end cannot be seen without its handle, and ending
// that way is as safe once the worker has gone.
LONG HttpWorkersLeftRunning();

}  // namespace vesperin
