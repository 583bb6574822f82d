// The manifest's DPI awareness is what keeps the test crisp: at a desktop scale other than
// 100 %, pixelvista.exe shows a one-pixel checkerboard over every physical pixel of the monitor,
// and a copy of it whose manifest says "unaware" (made here with the resource-update API) does
// not: the system stretches it, and its squares turn two pixels wide or grey.
// The second half needs a platform that honours the manifest (Windows, Wine 10). Wine 8 makes
// every process per-monitor aware whatever its manifest says, and Windows at 100 % stretches
// nothing: a probe, a copy of this program declared unaware, reports the screen it is given,
// and where that is the physical one the half is skipped, by name, with exit code 77.
// Usage: manifest_dpi_test --pv-program=EXE [gtest options]; run at 192 dpi on 1920 x 1080.
#include "harness.h"
#include "resource_file.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

const DWORD kStartMs = 20000; // a cold Wine process start can be slow
const DWORD kStepMs = 10000;
using pvtest::ScreenDpi;
constexpr COLORREF kBlack = RGB(0, 0, 0), kWhite = RGB(255, 255, 255);

// ---- a copy whose manifest says the program is DPI-unaware ----

struct Manifest {
    std::string xml;
    std::vector<WORD> languages; // every language the resource is stored under
};

bool IsManifest(const pvtest::Resource& r) { return r.type.Is(RT_MANIFEST) && r.name.Is(MAKEINTRESOURCEW(1)); }

// The manifest (type 24, id 1) of a program file; empty when it has none.
Manifest ManifestOf(const std::wstring& file)
{
    Manifest m;
    for (const pvtest::Resource& r : pvtest::ResourceFile(file).All())
        if (IsManifest(r)) {
            if (m.languages.empty())
                m.xml.assign(r.bytes.begin(), r.bytes.end());
            m.languages.push_back(r.language);
        }
    return m;
}

// Replaces the text of <element ...>TEXT</element>; false if the element is not there.
bool SetElementText(std::string& xml, const std::string& element, const std::string& text)
{
    const std::size_t close = xml.find("</" + element + ">");
    const std::size_t open = close == std::string::npos ? std::string::npos : xml.rfind('>', close);
    const std::size_t tag = open == std::string::npos ? std::string::npos : xml.rfind('<', open);
    // <dpiAware ...> and not <dpiAwareness ...>
    if (tag == std::string::npos || xml.compare(tag, element.size() + 2, "<" + element + " ") != 0)
        return false;
    xml.replace(open + 1, close - open - 1, text);
    return true;
}

// Copies `source` to `copy` with its manifest's DPI awareness declared "unaware"; the rest of
// the manifest (Common Controls 6, the execution level) stays as it was.
void MakeUnawareCopy(const std::wstring& source, const std::wstring& copy)
{
    Manifest m = ManifestOf(source);
    ASSERT_FALSE(m.xml.empty()) << "no manifest in the program";
    ASSERT_FALSE(m.languages.empty());
    ASSERT_NE(std::string::npos, m.xml.find("PerMonitorV2")) << "the program's manifest declares no awareness:\n" << m.xml;
    std::string unaware = m.xml;
    ASSERT_TRUE(SetElementText(unaware, "dpiAware", "false")) << m.xml;
    ASSERT_TRUE(SetElementText(unaware, "dpiAwareness", "unaware")) << m.xml;

    ASSERT_TRUE(CopyFileW(source.c_str(), copy.c_str(), FALSE)) << "copy: error " << GetLastError();
    std::vector<pvtest::Resource> manifests;
    for (WORD language : m.languages)
        manifests.push_back(pvtest::Resource{pvtest::ResourceId(RT_MANIFEST), pvtest::ResourceId(MAKEINTRESOURCEW(1)),
                                             language, pvtest::Bytes(unaware.begin(), unaware.end())});
    ASSERT_TRUE(pvtest::WriteResources(copy, manifests, false)) << "resource update: error " << GetLastError();

    const Manifest written = ManifestOf(copy);
    EXPECT_EQ(unaware, written.xml) << "the copy's manifest is not the one written";
    EXPECT_EQ(m.languages, written.languages) << "one manifest, in the languages it had";
}

// ---- what a process declared unaware is given ----

// What a process sees of the screen; awareness as DPI_AWARENESS (0 unaware, 1 system, 2 per
// monitor), -1 where the system cannot say.
struct Seen {
    int awareness = -1, dpi = 0, width = 0, height = 0;
};

Seen SeenHere()
{
    Seen s;
    // Windows 10 1607 and later, and Wine; looked up, as older systems lack them.
    using GetContext = HANDLE(WINAPI*)();
    using GetAwareness = int(WINAPI*)(HANDLE);
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    auto context = reinterpret_cast<GetContext>(
        reinterpret_cast<void*>(GetProcAddress(user32, "GetThreadDpiAwarenessContext")));
    auto awareness = reinterpret_cast<GetAwareness>(
        reinterpret_cast<void*>(GetProcAddress(user32, "GetAwarenessFromDpiAwarenessContext")));
    if (context && awareness)
        s.awareness = awareness(context());
    s.dpi = ScreenDpi();
    s.width = GetSystemMetrics(SM_CXSCREEN);
    s.height = GetSystemMetrics(SM_CYSCREEN);
    return s;
}

