// The builder's recovery key file: found and read, or made and written
// through the one safe writer's never-replacing form.
#include "builder/recovery_key.h"

#include <windows.h>

#include "runtime/platform.h"
#include "seal/file_errors.h"
#include "strong/age_x25519.h"
#include "strong/secrets.h"
#include "win/files.h"
#include "win/gui/message_box.h"

namespace vesperin {
namespace {

// Said in every refusal that leaves an existing file alone.
const char kNotReplaced[] = "它可能是以前的信唯一的恢复密钥，所以程序不会覆盖它。";

WideText KeyFilePath() { return FileBesideProgram(ToWide(kRecoveryKeyFileName).c_str()); }

void ShowUnreadable(DWORD error) {
    // Reading, "access denied" means no right to read, not a read-only folder.
    const Text cause = error == ERROR_ACCESS_DENIED ? CopyText("没有读取的权限") : FileErrorCause(error);
    const TextRef parts[] = {"无法读取程序目录下的 ", kRecoveryKeyFileName, "（", cause, "）。", kNotReplaced,
                             "文件没有生成。"};
    ShowMessage(JoinTexts(parts, 7), MB_ICONERROR);
}

// The recipient of the file's first identity (age -d -i tries them all, so
// any letter sealed to it opens with the file), or false after naming what
// is wrong with it.
bool KeyOfFile(BytesRef bytes, RecoveryKey* key) {
    IdentityFile identities;
    ReadIdentityFile(bytes, &identities);
    Text detail;
    switch (identities.problem) {
        case IdentityFileProblem::kNone:
            X25519Base(identities.identities.Data(), key->recipient);
            return true;
        case IdentityFileProblem::kTooLarge: detail = CopyText("文件太大"); break;
        case IdentityFileProblem::kNoIdentity: detail = CopyText("里面没有密钥"); break;
        case IdentityFileProblem::kBadLine:
        case IdentityFileProblem::kBadKey:
            detail = JoinTexts("第 ", IntegerToText(identities.line), " 行不对");
            break;
    }
    const TextRef parts[] = {"程序目录下的 ", kRecoveryKeyFileName, " 不是能用的恢复密钥（", detail, "）。",
                             kNotReplaced, "请把它改回原样，或者移到别处保管后再加密；也可以不加恢复密钥。文件没有生成。"};
    ShowMessage(JoinTexts(parts, 7), MB_ICONERROR);
    return false;
}

// CR LF line ends: Notepad before Windows 10 shows a bare LF as no break at
// all, and age, like every reader of identity files, takes either.
ByteSet WithCrLf(BytesRef lf) {
    int32_t lines = 0;
    for (int32_t i = 0; i < lf.n; ++i) lines += lf.p[i] == '\n';
    ByteSet out = ByteSet::Make(lf.n + lines);
    uint8_t* o = out.MutableData();
    for (int32_t i = 0; i < lf.n; ++i) {
        if (lf.p[i] == '\n') *o++ = '\r';
        *o++ = lf.p[i];
    }
    return out;
}

// A new key and its file. The comments are UTF-8, as age and the page read
// identity files; they say what the file is, who can open a letter with it
// and how, for whoever finds it years later.
bool MakeKey(RecoveryKey* key) {
    uint8_t identity[kX25519Bytes];
    if (!FillRandomBytes(identity, kX25519Bytes)) {
        ShowMessage("生成失败：无法从系统取得随机数，不能安全地加密。文件没有生成。", MB_ICONERROR);
        return false;
    }
    SYSTEMTIME now;
    GetLocalTime(&now);
    char made[256];
    wsprintfA(made,
              u8"Vesperin 恢复密钥（age 格式的身份文件），由 Vesperin 定时信件生成器于 %04u-%02u-%02u %02u:%02u "
              u8"生成（这台电脑的时间）。",
              now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute);
    const char* const comments[] = {
        made,
        u8"用它加过锁的强加密信，谁拿着这个文件，谁就随时都能打开，不必等到打开日期，drand 网络停了也能打开；"
        u8"设了密码的信还要输入密码。",
        u8"所以只能你自己保管：像保管信本身一样收好（比如另存一份到 U 盘），千万不要交给收信人，"
        u8"也不要和加密文件一起发出去。不要修改这个文件。",
        u8"怎样用它打开：在网页 vesperin.html 里打开加密文件，选用这个文件作恢复密钥；或者 vesperin open 加密文件 "
        u8"--identity 这个文件；或者先 vesperin export 加密文件 -o 信.age，再 age -d -i 这个文件 信.age"
        u8"（设了密码的信，得到的还是 age 文件，再用 age -d 输入密码解开）。",
    };
    BytesRef lines[4];
    for (int32_t i = 0; i < 4; ++i) lines[i] = BytesRef(reinterpret_cast<const uint8_t*>(comments[i]), lstrlenA(comments[i]));
    ByteSet lf = WriteIdentityFile(identity, lines, 4);
    X25519Base(identity, key->recipient);
    WipeBytes(identity, kX25519Bytes);
    key->newFile = WithCrLf(lf);
    WipeBytes(lf.MutableData(), lf.Length());
    key->isNew = true;
    return true;
}

}  // namespace

RecoveryKey::~RecoveryKey() { WipeBytes(newFile.MutableData(), newFile.Length()); }

bool FindOrMakeRecoveryKey(RecoveryKey* key) {
    ReadResult read = ReadWholeFile(KeyFilePath().c_str());
    if (read.error == ERROR_FILE_NOT_FOUND) return MakeKey(key);
    if (read.error != 0) {
        ShowUnreadable(read.error);
        return false;
    }
    const bool found = KeyOfFile(read.bytes, key);
    WipeBytes(read.bytes.MutableData(), read.bytes.Length());
    return found;
}

bool KeepNewRecoveryKey(RecoveryKey* key) {
    if (!key->isNew) return true;
    const DWORD error = WriteNewFile(KeyFilePath().c_str(), key->newFile);
    if (error == 0) return true;
    if (error == ERROR_ALREADY_EXISTS) {
        // Another builder in this folder wrote one since this seal looked.
        const TextRef parts[] = {"程序目录下刚刚出现了一个 ", kRecoveryKeyFileName,
                                 "，程序没有覆盖它。请再按一次“确认加密”：这次会沿用其中的密钥。文件没有生成。"};
        ShowMessage(JoinTexts(parts, 3), MB_ICONERROR);
        return false;
    }
    const Text cause = FileErrorCause(error);
    const TextRef parts[] = {"生成失败：无法写入程序目录下的 ", kRecoveryKeyFileName, "（", cause, "），文件没有生成。"};
    ShowMessage(JoinTexts(parts, 5), MB_ICONERROR);
    return false;
}

}  // namespace vesperin
