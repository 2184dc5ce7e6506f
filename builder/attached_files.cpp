// The files a strong letter carries: see builder/attached_files.h.
#include "builder/attached_files.h"

#include <new>

#include "builder/strong_sealing.h"
#include "seal/file_errors.h"
#include "strong/secrets.h"
#include "strong/zip.h"
#include "win/files.h"
#include "win/gui/message_box.h"

namespace vesperin {
namespace {

// "“name”" and then `why` (GBK): one line of a refusal.
WideText Naming(const wchar_t* name, TextRef why) {
    // The name is already UTF-16, while the quote marks and `why` are GBK text. Each GBK piece
    // goes through ToWide before it is joined to the name.
    WideText head = JoinWide(ToWide("“").c_str(), name);
    return JoinWide(head.c_str(), ToWide(JoinTexts("”", why)).c_str());
}

// Why the core refuses a name, after the file's name.
Text NameProblemText(ZipNameProblem problem) {
    switch (problem) {
        case ZipNameProblem::kEmpty:
            return CopyText("的名称是空的");
        case ZipNameProblem::kTooLong: {
            char said[200];
            wsprintfA(said, "的名称太长：超过 %d 个字符（按 UTF-16 计），解压到别人的文件夹里时 Windows 可能存不下，"
                            "请把名称改短",
                      static_cast<int>(kZipNameMaxUnits));
            return CopyText(said);
        }
        case ZipNameProblem::kNotUtf8:
            return CopyText("的名称里有不完整的字符（半个字），请改名");
        case ZipNameProblem::kControlCharacter:
            return CopyText("的名称里有控制字符，请改名");
        case ZipNameProblem::kReservedCharacter:
            return CopyText("的名称里有 Windows 文件名不能用的字符（< > : \" / \\ | ? *），请改名");
        case ZipNameProblem::kReorderingCharacter:
            return CopyText("的名称里有改变文字方向的控制字符，能让一个名称看起来像另一个"
                            "（比如把程序装扮成照片），请改名");
        case ZipNameProblem::kTrailingDotOrSpace:
            return CopyText("的名称以点或空格结尾，Windows 保存时会把它去掉，文件就成了另一个名称，请改名");
        case ZipNameProblem::kDeviceName:
            return CopyText("的名称是 Windows 的设备名（CON、PRN、AUX、NUL、COM1、LPT1 等，带不带扩展名都一样），"
                            "Windows 会打开设备而不是保存文件，请改名");
        case ZipNameProblem::kNone:
            break;
    }
    // Reached for kNone and for any value outside the listed cases.
    return CopyText("的名称不能用，请改名");
}

// "加上它，附加的文件连同信的文字就超过了 256 MB"
Text OverTheLimit() {
    char said[200];
    wsprintfA(said, "：加上它，附加的文件连同信的文字就超过了 %d MB，一封强加密的信最多这么大",
              static_cast<int>(kLetterWithFilesMaxBytes >> 20));
    return CopyText(said);
}

// The name after a path's last backslash (or slash).
const wchar_t* LastPart(const wchar_t* path) {
    // A path with no separator is returned whole. A path ending in a separator gives the empty
    // string after it.
    const wchar_t* name = path;
    for (const wchar_t* p = path; *p != 0; ++p) {
        if (*p == L'\\' || *p == L'/') name = p + 1;
    }
    return name;
}

// Seconds since 1970 on this computer's clock of a moment the system gives
// in UTC, by the time zone's rules for that moment; false when it cannot say.
bool LocalSeconds(const FILETIME& utc, int64_t* seconds) {
    SYSTEMTIME system, local;
    // A null time zone means the current one, whose rules for the given moment, daylight saving
    // included, decide the local time.
    if (!FileTimeToSystemTime(&utc, &system) || !SystemTimeToTzSpecificLocalTime(nullptr, &system, &local)) {
        return false;
    }
    *seconds = SecondsFromFields(
        DateTimeFields{local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond});
    return true;
}

int64_t SizeOf(const WIN32_FILE_ATTRIBUTE_DATA& facts) {
    // Example: a high part of 1 and a low part of 5 give 4294967301 bytes.
    return static_cast<int64_t>((static_cast<uint64_t>(facts.nFileSizeHigh) << 32) | facts.nFileSizeLow);
}

// "附加的文件“name”<why>。文件没有生成。"
WideText FileProblem(const wchar_t* name, TextRef why) {
    // The line is "附加的文件", then the quoted name, then `why`, then "。文件没有生成。".
    const WideText said = Naming(name, JoinTexts(why, "。文件没有生成。"));
    return JoinWide(ToWide("附加的文件").c_str(), said.c_str());
}

void ShowFileProblem(const AttachedFile& file, TextRef why) {
    ShowMessage(FileProblem(file.name.c_str(), why).c_str(), MB_ICONERROR);
}

}  // namespace

AttachedFiles::~AttachedFiles() {
    // Each item was placement-constructed in raw memory from Allocate, so only the first count_
    // slots hold live objects; each is destroyed by hand before the block is released.
    for (int32_t i = 0; i < count_; ++i) items_[i].~AttachedFile();
    Release(items_);
}

int64_t AttachedFiles::TotalBytes() const {
    int64_t total = 0;
    for (int32_t i = 0; i < count_; ++i) total += items_[i].size;
    return total;
}

bool AttachedFiles::Add(const wchar_t* path, int64_t letterBytes, WideText* refusal) {
    // The name first: Windows opens a device's name (CON.txt) as the
    // device, and the reason is the name, not what the device answers.
    const wchar_t* name = LastPart(path);
    // The length is in UTF-16 units, so a surrogate pair counts as two here.
    const int32_t nameLength = lstrlenW(name);
    ByteSet utf8 = Utf8FromWide(name, nameLength);
    // An unpaired surrogate has no UTF-8 form: the conversion would put
    // U+FFFD in its place and seal another name.
    const ZipNameProblem problem =
        UnpairedSurrogateAt(name, nameLength) >= 0 ? ZipNameProblem::kNotUtf8 : CheckZipName(utf8);
    if (problem != ZipNameProblem::kNone) {
        *refusal = Naming(name, NameProblemText(problem));
        return false;
    }
    // The name checks come before any file access, so a bad or duplicate name is reported even
    // when the file itself cannot be read.
    if (SameZipName(utf8, TextBytes(kLetterTextName))) {
        *refusal = Naming(name, JoinTexts("和信的正文同名：信的文字在附件里就叫 ", kLetterTextName,
                                          "（Windows 不分大小写），请改名"));
        return false;
    }
    // Duplicates are found by comparing the UTF-8 forms with SameZipName, the same comparison used
    // against the letter text's name.
    for (int32_t i = 0; i < count_; ++i) {
        if (SameZipName(utf8, items_[i].utf8)) {
            const WideText head = Naming(name, "和列表里已有的“");
            const WideText same = JoinWide(head.c_str(), items_[i].name.c_str());
            *refusal = JoinWide(same.c_str(),
                                ToWide("”同名（Windows 不分大小写），打开信保存文件时一个会盖掉另一个；"
                                       "是另一个文件的话请改名")
                                    .c_str());
            return false;
        }
    }
    WIN32_FILE_ATTRIBUTE_DATA facts = {};
    if (!GetFileAttributesExW(path, GetFileExInfoStandard, &facts)) {
        *refusal = Naming(name, JoinTexts("读不出来（", FileErrorCause(GetLastError()), "）"));
        return false;
    }
    if (facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        *refusal = Naming(name, "是文件夹：只能附加文件，请选文件夹里的文件，或者先把文件夹压缩成一个 zip 文件");
        return false;
    }
    // The count limit comes after the existence and folder checks, so a missing file or folder is
    // named as such even when the list is already full.
    if (count_ >= kLetterMaxFiles) {
        char said[160];
        wsprintfA(said, "：已经有 %d 个文件了，一封信最多附加这么多", static_cast<int>(kLetterMaxFiles));
        *refusal = Naming(name, said);
        return false;
    }
    // The core decides at seal time, when the words are final; this says
    // it now, while the file can still be left out.
    const int64_t size = SizeOf(facts);
    // The letter's words, every file already listed and this file are summed against one limit;
    // each listed file counts at the size it had when it was added.
    if (letterBytes + TotalBytes() + size > kLetterWithFilesMaxBytes) {
        *refusal = Naming(name, JoinTexts("（", SizeText(size), "）", OverTheLimit(), ""));
        return false;
    }
    // The first Add reserves room for kLetterMaxFiles items at once, so items never move when more
    // are added; the count check above keeps count_ below that room.
    if (items_ == nullptr) {
        items_ = static_cast<AttachedFile*>(Allocate(kLetterMaxFiles * static_cast<int32_t>(sizeof(AttachedFile))));
    }
    AttachedFile* item = new (&items_[count_]) AttachedFile();
    item->path = WideText::Copy(path, lstrlenW(path));
    item->name = WideText::Copy(name, nameLength);
    // The UTF-8 name already made for the checks is moved into the item rather than converted
    // again.
    item->utf8 = static_cast<ByteSet&&>(utf8);
    // The narrowing relies on the limit check above, which keeps this size at most
    // kLetterWithFilesMaxBytes.
    item->size = static_cast<int32_t>(size);
    ++count_;
    return true;
}

void AttachedFiles::Remove(int32_t i) {
    // An index outside the list is ignored.
    if (i < 0 || i >= count_) return;
    items_[i].~AttachedFile();
    // The blocks move with their owners: a plain copy of each item down.
    MoveMemory(&items_[i], &items_[i + 1], static_cast<SIZE_T>(count_ - i - 1) * sizeof(AttachedFile));
    --count_;
    // The old last slot still holds a raw duplicate of the item that moved; zeroing it leaves no
    // second copy of that item's contents there.
    ZeroMemory(&items_[count_], sizeof(AttachedFile));
}

Text SizeText(int64_t bytes) {
    char said[40];
    // Sizes under 1024 are shown as whole bytes with no fraction.
    if (bytes < 1024) {
        wsprintfA(said, "%d 字节", static_cast<int>(bytes));
        return CopyText(said);
    }
    // Tenths of the unit, rounded half up; a size that rounds to 1024 of a
    // unit is shown in the next.
    const char* const units[] = {"KB", "MB", "GB"};
    int64_t unit = 1024;
    int32_t which = 0;
    // Example: 1536 bytes gives (15360 + 512) / 1024 = 15 tenths, shown as "1.5 KB". 1048576 bytes
    // gives 10240 tenths of a KB, so the loop moves to MB and shows "1.0 MB".
    int64_t tenths = (bytes * 10 + unit / 2) / unit;
    // The which < 2 bound stops at GB, so larger sizes are shown as more GB.
    while (tenths >= 10240 && which < 2) {
        unit *= 1024;
        ++which;
        tenths = (bytes * 10 + unit / 2) / unit;
    }
    wsprintfA(said, "%d.%d %s", static_cast<int>(tenths / 10), static_cast<int>(tenths % 10), units[which]);
    return CopyText(said);
}

WideText SealFilesRefusal(const StrongSealed& sealed, const AttachedFiles& listed) {
    // badFile is checked against the list before At is used. For an index outside the list, the
    // name-bearing cases fall through to the general message.
    const bool known = sealed.badFile >= 0 && sealed.badFile < listed.Count();
    const wchar_t* name = known ? listed.At(sealed.badFile).name.c_str() : L"";
    char said[240];
    // Too many files and too large name no file, so they need no index.
    switch (sealed.files) {
        case SealFilesProblem::kTooManyFiles:
            wsprintfA(said, "附加的文件超过了 %d 个，一封信最多附加这么多。文件没有生成。", static_cast<int>(kLetterMaxFiles));
            return ToWide(said);
        case SealFilesProblem::kBadName:
            if (known) return FileProblem(name, NameProblemText(sealed.badName));
            break;
        case SealFilesProblem::kSameName:
            if (known) return FileProblem(name, "和另一个附加的文件或信的正文（letter.txt）同名（Windows 不分大小写）");
            break;
        case SealFilesProblem::kBadTime:
            if (known) return FileProblem(name, "的修改时间无法写进附件");
            break;
        case SealFilesProblem::kNone:
            break;
        case SealFilesProblem::kTooLarge:
            wsprintfA(said, "信的文字连同附加的文件超过了 %d MB，一封强加密的信最多这么大：请移除一些文件，或者把信写短些。"
                    "文件没有生成。",
                      static_cast<int>(kLetterWithFilesMaxBytes >> 20));
            return ToWide(said);
    }
    return ToWide("附加的文件不能这样封进信里。文件没有生成。");
}

ReadFiles::~ReadFiles() {
    for (int32_t i = 0; i < count_; ++i) {
        // The read bytes are wiped before each ByteSet is destroyed. count_ counts constructed
        // slots, so this also covers a Read that stopped partway.
        WipeBytes(bytes_[i].MutableData(), bytes_[i].Length());
        bytes_[i].~ByteSet();
    }
    Release(bytes_);
    Release(files_);
}

bool ReadFiles::Read(const AttachedFiles& listed) {
    const int32_t n = listed.Count();
    bytes_ = static_cast<ByteSet*>(Allocate(n * static_cast<int32_t>(sizeof(ByteSet))));
    files_ = static_cast<LetterFile*>(Allocate(n * static_cast<int32_t>(sizeof(LetterFile))));
    for (int32_t i = 0; i < n; ++i) {
        const AttachedFile& file = listed.At(i);
        new (&bytes_[i]) ByteSet();
        new (&files_[i]) LetterFile();
        // count_ goes up as soon as both slots are constructed, so the destructor cleans up this
        // item even if the steps below return false.
        ++count_;
        WIN32_FILE_ATTRIBUTE_DATA facts = {};
        if (!GetFileAttributesExW(file.path.c_str(), GetFileExInfoStandard, &facts)) {
            ShowFileProblem(file, JoinTexts("现在读不出来（", FileErrorCause(GetLastError()), "），请检查它还在不在，或者把它移除"));
            return false;
        }
        ReadResult read = {};
        // For a folder, or a size that differs from the one recorded, the file is not read. read
        // stays empty with error 0, and the size check below then reports the change.
        if (!(facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && SizeOf(facts) == file.size) {
            read = ReadWholeFile(file.path.c_str());
        }
        if (read.error != 0) {
            ShowFileProblem(file, JoinTexts("现在读不出来（", FileErrorCause(read.error), "），请检查它还在不在，或者把它移除"));
            return false;
        }
        // Read once, whole, and exactly the size the list showed: a file
        // that changed since is not the one the sealer chose.
        if ((facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || read.bytes.Length() != file.size) {
            WipeBytes(read.bytes.MutableData(), read.bytes.Length());
            ShowFileProblem(file, "在添加之后改动过（大小变了），请把它移除后重新添加，确认要封进去的是哪一份");
            return false;
        }
        bytes_[i] = static_cast<ByteSet&&>(read.bytes);
        // bytes_ keeps the read bytes so the destructor can wipe them.
        files_[i].name = file.utf8;
        files_[i].bytes = bytes_[i];
        int64_t local = 0;
        // When the time cannot be converted, modified keeps LetterFile's default value.
        if (LocalSeconds(facts.ftLastWriteTime, &local)) files_[i].modified = ZipTimeFromSeconds(local);
    }
    return true;
}

}  // namespace vesperin