// In the probe (this program, with --pv-probe=FILE): writes what it is given to FILE.
int Probe(const std::wstring& file)
{
    const Seen s = SeenHere();
    FILE* out = _wfopen(file.c_str(), L"w");
    if (!out)
        return 2;
    std::fprintf(out, "%d %d %d %d\n", s.awareness, s.dpi, s.width, s.height);
    return std::fclose(out) == 0 ? 0 : 2;
}

std::string Describe(const Seen& s)
{
    char text[120];
    std::snprintf(text, sizeof text, "awareness %d, %d dpi, screen %d x %d", s.awareness, s.dpi, s.width, s.height);
    return text;
}

// ---- the check at the display's scale, on a started program ----

// What the instruction screen of a started program showed.
struct Verdict {
    RECT window{}, monitor{};
    long wrong = 0;     // pixels outside the panel that are not the ring or the one-pixel checkerboard
    long grey = 0;      // of them, neither black nor white
    std::string where;  // the first few of them
    bool Crisp() const { return window == monitor && wrong == 0; }
};

std::ostream& operator<<(std::ostream& os, const Verdict& v)
{
    return os << "window " << v.window << " on monitor " << v.monitor << ", " << v.wrong
              << " pixels off the checkerboard (" << v.grey << " grey):" << v.where;
}

// The screen of `monitor` as the test must show it at any scale: a one-pixel black ring, and
// inside it physical pixel (x, y) black where x + y is even, white where it is odd, outside the
// panel (the stored 640 x 480 times the scale, centred).
long WrongPixels(const pvtest::ScreenCapture& c, const RECT& monitor, long* grey, std::string* where)
{
    const int dpi = ScreenDpi();
    const RECT panel = pvtest::CentredIn(monitor, MulDiv(640, dpi, 96), MulDiv(480, dpi, 96));
    long wrong = 0;
    for (int y = monitor.top; y < monitor.bottom; ++y)
        for (int x = monitor.left; x < monitor.right; ++x) {
            const POINT pt{x, y};
            if (PtInRect(&panel, pt))
                continue;
            const bool ring = x == monitor.left || y == monitor.top || x == monitor.right - 1 || y == monitor.bottom - 1;
            const COLORREF want = ring || (x - monitor.left + y - monitor.top) % 2 == 0 ? kBlack : kWhite;
            const COLORREF got = c.Pixel(x, y);
            if (got == want)
                continue;
            ++wrong;
            if (grey && got != kBlack && got != kWhite)
                ++*grey;
            if (where && wrong <= 3) {
                *where += " (" + std::to_string(x) + ", " + std::to_string(y) + ") is " + pvtest::RgbText(got) + ";";
            }
        }
    return wrong;
}

// Starts `program` in `folder`, starts its test with a click on the check button, judges the
// instruction screen (saved as <out>/<capture>), then leaves it with Esc and closes the program.
// The crisp screen is waited for up to kStepMs: a stretched program never shows it, and is
// judged on the last capture.
void CheckAtTheScale(const std::wstring& program, const std::wstring& folder, const wchar_t* capture, Verdict& verdict)
{
    pvtest::Launched launched(program, L"", folder);
    ASSERT_TRUE(launched.Started()) << "cannot start: error " << GetLastError();
    HWND wnd = pvtest::WaitForDialog(launched, kStartMs);
    ASSERT_NE(nullptr, wnd) << "no dialog; exit code " << launched.ExitCode();
    HWND check = nullptr;
    ASSERT_TRUE(pvtest::WaitUntil([&] { return (check = pvtest::ChildOfClass(wnd, L"Button", true)) != nullptr; }, kStartMs))
        << "no check button";
    const std::string refused = pvtest::BringToForeground(wnd);
    ASSERT_TRUE(refused.empty()) << refused;
    const RECT button = pvtest::WindowRectOf(check);
    ASSERT_TRUE(pvtest::SendClick(POINT{(button.left + button.right) / 2, (button.top + button.bottom) / 2}));
    // In the test the window has no caption, stretched or not.
    ASSERT_TRUE(pvtest::WaitUntil([&] { return !(GetWindowLongPtrW(wnd, GWL_STYLE) & WS_CAPTION); }, kStepMs))
        << "the click on the check button did not start the test";

    MONITORINFO info{};
    info.cbSize = sizeof(info);
    GetMonitorInfoW(MonitorFromWindow(wnd, MONITOR_DEFAULTTONEAREST), &info);
    verdict.monitor = info.rcMonitor;
    pvtest::ScreenCapture shot;
    pvtest::WaitUntil([&] {
        verdict.window = pvtest::WindowRectOf(wnd);
        shot = pvtest::CaptureRect(verdict.monitor);
        return verdict.window == verdict.monitor && WrongPixels(shot, verdict.monitor, nullptr, nullptr) == 0;
    }, kStepMs);
    verdict.wrong = WrongPixels(shot, verdict.monitor, &verdict.grey, &verdict.where);
    pvtest::SavePng(shot, pvtest::OutputPath(capture));

    ASSERT_TRUE(pvtest::WaitUntil([&] { return GetForegroundWindow() == wnd; }, kStepMs)) << "the test is not in front";
    ASSERT_TRUE(pvtest::SendKey(VK_ESCAPE));
    ASSERT_TRUE(pvtest::WaitUntil([&] { return (GetWindowLongPtrW(wnd, GWL_STYLE) & WS_CAPTION) == WS_CAPTION; }, kStepMs))
        << "Esc did not leave the test";
    PostMessageW(wnd, WM_CLOSE, 0, 0);
    ASSERT_TRUE(launched.WaitExit(kStepMs)) << "the program did not end on WM_CLOSE";
    EXPECT_EQ(0u, launched.ExitCode());
}

