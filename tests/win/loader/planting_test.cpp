// A DLL beside the program never runs inside it. For each name of the table, a copy of
// pixelvista.exe goes into a folder of its own, with the planted DLL (planted_dll.c, which
// only appends a line to <its path>.ran when it is loaded) beside it under that name. The
// program then goes through start, advance and Esc, with its folder as the current directory:
// the mark stays absent, and the program does all of it.
// Under Wine, which has built-in copies of these DLLs, Wine is told to take a DLL of that name
// from the search path before its own (NAME=n,b), as Windows always does, and the program also
// opens its address (the browser is played by browser_recorder.sh). On Windows no override is
// needed; there the names Windows loads on the program's behalf are planted, uxtheme (for
// theming) and dwmapi (which uxtheme loads), and the address is left alone: it would start
// the real browser.
// The same planted DLL does run in a program that does not restrict its search
// (planting_victim.c), so the test sees a planted DLL wherever it runs. With a system DLL
// that cannot be loaded at all (NAME=, Wine only), the program says so in a message box.
// Usage: planting_test --pv-program=EXE --pv-planted-dll=DLL --pv-victim=EXE
//                      [--pv-record-browser=SCRIPT: required under Wine, ignored on Windows]
#include "browser_recorder.h"
#include "harness.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

std::wstring gProgram, gPlantedDll, gVictim, gRecorderScript;
const DWORD kStartMs = 20000; // a cold Wine process start can be slow
const DWORD kStepMs = 10000;
const std::wstring kLogWin = pvtest::OutputPath(L"planting-browser.log");
const std::string kLogUnix = pvtest::UnixPath(kLogWin);

// The system DLLs planted, by the names Windows or Wine would load them under in this program.
// On Windows, the ones Windows loads for the program by their bare names while it runs the test.
struct Planted {
    const char* name;
    const char* notOnWindows; // why it is planted under Wine only; null: on Windows too
};
const char kWithTheShell[] = "comes with the shell, on a click on the address, which would open the real browser";
const Planted kPlanted[] = {
    {"uxtheme", nullptr},
    {"msimg32", "the program's own loader takes it by its System32 path (system_library_test)"},
    {"dwmapi", nullptr},
    {"propsys", kWithTheShell},
    {"comctl32", "comes from the side-by-side store the manifest names"},
    {"shcore", kWithTheShell},
};

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

using pvtest::Narrow;
using pvtest::ScreenDpi;

// Each case's folder: %TEMP%\pv_planting_<name>\.
class Folder : public pvtest::TempFolder {
public:
    explicit Folder(const std::string& name) : pvtest::TempFolder(L"planting_" + Wide(name)) {}
};

// Wine's DLL overrides for one program (by its file name), for the life of the object: what
// WINEDLLOVERRIDES says for a whole session, here for the copy under test only. (The
// environment a Windows process hands its child does not reach Wine's loader there.)
class DllOverride {
public:
    // `order`: L"native,builtin" (n,b) or L"" (the DLL is not loaded at all).
    DllOverride(const std::wstring& program, const std::string& dll, const wchar_t* order) : FDll(Wide(dll))
    {
        FAppKey = L"Software\\Wine\\AppDefaults\\" + program;
        RegCreateKeyExW(HKEY_CURRENT_USER, (FAppKey + L"\\DllOverrides").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &FKey, nullptr);
        RegSetValueExW(FKey, FDll.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(order),
                       static_cast<DWORD>((wcslen(order) + 1) * sizeof(wchar_t)));
    }
    ~DllOverride()
    {
        RegDeleteValueW(FKey, FDll.c_str());
        RegCloseKey(FKey);
        // only where nothing else is left in them
        RegDeleteKeyW(HKEY_CURRENT_USER, (FAppKey + L"\\DllOverrides").c_str());
        RegDeleteKeyW(HKEY_CURRENT_USER, FAppKey.c_str());
    }
    DllOverride(const DllOverride&) = delete;
    DllOverride& operator=(const DllOverride&) = delete;

private:
    std::wstring FDll, FAppKey;
    HKEY FKey = nullptr;
};

