// Copies of pixelvista.exe with a damaged stored form or picture: each must show one error box
// captioned with the program's title, naming the problem, and no half-built window; after the
// box is dismissed it must exit with code 1 (a crash ends with some other code).
// Usage: broken_resources_test --pv-program=<path of pixelvista.exe> [--pv-out=DIR] [gtest options]
#include "harness.h"
#include "resource_file.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

std::wstring gExePath;
const DWORD kStartMs = 20000; // a cold Wine process start can be slow
const DWORD kExitMs = 10000;

using pvtest::Bytes;
using pvtest::kRussian;

// The bytes of an RCDATA resource of `path`; empty when it has none of that name.
Bytes ReadRcData(const wchar_t* name, const std::wstring& path = gExePath)
{
    return pvtest::ResourceFile(path).Read(RT_RCDATA, name);
}

std::vector<pvtest::Resource> AllResources(const std::wstring& path) { return pvtest::ResourceFile(path).All(); }

// Replaces the first occurrence of `from`; returns the 1-based line it starts on, 0 if absent.
int ReplaceOnce(std::string& text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    if (at == std::string::npos)
        return 0;
    text.replace(at, from.size(), to);
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + at, '\n'));
}

// What a case does to the copy: one resource replaced (or removed, when `remove` is set).
struct Damage {
    const wchar_t* resource;
    Bytes bytes;
    bool remove = false;
};

struct Case {
    const char* name;
    // Builds the damage from the original form and picture; sets the line the message must
    // name (if it names one) and the texts it must contain.
    std::function<Damage(const Bytes& form, const Bytes& png, int& line, std::vector<std::wstring>& mentions)> make;
};

std::wstring TempExePath(const char* name)
{
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    std::wstring path = dir;
    path += L"pv_broken_";
    for (const char* p = name; *p; ++p)
        path += static_cast<wchar_t>(*p);
    path += L".exe";
    return path;
}

// Rewrites every resource of the copy, with the damaged one replaced or left out.
bool ApplyDamage(const std::wstring& path, const Damage& damage)
{
    std::vector<pvtest::Resource> all = AllResources(path);
    if (all.empty())
        return false;
    std::vector<pvtest::Resource> written;
    for (pvtest::Resource& r : all) {
        const bool damaged = r.type.Is(RT_RCDATA) && r.name.Is(damage.resource) && r.language == kRussian;
        if (damaged && damage.remove)
            continue;
        if (damaged)
            r.bytes = damage.bytes;
        written.push_back(std::move(r));
    }
    return pvtest::WriteResources(path, written, true);
}

using pvtest::Narrow;

class BrokenResources : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(gExePath.empty()) << "pass --pv-program=<path of pixelvista.exe>";
        form_ = ReadRcData(L"MAINFORM");
        png_ = ReadRcData(L"PREPARE_PNG");
        ASSERT_FALSE(form_.empty());
        ASSERT_FALSE(png_.empty());
        copy_ = TempExePath(GetParam().name);
        ASSERT_TRUE(CopyFileW(gExePath.c_str(), copy_.c_str(), FALSE)) << GetLastError();
    }
    void TearDown() override { DeleteFileW(copy_.c_str()); }

    Bytes form_, png_;
    std::wstring copy_;
};

