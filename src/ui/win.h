// The one place the library includes Windows, with the small helpers every file needs.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "ui/types.h"

#include <utility>

namespace ui {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows strings are UTF-16");

inline const wchar_t* W(const UnicodeString& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }

// Resolves system colours to the RGB they stand for now.
inline COLORREF ColorToRGB(TColor color)
{
    return (color & kSystemColor) ? GetSysColor(static_cast<int>(color & 0xFF)) : color;
}

// Owns one GDI object and deletes it when replaced or destroyed.
template <class H> class GdiObject {
public:
    GdiObject() = default;
    explicit GdiObject(H handle) : FHandle(handle) {}
    ~GdiObject() { Reset(); }
    GdiObject(GdiObject&& o) noexcept : FHandle(std::exchange(o.FHandle, nullptr)) {}
    GdiObject& operator=(GdiObject&& o) noexcept
    {
        if (this != &o) {
            Reset();
            FHandle = std::exchange(o.FHandle, nullptr);
        }
        return *this;
    }
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;

    H Get() const { return FHandle; }
    explicit operator bool() const { return FHandle != nullptr; }
    void Reset(H handle = nullptr)
    {
        if (FHandle)
            DeleteObject(FHandle);
        FHandle = handle;
    }

private:
    H FHandle = nullptr;
};

// Selects an object into a DC for one scope.
class SelectIn {
public:
    SelectIn(HDC dc, HGDIOBJ object) : FDC(dc), FOld(SelectObject(dc, object)) {}
    ~SelectIn() { SelectObject(FDC, FOld); }
    SelectIn(const SelectIn&) = delete;
    SelectIn& operator=(const SelectIn&) = delete;

private:
    HDC FDC;
    HGDIOBJ FOld;
};

// A memory DC compatible with the screen, deleted with the object.
class MemoryDC {
public:
    explicit MemoryDC(HDC reference = nullptr) : FDC(CreateCompatibleDC(reference)) {}
    ~MemoryDC() { DeleteDC(FDC); }
    MemoryDC(const MemoryDC&) = delete;
    MemoryDC& operator=(const MemoryDC&) = delete;
    HDC Get() const { return FDC; }

private:
    HDC FDC;
};

} // namespace ui
