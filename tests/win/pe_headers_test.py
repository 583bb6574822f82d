#!/usr/bin/env python3
"""Checks pixelvista.exe's PE headers and imports with objdump:
pe_headers_test.py OBJDUMP EXE

A 32-bit GUI program for Intel 80386 with ASLR and DEP, linked statically, so that it
imports Windows' own DLLs (and MinGW's msvcrt) only, and from them only functions that
Windows 7 has: anything newer is looked up at run time (ui::SystemFunction), so that the
program still starts there.
"""
import re
import subprocess
import sys

# Every function the program may import, by DLL: each one reviewed as exported by Windows 7's
# own DLL of that name (msvcrt: Windows 7's msvcrt.dll). A new import fails the test until it
# is checked against Windows 7 and added here, or looked up at run time instead.
WINDOWS_7_IMPORTS = {
    "comctl32.dll": """
        DefSubclassProc InitCommonControlsEx RemoveWindowSubclass SetWindowSubclass""",
    "gdi32.dll": """
        BitBlt CreateCompatibleBitmap CreateCompatibleDC CreateFontIndirectW CreateHatchBrush
        CreatePatternBrush CreatePen CreateSolidBrush DeleteDC DeleteObject ExcludeClipRect
        GetDeviceCaps GetPixel GetStockObject IntersectClipRect PatBlt Rectangle RestoreDC SaveDC
        SelectObject SetBkColor SetBkMode SetBrushOrgEx SetDIBitsToDevice SetPixelV SetTextColor
        SetViewportOrgEx""",
    "kernel32.dll": """
        AddVectoredExceptionHandler CloseHandle CreateEventA CreateSemaphoreA DeleteCriticalSection
        DuplicateHandle EnterCriticalSection FindResourceExW FindResourceW FreeLibrary
        GetCurrentProcess GetCurrentProcessId GetCurrentThread GetCurrentThreadId
        GetHandleInformation GetLastError GetModuleHandleA GetModuleHandleW GetProcAddress
        GetProcessAffinityMask GetStartupInfoW GetSystemDirectoryW GetSystemTimeAsFileTime
        GetThreadContext GetThreadPriority GetTickCount64 InitializeCriticalSection
        IsDebuggerPresent LeaveCriticalSection LoadLibraryA LoadLibraryExW LoadLibraryW
        LoadResource LockResource MulDiv MultiByteToWideChar OpenProcess OutputDebugStringA
        RaiseException ReleaseSemaphore RemoveVectoredExceptionHandler ResetEvent ResumeThread
        SetEvent SetLastError SetProcessAffinityMask SetThreadContext SetThreadPriority
        SetUnhandledExceptionFilter SizeofResource Sleep SuspendThread TlsAlloc TlsGetValue
        TlsSetValue TryEnterCriticalSection VirtualProtect VirtualQuery WaitForMultipleObjects
        WaitForSingleObject lstrcpynW""",
    "msvcrt.dll": """
        __p__commode __p__fmode __p__wcmdln __set_app_type __setusermatherr __wgetmainargs
        __winitenv _amsg_exit _beginthreadex _cexit _close _endthreadex _errno _initterm _iob
        _onexit _read _setjmp3 _strdup _ultoa abort calloc exit fprintf free fwrite longjmp malloc
        memchr memcmp memcpy memmove memset printf realloc signal strcmp strlen strncmp vfprintf""",
    "shell32.dll": """
        ShellExecuteW""",
    "user32.dll": """
        AdjustWindowRectEx AppendMenuW BeginPaint ClientToScreen CreatePopupMenu CreateWindowExW
        DefWindowProcW DestroyMenu DestroyWindow DispatchMessageW DrawEdge DrawTextW EndPaint
        FillRect GetClientRect GetCursorPos GetDC GetFocus GetKeyboardState GetMessageW
        GetMonitorInfoW GetPropW GetSysColor GetSysColorBrush GetSystemMetrics GetWindowLongW
        GetWindowRect GetWindowTextLengthW GetWindowTextW IntersectRect InvalidateRect
        IsWindowEnabled IsWindowVisible LoadCursorW LoadIconW MessageBoxW MonitorFromPoint
        MonitorFromWindow PeekMessageW PostMessageW PostQuitMessage PtInRect RegisterClassExW
        ReleaseDC RemovePropW ScreenToClient SendMessageW SetCursor SetFocus SetForegroundWindow
        SetPropW SetWindowLongW SetWindowPos SetWindowTextW ShowWindow TrackPopupMenu
        TranslateMessage UpdateWindow""",
}
WINDOWS_7_IMPORTS = {dll: set(names.split()) for dll, names in WINDOWS_7_IMPORTS.items()}

