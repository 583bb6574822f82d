#include "ui/form_reader.h"

#include <cstddef>
#include <exception>
#include <set>
#include <type_traits>

namespace ui::form {

namespace {

// Deeper trees are not a form anyone writes; the cap keeps hostile input off the stack.
constexpr int MaxDepth = 64;
constexpr std::int64_t MinInt32 = -2147483647LL - 1, MaxInt32 = 2147483647LL;
constexpr std::size_t QuoteLimit = 40;

std::string LineMessage(std::string_view source, int line, const std::string& message)
{
    return std::string(source) + ", line " + std::to_string(line) + ": " + message;
}

bool IsIdentStart(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string ToLowerAscii(std::string_view s)
{
    std::string result(s);
    for (char& c : result)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return result;
}

std::string CodePoint(char32_t cp)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (int shift = cp > 0xFFFF ? 20 : 12; shift >= 0; shift -= 4)
        hex += digits[(cp >> shift) & 0xF];
    return "U+" + hex;
}

// Decodes one UTF-8 sequence at text[i], advancing i. Rejects overlong forms, surrogates and
// anything past U+10FFFF, so that what we pass on is always well-formed.
bool DecodeUtf8(std::string_view text, std::size_t& i, char32_t& cp)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length;
    char32_t min;
    if (lead < 0x80) {
        cp = lead;
        ++i;
        return true;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, min = 0x80, cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, min = 0x800, cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, min = 0x10000, cp = lead & 0x07;
    } else {
        return false;
    }
    if (text.size() - i < length)
        return false;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return false;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return false;
    i += length;
    return true;
}

void AppendUtf16(std::u16string& out, char32_t cp)
{
    if (cp < 0x10000) {
        out += static_cast<char16_t>(cp);
    } else {
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
}

void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Back to UTF-8 as it would be written in the description, for messages and resource names.
std::string ToUtf8Escaped(std::u16string_view s, bool escape)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[++i] - 0xDC00);
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (escape) {
            switch (cp) {
            case '"': out += "\\\""; continue;
            case '\\': out += "\\\\"; continue;
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            case '\t': out += "\\t"; continue;
            default:
                if (cp < 0x20 || cp == 0x7F) {
                    out += "\\u00";
                    out += "0123456789ABCDEF"[cp >> 4];
                    out += "0123456789ABCDEF"[cp & 0xF];
                    continue;
                }
            }
        }
        AppendUtf8(out, cp);
    }
    return out;
}

// Cuts long text for a message without splitting a UTF-8 sequence.
std::string Shorten(std::string_view text)
{
    if (text.size() <= QuoteLimit)
        return std::string(text);
    std::size_t cut = QuoteLimit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return std::string(text.substr(0, cut)) + "...";
}

std::string Describe(const Value& value)
{
    switch (value.kind) {
    case Value::Kind::Integer: return std::to_string(value.integer);
    case Value::Kind::String: return "\"" + Shorten(ToUtf8Escaped(value.string, true)) + "\"";
    case Value::Kind::Identifier: return "'" + value.identifier + "'";
    case Value::Kind::Resource: return "resource \"" + value.identifier + "\"";
    case Value::Kind::Set: {
        std::string text = "[";
        for (std::size_t i = 0; i < value.set.size(); ++i)
            text += (i ? ", " : "") + value.set[i];
        return Shorten(text + "]");
    }
    }
    return "?";
}

// ---- reading ----

struct Token {
    enum class Kind { Identifier, Integer, String, Symbol };
    Token(Kind k, std::string_view t) : kind(k), text(t) {}

    Kind kind;
    std::string_view text; // as written, for messages
    std::int64_t integer = 0;
    std::u16string string;

    bool Is(char symbol) const { return kind == Kind::Symbol && text[0] == symbol; }
    bool IsWord(std::string_view word) const { return kind == Kind::Identifier && text == word; }
};

std::string Quoted(const Token& token)
{
    if (token.kind == Token::Kind::String)
        return Shorten(token.text);
    return "'" + Shorten(token.text) + "'";
}