void Click(POINT at) { ASSERT_TRUE(pvtest::SendClick(at)); }
void Key(WORD vk) { ASSERT_TRUE(pvtest::SendKey(vk)); }

POINT ClientPoint(HWND wnd, int x, int y)
{
    POINT p{x, y};
    ClientToScreen(wnd, &p);
    return p;
}

using pvtest::ScreenPixel;

// The mark a planted DLL leaves: the programs it was loaded into, one line each.
std::vector<std::string> Mark(const Folder& folder, const std::string& name)
{
    return pvtest::FileLines(folder / (Wide(name) + L".dll.ran"));
}

// A click on the address opens it in the browser (under Wine, the recorder).
void OpenTheAddress(const pvtest::Launched& program, HWND wnd)
{
    HWND edit = pvtest::ChildOfClass(wnd, L"Edit");
    ASSERT_NE(nullptr, edit);
    const std::string address = Narrow(pvtest::TextOf(edit));
    ASSERT_EQ(0u, address.rfind("http://", 0)) << address;
    const RECT r = pvtest::WindowRectOf(edit);
    ASSERT_TRUE(pvtest::WaitUntil([&] { return ScreenPixel(r.left + 1, r.top + 1) == GetSysColor(COLOR_BTNFACE); },
                                  kStepMs)) << "the page is not painted";
    Click(POINT{r.left + 20, (r.top + r.bottom) / 2});
    ASSERT_TRUE(pvtest::WaitUntil([] { return !pvtest::FileLines(kLogWin).empty(); }, kStartMs)) << "the browser never started";
    EXPECT_EQ(std::vector<std::string>{address}, pvtest::FileLines(kLogWin));
}

// Takes the program through its whole life, the click on its address too when `openAddress`;
// returns nothing, fails the test where a step does not happen.
void StartAdvanceLeaveAndClose(const pvtest::Launched& program, bool openAddress)
{
    HWND wnd = pvtest::WaitForDialog(program, kStartMs);
    ASSERT_NE(nullptr, wnd) << "no dialog: " << pvtest::WindowsOf(program.Pid()).boxes.size() << " message box(es), exit code "
                            << program.ExitCode();
    EXPECT_EQ(L"Pixelvista v0.91", pvtest::TextOf(wnd));
    // Painted: the client area's bottom-right pixel has the dialog's colour.
    RECT client;
    GetClientRect(wnd, &client);
    const POINT corner = ClientPoint(wnd, client.right - 2, client.bottom - 2);
    ASSERT_TRUE(pvtest::WaitUntil([&] { return ScreenPixel(corner.x, corner.y) == GetSysColor(COLOR_BTNFACE); }, kStartMs));
    const RECT dialog = pvtest::WindowRectOf(wnd);
    EXPECT_EQ(MulDiv(480, ScreenDpi(), 96), dialog.right - dialog.left);
    EXPECT_EQ(MulDiv(320, ScreenDpi(), 96), dialog.bottom - dialog.top);

    const std::string refused = pvtest::BringToForeground(wnd);
    ASSERT_TRUE(refused.empty()) << refused;
    // Start: a click in the middle of the check button, the one button the dialog shows.
    HWND check = pvtest::ChildOfClass(wnd, L"Button", true);
    ASSERT_NE(nullptr, check) << "no check button";
    const RECT button = pvtest::WindowRectOf(check);
    Click(POINT{(button.left + button.right) / 2, (button.top + button.bottom) / 2});
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromWindow(wnd, MONITOR_DEFAULTTONEAREST), &monitor);
    ASSERT_TRUE(pvtest::WaitUntil([&] { return pvtest::WindowRectOf(wnd) == monitor.rcMonitor; }, kStepMs))
        << "the test did not cover the monitor";
    const int x = monitor.rcMonitor.left + 8, y = monitor.rcMonitor.top + 8;
    ASSERT_TRUE(pvtest::WaitUntil([&] {
        const COLORREF a = ScreenPixel(x, y), b = ScreenPixel(x + 1, y);
        return a != b && (a == RGB(0, 0, 0) || a == RGB(255, 255, 255)) && (b == RGB(0, 0, 0) || b == RGB(255, 255, 255));
    }, kStepMs)) << "no checkerboard";
    ASSERT_TRUE(pvtest::WaitUntil([&] { return GetForegroundWindow() == wnd; }, kStepMs));

    // Advance: the first colour is black.
    Key(VK_SPACE);
    ASSERT_TRUE(pvtest::WaitUntil([&] { return ScreenPixel(x, y) == RGB(0, 0, 0) && ScreenPixel(x + 1, y) == RGB(0, 0, 0); },
                                  kStepMs)) << "the advance did not show black";

    // Esc: back to the dialog, where it was.
    Key(VK_ESCAPE);
    ASSERT_TRUE(pvtest::WaitUntil([&] { return pvtest::WindowRectOf(wnd) == dialog; }, kStepMs)) << "not back to the dialog";

    if (openAddress) {
        OpenTheAddress(program, wnd);
        if (::testing::Test::HasFatalFailure())
            return;
    }
    EXPECT_TRUE(pvtest::WindowsOf(program.Pid()).boxes.empty()) << "an error box";

    PostMessageW(wnd, WM_CLOSE, 0, 0);
    ASSERT_TRUE(program.WaitExit(kStepMs)) << "the program did not end on WM_CLOSE";
    EXPECT_EQ(0u, program.ExitCode());
}

