// A letter with files on the day: its words in the letter window, beside
// them each file by name and size, their total, and one button that saves
// them all into a new folder beside the sealed file. Nothing of a letter is
// ever run or opened: only that folder is opened, for the user to look into.
#pragma once
#include <windows.h>

#include "letters/letter_contents.h"

namespace vesperin {

// Shows `words` (as the letter window shows them) and the files of
// `contents` (ContentsOfStrongLetter's, holding files) until the user
// closes the window.
void ShowLetterWithFiles(const wchar_t* words, const LetterContents& contents);

}  // namespace vesperin