class FormReader {
public:
    FormReader(std::string_view text, std::string_view source) : FText(text), FSource(source) {}

    Object Read()
    {
        if (FText.substr(0, 3) == "\xEF\xBB\xBF")
            FText.remove_prefix(3);
        std::size_t pos = 0;
        for (bool more = true; more;) {
            std::size_t end = FText.find('\n', pos);
            more = end != std::string_view::npos;
            std::string_view line = FText.substr(pos, more ? end - pos : std::string_view::npos);
            pos = end + 1;
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            ++FLine;
            ReadLine(Tokenize(line));
        }
        if (!FOpen.empty())
            Fail(FOpen.back().object->line,
                 "object '" + FOpen.back().object->name + "' has no matching 'end'");
        if (!FHaveRoot)
            Fail(FLine, "the description holds no object");
        return std::move(FRoot);
    }

private:
    struct OpenObject {
        Object* object;
        std::map<std::string, int> propertyLines;
    };

    [[noreturn]] void Fail(int line, const std::string& message) const
    {
        throw Error(LineMessage(FSource, line, message));
    }
    [[noreturn]] void Fail(const std::string& message) const { Fail(FLine, message); }

    // ---- tokens of one line ----

    std::vector<Token> Tokenize(std::string_view line) const
    {
        std::vector<Token> tokens;
        std::size_t i = 0;
        while (i < line.size()) {
            const char c = line[i];
            if (c == ' ' || c == '\t') {
                ++i;
            } else if (c == '#') {
                for (char32_t cp; i < line.size();)
                    if (!DecodeUtf8(line, i, cp))
                        Fail("invalid UTF-8 in a comment");
                break;
            } else if (IsIdentStart(c)) {
                const std::size_t start = i;
                while (i < line.size() && IsIdentChar(line[i]))
                    ++i;
                tokens.emplace_back(Token::Kind::Identifier, line.substr(start, i - start));
            } else if ((c >= '0' && c <= '9') || c == '-' || c == '$') {
                tokens.push_back(ReadNumber(line, i));
            } else if (c == '"') {
                tokens.push_back(ReadString(line, i));
            } else if (c == ':' || c == '=' || c == ',' || c == '[' || c == ']' || c == '.') {
                tokens.emplace_back(Token::Kind::Symbol, line.substr(i++, 1));
            } else {
                FailOnCharacter(line, i);
            }
        }
        return tokens;
    }

    [[noreturn]] void FailOnCharacter(std::string_view line, std::size_t i) const
    {
        const auto c = static_cast<unsigned char>(line[i]);
        if (c < 0x20 || c == 0x7F)
            Fail("unexpected control character " + CodePoint(c));
        const std::size_t start = i;
        char32_t cp;
        if (!DecodeUtf8(line, i, cp))
            Fail("invalid UTF-8");
        Fail("unexpected character '" + std::string(line.substr(start, i - start)) +
             "'; text belongs in double quotes");
    }

    Token ReadNumber(std::string_view line, std::size_t& i) const
    {
        const std::size_t start = i;
        const bool hex = line[i] == '$';
        const bool negative = line[i] == '-';
        if (hex || negative)
            ++i;
        const int base = hex ? 16 : 10;
        const std::size_t digitsStart = i;
        std::int64_t magnitude = 0;
        for (; i < line.size(); ++i) {
            const int digit = HexDigit(line[i]);
            if (digit < 0 || digit >= base)
                break;
            if (magnitude <= MaxInt32 + 1)
                magnitude = magnitude * base + digit; // stops growing once out of range
        }
        const std::size_t digitsEnd = i;
        while (i < line.size() && IsIdentChar(line[i]))
            ++i;
        Token token(Token::Kind::Integer, line.substr(start, i - start));
        if (i == digitsStart)
            Fail(hex ? "'$' must be followed by hex digits" : "'-' must be followed by digits");
        if (digitsEnd == digitsStart || digitsEnd != i)
            Fail("bad number " + Quoted(token));
        token.integer = negative ? -magnitude : magnitude;
        if (token.integer < (hex ? 0 : MinInt32) || token.integer > MaxInt32)
            Fail("number " + Quoted(token) + " is out of range (" +
                 (hex ? "$0 to $7FFFFFFF" : "-2147483648 to 2147483647") + ")");
        return token;
    }

