// The sealing dialog: picks the opening date, the password and the kind of
// seal, and writes the sealed file: the classic viewer image followed by
// the sealed payload, or a strong sealed file.
#include <windows.h>
#include <commctrl.h>
#include <cderr.h>
#include <commdlg.h>
#include <shellapi.h>

#include <new>

#include "builder/attached_files.h"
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

// A sealing dialog's own state: the letter it seals, whether its sealer
// wants a recovery key with the strong seal, which the key's box shows
// only while the strong seal is chosen (a classic letter never has a key),
// and the files to seal beside the letter, which only the strong seal
// carries: the list stays while the classic seal is chosen, greyed.
struct SealingState {
    const WideText* captured;
    bool keyWanted;
    AttachedFiles files;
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

// The line under the list: under the classic seal, that files need the
// strong one; under the strong seal, how many and how large, or that files
// may be dropped here.
void ShowFilesNote(HWND dialog, const SealingState& state) {
    Text note;
    if (!IsChecked(dialog, IDC_SEALING_STRONG)) {
        note = CopyText("附加文件需要选择强加密。");
    } else if (state.files.Count() == 0) {
        note = CopyText("也可以把文件拖到这个窗口里。");
    } else {
        char count[40];
        wsprintfA(count, "共 %d 个文件，合计 ", static_cast<int>(state.files.Count()));
        note = JoinTexts(count, SizeText(state.files.TotalBytes()));
    }
    SetControlText(dialog, IDC_SEALING_FILES_NOTE, note);
}

// What the seal chosen allows: the recovery key's box, what the sealer
// wants under the strong seal, unticked and greyed under the classic seal,
// which never has a key; the files' controls, and dropping files on the
// window, under the strong seal alone.
void ShowSealChoice(HWND dialog, const SealingState& state) {
    const bool strong = IsChecked(dialog, IDC_SEALING_STRONG);
    SendDlgItemMessageW(dialog, IDC_SEALING_RECOVERY, BM_SETCHECK, strong && state.keyWanted ? BST_CHECKED : BST_UNCHECKED,
                        0);
    EnableWindow(GetDlgItem(dialog, IDC_SEALING_RECOVERY), strong);
    static const int kFileControls[] = {IDC_SEALING_FILES, IDC_SEALING_ADD_FILES, IDC_SEALING_REMOVE_FILES};
    for (int id : kFileControls) EnableWindow(GetDlgItem(dialog, id), strong);
    DragAcceptFiles(dialog, strong);
    ShowFilesNote(dialog, state);
}

// A list item: the name, a tab, the size.
WideText ItemText(const AttachedFile& file) {
    const WideText named = JoinWide(file.name.c_str(), L"\t");
    return JoinWide(named.c_str(), ToWide(SizeText(file.size)).c_str());
}

// The letter's words in UTF-8, as they count toward a letter's size.
int64_t LetterBytes(const SealingState& state) {
    return Utf8FromWide(state.captured->c_str(), state.captured->Length()).Length();
}

// Adds the files of `paths` (`count` full paths) in order, each one the
// core takes; then says in one message which were left out and why.
void AddFiles(HWND dialog, SealingState& state, const WideText* paths, int32_t count) {
    constexpr int32_t kLinesShown = 10;
    const int64_t letterBytes = LetterBytes(state);
    WideText said;
    int32_t refused = 0;
    for (int32_t i = 0; i < count; ++i) {
        WideText why;
        if (state.files.Add(paths[i].c_str(), letterBytes, &why)) {
            const AttachedFile& added = state.files.At(state.files.Count() - 1);
            SendDlgItemMessageW(dialog, IDC_SEALING_FILES, LB_ADDSTRING, 0,
                                reinterpret_cast<LPARAM>(ItemText(added).c_str()));
            continue;
        }
        if (++refused > kLinesShown) continue;
        const WideText line = JoinWide(L"\n\n", why.c_str());
        said = JoinWide(said.c_str(), line.c_str());
    }
    ShowFilesNote(dialog, state);
    if (refused == 0) return;
    if (refused > kLinesShown) {
        char more[80];
        wsprintfA(more, "\n\n……另有 %d 个文件也没有加入。", static_cast<int>(refused - kLinesShown));
        said = JoinWide(said.c_str(), ToWide(more).c_str());
    }
    const WideText head = ToWide(refused == 1 ? "这个文件没有加入：" : "这些文件没有加入：");
    ShowMessage(JoinWide(head.c_str(), said.c_str()).c_str(), MB_ICONWARNING);
}

// The open dialog, several files at once. Its answer is the folder and then
// each name ("folder\0name\0name\0\0"), or one full path alone.
void OnAddFilesCommand(HWND dialog, SealingState& state) {
    // Room for a thousand names of a folder: the answer is refused, not cut,
    // when it does not fit.
    constexpr int32_t kAnswerUnits = 1 << 18;
    WideText answer = WideText::Adopt(static_cast<wchar_t*>(Allocate(kAnswerUnits * 2)));
    const WideText title = ToWide("添加附加文件");
    OPENFILENAMEW open = {};
    open.lStructSize = sizeof(open);
    open.hwndOwner = dialog;
    open.lpstrFile = answer.Data();
    open.nMaxFile = kAnswerUnits;
    open.lpstrTitle = title.c_str();
    open.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY |
                 OFN_NOCHANGEDIR;
    if (!GetOpenFileNameW(&open)) {
        if (CommDlgExtendedError() == FNERR_BUFFERTOOSMALL) {
            ShowMessage("一次选的文件太多了，请分几次添加。", MB_ICONWARNING);
        }
        return;
    }
    const wchar_t* first = answer.c_str();
    const wchar_t* name = first + lstrlenW(first) + 1;
    if (*name == 0) {
        const WideText path = WideText::Copy(first, lstrlenW(first));
        AddFiles(dialog, state, &path, 1);
        return;
    }
    int32_t count = 0;
    for (const wchar_t* p = name; *p != 0; p += lstrlenW(p) + 1) ++count;
    // The folder ends in a backslash only when it is a drive's root.
    const int32_t folderLength = lstrlenW(first);
    const WideText folder =
        folderLength > 0 && first[folderLength - 1] == L'\\' ? WideText::Copy(first, folderLength) : JoinWide(first, L"\\");
    auto* paths = static_cast<WideText*>(Allocate(count * static_cast<int32_t>(sizeof(WideText))));
    int32_t i = 0;
    for (const wchar_t* p = name; *p != 0; p += lstrlenW(p) + 1) new (&paths[i++]) WideText(JoinWide(folder.c_str(), p));
    AddFiles(dialog, state, paths, count);
    for (i = 0; i < count; ++i) paths[i].~WideText();
    Release(paths);
}

// Files dropped on the window (accepted under the strong seal alone).
void OnDroppedFiles(HWND dialog, SealingState& state, HDROP drop) {
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    auto* paths = static_cast<WideText*>(Allocate(static_cast<int32_t>(count) * static_cast<int32_t>(sizeof(WideText))));
    for (UINT i = 0; i < count; ++i) {
        const UINT length = DragQueryFileW(drop, i, nullptr, 0);
        auto* path = static_cast<wchar_t*>(Allocate(static_cast<int32_t>(length + 1) * 2));
        DragQueryFileW(drop, i, path, length + 1);
        new (&paths[i]) WideText(WideText::Adopt(path));
    }
    DragFinish(drop);
    AddFiles(dialog, state, paths, static_cast<int32_t>(count));
    for (UINT i = 0; i < count; ++i) paths[i].~WideText();
    Release(paths);
}

// Removes the selected files; the item after them is selected next, so
// that Delete pressed again goes on down the list.
void RemoveSelectedFiles(HWND dialog, SealingState& state) {
    const int32_t selected = static_cast<int32_t>(SendDlgItemMessageW(dialog, IDC_SEALING_FILES, LB_GETSELCOUNT, 0, 0));
    if (selected <= 0) return;
    auto* indexes = static_cast<int*>(Allocate(selected * static_cast<int32_t>(sizeof(int))));
    const int32_t got = static_cast<int32_t>(
        SendDlgItemMessageW(dialog, IDC_SEALING_FILES, LB_GETSELITEMS, selected, reinterpret_cast<LPARAM>(indexes)));
    // From the last, so that the earlier indexes still hold.
    int lowest = -1;
    for (int32_t k = got - 1; k >= 0; --k) {
        SendDlgItemMessageW(dialog, IDC_SEALING_FILES, LB_DELETESTRING, indexes[k], 0);
        state.files.Remove(indexes[k]);
        lowest = indexes[k];
    }
    Release(indexes);
    const int32_t left = state.files.Count();
    if (lowest >= 0 && left > 0) {
        SendDlgItemMessageW(dialog, IDC_SEALING_FILES, LB_SETSEL, TRUE, lowest < left ? lowest : left - 1);
    }
    ShowFilesNote(dialog, state);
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
    // The size column: a tab stop past most names (in dialog units).
    const int tabStop = 118;
    SendDlgItemMessageW(dialog, IDC_SEALING_FILES, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&tabStop));
    ShowSealChoice(dialog, state);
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

void SealClassically(HWND dialog, const WideText& captured, const AttachedFiles& files) {
    // Never sealed without the files the sealer listed.
    if (files.Count() > 0) {
        char said[240];
        wsprintfA(said, "普通加密的信不能带附加文件，而列表里还有 %d 个文件：请选择强加密；不要这些文件的话，"
                        "请在强加密下把它们移除。文件没有生成。",
                  static_cast<int>(files.Count()));
        ShowMessage(said, MB_ICONERROR);
        return;
    }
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
void SealStrongly(HWND dialog, const WideText& captured, const AttachedFiles& listed) {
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
    {
        // Read once, after the notice (the sealer may still go back), and
        // released with their copies wiped once the sealed file holds them.
        ReadFiles files;
        if (!files.Read(listed)) return;
        if (!BuildStrongFile(letter, password, files, listed, chain, round, withKey ? key.recipient : nullptr,
                             &file)) {
            return;
        }
    }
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
        ShowSealChoice(dialog, state);
        return;
    }
    if (id == IDC_SEALING_ADD_FILES) {
        OnAddFilesCommand(dialog, state);
        return;
    }
    if (id == IDC_SEALING_REMOVE_FILES) {
        RemoveSelectedFiles(dialog, state);
        return;
    }
    if (id != IDC_SEALING_CONFIRM) return;
    if (IsChecked(dialog, IDC_SEALING_STRONG)) {
        SealStrongly(dialog, *state.captured, state.files);
    } else {
        SealClassically(dialog, *state.captured, state.files);
    }
}

INT_PTR CALLBACK SealingDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    static const DialogHandlers handlers = {OnSealingInit, OnSealingCommand};
    auto* state = reinterpret_cast<SealingState*>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (message == WM_DROPFILES && state != nullptr) {
        OnDroppedFiles(dialog, *state, reinterpret_cast<HDROP>(wParam));
        return TRUE;
    }
    // The list's keys (LBS_WANTKEYBOARDINPUT): Delete removes the selected
    // files; -2 says the key was handled, -1 leaves it to the list.
    if (message == WM_VKEYTOITEM && state != nullptr &&
        reinterpret_cast<HWND>(lParam) == GetDlgItem(dialog, IDC_SEALING_FILES)) {
        if (LOWORD(wParam) != VK_DELETE) return -1;
        RemoveSelectedFiles(dialog, *state);
        return -2;
    }
    return HandleDialogMessage(handlers, dialog, message, wParam, lParam);
}

}  // namespace

void RunSealingDialog(const WideText* captured) {
    SealingState state = {captured, false, {}};
    RunDialog(IDD_SEALING, SealingDialogProc, &state);
}

}  // namespace vesperin
