/* A DLL planted beside a program under a system DLL's name. It only leaves a mark: each time
 * it is loaded into a process, it appends one line, that process's program path, to a file
 * named after itself with ".ran" added (uxtheme.dll -> uxtheme.dll.ran). It exports nothing;
 * a program that binds to it as the real DLL gets a mark, and later a crash. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID reserved)
{
    (void)reserved;
    if (reason != DLL_PROCESS_ATTACH)
        return TRUE;
    wchar_t mark[MAX_PATH + 8];
    const DWORD n = GetModuleFileNameW(self, mark, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return TRUE;
    lstrcpyW(mark + n, L".ran");
    HANDLE file = CreateFileW(mark, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return TRUE;
    char line[MAX_PATH + 2];
    DWORD length = GetModuleFileNameA(NULL, line, MAX_PATH), written = 0;
    line[length++] = '\r';
    line[length++] = '\n';
    WriteFile(file, line, length, &written, NULL);
    CloseHandle(file);
    return TRUE;
}