    Token ReadString(std::string_view line, std::size_t& i) const
    {
        const std::size_t start = i++;
        Token token(Token::Kind::String, {});
        const auto unterminated = [&] {
            Fail("unterminated string " + Shorten(line.substr(start)) + "; close it with '\"'");
        };
        for (;;) {
            if (i >= line.size())
                unterminated();
            const auto c = static_cast<unsigned char>(line[i]);
            if (c == '"') {
                ++i;
                break;
            }
            if (c == '\\') {
                if (++i >= line.size())
                    unterminated();
                token.string += ReadEscape(line, i);
            } else if (c < 0x20 || c == 0x7F) {
                Fail("control character " + CodePoint(c) + " in a string; write it as an escape" +
                     (c == '\t' ? " (\\t)" : " (\\uXXXX)"));
            } else {
                char32_t cp;
                if (!DecodeUtf8(line, i, cp))
                    Fail("invalid UTF-8 in a string");
                AppendUtf16(token.string, cp);
            }
        }
        token.text = line.substr(start, i - start);
        return token;
    }

    // At the character after a backslash; returns the UTF-16 it stands for.
    std::u16string ReadEscape(std::string_view line, std::size_t& i) const
    {
        const char c = line[i++];
        switch (c) {
        case '"': return u"\"";
        case '\\': return u"\\";
        case 'n': return u"\n";
        case 'r': return u"\r";
        case 't': return u"\t";
        case 'u': break;
        default: {
            std::size_t end = i - 1;
            char32_t cp;
            if (!DecodeUtf8(line, end, cp))
                Fail("invalid UTF-8 in a string");
            Fail("unknown escape '\\" + std::string(line.substr(i - 1, end - (i - 1))) +
                 "' in a string; known are \\\" \\\\ \\n \\r \\t \\uXXXX");
        }
        }
        const char32_t unit = ReadHex4(line, i);
        if (unit >= 0xDC00 && unit <= 0xDFFF)
            Fail("escape '" + std::string(line.substr(i - 6, 6)) +
                 "' is the second half of a surrogate pair with no first half");
        if (unit < 0xD800 || unit > 0xDBFF)
            return std::u16string(1, static_cast<char16_t>(unit));
        const std::size_t high = i - 6;
        char32_t low = 0;
        if (line.substr(i, 2) == "\\u") {
            i += 2;
            low = ReadHex4(line, i);
        }
        if (low < 0xDC00 || low > 0xDFFF)
            Fail("escape '" + std::string(line.substr(high, 6)) +
                 "' must be followed by the second half of its surrogate pair (\\uDC00 to \\uDFFF)");
        return {static_cast<char16_t>(unit), static_cast<char16_t>(low)};
    }

    char32_t ReadHex4(std::string_view line, std::size_t& i) const
    {
        char32_t unit = 0;
        for (std::size_t k = 0; k < 4; ++k, ++i) {
            const int digit = i < line.size() ? HexDigit(line[i]) : -1;
            if (digit < 0) {
                const bool showNext = i < line.size() && line[i] > ' ' && line[i] < 0x7F;
                Fail("escape '\\u' needs four hex digits, found '" +
                     std::string(line.substr(i - k - 2, k + 2 + (showNext ? 1 : 0))) + "'");
            }
            unit = unit * 16 + static_cast<char32_t>(digit);
        }
        return unit;
    }

    // ---- lines ----

    void ReadLine(const std::vector<Token>& tokens)
    {
        if (tokens.empty())
            return;
        const Token& first = tokens[0];
        if (FHaveRoot && FOpen.empty())
            Fail("unexpected " + Quoted(first) + " after the end of object '" + FRoot.name +
                 "'; a description holds exactly one top-level object");
        if (first.IsWord("object"))
            ReadObjectHeader(tokens);
        else if (first.IsWord("end"))
            ReadEnd(tokens);
        else
            ReadProperty(tokens);
    }

