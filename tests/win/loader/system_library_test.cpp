// The one loader for the DLLs the program loads itself (src/ui/system_library.h), in this
// process: it takes System32's copy, or the side-by-side one the manifest names, and never
// a DLL of that name beside the program; what it cannot load is an error that says what.
#include "form_fixture.h"
#include "harness.h"

#include "ui/system_library.h"

#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>

using pvtest::MainFormStateTest;

namespace {

std::string Lower(const wchar_t* s)
{
    std::string out;
    for (; *s; ++s)
        out += *s < 0x80 ? static_cast<char>(towlower(*s)) : '?';
    return out;
}

std::wstring ModuleFile(HMODULE module)
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(module, path, MAX_PATH);
    return path;
}

std::string ModulePath(HMODULE module) { return Lower(ModuleFile(module).c_str()); }

std::wstring InSystemFolder(const wchar_t* file)
{
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    return std::wstring(system) + L"\\" + file;
}

// A file's identity: its volume and its index on that volume. A 32-bit process on 64-bit
// Windows is told its system DLLs lie in SysWOW64, while System32's path, which the file-system
// redirector maps there, names the same files: paths do not compare, identities do.
struct FileIdentity {
    DWORD volume = 0, indexHigh = 0, indexLow = 0;
    bool operator==(const FileIdentity& o) const
    {
        return volume == o.volume && indexHigh == o.indexHigh && indexLow == o.indexLow;
    }
};

// The identity of the file at `path`; false where it cannot be opened.
bool IdentityOf(const std::wstring& path, FileIdentity& id)
{
    HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(file, &info) != FALSE;
    CloseHandle(file);
    id = FileIdentity{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    return known;
}

// `file` in the folder where 64-bit Windows keeps its 32-bit system DLLs, SysWOW64; empty where
// the system has none (32-bit Windows, a 32-bit Wine prefix).
std::wstring InWow64Folder(const wchar_t* file)
{
    wchar_t folder[MAX_PATH] = {};
    const UINT n = GetSystemWow64DirectoryW(folder, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::wstring(folder, n) + L"\\" + file : std::wstring();
}

// Whether `module` is the file at `expected`, compared by identity.
::testing::AssertionResult IsFile(HMODULE module, const std::wstring& expected)
{
    const std::wstring loaded = ModuleFile(module);
    FileIdentity a, b;
    if (!module || !IdentityOf(loaded, a) || !IdentityOf(expected, b))
        return ::testing::AssertionFailure() << "cannot open " << Lower(loaded.c_str()) << " or "
                                             << Lower(expected.c_str()) << " (error " << GetLastError() << ")";
    if (!(a == b))
        return ::testing::AssertionFailure() << Lower(loaded.c_str()) << " is not " << Lower(expected.c_str());
    return ::testing::AssertionSuccess();
}

// Whether `module` is System32's `file` (on 64-bit Windows, SysWOW64's, where the redirector maps it).
::testing::AssertionResult IsFromSystemFolder(HMODULE module, const wchar_t* file)
{
    return IsFile(module, InSystemFolder(file));
}

std::wstring BesideThisProgram(const wchar_t* file)
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir(path);
    return dir.substr(0, dir.find_last_of(L"\\/") + 1) + file;
}

// What `f` throws, or "" where it throws nothing.
template <class F> std::string ErrorOf(F f)
{
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

bool Contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

TEST(SystemLibrary, NeverTakesADllBesideTheProgram)
{
    // planted.dll under a name System32 has not got, beside this program (and in the current
    // directory, which is its folder): DllMain appends to pvplanted.dll.ran when it runs.
    const std::wstring planted = BesideThisProgram(L"pvplanted.dll"), mark = planted + L".ran";
    DeleteFileW(mark.c_str());
    ASSERT_TRUE(CopyFileW(pvtest::CommandLineOption(L"pv-planted-dll").c_str(), planted.c_str(), FALSE)) << GetLastError();

    EXPECT_EQ(nullptr, ui::LoadSystemLibrary(L"pvplanted.dll"));
    EXPECT_EQ(nullptr, (ui::SystemFunction<FARPROC>(L"pvplanted.dll", "DllMain@12")));
    const std::string error = ErrorOf([] { ui::RequireSystemLibrary(L"pvplanted.dll"); });
    EXPECT_TRUE(Contains(error, "pvplanted.dll could not be loaded")) << error;
    EXPECT_TRUE(Contains(Lower(std::wstring(error.begin(), error.end()).c_str()), "\\system32\\pvplanted.dll"))
        << "names where it was looked for: " << error;
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(mark.c_str())) << "the planted DLL ran";

    // A plain load by name does find it there: the loader above does not.
    HMODULE module = LoadLibraryW(L"pvplanted.dll");
    EXPECT_NE(nullptr, module);
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(mark.c_str()));
    if (module)
        FreeLibrary(module);
    DeleteFileW(planted.c_str());
    DeleteFileW(mark.c_str());
}