// Wine's DLL overrides exist only under Wine; on Windows the search path is searched as it is.
std::unique_ptr<DllOverride> NativeFirstUnderWine(const std::wstring& program, const std::string& dll)
{
    return pvtest::UnderWine() ? std::make_unique<DllOverride>(program, dll, L"native,builtin") : nullptr;
}

class PlantedDll : public ::testing::TestWithParam<Planted> {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(gProgram.empty() || gPlantedDll.empty() || gVictim.empty() ||
                     (pvtest::UnderWine() && gRecorderScript.empty()))
            << "usage: planting_test --pv-program=EXE --pv-planted-dll=DLL --pv-victim=EXE "
               "--pv-record-browser=SCRIPT (under Wine)";
        if (!pvtest::UnderWine() && GetParam().notOnWindows)
            GTEST_SKIP() << "planted under Wine only: on Windows " << Name() << ".dll " << GetParam().notOnWindows;
        DeleteFileW(kLogWin.c_str());
        ASSERT_TRUE(CopyFileW(gPlantedDll.c_str(), (FFolder / DllName()).c_str(), FALSE)) << GetLastError();
        if (pvtest::UnderWine())
            FRecorder = std::make_unique<pvtest::BrowserRecorder>(gRecorderScript, kLogUnix);
    }

    std::string Name() const { return GetParam().name; }
    std::wstring DllName() const { return Wide(Name()) + L".dll"; }

    Folder FFolder{GetParam().name};
    std::unique_ptr<pvtest::BrowserRecorder> FRecorder;
};

TEST_P(PlantedDll, NeverRunsInTheProgramBesideIt)
{
    ASSERT_TRUE(CopyFileW(gProgram.c_str(), (FFolder / L"pixelvista.exe").c_str(), FALSE)) << GetLastError();
    {
        const auto nativeFirst = NativeFirstUnderWine(L"pixelvista.exe", Name());
        pvtest::Launched program(FFolder / L"pixelvista.exe", L"", FFolder.Path());
        ASSERT_TRUE(program.Started()) << "CreateProcess failed, error " << GetLastError();
        // On Windows the address would open the real browser.
        StartAdvanceLeaveAndClose(program, pvtest::UnderWine());
    }
    EXPECT_EQ(std::vector<std::string>{}, Mark(FFolder, Name())) << "loaded into: " << pvtest::Joined(Mark(FFolder, Name()));
}