    static const Token* At(const std::vector<Token>& tokens, std::size_t k)
    {
        return k < tokens.size() ? &tokens[k] : nullptr;
    }

    void ReadObjectHeader(const std::vector<Token>& tokens)
    {
        const Token* name = At(tokens, 1);
        const Token* colon = At(tokens, 2);
        const Token* className = At(tokens, 3);
        if (!name || name->kind != Token::Kind::Identifier)
            Fail("expected a component name after 'object'" + Found(name));
        if (!colon || !colon->Is(':'))
            Fail("expected ':' after '" + std::string(name->text) + "'" + Found(colon));
        if (!className || className->kind != Token::Kind::Identifier)
            Fail("expected a class name after ':'" + Found(className));
        if (tokens.size() > 4)
            Fail("unexpected " + Quoted(tokens[4]) + " after the class name '" +
                 std::string(className->text) + "'");
        if (FOpen.size() >= static_cast<std::size_t>(MaxDepth))
            Fail("objects are nested deeper than " + std::to_string(MaxDepth) + " levels");

        const auto [known, isNew] =
            FNames.emplace(ToLowerAscii(name->text), std::make_pair(std::string(name->text), FLine));
        if (!isNew)
            Fail("duplicate component name '" + std::string(name->text) + "' (already used by '" +
                 known->second.first + "' on line " + std::to_string(known->second.second) + ")");

        Object object;
        object.name = std::string(name->text);
        object.className = std::string(className->text);
        object.line = FLine;
        Object* added;
        if (FOpen.empty()) {
            FRoot = std::move(object);
            FHaveRoot = true;
            added = &FRoot;
        } else {
            // Only the innermost open object grows, so the pointers to its ancestors stay valid.
            auto& siblings = FOpen.back().object->children;
            siblings.push_back(std::move(object));
            added = &siblings.back();
        }
        FOpen.push_back({added, {}});
    }

    void ReadEnd(const std::vector<Token>& tokens)
    {
        if (tokens.size() > 1)
            Fail("unexpected " + Quoted(tokens[1]) + " after 'end'");
        if (FOpen.empty())
            Fail("'end' without a matching 'object'");
        FOpen.pop_back();
    }

    void ReadProperty(const std::vector<Token>& tokens)
    {
        const Token& first = tokens[0];
        if (FOpen.empty())
            Fail("expected 'object', found " + Quoted(first));
        if (first.kind != Token::Kind::Identifier)
            Fail("expected a property name, found " + Quoted(first));
        std::size_t k = 1;
        while (k < tokens.size() && tokens[k].Is('.')) {
            const Token* part = At(tokens, k + 1);
            if (!part || part->kind != Token::Kind::Identifier)
                Fail("expected a name after '.' in '" + NameText(tokens, k) + ".'" + Found(part));
            k += 2;
        }
        const std::string name = NameText(tokens, k);
        const Token* equals = At(tokens, k);
        if (!equals || !equals->Is('='))
            Fail("expected '=' after '" + name + "'" + Found(equals));

        OpenObject& open = FOpen.back();
        if (!open.object->children.empty())
            Fail("property '" + name + "' of '" + open.object->name +
                 "' must come before its child objects");
        const auto [previous, isNew] = open.propertyLines.emplace(name, FLine);
        if (!isNew)
            Fail("duplicate property '" + name + "' (already set on line " +
                 std::to_string(previous->second) + ")");

        Property property;
        property.name = name;
        property.line = FLine;
        k = ReadValue(tokens, k + 1, name, property.value);
        if (k < tokens.size())
            Fail("unexpected " + Quoted(tokens[k]) + " after the value of '" + name + "'");
        open.object->properties.push_back(std::move(property));
    }

