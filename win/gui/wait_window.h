// The wait for the network as both viewers show it: quiet for the first
// half second, so a prompt answer shows nothing, then a small window that
// says the network is being asked, with a button (and Esc, and closing it)
// that stops waiting. One wait may cover several requests, one after the
// other: the window stays until the wait ends.
#pragma once
#include <windows.h>

namespace vesperin {

class NetworkWait {
public:
    NetworkWait() : start_(GetTickCount()) {}
    NetworkWait(const NetworkWait&) = delete;
    NetworkWait& operator=(const NetworkWait&) = delete;
    ~NetworkWait();

    // Waits until `worker` is signalled (true) or until `limitMs` have passed
    // since the wait began, or the user stopped waiting (false).
    bool Await(HANDLE worker, DWORD limitMs);
    // Milliseconds since the wait began.
    DWORD Elapsed() const { return GetTickCount() - start_; }
    bool Stopped() const { return stopped_; }

private:
    DWORD start_;
    HWND window_ = nullptr;
    bool stopped_ = false;
};

}  // namespace vesperin
