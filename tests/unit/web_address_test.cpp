// Which texts the dialog's link may hand to the shell: web addresses only.
#include "web_address.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using pixelvista::IsWebAddress;

std::string Printable(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s)
        if (c >= 0x20 && c < 0x7F)
            out += static_cast<char>(c);
        else
            out += "\\u" + std::to_string(static_cast<unsigned>(c));
    return out;
}

TEST(IsWebAddress, AcceptsHttpAndHttpsAddressesWithAHost)
{
    const std::u16string accepted[] = {
        u"http://pixelvista.example/notes/lcd/dead_pixels/",
        u"https://pixelvista.example/notes/lcd/dead_pixels/",
        u"HTTP://PIXELVISTA.EXAMPLE/",
        u"HtTpS://pixelvista.example",
        u"http://a",
        u"http://pixelvista.example:8080/notes/",
        u"http://pixelvista.example:/",
        u"http://user:secret@pixelvista.example/",
        u"http://127.0.0.1/",
        u"http://[::1]:80/",
        u"http://pixelvista.example?q=1",
        u"http://pixelvista.example#top",
        u"http://pixelvista.example/a%20b?x=1&y=2;z=(3)*4+5,6!'~$",
        u"http://xn--e1afmkfd.example/",
    };
    for (const auto& text : accepted)
        EXPECT_TRUE(IsWebAddress(text)) << Printable(text);
}

TEST(IsWebAddress, RejectsEverythingElse)
{
    const std::u16string rejected[] = {
        // no address at all
        u"", u"http", u"http:", u"http:/", u"http://", u"HTTP://", u"https://",
        // no host
        u"http:///notes/", u"http://?q", u"http://#top", u"http://:80/", u"http://user@/",
        u"http://user@:80/", u"http://[]/",
        // a malformed port or host
        u"http://pixelvista.example:80x/", u"http://pixelvista.example:-1/", u"http://[::1/",
        u"http://pixel[vista].example/", u"http://pixelvista.example/[x]",
        // blanks, quotes and control characters anywhere
        u" http://pixelvista.example/", u"http://pixelvista.example/ ", u"http://pixel vista.example/",
        u"http://pixelvista.example/\t", u"http://pixelvista.example/\r\n", u"\thttp://pixelvista.example/",
        u"http://pixelvista.example/\"", u"\"http://pixelvista.example/\"",
        u"http://pixelvista.example/\" --new-window \"x",
        u"http://pixelvista.example/<b>", u"http://pixelvista.example/{a}|^`",
        std::u16string(u"http://pixelvista.example/\0calc.exe", 35), u"http://pixelvista.example/\x7f",
        u"http://pixelvista.example/\x85", u"http://pixelvista.example/\xa0", u"http://pixelvista.example/\x2028",
        u"http://pixelvista.example/\xfeff", u"http://пиксель.example/",
        // other schemes
        u"file:///C:/windows/system32/calc.exe", u"FILE://server/share/setup.exe", u"ftp://pixelvista.example/",
        u"mailto:someone@pixelvista.example", u"javascript:alert(1)", u"data:text/html,<p>",
        u"ms-settings:", u"shell:startup", u"res://shell32.dll/", u"httpx://pixelvista.example/",
        u"http:pixelvista.example", u"http:\\\\pixelvista.example\\", u"http:/\\pixelvista.example/",
        // paths and commands
        u"C:\\windows\\system32\\calc.exe", u"calc.exe", u"cmd /c calc", u"cmd.exe",
        u"\\\\server\\share\\setup.exe", u"\\\\?\\C:\\windows\\notepad.exe", u"//server/share",
        u"notes/lcd/dead_pixels/", u"./setup.exe", u"..\\setup.exe", u"pixelvista.example/notes/",
        u"http://pixelvista.example\\..\\..\\windows\\calc.exe",
    };
    for (const auto& text : rejected)
        EXPECT_FALSE(IsWebAddress(text)) << Printable(text);
}

} // namespace