    // Reads the value starting at tokens[k]; returns the index after it.
    std::size_t ReadValue(const std::vector<Token>& tokens, std::size_t k, const std::string& name,
                          Value& value) const
    {
        const Token* token = At(tokens, k);
        if (!token)
            Fail("missing value after '" + name + " ='");
        if (token->kind == Token::Kind::Integer) {
            value.kind = Value::Kind::Integer;
            value.integer = token->integer;
            return k + 1;
        }
        if (token->kind == Token::Kind::String) {
            value.kind = Value::Kind::String;
            value.string = token->string;
            return k + 1;
        }
        if (token->IsWord("resource"))
            return ReadResource(tokens, k + 1, value);
        if (token->kind == Token::Kind::Identifier) {
            value.kind = Value::Kind::Identifier;
            value.identifier = std::string(token->text);
            return k + 1;
        }
        if (token->Is('['))
            return ReadSet(tokens, k + 1, value);
        Fail("expected a value after '" + name + " =', found " + Quoted(*token));
    }

    std::size_t ReadResource(const std::vector<Token>& tokens, std::size_t k, Value& value) const
    {
        const Token* name = At(tokens, k);
        if (!name || name->kind != Token::Kind::String)
            Fail("expected a quoted resource name after 'resource'" + Found(name));
        if (name->string.empty())
            Fail("the resource name is empty");
        value.kind = Value::Kind::Resource;
        value.identifier = ToUtf8Escaped(name->string, false);
        return k + 1;
    }

    std::size_t ReadSet(const std::vector<Token>& tokens, std::size_t k, Value& value) const
    {
        value.kind = Value::Kind::Set;
        if (At(tokens, k) && tokens[k].Is(']'))
            return k + 1;
        std::set<std::string_view> seen;
        for (;;) {
            const Token* item = At(tokens, k);
            if (!item || item->kind != Token::Kind::Identifier)
                Fail("expected a name in the set" + Found(item));
            if (!seen.insert(item->text).second)
                Fail("'" + std::string(item->text) + "' appears twice in the set");
            value.set.emplace_back(item->text);
            const Token* next = At(tokens, k + 1);
            if (!next)
                Fail("the set is not closed; expected ']'");
            if (next->Is(']'))
                return k + 2;
            if (!next->Is(','))
                Fail("expected ',' or ']' in the set, found " + Quoted(*next));
            k += 2;
        }
    }

    static std::string NameText(const std::vector<Token>& tokens, std::size_t end)
    {
        std::string name;
        for (std::size_t k = 0; k < end; ++k)
            name += tokens[k].text;
        return name;
    }

    static std::string Found(const Token* token)
    {
        return token ? ", found " + Quoted(*token) : ", found the end of the line";
    }

    std::string_view FText;
    std::string_view FSource;
    int FLine = 0;
    Object FRoot;
    bool FHaveRoot = false;
    std::vector<OpenObject> FOpen;
    std::map<std::string, std::pair<std::string, int>> FNames; // lower-cased name -> as written, line
};

// ---- binding ----

std::string Subject(const BindContext& context)
{
    return context.property.empty() ? std::string("the value") : context.property;
}

template <class T>
std::string NameList(const std::vector<std::pair<std::string, T>>& names)
{
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i)
        list += (i ? ", " : "") + names[i].first;
    return list;
}

// Failures from the component library carry no line; give them the line we are at.
template <class F>
void WithLine(const BindContext& context, const std::string& what, F&& action)
{
    try {
        action();
    } catch (const Error&) {
        throw;
    } catch (const std::exception& e) {
        context.Fail(what + ": " + e.what());
    }
}

template <class E> const char* EventKind();
template <> const char* EventKind<TNotifyEvent>() { return "notify"; }
template <> const char* EventKind<TKeyEvent>() { return "key"; }
template <> const char* EventKind<TMouseEvent>() { return "mouse"; }
template <> const char* EventKind<TMouseMoveEvent>() { return "mouse move"; }
template <> const char* EventKind<TMonitorDpiChangedEvent>() { return "monitor DPI"; }
template <> const char* EventKind<TGetDpiScaledSizeEvent>() { return "DPI scaled size"; }

const char* EventKind(const Method& method)
{
    return std::visit([](const auto& m) { return EventKind<std::decay_t<decltype(m)>>(); }, method);
}

class FormLoader {
public:
    FormLoader(TComponent& root, const Registry& registry, BindContext& context)
        : FRoot(root), FRegistry(registry), FContext(context)
    {
    }

