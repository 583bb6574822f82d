#!/usr/bin/env python3
"""Checks pixelvista.exe's PE headers and imports with objdump:
pe_headers_test.py OBJDUMP EXE

A 32-bit GUI program for Intel 80386 with ASLR and DEP, linked statically, so that it
imports Windows' own DLLs (and MinGW's msvcrt) only: known DLLs, which Windows maps from
System32 whatever lies beside the program. From them it imports only functions that Windows 7
has: anything newer is looked up at run time (ui::SystemFunction), so that the program still
starts there. Its load configuration holds DependentLoadFlags LOAD_LIBRARY_SEARCH_SYSTEM32 for
the DLLs those import.
"""
import re
import struct
import subprocess
import sys

# Windows' known DLLs (the KnownDLLs list of Windows 7 and later) that a program like this one
# may import.
KNOWN_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "msvcrt.dll", "advapi32.dll", "ole32.dll",
              "oleaut32.dll", "shell32.dll", "shlwapi.dll", "comdlg32.dll", "imm32.dll", "psapi.dll"}
# Loaded from System32 at run time, not imported: comctl32 is no known DLL, and shell32 is
# needed only when the address is clicked, not to start.
LOADED_AT_RUN_TIME = {"comctl32.dll", "shell32.dll"}
LOAD_LIBRARY_SEARCH_SYSTEM32 = 0x800


def check_known_dlls(dlls, expect):
    for dll in dlls:
        expect(dll.lower() in KNOWN_DLLS, "import %s is one of Windows' known DLLs" % dll)
        expect(dll.lower() not in LOADED_AT_RUN_TIME, "%s is loaded at run time, not imported" % dll)


