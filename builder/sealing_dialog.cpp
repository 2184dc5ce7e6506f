// The sealing dialog: picks the opening date, the password and the kind of
// seal, and writes the sealed file: the classic viewer image followed by
// the sealed payload, or a strong sealed file.
#include <windows.h>
#include <commctrl.h>

#include "builder/builder.h"
#include "builder/builder_ids.h"
#include "builder/recovery_key.h"
#include "builder/strong_sealing.h"
#include "builder/temporary_folder.h"
#include "generated/viewer_image.h"
#include "letters/horizon.h"
#include "letters/recovery.h"
#include "seal/file_errors.h"
#include "seal/sealfile.h"
#include "seal/sealing.h"
#include "strong/chain.h"
#include "win/files.h"
#include "win/gui/dialogs.h"
#include "win/gui/message_box.h"
#include "win/random.h"
#include "win/utf16.h"

namespace vesperin {
namespace {

// A sealing dialog's own state: the letter it seals, and whether its sealer
// wants a recovery key with the strong seal, which the key's box shows
// only while the strong seal is chosen (a classic letter never has a key).
struct SealingState {
    const WideText* captured;
    bool keyWanted;
};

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

bool IsChecked(HWND dialog, int id) { return SendDlgItemMessageW(dialog, id, BM_GETCHECK, 0, 0) == BST_CHECKED; }

// The recovery key's box: what the sealer wants under the strong seal;
// unticked and greyed under the classic seal, which never has a key.
void ShowKeyChoice(HWND dialog, const SealingState& state) {
    const bool strong = IsChecked(dialog, IDC_SEALING_STRONG);
    SendDlgItemMessageW(dialog, IDC_SEALING_RECOVERY, BM_SETCHECK, strong && state.keyWanted ? BST_CHECKED : BST_UNCHECKED,
                        0);
    EnableWindow(GetDlgItem(dialog, IDC_SEALING_RECOVERY), strong);
}

void OnSealingInit(HWND dialog, void* data) {
    SetWindowIcons(dialog);
    // The same form as the stamp the date goes into, whatever the locale's
    // long date looks like.
    SendDlgItemMessageW(dialog, IDC_SEALING_DATE, DTM_SETFORMATW, 0,
                        reinterpret_cast<LPARAM>(ToWide("yyyy'年'M'月'd'日'").c_str()));
    // The classic seal unless the user chooses otherwise. Through the button
    // messages themselves: Microsoft's pages date CheckRadioButton and
    // IsDlgButtonChecked, which send them, to Vista (scripts/check_executables.py).
    SendDlgItemMessageW(dialog, IDC_SEALING_CLASSIC, BM_SETCHECK, BST_CHECKED, 0);
    // A recovery key with the strong seal unless the user leaves it out
    // (letters/recovery.cpp says why).
    SealingState& state = *static_cast<SealingState*>(data);
    state.keyWanted = RecoveryKeyByDefault(SealingFront::kBuilder);
    ShowKeyChoice(dialog, state);
}

// The moment the user means: the picked day at the time of day of the press,
// on this computer's clock, taken to the viewer's clock (GMT+8) by the time
// zone's rules for that day.
DateTime PickedMoment(HWND dialog) {
    SYSTEMTIME local;
    GetLocalTime(&local);
    SYSTEMTIME picked = {};
    SendDlgItemMessageW(dialog, IDC_SEALING_DATE, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&picked));
    local.wYear = picked.wYear;
    local.wMonth = picked.wMonth;
    local.wDay = picked.wDay;
    local.wMilliseconds = 0;
    SYSTEMTIME utc;
    if (!TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc)) utc = local;
    return ViewerClockFromUtc(ComposeDateTime(utc.wYear, utc.wMonth, utc.wDay, utc.wHour, utc.wMinute, utc.wSecond));
}

// What the messages say of a new key's file written for a letter whose
// sealed file then could not be: no letter is sealed to it yet, and the
// next seal here uses it.
const char kKeyWrittenAlone[] = "\n还没有信用到它；再加密时会沿用它。请自己保管好，千万不要交给收信人。";