    void LoadRoot(const Object& description, std::string_view rootClassName,
                  const ClassInfo& rootClass)
    {
        At(description.line);
        if (description.className != rootClassName)
            FContext.Fail("the form is of class '" + description.className + "', expected '" +
                          std::string(rootClassName) + "'");
        FRoot.Name = description.name;
        FRoot.BeginLoading();
        ApplyProperties(description, FRoot, rootClass);
        LoadChildren(description, FRoot);
        if (FContext.published)
            for (const auto& field : FContext.published->fields)
                if (!FAssigned.count(field.first)) {
                    At(description.line);
                    FContext.Fail("field '" + field.first + "' is not in the form");
                }
        At(description.line);
        WithLine(FContext, "'" + description.name + "'", [&] { FRoot.Loaded(); });
    }

private:
    void At(int line, const std::string& property = {})
    {
        FContext.line = line;
        FContext.property = property;
    }

    void ApplyProperties(const Object& object, TComponent& target, const ClassInfo& info)
    {
        for (const Property& property : object.properties) {
            At(property.line, property.name);
            const Setter* setter = Registry::FindProperty(info, property.name);
            if (!setter)
                FContext.Fail("unknown property '" + property.name + "' of " + info.name);
            WithLine(FContext, property.name, [&] { (*setter)(target, property.value, FContext); });
        }
    }

    void LoadChildren(const Object& object, TComponent& parent)
    {
        for (const Object& child : object.children) {
            At(child.line);
            const ClassInfo* info = FRegistry.Find(child.className);
            if (!info)
                FContext.Fail("unknown class '" + child.className + "'");
            if (!info->create)
                FContext.Fail("class '" + child.className + "' cannot be created from a form");
            const std::string what = "'" + child.name + "'";
            TComponent* component = nullptr;
            WithLine(FContext, what, [&] { component = info->create(&FRoot); });
            if (!component)
                FContext.Fail("class '" + child.className + "' created no component");
            component->Name = child.name;
            component->BeginLoading();
            WithLine(FContext, what, [&] { component->SetParentComponent(&parent); });
            ApplyProperties(child, *component, *info);
            LoadChildren(child, *component);
            At(child.line);
            WithLine(FContext, what, [&] { component->Loaded(); });
            AssignField(child, component);
        }
    }

    void AssignField(const Object& child, TComponent* component)
    {
        if (!FContext.published || !FContext.published->fields.count(child.name))
            FContext.Fail("no published field '" + child.name + "'");
        if (!FAssigned.insert(child.name).second)
            FContext.Fail("duplicate component name '" + child.name + "'");
        const auto& store = FContext.published->fields.at(child.name);
        if (!store || !store(component))
            FContext.Fail("field '" + child.name + "' is not a " + child.className);
    }

    TComponent& FRoot;
    const Registry& FRegistry;
    BindContext& FContext;
    std::set<std::string> FAssigned;
};

} // namespace

Object Parse(std::string_view utf8Text, std::string_view sourceName)
{
    return FormReader(utf8Text, sourceName).Read();
}

void BindContext::Fail(const std::string& message) const
{
    throw Error(LineMessage(source, line, message));
}

const ClassInfo& Registry::Add(ClassInfo info)
{
    std::string name = info.name;
    const auto [it, isNew] = FClasses.emplace(std::move(name), std::move(info));
    if (!isNew)
        throw std::logic_error("class '" + it->first + "' is registered twice");
    return it->second;
}

const ClassInfo* Registry::Find(std::string_view className) const
{
    const auto it = FClasses.find(className);
    return it == FClasses.end() ? nullptr : &it->second;
}

const Setter* Registry::FindProperty(const ClassInfo& info, std::string_view property)
{
    for (const ClassInfo* c = &info; c; c = c->base) {
        const auto it = c->properties.find(std::string(property));
        if (it != c->properties.end())
            return &it->second;
    }
    return nullptr;
}

std::int64_t AsInteger(const Value& value, const BindContext& context)
{
    if (value.kind != Value::Kind::Integer)
        context.Fail(Subject(context) + " needs an integer, not " + Describe(value));
    return value.integer;
}

