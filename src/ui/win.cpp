#include "ui/win.h"

namespace ui {

// UnicodeString rather than std::wstring: the library's wide strings are all UTF-16 strings,
// and std::wstring would bring libstdc++'s whole wchar_t string (35 KB) into the program.
UnicodeString Widen(const std::string& utf8)
{
    if (utf8.empty())
        return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    UnicodeString out(static_cast<std::size_t>(n), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                        reinterpret_cast<wchar_t*>(out.data()), n);
    return out;
}

} // namespace ui
