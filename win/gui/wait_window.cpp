// The wait window and the wait behind it.
#include "win/gui/wait_window.h"

#include "win/gui/dialogs.h"
#include "win/gui/viewer_ids.h"

namespace vesperin {
namespace {

// A prompt server answers before the wait window would only flash.
constexpr DWORD kQuietWaitMs = 500;

// The window shown while the answer is awaited; its button (and closing
// it) ends the wait.
INT_PTR CALLBACK WaitDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // A modeless window: nothing here ends it. A stop only sets the flag that Await reads, and the
    // NetworkWait's destructor destroys the window.
    switch (message) {
        case WM_INITDIALOG:
            SetWindowLongPtrW(window, DWLP_USER, lParam);
            SetWindowIcons(window);
            SetCaption(window, L"Vesperin");
            SetControlText(window, IDC_WAIT_LABEL, "正在获取网络时间");
            ShowWindow(GetDlgItem(window, IDC_WAIT_UNUSED_EDIT), SW_HIDE);
            SetControlText(window, IDC_WAIT_STOP, "停止等待");
            return TRUE;
        case WM_COMMAND:
            // IDCANCEL is what IsDialogMessageW makes of Esc; every other command is taken and
            // ignored.
            if (LOWORD(wParam) != IDC_WAIT_STOP && LOWORD(wParam) != IDCANCEL) return TRUE;
            [[fallthrough]];
        case WM_CLOSE:
            *reinterpret_cast<bool*>(GetWindowLongPtrW(window, DWLP_USER)) = true;
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

NetworkWait::~NetworkWait() {
    if (window_ != nullptr) DestroyWindow(window_);
}

bool NetworkWait::Await(HANDLE worker, DWORD limitMs) {
    for (;;) {
        // Measured from construction, so successive Awaits on one NetworkWait share one limit, and
        // the unsigned subtraction survives the tick count wrapping.
        const DWORD waited = Elapsed();
        if (stopped_ || waited >= limitMs) return false;
        const DWORD left = limitMs - waited;
        // The quiet phase, which shows nothing: e.g. with a limit of 3000 and 200 ms gone, it
        // waits 300 ms; with a limit of 400, it waits 400, then the check above returns false and
        // no window ever appears.
        if (window_ == nullptr && waited < kQuietWaitMs) {
            const DWORD quiet = kQuietWaitMs - waited;
            if (WaitForSingleObject(worker, quiet < left ? quiet : left) == WAIT_OBJECT_0) return true;
            continue;
        }
        if (window_ == nullptr) {
            window_ = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_WAIT), nullptr,
                                         WaitDialogProc, reinterpret_cast<LPARAM>(&stopped_));
        }
        // A timeout and waiting input both fall through; input is pumped, and the loop then
        // rechecks the stop flag and the limit.
        if (MsgWaitForMultipleObjects(1, &worker, FALSE, left, QS_ALLINPUT) == WAIT_OBJECT_0) return true;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            // IsDialogMessageW gives the window its Tab and Esc handling; if creation failed,
            // messages are still dispatched, so the thread keeps pumping.
            if (window_ == nullptr || !IsDialogMessageW(window_, &message)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
    }
}

}  // namespace vesperin
