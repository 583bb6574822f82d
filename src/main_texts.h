// The test's colour order and the instruction texts; shared by the main form and its tests.
#pragma once

#include "ui/types.h"

namespace pixelvista {

constexpr int kTestColorCount = 8;
constexpr ui::TColor TestColors[kTestColorCount] = {
    ui::clBlack, ui::clWhite, ui::clRed, ui::clLime, ui::clBlue, ui::clAqua, ui::clFuchsia, ui::clYellow,
};

// "Разрешение экрана: 1920 x 1080\r\n"
ui::UnicodeString ResolutionLine(int width, int height);

extern const char16_t PrepareTopText[];
extern const char16_t MainText[];
extern const char16_t KeyHelpText[];

// True for an absolute http:// or https:// address (scheme in any case) with a host, an optional
// numeric port, and only the characters an address may hold unescaped (ASCII, no blanks, quotes,
// backslashes or control characters): the only kind of text the dialog's link may hand to the
// shell, which would run a program or open a file for anything else.
bool IsWebAddress(const ui::UnicodeString& text);

} // namespace pixelvista
