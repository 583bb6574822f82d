// Reads pixelvista.exe's resources back from the built file: version information, manifest,
// icon, and the language every resource is marked with.
// Usage: resources_test --pv-program=<path of pixelvista.exe> [gtest options]
#include <windows.h>

#include <gtest/gtest.h>

#include "harness.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

std::wstring gExePath;
const WORD kRussian = MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT); // 1049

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
        ASSERT_FALSE(gExePath.empty()) << "pass --pv-program=<path of pixelvista.exe>";
        module_ = LoadLibraryExW(gExePath.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module_, nullptr) << "cannot load as data file, error " << GetLastError();
    }
    void TearDown() override
    {
        if (module_)
            FreeLibrary(module_);
    }

    // The raw bytes of a resource in language 1049; empty if there is none.
    std::vector<BYTE> Resource(LPCWSTR type, LPCWSTR name) const
    {
        HRSRC info = FindResourceExW(module_, type, name, kRussian);
        if (!info)
            return {};
        const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(module_, info)));
        return std::vector<BYTE>(data, data + SizeofResource(module_, info));
    }

    std::vector<BYTE> VersionBlock() const
    {
        DWORD handle = 0;
        const DWORD size = GetFileVersionInfoSizeW(gExePath.c_str(), &handle);
        std::vector<BYTE> block(size);
        if (!size || !GetFileVersionInfoW(gExePath.c_str(), 0, size, block.data()))
            block.clear();
        return block;
    }

    HMODULE module_ = nullptr;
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
    request.lpSource = gExePath.c_str();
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

#pragma pack(push, 2)
struct IconDirEntry {
    BYTE width, height, colorCount, reserved;
    WORD planes, bitCount;
    DWORD bytesInRes;
    WORD id;
};
#pragma pack(pop)

// The sizes Windows asks for: the 16 px small and the 32 px large icon at 100, 125, 150, 200,
// 250 and 300 %, and Explorer's large views.
const int kIconSizes[] = {16, 20, 24, 32, 40, 48, 64, 256};
const BYTE kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// One image of the group: its resource and its own pixels as stored.
struct IconImage {
    IconDirEntry entry{};
    std::vector<BYTE> data;            // the RT_ICON resource
    bool png = false;
    int size = 0;
    std::vector<std::uint32_t> argb;   // 0xAARRGGBB, straight alpha, top row first
    std::vector<bool> masked;          // the AND mask's bit per pixel (BMP images)
};

std::uint32_t BigEndian32(const BYTE* p)
{
    return DWORD{p[0]} << 24 | DWORD{p[1]} << 16 | DWORD{p[2]} << 8 | p[3];
}

// Decodes what an icon's PNG image may hold as our generator writes it: 8-bit RGBA, not
// interlaced, any filter. Throws on anything else.
void DecodePngImage(IconImage& image)
{
    const std::vector<BYTE>& png = image.data;
    if (png.size() < 33 || std::memcmp(png.data(), kPngSignature, 8) != 0 ||
        std::memcmp(&png[12], "IHDR", 4) != 0)
        throw std::runtime_error("PNG: no signature and IHDR");
    const std::uint32_t width = BigEndian32(&png[16]), height = BigEndian32(&png[20]);
    if (width != height || static_cast<int>(width) != image.size || png[24] != 8 || png[25] != 6 ||
        png[28] != 0)
        throw std::runtime_error("PNG: not " + std::to_string(image.size) +
                                 " px square 8-bit RGBA, non-interlaced");
    std::vector<BYTE> compressed;
    for (size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t length = BigEndian32(&png[at]);
        if (length > png.size() - at - 12)
            throw std::runtime_error("PNG: chunk past the end");
        if (std::memcmp(&png[at + 4], "IDAT", 4) == 0)
            compressed.insert(compressed.end(), &png[at + 8], &png[at + 8 + length]);
        at += 12 + length;
    }
    const size_t stride = width * 4;
    std::vector<BYTE> raw((stride + 1) * height);
    uLongf rawSize = static_cast<uLongf>(raw.size());
    if (uncompress(raw.data(), &rawSize, compressed.data(), static_cast<uLong>(compressed.size())) != Z_OK ||
        rawSize != raw.size())
        throw std::runtime_error("PNG: the image data does not inflate to its size");
    std::vector<BYTE> rows(stride * height);
    for (size_t y = 0; y < height; ++y) {
        const BYTE filter = raw[y * (stride + 1)];
        const BYTE* in = &raw[y * (stride + 1) + 1];
        BYTE* out = &rows[y * stride];
        const BYTE* up = y ? out - stride : nullptr;
        for (size_t i = 0; i < stride; ++i) {
            const int a = i >= 4 ? out[i - 4] : 0, b = up ? up[i] : 0, c = up && i >= 4 ? up[i - 4] : 0;
            const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            const int predictor[] = {0, a, b, (a + b) / 2, pa <= pb && pa <= pc ? a : pb <= pc ? b : c};
            if (filter > 4)
                throw std::runtime_error("PNG: bad filter");
            out[i] = static_cast<BYTE>(in[i] + predictor[filter]);
        }
    }
    image.argb.resize(width * height);
    for (size_t i = 0; i < image.argb.size(); ++i) {
        const BYTE* p = &rows[i * 4];
        image.argb[i] = DWORD{p[3]} << 24 | DWORD{p[0]} << 16 | DWORD{p[1]} << 8 | p[2];
    }
}

