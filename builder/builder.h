// The builder's windows: the main window with the letter, and the sealing
// dialog that writes the sealed file.
#pragma once
#include "win/utf16.h"

namespace vesperin {

// Runs a sealing dialog until it is closed. It seals whatever `captured`
// holds when its button is pressed: the edit box's text when
// "D.生成加密文件" was last chosen, in any open sealing dialog. The text is
// kept as UTF-16: the strong seal keeps every character, the classic seal
// refuses one GBK cannot hold when it seals.
void RunSealingDialog(const WideText* captured);

}  // namespace vesperin