bool AsBoolean(const Value& value, const BindContext& context)
{
    if (value.kind == Value::Kind::Identifier && value.identifier == "True")
        return true;
    if (value.kind == Value::Kind::Identifier && value.identifier == "False")
        return false;
    context.Fail(Subject(context) + " needs True or False, not " + Describe(value));
}

std::u16string AsString(const Value& value, const BindContext& context)
{
    if (value.kind != Value::Kind::String)
        context.Fail(Subject(context) + " needs a quoted string, not " + Describe(value));
    return value.string;
}

int AsEnum(const Value& value, const BindContext& context,
           const std::vector<std::pair<std::string, int>>& names)
{
    if (value.kind != Value::Kind::Identifier)
        context.Fail(Subject(context) + " needs one of " + NameList(names) + ", not " +
                     Describe(value));
    for (const auto& [name, number] : names)
        if (name == value.identifier)
            return number;
    context.Fail("unknown value '" + value.identifier + "' for " + Subject(context) +
                 " (one of " + NameList(names) + ")");
}

unsigned AsSet(const Value& value, const BindContext& context,
               const std::vector<std::pair<std::string, unsigned>>& names)
{
    if (value.kind != Value::Kind::Set)
        context.Fail(Subject(context) + " needs a set in brackets such as [" +
                     (names.empty() ? std::string() : names[0].first) + "], not " +
                     Describe(value));
    unsigned bits = 0;
    for (const std::string& item : value.set) {
        bool known = false;
        for (const auto& [name, bit] : names)
            if (name == item) {
                bits |= bit;
                known = true;
            }
        if (!known)
            context.Fail("unknown value '" + item + "' for " + Subject(context) + " (one of " +
                         NameList(names) + ")");
    }
    return bits;
}

std::vector<std::uint8_t> AsResource(const Value& value, const BindContext& context)
{
    if (value.kind != Value::Kind::Resource)
        context.Fail(Subject(context) + " needs resource \"NAME\", not " + Describe(value));
    const std::string what = "cannot load resource '" + value.identifier + "'";
    if (!context.loadResource)
        context.Fail(what + ": no resources are available here");
    std::vector<std::uint8_t> bytes;
    try {
        bytes = context.loadResource(value.identifier);
    } catch (const std::exception& e) {
        context.Fail(what + ": " + e.what());
    }
    if (bytes.empty())
        context.Fail(what + ": it is missing or empty");
    return bytes;
}

template <class E> E AsMethod(const Value& value, const BindContext& context)
{
    if (value.kind != Value::Kind::Identifier)
        context.Fail(Subject(context) + " needs a handler name, not " + Describe(value));
    if (!context.published || !context.published->methods.count(value.identifier))
        context.Fail("unknown handler '" + value.identifier + "'");
    const Method& method = context.published->methods.at(value.identifier);
    if (const E* handler = std::get_if<E>(&method))
        return *handler;
    context.Fail("handler '" + value.identifier + "' does not fit " + Subject(context) + ": it is a " +
                 EventKind(method) + " handler, " + Subject(context) + " needs a " +
                 EventKind<E>() + " handler");
}

template TNotifyEvent AsMethod<TNotifyEvent>(const Value&, const BindContext&);
template TKeyEvent AsMethod<TKeyEvent>(const Value&, const BindContext&);
template TMouseEvent AsMethod<TMouseEvent>(const Value&, const BindContext&);
template TMouseMoveEvent AsMethod<TMouseMoveEvent>(const Value&, const BindContext&);
template TMonitorDpiChangedEvent AsMethod<TMonitorDpiChangedEvent>(const Value&, const BindContext&);
template TGetDpiScaledSizeEvent AsMethod<TGetDpiScaledSizeEvent>(const Value&, const BindContext&);

void Load(const Object& description, TComponent& root, std::string_view rootClassName,
          const ClassInfo& rootClass, const Registry& registry, BindContext& context)
{
    FormLoader(root, registry, context).LoadRoot(description, rootClassName, rootClass);
}

} // namespace ui::form