// Reads a BMP image's colour rows and AND mask (both stored bottom-up). Throws when the data
// does not hold them at 32 bits per pixel.
void DecodeBmpImage(IconImage& image)
{
    BITMAPINFOHEADER header;
    if (image.data.size() < sizeof(header))
        throw std::runtime_error("no BITMAPINFOHEADER");
    std::memcpy(&header, image.data.data(), sizeof(header));
    const int size = image.size;
    const size_t maskStride = (size + 31) / 32 * 4; // mask rows are 32-bit aligned
    if (header.biSize != sizeof(header) || header.biWidth != size || header.biHeight != 2 * size ||
        header.biBitCount != 32 || header.biCompression != BI_RGB ||
        image.data.size() != sizeof(header) + size * size * 4 + maskStride * size)
        throw std::runtime_error("not a " + std::to_string(size) + " px 32-bit image with its 1-bit mask");
    image.argb.resize(size * size);
    image.masked.resize(size * size);
    const BYTE* colour = image.data.data() + sizeof(header);
    const BYTE* mask = colour + size * size * 4;
    for (int y = 0; y < size; ++y) {
        const int stored = size - 1 - y;
        std::memcpy(&image.argb[y * size], colour + stored * size * 4, size * 4);
        for (int x = 0; x < size; ++x)
            image.masked[y * size + x] = (mask[stored * maskStride + x / 8] >> (7 - x % 8)) & 1;
    }
}

// The group's bytes as stored and each of its images by size.
struct MainIcon {
    std::vector<BYTE> group;
    std::map<int, IconImage> images;
};

class MainIconTest : public ResourcesTest {
protected:
    // Throws when the group or an image it names is missing or cannot be read.
    MainIcon Read() const
    {
        MainIcon icon;
        icon.group = Resource(RT_GROUP_ICON, L"MAINICON");
        if (icon.group.size() < 6)
            throw std::runtime_error("no icon group MAINICON in language 1049");
        WORD count;
        std::memcpy(&count, &icon.group[4], 2);
        if (icon.group.size() != 6 + count * sizeof(IconDirEntry))
            throw std::runtime_error("the group's size does not match its count");
        for (WORD i = 0; i < count; ++i) {
            IconImage image;
            std::memcpy(&image.entry, &icon.group[6 + i * sizeof(IconDirEntry)], sizeof(IconDirEntry));
            image.size = image.entry.width ? image.entry.width : 256;
            image.data = Resource(RT_ICON, MAKEINTRESOURCEW(image.entry.id));
            image.png = image.data.size() >= 8 && std::memcmp(image.data.data(), kPngSignature, 8) == 0;
            if (!icon.images.emplace(image.size, std::move(image)).second)
                throw std::runtime_error("two images of " + std::to_string(image.size) + " px");
        }
        for (auto& [size, image] : icon.images) {
            if (image.data.empty())
                throw std::runtime_error("no RT_ICON " + std::to_string(image.entry.id) + " in language 1049");
            image.png ? DecodePngImage(image) : DecodeBmpImage(image);
        }
        return icon;
    }
};

