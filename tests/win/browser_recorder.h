// Stands Wine's browser in for the user's one while a test runs: record-browser.sh, which
// appends the address it is started with to a log, one line per start.
#pragma once

#include <windows.h>

#include <cwchar>
#include <fstream>
#include <string>
#include <vector>

namespace pvtest {

// Points Wine's browser (and mail program) at the recorder for the life of the object. Both
// paths are of the Unix side: the recorder script, and the log it appends to.
class BrowserRecorder {
public:
    BrowserRecorder(const std::wstring& recorderScript, const std::string& logUnix)
    {
        RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\WineBrowser", 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &FKey, nullptr);
        // winebrowser splits each entry into arguments and appends the address as the last one
        const std::wstring command = L"\"/bin/sh\" \"" + recorderScript + L"\" \"" + Wide(logUnix) + L"\"";
        for (Saved& s : FSaved) {
            DWORD type = 0, size = sizeof(s.value);
            s.existed = RegQueryValueExW(FKey, s.name, nullptr, &type, reinterpret_cast<BYTE*>(s.value), &size) ==
                            ERROR_SUCCESS && type == REG_SZ;
            RegSetValueExW(FKey, s.name, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                           static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
        }
    }
    ~BrowserRecorder()
    {
        for (Saved& s : FSaved)
            if (s.existed)
                RegSetValueExW(FKey, s.name, 0, REG_SZ, reinterpret_cast<const BYTE*>(s.value),
                               static_cast<DWORD>((wcslen(s.value) + 1) * sizeof(wchar_t)));
            else
                RegDeleteValueW(FKey, s.name);
        RegCloseKey(FKey);
    }
    BrowserRecorder(const BrowserRecorder&) = delete;
    BrowserRecorder& operator=(const BrowserRecorder&) = delete;

private:
    static std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

    struct Saved {
        const wchar_t* name;
        bool existed = false;
        wchar_t value[1024] = {};
    };
    HKEY FKey = nullptr;
    Saved FSaved[2] = {{L"Browsers"}, {L"Mailers"}};
};

// The lines of a log (the recorder's, or a batch file's, whose lines end in \r\n).
inline std::vector<std::string> FileLines(const std::wstring& path)
{
    std::ifstream in(path.c_str());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Lines for a failure message: [one] [two]
inline std::string Joined(const std::vector<std::string>& lines)
{
    std::string s;
    for (const auto& l : lines)
        s += "[" + l + "] ";
    return s;
}

} // namespace pvtest
