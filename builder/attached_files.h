// The files a strong letter carries beside its words, as the sealing dialog
// lists them: added by path (the open dialog, or dropped on the window),
// each refused in words when the core would refuse it (its name, a name
// already listed, too many, too large), and read whole at seal time. The
// rules are the core's (strong/zip.h, strong/letter_archive.h): this asks
// them and words the answers.
#pragma once
#include <windows.h>

#include <cstdint>

#include "runtime/text.h"
#include "strong/letter_archive.h"
#include "strong/strong_seal.h"
#include "win/utf16.h"

namespace vesperin {

struct AttachedFile {
    WideText path;  // full, as the system gave it
    WideText name;  // its last part: what the list shows
    ByteSet utf8;   // the same name in UTF-8, as the archive holds it
    int32_t size;   // bytes when it was added
};

// The listed files, in the order they were added. Nothing is read before
// sealing: a list of a thousand photos costs their names alone.
class AttachedFiles {
public:
    AttachedFiles() = default;
    AttachedFiles(const AttachedFiles&) = delete;
    AttachedFiles& operator=(const AttachedFiles&) = delete;
    ~AttachedFiles();

    int32_t Count() const { return count_; }
    const AttachedFile& At(int32_t i) const { return items_[i]; }
    int64_t TotalBytes() const;

    // Adds the file at `path` (full), or leaves the list as it is and gives
    // the reason as a line naming the file (UTF-16: a name may hold what
    // GBK cannot spell). `letterBytes` is the words' UTF-8 length, which
    // counts toward a letter's limit beside the files.
    bool Add(const wchar_t* path, int64_t letterBytes, WideText* refusal);
    void Remove(int32_t i);

private:
    AttachedFile* items_ = nullptr;  // room for kLetterMaxFiles, made by the first Add
    int32_t count_ = 0;
};

// "3.2 MB", "120.5 KB", "12 字节": a size as the list and its total show it.
Text SizeText(int64_t bytes);

// The files read whole at seal time, in the list's order, as the core takes
// them: each read once, dated by its last change on this computer's clock.
// The bytes are wiped when this goes.
class ReadFiles {
public:
    ReadFiles() = default;
    ReadFiles(const ReadFiles&) = delete;
    ReadFiles& operator=(const ReadFiles&) = delete;
    ~ReadFiles();

    // Reads every listed file; false after saying which could not be read,
    // vanished or changed its size since it was added (nothing is sealed).
    bool Read(const AttachedFiles& files);
    int32_t Count() const { return count_; }
    const LetterFile* Files() const { return files_; }

private:
    ByteSet* bytes_ = nullptr;
    LetterFile* files_ = nullptr;
    int32_t count_ = 0;
};

// Why the core refused the files when sealing (StrongSealed::files), naming
// the file at fault: the words of a message that ends "文件没有生成。".
WideText SealFilesRefusal(const StrongSealed& sealed, const AttachedFiles& listed);

}  // namespace vesperin
