// The sealing dialog: picks the opening date and password and writes the
// sealed file, the viewer image followed by the sealed payload.
#include <windows.h>
#include <commctrl.h>

#include "builder/builder.h"
#include "runtime/datetime.h"
#include "runtime/win/dialogs.h"
#include "runtime/win/resource_ids.h"
#include "runtime/win/services.h"
#include "seal/sealfile.h"
#include "seal/sealing.h"

namespace vesperin {
namespace {

constexpr char kSealedFileName[] = "已经生成加密文件_请改名.exe";
constexpr int32_t kFieldBytes = 255;  // the password and the date text

const char* RefusalText(SealRefusal refusal) {
    switch (refusal) {
        case SealRefusal::kPasswordHasSeparator:
            return "密码中不能含有“----”，请换一个密码。文件没有生成。";
        case SealRefusal::kPasswordEndsWithDash:
            return "密码不能以“-”结尾，请换一个密码。文件没有生成。";
        case SealRefusal::kPasswordIsNoPasswordMark:
            return "密码不能是“%%”，请换一个密码，不加密码请留空。文件没有生成。";
        case SealRefusal::kStampUnreadable:
            return "无法识别所选的打开日期，请重新选择日期。文件没有生成。";
        case SealRefusal::kNone:
            break;
    }
    return "";
}

void OnInitDialog(HWND dialog) {
    SetWindowIcons(dialog, g_appIcon);
    // The same form as the stamp the date goes into, whatever the locale's
    // long date looks like.
    SendDlgItemMessageA(dialog, IDC_DATE_PICKER, DTM_SETFORMATA, 0,
                        reinterpret_cast<LPARAM>("yyyy'年'M'月'd'日'"));
}

// The moment the user means: the picked day at the time of day of the press,
// on this computer's clock, taken to the viewer's clock (GMT+8) by the time
// zone's rules for that day.
DateTime PickedMoment(HWND dialog) {
    SYSTEMTIME local;
    GetLocalTime(&local);
    SYSTEMTIME picked = {};
    SendDlgItemMessageA(dialog, IDC_DATE_PICKER, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&picked));
    local.wYear = picked.wYear;
    local.wMonth = picked.wMonth;
    local.wDay = picked.wDay;
    local.wMilliseconds = 0;
    SYSTEMTIME utc;
    if (!TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc)) utc = local;
    return ViewerClockFromUtc(ComposeDateTime(utc.wYear, utc.wMonth, utc.wDay, utc.wHour, utc.wMinute, utc.wSecond));
}

void OnGenerate(HWND dialog) {
    Text password = ReadControlText(dialog, IDC_PASSWORD, kFieldBytes);
    const DateTime moment = PickedMoment(dialog);
    Text stamp = UnlockStampFor(moment);
    const SealRefusal refusal = CheckSeal(password, stamp, moment);
    if (refusal != SealRefusal::kNone) {
        ShowMessage(RefusalText(refusal), MB_ICONERROR);
        return;
    }

    const BytesRef image(kViewerImage, kViewerImageSize);
    Text header = BuildSealHeader(password, stamp);
    ByteSet file = BuildSealedFile(image, header, g_capturedMessage);
    if (!VerifySealedFile(file, image, password, stamp, g_capturedMessage)) {
        ShowMessage("生成失败：加密内容校验不一致，文件没有生成。", MB_ICONERROR);
        return;
    }

    Text path = JoinTexts(GetRunDirectory(), "\\", kSealedFileName);
    if (!WriteWholeFile(path, file)) {
        ShowMessage("生成失败：无法写入程序目录下的 已经生成加密文件_请改名.exe，文件没有生成。", MB_ICONERROR);
        return;
    }
    // What is on disk is what the recipient gets: read it back.
    ByteSet written = ReadWholeFile(path);
    if (!SameBytes(written, file)) {
        DeleteFileA(path.c_str());
        ShowMessage("生成失败：写入的文件读回时与生成的内容不一致，已删除，请重试。", MB_ICONERROR);
        return;
    }
    ShowMessage("文件已生成！生成到程序目录名称为：已经生成加密文件_请改名.exe", MB_ICONINFORMATION);
}

void OnSealingCommand(HWND dialog, int id) {
    if (id == IDC_CONFIRM) OnGenerate(dialog);
}

}  // namespace

INT_PTR CALLBACK SealingDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    static const DialogHandlers handlers = {OnInitDialog, OnSealingCommand};
    return HandleDialogMessage(handlers, dialog, message, wParam);
}

}  // namespace vesperin