// What DrawIconEx puts at the icon's own size onto a plain background, with a one-pixel margin
// around it: an image stretched or shrunk from another size differs from the stored pixels, and
// one drawn larger than asked reaches the margin.
void ExpectDrawnAsStored(HICON icon, const IconImage& image)
{
    const int size = image.size, side = size + 2;
    const COLORREF background = RGB(0x80, 0x40, 0xA0);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = side;
    info.bmiHeader.biHeight = -side; // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dib) {
        DeleteDC(dc);
        FAIL() << "no DIB section, error " << GetLastError();
    }
    HGDIOBJ old = SelectObject(dc, dib);
    auto* pixels = static_cast<std::uint32_t*>(bits);
    const std::uint32_t bg = GetRValue(background) << 16 | GetGValue(background) << 8 | GetBValue(background);
    std::fill(pixels, pixels + side * side, bg);
    const BOOL drawn = DrawIconEx(dc, 1, 1, icon, size, size, 0, nullptr, DI_NORMAL);
    GdiFlush();
    std::vector<std::uint32_t> seen(pixels, pixels + side * side);
    SelectObject(dc, old);
    DeleteObject(dib);
    DeleteDC(dc);
    ASSERT_TRUE(drawn);

    int wrong = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const bool inside = x >= 1 && y >= 1 && x <= size && y <= size;
            const std::uint32_t stored = inside ? image.argb[(y - 1) * size + (x - 1)] : 0;
            const unsigned alpha = stored >> 24;
            const std::uint32_t got = seen[y * side + x] & 0xFFFFFF;
            bool same = true;
            for (int shift = 0; shift <= 16; shift += 8) {
                const int c = (stored >> shift) & 0xFF, b = (bg >> shift) & 0xFF, g = (got >> shift) & 0xFF;
                // Partly transparent pixels (the smooth edges at 256 px) blend within rounding.
                const int expected = (c * alpha + b * (255 - alpha) + 127) / 255;
                same = same && std::abs(g - expected) <= (alpha == 0 || alpha == 255 ? 0 : 2);
            }
            if (!same && ++wrong <= 5)
                ADD_FAILURE() << size << " px: pixel (" << x - 1 << ", " << y - 1 << ") drawn as " << std::hex
                              << got << ", stored " << stored << " over " << bg;
        }
    EXPECT_EQ(wrong, 0) << size << " px: pixels drawn otherwise than stored";
}

// The icon's own width and height, from its colour bitmap.
SIZE IconSize(HICON icon)
{
    ICONINFO info{};
    SIZE size{};
    if (!GetIconInfo(icon, &info))
        return size;
    BITMAP bitmap{};
    if (GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof(bitmap), &bitmap))
        size = {bitmap.bmWidth, info.hbmColor ? bitmap.bmHeight : bitmap.bmHeight / 2};
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return size;
}

TEST_F(MainIconTest, HoldsEverySizeAt32BitsDrawnOnWholePixels)
{
    const MainIcon icon = Read();
    WORD type;
    std::memcpy(&type, &icon.group[2], 2);
    EXPECT_EQ(type, 1) << "an icon group, not a cursor's";
    std::vector<int> sizes;
    for (const auto& [size, image] : icon.images)
        sizes.push_back(size);
    EXPECT_EQ(sizes, std::vector<int>(std::begin(kIconSizes), std::end(kIconSizes)));

    for (const auto& [size, image] : icon.images) {
        SCOPED_TRACE(std::to_string(size) + " px");
        EXPECT_EQ(image.entry.width, image.entry.height);
        EXPECT_EQ(image.entry.bitCount, 32);
        EXPECT_EQ(image.entry.planes, 1);
        EXPECT_EQ(image.entry.colorCount, 0);
        EXPECT_EQ(image.data.size(), image.entry.bytesInRes);
        // Vista and later store 256 px compressed; the smaller ones stay bitmaps, which every
        // Windows draws and whose mask serves where alpha does not.
        EXPECT_EQ(image.png, size == 256);
        if (image.png)
            continue;
        int maskWrong = 0;
        for (size_t i = 0; i < image.argb.size(); ++i)
            maskWrong += image.masked[i] != (image.argb[i] >> 24 == 0);
        EXPECT_EQ(maskWrong, 0) << "the AND mask is set exactly where alpha is 0";
        // Pixel work, not a resampled image: no partly transparent edge and only the
        // artwork's few flat colours, where scaling leaves blends of them.
        std::set<std::uint32_t> colours;
        int partial = 0;
        for (std::uint32_t p : image.argb) {
            const unsigned alpha = p >> 24;
            partial += alpha != 0 && alpha != 255;
            if (alpha == 255)
                colours.insert(p & 0xFFFFFF);
        }
        EXPECT_EQ(partial, 0) << "partly transparent pixels";
        EXPECT_LE(colours.size(), 16u) << "colours";
    }
}

