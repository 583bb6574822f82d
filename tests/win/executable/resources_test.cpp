// Reads pixelvista.exe's resources back from the built file: version information, manifest,
// and the language every resource is marked with; its icon is icon_test.cpp's, in this program.
// Usage: resources_test --pv-program=<path of pixelvista.exe> [gtest options]
#include <windows.h>

#include <gtest/gtest.h>

#include "harness.h"
#include "resource_file.h"

#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using pvtest::kRussian;

// One node of a version-information block: key, value and children, as stored.
struct VersionNode {
    std::wstring key;
    WORD type = 0; // 1 text, 0 binary
    std::vector<BYTE> value;
    std::vector<VersionNode> children;

    std::wstring Text() const
    {
        std::wstring text(reinterpret_cast<const wchar_t*>(value.data()), value.size() / 2);
        while (!text.empty() && text.back() == L'\0')
            text.pop_back();
        return text;
    }
};

size_t AlignDword(size_t offset) { return (offset + 3) & ~size_t{3}; }

// Parses the node at `data` (wLength, wValueLength, wType, szKey, padding, value, children).
VersionNode ParseVersionNode(const BYTE* data, size_t available)
{
    VersionNode node;
    WORD length, valueLength;
    std::memcpy(&length, data, 2);
    std::memcpy(&valueLength, data + 2, 2);
    std::memcpy(&node.type, data + 4, 2);
    if (length < 6 || length > available)
        throw std::runtime_error("version block: bad node length");
    const auto* key = reinterpret_cast<const wchar_t*>(data + 6);
    size_t keyChars = 0;
    while (6 + 2 * (keyChars + 1) <= length && key[keyChars] != L'\0')
        ++keyChars;
    node.key.assign(key, keyChars);
    size_t offset = AlignDword(6 + 2 * (keyChars + 1));
    const size_t valueBytes = node.type == 1 ? valueLength * 2u : valueLength;
    if (offset + valueBytes > length)
        throw std::runtime_error("version block: value past node end");
    node.value.assign(data + offset, data + offset + valueBytes);
    offset = AlignDword(offset + valueBytes);
    while (offset + 6 <= length) {
        VersionNode child = ParseVersionNode(data + offset, length - offset);
        WORD childLength;
        std::memcpy(&childLength, data + offset, 2);
        node.children.push_back(std::move(child));
        offset = AlignDword(offset + childLength);
    }
    return node;
}

class ResourcesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(path_.empty()) << "pass --pv-program=<path of pixelvista.exe>";
        ASSERT_TRUE(file_.Loaded()) << "cannot load as data file, error " << GetLastError();
    }

    // The raw bytes of a resource in language 1049; empty if there is none.
    std::vector<BYTE> Resource(LPCWSTR type, LPCWSTR name) const { return file_.Read(type, name); }

    std::vector<BYTE> VersionBlock() const
    {
        DWORD handle = 0;
        const DWORD size = GetFileVersionInfoSizeW(path_.c_str(), &handle);
        std::vector<BYTE> block(size);
        if (!size || !GetFileVersionInfoW(path_.c_str(), 0, size, block.data()))
            block.clear();
        return block;
    }

    const std::wstring path_ = pvtest::ProgramUnderTest();
    const pvtest::ResourceFile file_{path_};
};

TEST_F(ResourcesTest, FixedVersionIsReleaseApplication091)
{
    std::vector<BYTE> block = VersionBlock();
    ASSERT_FALSE(block.empty()) << "no version information";
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT size = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &size));
    ASSERT_EQ(size, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(9, 0)); // 0.9
    EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(0, 1)); // .1.0
    EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(9, 0));
    EXPECT_EQ(fixed->dwProductVersionLS, MAKELONG(0, 1));
    EXPECT_EQ(fixed->dwFileFlagsMask, 0x3Fu);
    EXPECT_EQ(fixed->dwFileFlags, 0u);
    EXPECT_EQ(fixed->dwFileOS, 0x4u);
    EXPECT_EQ(fixed->dwFileType, 0x1u);
    EXPECT_EQ(fixed->dwFileSubtype, 0u);
    EXPECT_EQ(fixed->dwFileDateMS, 0u);
    EXPECT_EQ(fixed->dwFileDateLS, 0u);
}