// The planted DLL, the override and the mark work: without a restricted search, it runs.
TEST_P(PlantedDll, RunsInAProgramThatDoesNotRestrictItsSearch)
{
    ASSERT_TRUE(CopyFileW(gVictim.c_str(), (FFolder / L"victim.exe").c_str(), FALSE)) << GetLastError();
    const auto nativeFirst = NativeFirstUnderWine(L"victim.exe", Name());
    pvtest::Launched victim(FFolder / L"victim.exe", DllName(), FFolder.Path());
    ASSERT_TRUE(victim.Started()) << "CreateProcess failed, error " << GetLastError();
    ASSERT_TRUE(victim.WaitExit(kStartMs));
    EXPECT_EQ(0u, victim.ExitCode());
    const std::vector<std::string> mark = Mark(FFolder, Name());
    ASSERT_EQ(1u, mark.size()) << pvtest::Joined(mark);
    EXPECT_NE(std::string::npos, mark[0].find("victim.exe")) << mark[0];
}

INSTANTIATE_TEST_SUITE_P(Planting, PlantedDll, ::testing::ValuesIn(kPlanted),
                         [](const ::testing::TestParamInfo<Planted>& info) { return std::string(info.param.name); });

// Only Wine's overrides can take a system DLL away (NAME=).
const char kTakenAwayUnderWineOnly[] = "Wine only: the DLL is taken away by a Wine DLL override";

