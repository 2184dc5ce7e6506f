// The request exchange as a console program uses it (HttpGet, no window):
//
//   http_probe URL WAIT_MS [HEADER_NAME HEADER_VALUE]
//
// asks URL, waits at most WAIT_MS, and prints one line:
//   finished=0|1 missing=0|1 status=N headers=HEX body=HEX
// (the header block's GBK bytes and the body's bytes in hex, "-" when
// empty). Exit code 0, or 2 for a bad command line.
#include <windows.h>

#include <cstdlib>

#include "runtime/platform.h"
#include "win/heap.h"
#include "win/http_exchange.h"

namespace vesperin {

void OnOutOfMemory() {
    ExitProcess(3);
}

}  // namespace vesperin

namespace {

using namespace vesperin;

void Write(const char* bytes, DWORD length) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes, length, &written, nullptr);
}

void WriteHex(const uint8_t* bytes, int32_t length) {
    if (length == 0) {
        Write("-", 1);
        return;
    }
    static const char kDigits[] = "0123456789ABCDEF";
    for (int32_t i = 0; i < length; ++i) {
        const char pair[2] = {kDigits[bytes[i] >> 4], kDigits[bytes[i] & 15]};
        Write(pair, 2);
    }
}

// Every part the exchange can read, as vesperin.exe would ask for them.
void ReadEverything(HttpComponent& component, HttpAnswer* answer) {
    ReadHttpStatus(component, answer);
    ReadHttpHeaders(component, answer);
    ReadHttpBody(component, answer);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5) return 2;
    const HttpRequest request{argv[1], argc == 5 ? argv[3] : "", argc == 5 ? argv[4] : "", ReadEverything};
    HttpAnswer answer;
    const bool finished = HttpGet(request, static_cast<DWORD>(std::atoi(argv[2])), &answer);
    char head[64];
    const int n = wsprintfA(head, "finished=%d missing=%d status=%d headers=", finished ? 1 : 0,
                            answer.componentMissing ? 1 : 0, answer.status);
    Write(head, static_cast<DWORD>(n));
    WriteHex(TextBytes(answer.headers).p, TextLength(answer.headers));
    Write(" body=", 6);
    WriteHex(answer.body.Data(), answer.body.Length());
    Write("\n", 1);
    // The abandoned worker may still be blocked: the process ends anyway.
    ExitProcess(0);
}
