// The builder's recovery key file: found, read by the letters layer and,
// when this Windows user does not know its key, asked about; or made (its
// words are the letters layer's) and written through the one safe writer's
// never-replacing form.
#include "builder/recovery_key.h"

#include "builder/builder_ids.h"
#include "builder/known_keys.h"
#include "letters/recovery.h"
#include "runtime/platform.h"
#include "seal/file_errors.h"
#include "strong/age_x25519.h"
#include "strong/secrets.h"
#include "win/files.h"
#include "win/gui/dialogs.h"
#include "win/gui/message_box.h"
#include "win/utf16.h"

namespace vesperin {
namespace {

// Said in every refusal that leaves an existing file alone.
const char kNotReplaced[] = "它可能是以前的信唯一的恢复密钥，所以程序不会覆盖它。";

WideText KeyFileNameWide() {
    const Text name = KeyFileName(KeyFileLanguage::kChinese, nullptr);
    return WideFromUtf8(name.c_str(), TextLength(name));
}

WideText KeyFilePath() { return FileBesideProgram(KeyFileNameWide().c_str()); }

void ShowUnreadable(DWORD error) {
    // Reading, "access denied" means no right to read, not a read-only folder.
    const Text cause = error == ERROR_ACCESS_DENIED ? CopyText("没有读取的权限") : FileErrorCause(error);
    const Text name = RecoveryKeyFileName();
    const TextRef parts[] = {"无法读取程序目录下的 ", name, "（", cause, "）。", kNotReplaced,
                             "文件没有生成。"};
    ShowMessage(JoinTexts(parts, 7), MB_ICONERROR);
}

// What is wrong with a key file, as the letters layer found it.
Text ProblemDetail(const KeyFileRecipient& read) {
    const Text line = IntegerToText(read.line);
    switch (read.problem) {
        case KeyFileProblem::kTooLarge: return CopyText("文件太大");
        case KeyFileProblem::kNoKey: return CopyText("里面没有密钥");
        case KeyFileProblem::kBadIdentity: return JoinTexts("第 ", line, " 行的密钥不完整或有错字");
        case KeyFileProblem::kBadRecipient: return JoinTexts("第 ", line, " 行的公钥不对");
        case KeyFileProblem::kTwoKeys: return JoinTexts("里面不止一把密钥，第 ", line, " 行是另一把");
        case KeyFileProblem::kCommentDisagrees:
            return JoinTexts("第 ", line, " 行写的公钥和文件里的密钥对不上，文件被改过");
        case KeyFileProblem::kBadLine:
        case KeyFileProblem::kNone:
            break;
    }
    return JoinTexts("第 ", line, " 行不对");
}

void ShowUnusable(const KeyFileRecipient& read) {
    const Text name = RecoveryKeyFileName();
    const Text detail = ProblemDetail(read);
    const TextRef parts[] = {"程序目录下的 ", name, " 不是能用的恢复密钥（", detail, "）。",
                             kNotReplaced, "请把它改回原样，或者移到别处保管后再加密；也可以不加恢复密钥。文件没有生成。"};
    ShowMessage(JoinTexts(parts, 7), MB_ICONERROR);
}

// ---- The question before a key this user did not make ----

void OnQuestionInit(HWND dialog, void* data) {
    SetWindowIcons(dialog);
    const uint8_t* recipient = static_cast<const uint8_t*>(data);
    SetControlText(dialog, IDC_KEY_QUESTION_TEXT,
                   JoinTexts("程序目录下的“", RecoveryKeyFileName(),
                             "”里有一把恢复密钥，但它不是这台电脑上的你（这个 Windows 用户）用本程序生成或确认过的。"
                             "它的公钥是："));
    // In an edit box, so that it can be compared with one's own, or copied.
    SetControlText(dialog, IDC_KEY_QUESTION_RECIPIENT, X25519RecipientText(recipient));
    SetControlText(dialog, IDC_KEY_QUESTION_MORE,
                   "谁有这个文件，谁就随时能打开用它加过锁的信。它若是别人留下的（比如整个文件夹是别人转给你的，"
                   "或者下载时就带着它），你封的信那个人不等日期就能打开。\r\n\r\n"
                   "只有确定这是你自己的恢复密钥（比如你从另一台电脑带过来的），才按“是我的，用它”："
                   "这封信和以后在这里封的信都会用它。\r\n\r\n"
                   "否则请按“返回”：什么也不生成，这个文件原样留着。把它移走后再加密，程序会生成一把你自己的新密钥；"
                   "也可以不加恢复密钥。");
}

void OnQuestionCommand(HWND dialog, void*, int id) {
    if (id == IDC_KEY_QUESTION_USE) EndDialog(dialog, 1);
    if (id == IDC_KEY_QUESTION_BACK) EndDialog(dialog, 0);
}

INT_PTR CALLBACK QuestionDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    static const DialogHandlers handlers = {OnQuestionInit, OnQuestionCommand};
    return HandleDialogMessage(handlers, dialog, message, wParam, lParam);
}

// True when the user says the key is theirs.
bool UserTakesKey(HWND owner, const uint8_t recipient[kX25519Bytes]) {
    return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_KEY_QUESTION), owner, QuestionDialogProc,
                           reinterpret_cast<LPARAM>(recipient)) == 1;
}