TEST_F(ResourcesTest, StringTableHoldsTheFieldsInOrder)
{
    std::vector<BYTE> block = VersionBlock();
    ASSERT_FALSE(block.empty());
    const VersionNode root = ParseVersionNode(block.data(), block.size());
    EXPECT_EQ(root.key, L"VS_VERSION_INFO");

    std::vector<const VersionNode*> stringInfo, varInfo;
    for (const VersionNode& child : root.children) {
        if (child.key == L"StringFileInfo")
            stringInfo.push_back(&child);
        else if (child.key == L"VarFileInfo")
            varInfo.push_back(&child);
    }
    ASSERT_EQ(stringInfo.size(), 1u);
    ASSERT_EQ(stringInfo[0]->children.size(), 1u) << "exactly one string table";
    const VersionNode& table = stringInfo[0]->children[0];
    EXPECT_EQ(table.key, L"041904E3");

    const std::vector<std::pair<std::wstring, std::wstring>> expected = {
        {L"CompanyName", L"Pixelvista Project"},
        {L"FileDescription", L""},
        {L"FileVersion", L"0.9.1.0"},
        {L"InternalName", L""},
        {L"LegalCopyright", L"\u00A9 2026 Pixelvista Project"},
        {L"LegalTrademarks", L""},
        {L"OriginalFilename", L""},
        {L"ProductName", L"Pixelvista"},
        {L"ProductVersion", L"0.9"},
        {L"Comments", L""},
    };
    std::vector<std::pair<std::wstring, std::wstring>> actual;
    for (const VersionNode& entry : table.children)
        actual.emplace_back(entry.key, entry.Text());
    EXPECT_EQ(actual, expected);

    // What a file-properties page reads through the public API.
    wchar_t* text = nullptr;
    UINT chars = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\StringFileInfo\\041904E3\\ProductVersion",
                               reinterpret_cast<void**>(&text), &chars));
    EXPECT_STREQ(text, L"0.9");

    ASSERT_EQ(varInfo.size(), 1u);
    ASSERT_EQ(varInfo[0]->children.size(), 1u);
    const VersionNode& translation = varInfo[0]->children[0];
    EXPECT_EQ(translation.key, L"Translation");
    ASSERT_EQ(translation.value.size(), 4u) << "one language/code page pair";
    WORD pair[2];
    std::memcpy(pair, translation.value.data(), 4);
    EXPECT_EQ(pair[0], 0x0419);
    EXPECT_EQ(pair[1], 0x04E3);
}

// One element of a small XML document: where it is ("assembly/dependency/...") and its
// attributes. Enough for a manifest: no entities, no '>' inside attribute values.
struct XmlElement {
    std::string path;
    std::map<std::string, std::string> attributes;
};

std::vector<XmlElement> ReadElements(const std::string& xml)
{
    std::vector<XmlElement> elements;
    std::vector<std::string> open;
    for (std::size_t pos = xml.find('<'); pos != std::string::npos; pos = xml.find('<', pos)) {
        const bool declaration = xml.compare(pos, 2, "<?") == 0, comment = xml.compare(pos, 4, "<!--") == 0;
        const std::size_t end = xml.find(declaration ? "?>" : comment ? "-->" : ">", pos);
        if (end == std::string::npos)
            throw std::runtime_error("manifest: a tag is not closed");
        std::string tag = xml.substr(pos + 1, end - pos - 1);
        pos = end + 1;
        if (declaration || comment)
            continue;
        if (tag[0] == '/') {
            if (open.empty() || open.back() != tag.substr(1))
                throw std::runtime_error("manifest: </" + tag.substr(1) + "> closes nothing open");
            open.pop_back();
            continue;
        }
        const bool empty = tag.back() == '/';
        if (empty)
            tag.pop_back();
        std::size_t i = tag.find_first_of(" \t\r\n");
        XmlElement element;
        const std::string name = tag.substr(0, i);
        for (const std::string& parent : open)
            element.path += parent + "/";
        element.path += name;
        while (i != std::string::npos && (i = tag.find_first_not_of(" \t\r\n", i)) != std::string::npos) {
            const std::size_t equals = tag.find('=', i);
            if (equals == std::string::npos || equals + 1 >= tag.size() || tag[equals + 1] != '"')
                throw std::runtime_error("manifest: bad attribute in <" + name + ">");
            const std::size_t close = tag.find('"', equals + 2);
            if (close == std::string::npos)
                throw std::runtime_error("manifest: unclosed attribute in <" + name + ">");
            const std::string attribute = tag.substr(i, equals - i);
            if (!element.attributes.emplace(attribute, tag.substr(equals + 2, close - equals - 2)).second)
                throw std::runtime_error("manifest: <" + name + "> repeats " + attribute);
            i = close + 1;
        }
        elements.push_back(std::move(element));
        if (!empty)
            open.push_back(name);
    }
    if (!open.empty())
        throw std::runtime_error("manifest: <" + open.back() + "> is never closed");
    return elements;
}