# Functions the program uses that came after Windows 7 (or came to it only with an update):
# they must never be imported, so they must never be in the table above.
NEWER_THAN_WINDOWS_7 = {
    "GetDpiForWindow", "GetDpiForSystem", "GetDpiForMonitor", "AdjustWindowRectExForDpi",
    "GetSystemMetricsForDpi", "SetProcessDpiAwarenessContext", "SetThreadDpiAwarenessContext",
    "EnableNonClientDpiScaling", "SetDefaultDllDirectories", "AddDllDirectory",
}


def imports_by_dll(dump):
    """{dll (lower case): [function names or "ordinal N"]} from objdump -p's import tables."""
    imports, dll = {}, None
    for line in dump.splitlines():
        named = re.match(r"\s*DLL Name: (\S+)", line)
        if named:
            dll = named.group(1).lower()
            imports[dll] = []
        elif dll and not line.strip():
            dll = None
        elif dll:
            entry = re.match(r"\s*[0-9a-f]+\s+(\d+)(?:\s+(\S+))?\s*$", line)
            if entry:
                imports[dll].append(entry.group(2) or "ordinal " + entry.group(1))
    return imports


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: pe_headers_test.py OBJDUMP EXE")
    objdump, exe = sys.argv[1:]
    dump = subprocess.run([objdump, "-p", exe], check=True, stdout=subprocess.PIPE,
                          universal_newlines=True).stdout

    failures = []

    def expect(condition, what):
        if not condition:
            failures.append(what)

    expect(re.search(r"file format pei-i386\b", dump), "object format is pei-i386 (PE32, Intel 80386)")
    expect(re.search(r"^Magic\s+010b\s+\(PE32\)", dump, re.M), "optional header magic 010b (PE32)")
    expect(re.search(r"^Subsystem\s+00000002\s+\(Windows GUI\)", dump, re.M), "subsystem Windows GUI")
    flags = re.search(r"^DllCharacteristics\s+[0-9a-f]+\n((?:[ \t]+\S.*\n)*)", dump, re.M)
    flag_names = set(flags.group(1).split()) if flags else set()
    for flag in ("DYNAMIC_BASE", "NX_COMPAT"):
        expect(flag in flag_names, "DllCharacteristics has %s (got %s)" % (flag, sorted(flag_names)))

    dlls = re.findall(r"^\s*DLL Name: (\S+)", dump, re.M)
    print("imports: " + ", ".join(dlls))
    expect(dlls, "the import table lists DLLs")
    for dll in dlls:
        expect(dll.lower() in WINDOWS_7_IMPORTS, "import %s is one of Windows' own DLLs" % dll)

    for dll, names in sorted(WINDOWS_7_IMPORTS.items()):
        expect(not names & NEWER_THAN_WINDOWS_7, "the Windows 7 table of %s holds none of %s"
               % (dll, sorted(names & NEWER_THAN_WINDOWS_7)))
    imports = imports_by_dll(dump)
    expect(sum(map(len, imports.values())) > 0, "the import tables list functions")
    for dll, functions in sorted(imports.items()):
        for function in functions:
            expect(function in WINDOWS_7_IMPORTS.get(dll, set()),
                   "%s!%s is on Windows 7 (else look it up at run time)" % (dll, function))

    for failure in failures:
        print("FAILED: " + failure)
    print("%s: %d check(s) failed" % (exe, len(failures)) if failures else "%s: all checks passed" % exe)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