TEST(SystemLibrary, TakesSystem32sCopy)
{
    HMODULE module = ui::LoadSystemLibrary(L"msimg32.dll");
    ASSERT_NE(nullptr, module);
    EXPECT_TRUE(IsFromSystemFolder(module, L"msimg32.dll"));
    EXPECT_NE(nullptr, (ui::SystemFunction<FARPROC>(L"msimg32.dll", "AlphaBlend")));
}

// The same module against SysWOW64's file of that name. On 64-bit Windows the module's own path
// is in SysWOW64 already; Wine names its 32-bit modules under system32, so here two different
// paths to one file are compared, as the comparison above does on Windows.
TEST(SystemLibrary, TakesTheFileSysWOW64Names)
{
    const std::wstring wow64 = InWow64Folder(L"msimg32.dll");
    if (wow64.empty())
        GTEST_SKIP() << "no SysWOW64 here (GetSystemWow64Directory: error " << GetLastError() << ")";
    HMODULE module = ui::LoadSystemLibrary(L"msimg32.dll");
    ASSERT_NE(nullptr, module);
    EXPECT_TRUE(IsFile(module, wow64));
    std::printf("msimg32.dll: loaded %s, compared with %s\n", ModulePath(module).c_str(), Lower(wow64.c_str()).c_str());
}

TEST(SystemLibrary, AMissingFunctionIsNamed)
{
    EXPECT_EQ(nullptr, (ui::SystemFunction<FARPROC>(L"kernel32.dll", "PvNoSuchFunction")));
    const std::string error = ErrorOf([] { ui::RequiredSystemFunction<FARPROC>(L"kernel32.dll", "PvNoSuchFunction"); });
    EXPECT_EQ("PvNoSuchFunction is missing from the system library kernel32.dll", error);
    const std::string missing = ErrorOf([] { ui::RequiredSystemFunction<FARPROC>(L"pvnosuch.dll", "F"); });
    EXPECT_TRUE(Contains(missing, "pvnosuch.dll could not be loaded")) << missing;
}

// Common Controls by name, so the manifest's version 6 answers, not System32's older copy:
// the buttons are drawn in the visual style.
TEST_F(MainFormStateTest, CommonControlsAreTheManifestsVersion6)
{
    const std::string path = ModulePath(ui::LoadSystemLibrary(L"comctl32.dll"));
    EXPECT_TRUE(Contains(path, "\\winsxs\\")) << path;
    EXPECT_TRUE(Contains(path, "microsoft.windows.common-controls_6595b64144ccf1df_6.")) << path;
    HMODULE initialiser = nullptr;
    ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                   reinterpret_cast<LPCWSTR>(ui::SystemFunction<FARPROC>(L"comctl32.dll", "InitCommonControlsEx")),
                                   &initialiser));
    EXPECT_EQ(path, ModulePath(initialiser));
    // Only version 6 buttons answer this.
    SIZE ideal{};
    EXPECT_TRUE(SendMessageW(Form().BDeadPixel->Handle(), BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&ideal)));
    EXPECT_GT(ideal.cx, 0);
}

// Where the system lacks the search flags: Common Controls still comes through the manifest
// (a full path would bypass it and load System32's 5.82), every other DLL from System32 itself.
TEST_F(MainFormStateTest, WithoutTheSearchFlagsCommonControlsStillComeThroughTheManifest)
{
    const struct {
        const wchar_t* dll;
        const char* from; // where the module must come from
    } cases[] = {
        {L"comctl32.dll", "microsoft.windows.common-controls_6595b64144ccf1df_6."},
        {L"msimg32.dll", nullptr},
        {L"shell32.dll", nullptr},
        {L"ole32.dll", nullptr},
    };
    for (const auto& c : cases) {
        const HMODULE module = ui::LoadSystemLibraryWithoutSearchFlags(c.dll);
        const std::string path = ModulePath(module);
        SCOPED_TRACE(path);
        if (c.from)
            EXPECT_TRUE(Contains(path, c.from));
        else
            EXPECT_TRUE(IsFromSystemFolder(module, c.dll));
    }
}

} // namespace