TEST_F(MainIconTest, SystemPicksAndDecodesTheExactImageForEverySize)
{
    const MainIcon icon = Read();
    for (int size : kIconSizes) {
        SCOPED_TRACE(std::to_string(size) + " px");
        auto found = icon.images.find(size);
        if (found == icon.images.end()) {
            ADD_FAILURE() << "no image of this size stored";
            continue;
        }
        const IconImage& image = found->second;
        // What LoadImage and the shell do first: pick the image for a size from the group.
        EXPECT_EQ(LookupIconIdFromDirectoryEx(const_cast<BYTE*>(icon.group.data()), TRUE, size, size,
                                              LR_DEFAULTCOLOR),
                  image.entry.id);
        HICON decoded = CreateIconFromResourceEx(const_cast<BYTE*>(image.data.data()),
                                                 static_cast<DWORD>(image.data.size()), TRUE, 0x00030000,
                                                 size, size, LR_DEFAULTCOLOR);
        ASSERT_NE(decoded, nullptr) << "the system cannot decode the image, error " << GetLastError();
        const SIZE got = IconSize(decoded);
        EXPECT_EQ(got.cx, size);
        EXPECT_EQ(got.cy, size);
        ExpectDrawnAsStored(decoded, image);
        DestroyIcon(decoded);
    }
}

// A per-monitor-aware window's caption shows the small icon of its scale and the taskbar the
// large one: LoadImage at those sizes must give the stored image, not another one resampled.
TEST_F(MainIconTest, LoadImageGivesCaptionAndDesktopSizesUnscaled)
{
    const MainIcon icon = Read();
    for (int size : {16, 24, 32, 48}) {
        SCOPED_TRACE(std::to_string(size) + " px");
        HICON loaded =
            static_cast<HICON>(LoadImageW(module_, L"MAINICON", IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
        ASSERT_NE(loaded, nullptr) << "error " << GetLastError();
        const SIZE got = IconSize(loaded);
        EXPECT_EQ(got.cx, size);
        EXPECT_EQ(got.cy, size);
        auto stored = icon.images.find(size);
        if (stored == icon.images.end())
            ADD_FAILURE() << "no image of this size stored";
        else
            ExpectDrawnAsStored(loaded, stored->second);
        DestroyIcon(loaded);
    }
}

struct FoundResource {
    std::wstring type, name; // "#n" for numeric ids
    WORD language;
};

std::wstring ResourceLabel(LPCWSTR id)
{
    return IS_INTRESOURCE(id) ? L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(id))
                              : std::wstring(id);
}

BOOL CALLBACK AddLanguage(HMODULE, LPCWSTR type, LPCWSTR name, WORD language, LONG_PTR found)
{
    reinterpret_cast<std::vector<FoundResource>*>(found)->push_back(
        {ResourceLabel(type), ResourceLabel(name), language});
    return TRUE;
}

BOOL CALLBACK AddName(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR found)
{
    EnumResourceLanguagesW(module, type, name, AddLanguage, found);
    return TRUE;
}

BOOL CALLBACK AddType(HMODULE module, LPWSTR type, LONG_PTR found)
{
    EnumResourceNamesW(module, type, AddName, found);
    return TRUE;
}

TEST_F(ResourcesTest, EveryResourceIsRussian)
{
    std::vector<FoundResource> found;
    EnumResourceTypesW(module_, AddType, reinterpret_cast<LONG_PTR>(&found));

    for (const FoundResource& f : found)
        EXPECT_EQ(f.language, kRussian) << "resource " << ::testing::PrintToString(f.type) << " / "
                                        << ::testing::PrintToString(f.name);

    auto has = [&](const std::wstring& type, const std::wstring& name) {
        for (const FoundResource& f : found)
            if (f.type == type && _wcsicmp(f.name.c_str(), name.c_str()) == 0)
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

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    gExePath = pvtest::ProgramUnderTest();
    return RUN_ALL_TESTS();
}
