// Which texts the dialog's link may hand to the shell.
#pragma once

#include "ui/types.h"

namespace pixelvista {

// True for an absolute http:// or https:// address (scheme in any case) with a host, an optional
// numeric port, and only the characters an address may hold unescaped (ASCII, no blanks, quotes,
// backslashes or control characters): the only kind of text the dialog's link may hand to the
// shell, which would run a program or open a file for anything else.
bool IsWebAddress(const ui::UnicodeString& text);

} // namespace pixelvista
