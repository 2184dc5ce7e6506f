// What an opened letter holds (letters/letter_contents.h).
#include "letters/letter_contents.h"

namespace vesperin {
namespace {

void TakeArchive(LetterContents* contents) {
    contents->files = true;
    contents->words = contents->archive.words;
    contents->fileCount = contents->archive.fileCount;
    contents->fileEntries = contents->archive.files;
}

void Reset(LetterContents* contents) {
    contents->damaged = false;
    contents->files = false;
    contents->words = BytesRef();
    contents->fileCount = 0;
    contents->fileEntries = nullptr;
}

}  // namespace

void ContentsOfStrongLetter(const StrongTail& tail, BytesRef plain, LetterContents* contents) {
    Reset(contents);
    if (!tail.files) {
        // A reseal of a bare age letter carries its password layer unopened,
        // so its tail cannot say whether files are inside: a whole letter's
        // archive is read as one, as a bare letter's is. Words alone never
        // read as one (no U+0000), so no letter of words changes.
        ContentsOfBareLetter(plain, contents);
        return;
    }
    ReadLetterArchive(plain, &contents->archive);
    if (contents->archive.problem != LetterArchiveProblem::kNone) {
        contents->damaged = true;
        return;
    }
    TakeArchive(contents);
}

void ContentsOfBareLetter(BytesRef plain, LetterContents* contents) {
    Reset(contents);
    ReadLetterArchive(plain, &contents->archive);
    if (contents->archive.problem != LetterArchiveProblem::kNone) {
        contents->words = plain;
        return;
    }
    TakeArchive(contents);
}

}  // namespace vesperin