TEST_F(ResourcesTest, ManifestAsksForCommonControls6AsInvokerPerMonitorAware)
{
    std::vector<BYTE> raw = Resource(RT_MANIFEST, MAKEINTRESOURCEW(1));
    ASSERT_FALSE(raw.empty()) << "no manifest (type 24, id 1) in language 1049";
    const std::string text(raw.begin(), raw.end());
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>", 0), 0u)
        << "starts with the UTF-8 declaration";
    // Each element where it belongs, with exactly its attributes: the program's own identity
    // as the root's child, Common Controls 6 as its one dependency, and the execution level.
    using Attributes = std::map<std::string, std::string>;
    const struct {
        const char* path;
        Attributes attributes;
    } expected[] = {
        {"assembly", {{"xmlns", "urn:schemas-microsoft-com:asm.v1"}, {"manifestVersion", "1.0"}}},
        {"assembly/assemblyIdentity",
         {{"type", "win32"}, {"name", "Pixelvista.Pixelvista"}, {"version", "0.9.1.0"}, {"processorArchitecture", "*"}}},
        {"assembly/dependency/dependentAssembly/assemblyIdentity",
         {{"type", "win32"}, {"name", "Microsoft.Windows.Common-Controls"}, {"version", "6.0.0.0"},
          {"language", "*"}, {"processorArchitecture", "*"}, {"publicKeyToken", "6595b64144ccf1df"}}},
        {"assembly/trustInfo", {{"xmlns", "urn:schemas-microsoft-com:asm.v3"}}},
        {"assembly/trustInfo/security/requestedPrivileges/requestedExecutionLevel",
         {{"level", "asInvoker"}, {"uiAccess", "false"}}},
    };
    const std::vector<XmlElement> elements = ReadElements(text);
    for (const auto& e : expected) {
        SCOPED_TRACE(e.path);
        std::vector<Attributes> found;
        for (const XmlElement& element : elements)
            if (element.path == e.path)
                found.push_back(element.attributes);
        ASSERT_EQ(1u, found.size()) << "elements at this place";
        EXPECT_EQ(e.attributes, found[0]);
    }

    // The loader's own reading: the manifest activates, binds Common Controls 6 and
    // carries the DPI settings in the namespaces Windows looks them up in.
    ACTCTXW request{};
    request.cbSize = sizeof(request);
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = path_.c_str();
    request.lpResourceName = MAKEINTRESOURCEW(1);
    HANDLE context = CreateActCtxW(&request);
    ASSERT_NE(context, INVALID_HANDLE_VALUE) << "manifest rejected, error " << GetLastError();

    ULONG_PTR cookie = 0;
    ASSERT_TRUE(ActivateActCtx(context, &cookie));
    HMODULE comctl = LoadLibraryW(L"comctl32.dll");
    ASSERT_NE(comctl, nullptr);
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(comctl, path, MAX_PATH);
    FreeLibrary(comctl);
    CharLowerW(path);
    // Side by side: ...\winsxs\x86_microsoft.windows.common-controls_6595b64144ccf1df_6.0...
    EXPECT_NE(wcsstr(path, L"\\winsxs\\"), nullptr) << "loaded " << ::testing::PrintToString(path);
    EXPECT_NE(wcsstr(path, L"microsoft.windows.common-controls_6595b64144ccf1df_6."), nullptr)
        << "controls would draw without visual styles; loaded " << ::testing::PrintToString(path);
    DeactivateActCtx(0, cookie);

    struct Setting {
        const wchar_t* ns;
        const wchar_t* name;
        const wchar_t* value;
    };
    const Setting settings[] = {
        {L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware", L"true/pm"},
        {L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness",
         L"PerMonitorV2, PerMonitor"},
    };
    for (const Setting& s : settings) {
        wchar_t value[64] = {};
        SIZE_T written = 0;
        EXPECT_TRUE(QueryActCtxSettingsW(0, context, s.ns, s.name, value, ARRAYSIZE(value), &written))
            << s.name << ": error " << GetLastError();
        EXPECT_STREQ(value, s.value);
    }
    ReleaseActCtx(context);
}

TEST_F(ResourcesTest, EveryResourceIsRussian)
{
    const std::vector<pvtest::Resource> found = file_.All();

    for (const pvtest::Resource& f : found)
        EXPECT_EQ(f.language, kRussian) << "resource " << ::testing::PrintToString(f.type.Label()) << " / "
                                        << ::testing::PrintToString(f.name.Label());

    auto has = [&](const std::wstring& type, const std::wstring& name) {
        for (const pvtest::Resource& f : found)
            if (f.type.Label() == type && _wcsicmp(f.name.Label().c_str(), name.c_str()) == 0)
                return true;
        return false;
    };
    EXPECT_TRUE(has(L"#14", L"MAINICON")); // RT_GROUP_ICON
    EXPECT_TRUE(has(L"#16", L"#1"));       // RT_VERSION
    EXPECT_TRUE(has(L"#24", L"#1"));       // RT_MANIFEST
    EXPECT_TRUE(has(L"#10", L"MAINFORM")); // RT_RCDATA: the stored form
    EXPECT_TRUE(has(L"#10", L"PREPARE_PNG"));
}

} // namespace