std::wstring SelfPath()
{
    wchar_t self[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    return std::wstring(self, n);
}

TEST(ManifestDpi, TheProgramShowsTheOnePixelCheckerboardOverThePhysicalMonitor)
{
    const std::wstring program = pvtest::ProgramUnderTest();
    ASSERT_FALSE(program.empty()) << "usage: manifest_dpi_test --pv-program=EXE";
    Verdict verdict;
    CheckAtTheScale(program, L"", L"manifest-dpi-program.png", verdict);
    if (HasFatalFailure())
        return;
    std::printf("pixelvista.exe at %d dpi: %s\n", ScreenDpi(), ::testing::PrintToString(verdict.window).c_str());
    EXPECT_TRUE(verdict.Crisp()) << verdict;
}

TEST(ManifestDpi, ACopyDeclaredUnawareIsStretchedAndFailsTheCheck)
{
    const std::wstring program = pvtest::ProgramUnderTest();
    ASSERT_FALSE(program.empty()) << "usage: manifest_dpi_test --pv-program=EXE";
    pvtest::TempFolder folder(L"manifest_dpi");

    // Does this platform stretch a program that declares itself unaware? Ask one.
    MakeUnawareCopy(SelfPath(), folder / L"probe.exe");
    if (HasFatalFailure())
        return;
    const std::wstring report = folder / L"probe.txt";
    {
        pvtest::Launched probe(folder / L"probe.exe", L"--pv-probe=\"" + report + L"\"", folder.Path());
        ASSERT_TRUE(probe.Started()) << "cannot start the probe: error " << GetLastError();
        ASSERT_TRUE(probe.WaitExit(kStartMs)) << "the probe did not end";
        ASSERT_EQ(0u, probe.ExitCode());
    }
    Seen probe;
    std::ifstream(report.c_str()) >> probe.awareness >> probe.dpi >> probe.width >> probe.height;
    const Seen here = SeenHere();
    std::printf("this program: %s\nthe probe, declared unaware: %s\n", Describe(here).c_str(), Describe(probe).c_str());
    ASSERT_GT(probe.width, 0) << "the probe reported nothing";
    const bool stretched = probe.width != here.width || probe.height != here.height || probe.dpi != here.dpi;

    MakeUnawareCopy(program, folder / L"pixelvista.exe");
    if (HasFatalFailure())
        return;
    // The copy must still start, run its test and leave it: failing the check alone counts.
    Verdict verdict;
    CheckAtTheScale(folder / L"pixelvista.exe", folder.Path(), L"manifest-dpi-unaware-copy.png", verdict);
    if (HasFatalFailure())
        return;
    std::printf("the copy declared unaware: window %s, %ld pixels off the checkerboard (%ld grey)\n",
                ::testing::PrintToString(verdict.window).c_str(), verdict.wrong, verdict.grey);
    if (!stretched) {
        // Nothing stretches it here, so it must look like the real one.
        EXPECT_TRUE(verdict.Crisp()) << "not stretched, yet not crisp: " << verdict;
        if (!HasFailure())
            GTEST_SKIP() << "this platform gives a program declared unaware the physical screen (" << Describe(probe)
                         << "): it forces DPI awareness (Wine 8) or runs at 100 % (96 dpi), so the manifest "
                            "cannot be told apart by pixels here";
        return;
    }
    EXPECT_FALSE(verdict.Crisp()) << "the copy declared unaware passed the check at " << here.dpi << " dpi: " << verdict;
}

} // namespace

int main(int argc, char** argv)
{
    const std::wstring probe = pvtest::CommandLineOption(L"pv-probe");
    if (!probe.empty())
        return Probe(probe);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Only skipped: the runner shows the case as skipped, by its name.
    const ::testing::UnitTest& all = *::testing::UnitTest::GetInstance();
    if (result == 0 && all.skipped_test_count() > 0 && all.successful_test_count() == 0)
        return 77;
    return result;
}