// A new key and its file, which says when it was made (this computer's
// time), what it is and how to open a letter with it.
bool MakeKey(RecoveryKey* key) {
    uint8_t identity[kX25519Bytes];
    if (!FillRandomBytes(identity, kX25519Bytes)) {
        ShowMessage("生成失败：无法从系统取得随机数，不能安全地加密。文件没有生成。", MB_ICONERROR);
        return false;
    }
    SYSTEMTIME now;
    GetLocalTime(&now);
    char made[32];
    wsprintfA(made, "%04u-%02u-%02u %02u:%02u", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute);
    // CR LF line ends: Notepad before Windows 10 shows a bare LF as no break.
    key->newFile = NewKeyFile(identity, KeyFileLanguage::kChinese, SealingFront::kBuilder, TextBytes(made), true);
    X25519Base(identity, key->recipient);
    WipeBytes(identity, kX25519Bytes);
    key->isNew = true;
    return true;
}

}  // namespace

Text RecoveryKeyFileName() {
    const WideText wide = KeyFileNameWide();
    Text gbk;
    int32_t badAt = 0;
    ToGbk(wide.c_str(), wide.Length(), &gbk, &badAt);  // every character of the name is one GBK has
    return gbk;
}

RecoveryKey::~RecoveryKey() { WipeBytes(newFile.MutableData(), newFile.Length()); }

bool FindOrMakeRecoveryKey(HWND owner, RecoveryKey* key) {
    ReadResult read = ReadWholeFile(KeyFilePath().c_str());
    if (read.error == ERROR_FILE_NOT_FOUND) return MakeKey(key);
    if (read.error != 0) {
        ShowUnreadable(read.error);
        return false;
    }
    KeyFileRecipient found;
    ReadRecipientOfKeyFile(read.bytes, &found);
    WipeBytes(read.bytes.MutableData(), read.bytes.Length());
    if (found.problem != KeyFileProblem::kNone) {
        ShowUnusable(found);
        return false;
    }
    if (!IsKnownRecoveryKey(found.key)) {
        if (!UserTakesKey(owner, found.key)) return false;
        // Asked once: a key the user took is theirs from now on. Should the
        // registry refuse it, the next seal asks again, which is safe.
        RememberRecoveryKey(found.key, KeyOrigin::kAccepted);
    }
    for (int32_t i = 0; i < kX25519Bytes; ++i) key->recipient[i] = found.key[i];
    return true;
}

bool KeepNewRecoveryKey(RecoveryKey* key) {
    if (!key->isNew) return true;
    const DWORD error = WriteNewFile(KeyFilePath().c_str(), key->newFile);
    if (error == 0) {
        key->written = true;
        // So that the next seal here takes it without asking; should the
        // registry refuse it, that seal asks, which is safe.
        RememberRecoveryKey(key->recipient, KeyOrigin::kMade);
        return true;
    }
    if (error == ERROR_ALREADY_EXISTS) {
        // Another builder in this folder wrote one since this seal looked.
        const Text name = RecoveryKeyFileName();
        const TextRef parts[] = {"程序目录下刚刚出现了一个 ", name,
                                 "，程序没有覆盖它，也没有用它。请再按一次“确认加密”：这次会读取其中的密钥"
                                 "（不是你生成或确认过的密钥，会先问你）。文件没有生成。"};
        ShowMessage(JoinTexts(parts, 3), MB_ICONERROR);
        return false;
    }
    const Text cause = FileErrorCause(error);
    const Text name = RecoveryKeyFileName();
    const TextRef parts[] = {"生成失败：无法写入程序目录下的 ", name, "（", cause, "），文件没有生成。"};
    ShowMessage(JoinTexts(parts, 5), MB_ICONERROR);
    return false;
}

}  // namespace vesperin