// What the message after sealing says of the recovery key.
Text KeyNote(const RecoveryKey& key) {
    const Text name = RecoveryKeyFileName();
    return JoinTexts(key.isNew ? "\n\n恢复密钥也已生成，在同一目录，名称为：" : "\n\n这封信用的是同一目录里原有的恢复密钥：",
                     name, "\n拿着它随时都能打开这封信：请自己保管好，千万不要交给收信人。");
}

// Writes a sealed file beside the builder and says how it went, naming the
// recovery key file written or used for it (`key`, null without one). A
// new key's file is written before the sealed file: when the sealed file
// then fails, the message says the key's file was written and where.
void WriteAndReport(const ByteSet& file, const RecoveryKey* key = nullptr) {
    // Verified on disk before it takes the old file's place (WriteWholeFile).
    const DWORD error = WriteWholeFile(FileBesideProgram(L"已经生成加密文件_请改名.exe").c_str(), file);
    const bool keyWritten = key != nullptr && key->written;
    Text said;
    if (error == 0) {
        said = JoinTexts("文件已生成！生成到程序目录名称为：已经生成加密文件_请改名.exe", key != nullptr ? KeyNote(*key) : Text());
    } else if (keyWritten) {
        const Text name = RecoveryKeyFileName();
        const Text failed = SealFailedMessage(error);
        const TextRef parts[] = {failed, "\n\n不过恢复密钥已经生成，在程序目录下，名称为：", name, kKeyWrittenAlone};
        said = JoinTexts(parts, 4);
    } else {
        ShowMessage(SealFailedMessage(error), MB_ICONERROR);
        return;
    }
    // In a temporary folder the files are gone once Windows deletes the
    // folder: the message names it, so the user can still fetch them.
    const WideText temporary = OwnFolderIfTemporary();
    if (temporary.Length() == 0) {
        ShowMessage(said, error == 0 ? MB_ICONINFORMATION : MB_ICONERROR);
        return;
    }
    const char* fetch = error != 0 ? "\n\n请马上把恢复密钥复制到你自己的文件夹里（比如桌面）。"
                        : key != nullptr ? "\n\n请马上把这两个文件复制到你自己的文件夹里（比如桌面）。"
                                         : "\n\n请马上把这个文件复制到你自己的文件夹里（比如桌面）。";
    const WideText where = NamingFolder("\n\n程序目录是一个临时文件夹，Windows 过后会把它删掉：\n", temporary.c_str(), fetch);
    ShowMessage(JoinWide(ToWide(said).c_str(), where.c_str()).c_str(), error == 0 ? MB_ICONWARNING : MB_ICONERROR);
}

void SealClassically(HWND dialog, const WideText& captured) {
    Text letter;
    int32_t badAt = 0;
    if (!ToGbk(captured.c_str(), captured.Length(), &letter, &badAt)) {
        ShowUnkeepableCharacter(captured, "信件");
        return;
    }
    Text password;
    if (!ReadControlText(dialog, IDC_SEALING_PASSWORD, &password)) {
        ShowUnkeepableCharacter(dialog, IDC_SEALING_PASSWORD, "密码");
        return;
    }
    const DateTime moment = PickedMoment(dialog);
    Text stamp = UnlockStampFor(moment);
    const SealRefusal refusal = CheckSeal(password, stamp, moment);
    if (refusal != SealRefusal::kNone) {
        ShowMessage(RefusalText(refusal), MB_ICONERROR);
        return;
    }

    const BytesRef image(kViewerImage, kViewerImageSize);
    ByteSet file = BuildSealedFile(image, BuildSealHeader(password, stamp), letter);
    if (!VerifySealedFile(file, image, password, stamp, letter)) {
        ShowMessage("生成失败：加密内容校验不一致，文件没有生成。", MB_ICONERROR);
        return;
    }
    WriteAndReport(file);
}

