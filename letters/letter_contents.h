// What an opened letter holds, by one rule for every reader (the command
// line, the page's core, the strong viewer): its words alone, as every
// letter sealed before files, or its words and files, read from their
// archive (strong/letter_archive.h) as views into the opened plain text.
//
// A strong sealed file says so in its tail ("files zip", version 3): a tail
// that says files with a plain text that is not a whole archive is a
// damaged letter. A tail that does not say files is read by the bare
// letter's rule below: a reseal of a bare age letter carries its password
// layer unopened and cannot know whether files are inside, and no letter of
// words alone reads as an archive.
//
// A bare age letter (an exported one, or one drand's tools or age made) has
// no tail. It holds files exactly when its plain text (inside the password
// layer, when there is one) reads whole as a letter's archive: a ZIP by
// strong/zip.h's rules whose first entry is "letter.txt" holding words by a
// letter's rules, then at least one file. No letter of words alone can read
// as one: sealing takes words only as UTF-8 without U+0000, and every
// archive's headers hold zero bytes. Any other plain text, a ZIP that
// someone else sealed with age included, is the letter's bytes as they are,
// as before files: not ours to take apart.
#pragma once
#include <cstdint>

#include "runtime/text.h"
#include "strong/letter_archive.h"
#include "strong/strong_file.h"

namespace vesperin {

struct LetterContents {
    bool damaged = false;   // a strong tail says files, but the plain text is no whole archive: `archive` says why
    bool files = false;
    BytesRef words;         // the letter's words; the whole plain text for a letter without files
    int32_t fileCount = 0;
    const ZipEntry* fileEntries = nullptr;  // each file's name, bytes and info, in the sealer's order
    LetterArchive archive;  // the views' entries, and why an archive did not read
};

// The innermost plain text of a strong letter whose tail is `tail`.
void ContentsOfStrongLetter(const StrongTail& tail, BytesRef plain, LetterContents* contents);

// The innermost plain text of a bare age letter.
void ContentsOfBareLetter(BytesRef plain, LetterContents* contents);

}  // namespace vesperin