TEST_P(BrokenResources, ShowsOneErrorBoxAndExitsWithFailure)
{
    int line = -1; // set by cases whose message names a line (0: their text was not found)
    std::vector<std::wstring> mentions;
    const Damage damage = GetParam().make(form_, png_, line, mentions);
    ASSERT_NE(0, line) << "the stored form no longer holds the text this case damages";
    ASSERT_TRUE(ApplyDamage(copy_, damage)) << "UpdateResource failed, error " << GetLastError();
    ASSERT_EQ(damage.bytes, ReadRcData(damage.resource, copy_)) << "the copy does not hold the damage";
    ASSERT_EQ(AllResources(gExePath).size() - (damage.remove ? 1 : 0), AllResources(copy_).size());

    pvtest::Launched program(copy_);
    ASSERT_TRUE(program.Started()) << "CreateProcess failed, error " << GetLastError();
    pvtest::ProcessWindows found{};
    const bool shown = pvtest::WaitUntil([&] {
        found = pvtest::WindowsOf(program.Pid());
        return !found.boxes.empty() || !found.others.empty() || program.Exited();
    }, kStartMs);
    ASSERT_TRUE(shown) << "no window within " << kStartMs << " ms";
    ASSERT_EQ(1u, found.boxes.size()) << found.others.size() << " other visible window(s) ('"
                                      << Narrow(found.others.empty() ? L"" : pvtest::TextOf(found.others[0]))
                                      << "'), exit code 0x" << std::hex << program.ExitCode();
    const HWND box = found.boxes[0];
    // The box may be shown before its text is set: wait for the text, not for time.
    std::wstring message;
    pvtest::WaitUntil([&] { return !(message = pvtest::BoxMessage(box)).empty(); }, kStartMs);

    EXPECT_EQ(L"Pixelvista", pvtest::TextOf(box));
    const std::string shown_text = Narrow(message);
    if (line > 0)
        EXPECT_NE(std::wstring::npos, message.find(L"main form, line " + std::to_wstring(line) + L":"))
            << shown_text;
    for (const std::wstring& m : mentions)
        EXPECT_NE(std::wstring::npos, message.find(m)) << "missing '" << Narrow(m) << "' in: " << shown_text;
    found = pvtest::WindowsOf(program.Pid());
    EXPECT_EQ(1u, found.boxes.size());
    EXPECT_TRUE(found.others.empty()) << found.others.size() << " other visible window(s), the first '"
                                      << Narrow(found.others.empty() ? L"" : pvtest::TextOf(found.others[0])) << "'";

    const std::string name = GetParam().name;
    pvtest::SaveBoxOnceDrawn(box, L"broken_" + std::wstring(name.begin(), name.end()) + L".png");
    std::printf("  box text: %s\n", shown_text.c_str());

    PostMessageW(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(program.WaitExit(kExitMs)) << "still running " << kExitMs << " ms after the box was dismissed";
    EXPECT_EQ(1u, program.ExitCode());
}

// Where the damage goes: late in the description, so most controls (windows included) already
// exist when reading stops and must be torn down again.
const char kLastHandler[] = "OnClick = BStartClick";

int LineOf(const Bytes& form, const std::string& what)
{
    std::string text(form.begin(), form.end());
    return ReplaceOnce(text, what, what);
}

Damage FormWith(const Bytes& form, const std::string& from, const std::string& to, int& line)
{
    std::string text(form.begin(), form.end());
    line = ReplaceOnce(text, from, to);
    return Damage{L"MAINFORM", Bytes(text.begin(), text.end())};
}

const Case kCases[] = {
    {"FormSyntaxError",
     [](const Bytes& form, const Bytes&, int& line, std::vector<std::wstring>&) {
         return FormWith(form, kLastHandler, "OnClick BStartClick", line);
     }},
    {"FormUnknownProperty",
     [](const Bytes& form, const Bytes&, int& line, std::vector<std::wstring>& m) {
         m = {L"OnClik"};
         return FormWith(form, kLastHandler, "OnClik = BStartClick", line);
     }},
    {"FormUnknownHandler",
     [](const Bytes& form, const Bytes&, int& line, std::vector<std::wstring>& m) {
         m = {L"BStartClik"};
         return FormWith(form, kLastHandler, "OnClick = BStartClik", line);
     }},
    {"FormCutShort",
     [](const Bytes& form, const Bytes&, int&, std::vector<std::wstring>& m) {
         m = {L"main form, line "};
         return Damage{L"MAINFORM", Bytes(form.begin(), form.begin() + form.size() * 2 / 3)};
     }},
    {"FormMissing",
     [](const Bytes&, const Bytes&, int&, std::vector<std::wstring>& m) {
         m = {L"MAINFORM"};
         return Damage{L"MAINFORM", {}, true};
     }},
    {"PictureTruncated",
     [](const Bytes& form, const Bytes& png, int& line, std::vector<std::wstring>& m) {
         m = {L"picture", L"PNG"};
         line = LineOf(form, "Picture = resource");
         return Damage{L"PREPARE_PNG", Bytes(png.begin(), png.begin() + png.size() / 2)};
     }},
    {"PictureCorrupted",
     [](const Bytes& form, const Bytes& png, int& line, std::vector<std::wstring>& m) {
         m = {L"picture", L"PNG"};
         line = LineOf(form, "Picture = resource");
         Bytes bad = png;
         bad[png.size() / 2] ^= 0x5A; // inside the image data: its CRC no longer matches
         return Damage{L"PREPARE_PNG", bad};
     }},
    {"PictureMissing",
     [](const Bytes& form, const Bytes&, int& line, std::vector<std::wstring>& m) {
         m = {L"PREPARE_PNG"};
         line = LineOf(form, "Picture = resource");
         return Damage{L"PREPARE_PNG", {}, true};
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, BrokenResources, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The same copying and rewriting with the resource put back unchanged: the program starts
// normally, so the failures above come from the damage alone.
TEST(IntactResources, RewrittenCopyShowsTheDialogAndExitsCleanly)
{
    const Bytes form = ReadRcData(L"MAINFORM");
    ASSERT_FALSE(form.empty());
    const std::wstring copy = TempExePath("Intact");
    ASSERT_TRUE(CopyFileW(gExePath.c_str(), copy.c_str(), FALSE));
    ASSERT_TRUE(ApplyDamage(copy, Damage{L"MAINFORM", form}));
    ASSERT_EQ(AllResources(gExePath).size(), AllResources(copy).size());
    {
        pvtest::Launched program(copy);
        ASSERT_TRUE(program.Started());
        pvtest::ProcessWindows found{};
        ASSERT_TRUE(pvtest::WaitUntil([&] {
            found = pvtest::WindowsOf(program.Pid());
            return !found.others.empty() || !found.boxes.empty() || program.Exited();
        }, kStartMs));
        EXPECT_TRUE(found.boxes.empty());
        ASSERT_EQ(1u, found.others.size());
        EXPECT_EQ(L"Pixelvista v0.91", pvtest::TextOf(found.others[0]));
        PostMessageW(found.others[0], WM_CLOSE, 0, 0);
        ASSERT_TRUE(program.WaitExit(kExitMs));
        EXPECT_EQ(0u, program.ExitCode());
    }
    DeleteFileW(copy.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    gExePath = pvtest::ProgramUnderTest();
    return RUN_ALL_TESTS();
}