// The same moment as the classic seal's, locked to the first round at or
// after it, asked of the letters layer before anything else is said: a
// round past the calendar is refused at once, as is a date too far ahead
// without a recovery key. Then the recovery key, found (asking first about
// one this user did not make) or made, so that the notice can say which;
// then the notice, which the user may leave to go back. Not on a Windows
// without the generator its keys need, where the classic seal still works.
// A new key's file is written before the sealed file, so that no letter
// names a key that was never kept; a letter that cannot be sealed leaves
// no new key behind.
void SealStrongly(HWND dialog, const WideText& captured) {
    if (!HasSystemRandom()) {
        ShowMessage("这台电脑的 Windows 没有强加密要用的系统随机数生成器（Windows 7 起才有），不能安全地加密。"
                    "请用普通加密。文件没有生成。",
                    MB_ICONERROR);
        return;
    }
    const bool withKey = IsChecked(dialog, IDC_SEALING_RECOVERY);
    const DateTime moment = PickedMoment(dialog);
    ByteSet letter, password;
    if (!StrongTexts(captured, ControlText(dialog, IDC_SEALING_PASSWORD), &letter, &password)) return;
    SYSTEMTIME now;
    GetSystemTime(&now);
    const int64_t nowUtc = SecondsFromFields(DateTimeFields{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                                                            now.wSecond});
    const ChainInfo chain = QuicknetChain();
    const int64_t opening = SecondsFromDateTime(moment) - kViewerClockOffsetSeconds;
    uint64_t round = 0;
    int64_t roundUtc = opening;  // stays the moment itself when no round is left for it
    const bool withinCalendar = OpeningRound(chain, opening, &round, &roundUtc);
    const StrongHorizon horizon = HorizonOf(roundUtc, nowUtc);
    if (!HorizonAllows(horizon, withKey)) {
        ShowMessage("强加密的打开日期最远只能选在 10 年以内：没有人能保证 drand 网络运行那么久，到时信会永远打不开。"
                    "更远的日期请用普通加密。文件没有生成。",
                    MB_ICONERROR);
        return;
    }
    if (!withinCalendar) {
        ShowMessage("强加密的打开时刻最晚是北京时间 9999 年 12 月 31 日 0 时，所选的日期（加上现在的钟点）比它晚。"
                    "请选早一些的日期。文件没有生成。",
                    MB_ICONERROR);
        return;
    }
    RecoveryKey key;
    if (withKey && !FindOrMakeRecoveryKey(dialog, &key)) return;
    if (!ConfirmStrongSeal(dialog, horizon, withKey ? &key : nullptr)) return;
    ByteSet file;
    if (!BuildStrongFile(letter, password, chain, round, withKey ? key.recipient : nullptr, &file)) return;
    if (withKey && !KeepNewRecoveryKey(&key)) return;
    WriteAndReport(file, withKey ? &key : nullptr);
}

void OnSealingCommand(HWND dialog, void* data, int id) {
    SealingState& state = *static_cast<SealingState*>(data);
    if (id == IDC_SEALING_RECOVERY) {
        state.keyWanted = IsChecked(dialog, IDC_SEALING_RECOVERY);
        return;
    }
    if (id == IDC_SEALING_CLASSIC || id == IDC_SEALING_STRONG) {
        ShowKeyChoice(dialog, state);
        return;
    }
    if (id != IDC_SEALING_CONFIRM) return;
    if (IsChecked(dialog, IDC_SEALING_STRONG)) {
        SealStrongly(dialog, *state.captured);
    } else {
        SealClassically(dialog, *state.captured);
    }
}

INT_PTR CALLBACK SealingDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    static const DialogHandlers handlers = {OnSealingInit, OnSealingCommand};
    return HandleDialogMessage(handlers, dialog, message, wParam, lParam);
}

}  // namespace

void RunSealingDialog(const WideText* captured) {
    SealingState state = {captured, false};
    RunDialog(IDD_SEALING, SealingDialogProc, &state);
}

}  // namespace vesperin