// A system DLL the program needs to start, and which Wine will not load at all (NAME=): one
// box that names it, no window, and exit code 1 once the box is dismissed. (comctl32 cannot
// be taken away so: Wine still maps the manifest's side-by-side copy.)
TEST(MissingAtStart, Msimg32ABoxNamesItAndTheProgramExitsWithFailure)
{
    if (!pvtest::UnderWine())
        GTEST_SKIP() << kTakenAwayUnderWineOnly;
    const std::string name = "msimg32";
    Folder folder("missing_" + name);
    ASSERT_TRUE(CopyFileW(gProgram.c_str(), (folder / L"pixelvista.exe").c_str(), FALSE)) << GetLastError();
    DllOverride disabled(L"pixelvista.exe", name, L"");
    pvtest::Launched program(folder / L"pixelvista.exe", L"", folder.Path());
    ASSERT_TRUE(program.Started()) << "CreateProcess failed, error " << GetLastError();
    pvtest::ProcessWindows found{};
    ASSERT_TRUE(pvtest::WaitUntil([&] {
        found = pvtest::WindowsOf(program.Pid());
        return !found.boxes.empty() || !found.others.empty() || program.Exited();
    }, kStartMs));
    ASSERT_EQ(1u, found.boxes.size()) << found.others.size() << " other window(s), exit code " << program.ExitCode();
    EXPECT_TRUE(found.others.empty());
    std::wstring message;
    ASSERT_TRUE(pvtest::WaitUntil([&] { return !(message = pvtest::BoxMessage(found.boxes[0])).empty(); }, kStepMs));
    std::printf("  box '%s': %s\n", Narrow(pvtest::TextOf(found.boxes[0])).c_str(), Narrow(message).c_str());
    EXPECT_NE(std::wstring::npos, message.find(Wide(name) + L".dll could not be loaded")) << Narrow(message);
    EXPECT_NE(std::wstring::npos, message.find(L"\\system32\\")) << "names the folder it was looked for in";
    // (Its OK button stays undrawn here: Wine's own controls draw with msimg32 too.)
    pvtest::SaveBoxOnceDrawn(found.boxes[0], L"planting-missing-msimg32.png", kStepMs);

    PostMessageW(found.boxes[0], WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(program.WaitExit(kStepMs)) << "still running after the box was dismissed";
    EXPECT_EQ(1u, program.ExitCode());
}

// shell32 is needed only for the address: without it, a click says so, opens nothing, and
// the program goes on.
TEST(MissingOnClick, Shell32ABoxNamesItAndTheProgramGoesOn)
{
    if (!pvtest::UnderWine())
        GTEST_SKIP() << kTakenAwayUnderWineOnly;
    DeleteFileW(kLogWin.c_str());
    pvtest::BrowserRecorder recorder(gRecorderScript, kLogUnix);
    Folder folder("missing_shell32");
    ASSERT_TRUE(CopyFileW(gProgram.c_str(), (folder / L"pixelvista.exe").c_str(), FALSE)) << GetLastError();
    DllOverride disabled(L"pixelvista.exe", "shell32", L"");
    pvtest::Launched program(folder / L"pixelvista.exe", L"", folder.Path());
    ASSERT_TRUE(program.Started()) << "CreateProcess failed, error " << GetLastError();
    HWND wnd = nullptr;
    ASSERT_TRUE(pvtest::WaitUntil([&] {
        const pvtest::ProcessWindows w = pvtest::WindowsOf(program.Pid());
        wnd = w.others.size() == 1 && w.boxes.empty() ? w.others[0] : nullptr;
        return wnd != nullptr || program.Exited();
    }, kStartMs)) << "no dialog";
    ASSERT_NE(nullptr, wnd);
    HWND edit = pvtest::ChildOfClass(wnd, L"Edit");
    ASSERT_NE(nullptr, edit);
    const RECT r = pvtest::WindowRectOf(edit);
    ASSERT_TRUE(pvtest::WaitUntil([&] { return ScreenPixel(r.left + 1, r.top + 1) == GetSysColor(COLOR_BTNFACE); },
                                  kStartMs)) << "the page is not painted";
    Click(POINT{r.left + 20, (r.top + r.bottom) / 2});
    pvtest::ProcessWindows found{};
    ASSERT_TRUE(pvtest::WaitUntil([&] { return !(found = pvtest::WindowsOf(program.Pid())).boxes.empty(); }, kStepMs))
        << "no box";
    std::wstring message;
    ASSERT_TRUE(pvtest::WaitUntil([&] { return !(message = pvtest::BoxMessage(found.boxes[0])).empty(); }, kStepMs));
    std::printf("  box '%s': %s\n", Narrow(pvtest::TextOf(found.boxes[0])).c_str(), Narrow(message).c_str());
    EXPECT_EQ(L"Pixelvista", pvtest::TextOf(found.boxes[0]));
    EXPECT_NE(std::wstring::npos, message.find(L"shell32.dll could not be loaded")) << Narrow(message);
    PostMessageW(found.boxes[0], WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(pvtest::WaitUntil([&] { return pvtest::WindowsOf(program.Pid()).boxes.empty(); }, kStepMs));

    EXPECT_FALSE(program.Exited());
    EXPECT_TRUE(IsWindowVisible(wnd));
    EXPECT_TRUE(pvtest::FileLines(kLogWin).empty()) << pvtest::Joined(pvtest::FileLines(kLogWin));
    PostMessageW(wnd, WM_CLOSE, 0, 0);
    ASSERT_TRUE(program.WaitExit(kStepMs));
    EXPECT_EQ(0u, program.ExitCode());
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Screen pixels and window places as they are, at any desktop scale. (Wine makes every
    // process DPI-aware already; its path is left as it was.)
    if (!pvtest::UnderWine())
        SetProcessDPIAware();
    gProgram = pvtest::ProgramUnderTest();
    gPlantedDll = pvtest::CommandLineOption(L"pv-planted-dll");
    gVictim = pvtest::CommandLineOption(L"pv-victim");
    gRecorderScript = pvtest::CommandLineOption(L"pv-record-browser");
    return RUN_ALL_TESTS();
}
