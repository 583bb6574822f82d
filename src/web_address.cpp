#include "web_address.h"

namespace pixelvista {

namespace {
// The characters an address may hold unescaped: letters, digits, "-._~" and the delimiters
// ":/?#[]@!$&'()*+,;=", plus '%' for escapes. No blanks, quotes, backslashes, control or
// non-ASCII characters: nothing that could end a quoted command-line argument or make the
// shell read the text as a path.
bool IsAddressChar(char16_t c)
{
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
        return true;
    for (const char16_t* p = u"-._~:/?#[]@!$&'()*+,;=%"; *p; ++p)
        if (c == *p)
            return true;
    return false;
}

bool StartsWithNoCase(const ui::UnicodeString& text, const char16_t* lowerPrefix)
{
    std::size_t i = 0;
    for (; lowerPrefix[i]; ++i) {
        if (i >= text.size())
            return false;
        char16_t c = text[i];
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != lowerPrefix[i])
            return false;
    }
    return true;
}

bool AllDigits(const ui::UnicodeString& s, std::size_t from, std::size_t to)
{
    for (std::size_t i = from; i < to; ++i)
        if (s[i] < u'0' || s[i] > u'9')
            return false;
    return true;
}
} // namespace

bool IsWebAddress(const ui::UnicodeString& text)
{
    std::size_t authority;
    if (StartsWithNoCase(text, u"http://"))
        authority = 7;
    else if (StartsWithNoCase(text, u"https://"))
        authority = 8;
    else
        return false;
    for (char16_t c : text)
        if (!IsAddressChar(c))
            return false;

    // authority = [userinfo "@"] host [":" port], up to the path, query or fragment
    std::size_t end = text.find_first_of(u"/?#", authority);
    if (end == ui::UnicodeString::npos)
        end = text.size();
    std::size_t host = authority;
    const std::size_t at = text.rfind(u'@', end - 1);
    if (at != ui::UnicodeString::npos && at >= authority)
        host = at + 1;
    std::size_t hostEnd;
    if (host < end && text[host] == u'[') { // an IPv6 literal
        hostEnd = text.find(u']', host);
        if (hostEnd == ui::UnicodeString::npos || hostEnd >= end || hostEnd == host + 1)
            return false;
        ++hostEnd;
    } else {
        hostEnd = text.find(u':', host);
        if (hostEnd == ui::UnicodeString::npos || hostEnd > end)
            hostEnd = end;
        for (std::size_t i = host; i < hostEnd; ++i)
            if (text[i] == u'[' || text[i] == u']')
                return false;
    }
    if (hostEnd == host)
        return false;
    if (hostEnd < end && (text[hostEnd] != u':' || !AllDigits(text, hostEnd + 1, end)))
        return false;
    // brackets belong to the host only
    for (std::size_t i = end; i < text.size(); ++i)
        if (text[i] == u'[' || text[i] == u']')
            return false;
    return true;
}

} // namespace pixelvista