def check_load_config(exe, expect):
    """Reads the load configuration back from the file itself, as the loader does."""
    with open(exe, "rb") as f:
        image = f.read()
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    sections, optional_size = struct.unpack_from("<H12xH", image, pe + 6)
    optional = pe + 24
    rva, size = struct.unpack_from("<II", image, optional + 96 + 8 * 10)
    print("load configuration: RVA %#x, %d bytes" % (rva, size))
    if not expect(rva and size >= 0x48, "data directory 10 points at a load configuration"):
        return
    at = None
    for i in range(sections):
        _, virtual_size, start, raw_size, raw_at = struct.unpack_from("<8sIIII", image, optional + optional_size + 40 * i)
        if start <= rva and rva + size <= start + min(virtual_size, raw_size):
            at = raw_at + rva - start
    if not expect(at is not None, "the load configuration lies in a section's data"):
        return
    struct_size, dependent_load_flags, se_table, se_count = (
        struct.unpack_from("<I", image, at)[0], struct.unpack_from("<H", image, at + 0x36)[0],
        *struct.unpack_from("<II", image, at + 0x40))
    expect(struct_size == 0x48, "the 32-bit layout up to SEHandlerCount, Size 0x48 (got %#x)" % struct_size)
    expect(dependent_load_flags == LOAD_LIBRARY_SEARCH_SYSTEM32,
           "DependentLoadFlags is LOAD_LIBRARY_SEARCH_SYSTEM32 (got %#x)" % dependent_load_flags)
    expect(se_table == 0 and se_count == 0, "no SafeSEH table (got %#x, %d)" % (se_table, se_count))
    # The step that set the directory after the link kept the header checksum right.
    stored = struct.unpack_from("<I", image, optional + 64)[0]
    if stored:
        data = bytearray(image)
        data[optional + 64:optional + 68] = bytes(4)
        if len(data) % 2:
            data.append(0)
        total = sum(struct.unpack("<%dH" % (len(data) // 2), data))
        while total >> 16:
            total = (total & 0xFFFF) + (total >> 16)
        expect(stored == total + len(image), "the header checksum %#x is the file's (%#x)" % (stored, total + len(image)))


# Every function the program may import, by DLL: each one reviewed as exported by Windows 7's
# own DLL of that name (msvcrt: Windows 7's msvcrt.dll). A new import fails the test until it
# is checked against Windows 7 and added here, or looked up at run time instead.
WINDOWS_7_IMPORTS = {
    "gdi32.dll": """
        BitBlt CreateCompatibleBitmap CreateCompatibleDC CreateFontIndirectW CreateHatchBrush
        CreatePatternBrush CreatePen CreateSolidBrush DeleteDC DeleteObject ExcludeClipRect
        GetClipBox GetDeviceCaps GetPixel GetStockObject GetTextExtentPoint32W IntersectClipRect
        OffsetViewportOrgEx PatBlt Rectangle RestoreDC SaveDC SelectObject SetBkColor SetBkMode
        SetBrushOrgEx SetDIBitsToDevice SetPixelV SetTextColor SetViewportOrgEx""",
    "kernel32.dll": """
        AddVectoredExceptionHandler CloseHandle CreateEventA CreateSemaphoreA CreateSemaphoreW
        DeleteCriticalSection DuplicateHandle EnterCriticalSection FindResourceExW FindResourceW
        FreeLibrary GetCurrentProcess GetCurrentProcessId GetCurrentThread GetCurrentThreadId
        GetHandleInformation GetLastError GetModuleHandleA GetModuleHandleW GetProcAddress
        GetProcessAffinityMask GetStartupInfoW GetSystemDirectoryW GetSystemTimeAsFileTime
        GetThreadContext GetThreadPriority GetTickCount GetTickCount64 InitializeCriticalSection
        IsDebuggerPresent LeaveCriticalSection LoadLibraryA LoadLibraryExW LoadLibraryW LoadResource
        LockResource lstrcmpiW lstrcpynW MulDiv MultiByteToWideChar OpenProcess OutputDebugStringA
        RaiseException ReleaseSemaphore RemoveVectoredExceptionHandler ResetEvent ResumeThread
        SetDllDirectoryW SetEvent SetLastError SetProcessAffinityMask SetThreadContext
        SetThreadExecutionState SetThreadPriority SetUnhandledExceptionFilter SizeofResource Sleep
        SuspendThread TlsAlloc TlsFree TlsGetValue TlsSetValue TryEnterCriticalSection
        VirtualProtect VirtualQuery WaitForMultipleObjects WaitForSingleObject WideCharToMultiByte""",
    "msvcrt.dll": """
        abort _amsg_exit _beginthreadex calloc _cexit _close _endthreadex _errno exit fprintf free
        fwrite _initterm _iob longjmp malloc memchr memcmp memcpy memmove memset _onexit
        __p__commode __p__fmode __p__wcmdln printf _read realloc __set_app_type _setjmp3
        __setusermatherr signal strcmp _strdup strlen strncmp _ultoa vfprintf __wgetmainargs
        __winitenv""",
    "user32.dll": """
        AdjustWindowRectEx AppendMenuW BeginPaint ClientToScreen CreatePopupMenu CreateWindowExW
        DefWindowProcW DestroyMenu DestroyWindow DispatchMessageW DrawEdge DrawTextW EndPaint
        FillRect GetAncestor GetCapture GetClientRect GetCursorPos GetDC GetDesktopWindow GetFocus
        GetKeyboardState GetMessageW GetMonitorInfoW GetPropW GetSysColor GetSysColorBrush
        GetSystemMetrics GetWindow GetWindowLongW GetWindowRect GetWindowTextLengthW GetWindowTextW
        IntersectRect InvalidateRect IsChild IsWindowEnabled IsWindowVisible LoadCursorW LoadIconW
        LoadImageW DestroyIcon
        MapWindowPoints MessageBoxW MonitorFromPoint MonitorFromRect MonitorFromWindow PeekMessageW
        PostMessageW PostQuitMessage PtInRect RedrawWindow RegisterClassExW ReleaseDC RemovePropW
        ScreenToClient SendMessageW SetCursor SetFocus SetForegroundWindow SetPropW SetWindowLongW
        SetWindowPos SetWindowTextW ShowWindow TrackPopupMenu TranslateMessage UpdateWindow
        WindowFromPoint""",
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
        return condition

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
    check_known_dlls(dlls, expect)
    check_load_config(exe, expect)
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
