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

// UTF-8 to the library's wide strings.
UnicodeString Widen(const std::string& utf8);

// The program's icon (the group icon MAINICON) at `size` pixels, from its own image of that
// size where the group has one; null where it has no icon.
inline HICON ApplicationIcon(int size)
{
    return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), L"MAINICON", IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
}

// Resolves system colours to the RGB they stand for now.
inline COLORREF ColorToRGB(TColor color)
{
    return (color & kSystemColor) ? GetSysColor(static_cast<int>(color & 0xFF)) : color;
}

inline void FreeHandle(HGDIOBJ object) { DeleteObject(object); }
inline void FreeHandle(HICON icon) { DestroyIcon(icon); }

// Owns one GDI object (or an icon) and frees it when replaced or destroyed.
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
            FreeHandle(FHandle);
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

// Saves a DC's state (clipping, origins, selected objects) for one scope.
class SavedDC {
public:
    explicit SavedDC(HDC dc) : FDC(dc), FSaved(SaveDC(dc)) {}
    ~SavedDC() { RestoreDC(FDC, FSaved); }
    SavedDC(const SavedDC&) = delete;
    SavedDC& operator=(const SavedDC&) = delete;

private:
    HDC FDC;
    int FSaved;
};

// A memory DC compatible with the screen (or with `reference`), deleted with the object.
// Select keeps an object in it beyond one scope; the DC's own object is put back before the
// DC is deleted.
class MemoryDC {
public:
    explicit MemoryDC(HDC reference = nullptr) : FDC(CreateCompatibleDC(reference)) {}
    ~MemoryDC()
    {
        Deselect();
        DeleteDC(FDC);
    }
    MemoryDC(const MemoryDC&) = delete;
    MemoryDC& operator=(const MemoryDC&) = delete;
    HDC Get() const { return FDC; }

    void Select(HGDIOBJ object)
    {
        HGDIOBJ old = SelectObject(FDC, object);
        if (!FOriginal)
            FOriginal = old;
    }
    // Puts the DC's own object back, e.g. before the selected one is deleted.
    void Deselect()
    {
        if (FOriginal)
            SelectObject(FDC, std::exchange(FOriginal, nullptr));
    }

private:
    HDC FDC;
    HGDIOBJ FOriginal = nullptr;
};

// The DC of a window's client area, or of the screen for none (GetDC/ReleaseDC).
class ClientDC {
public:
    explicit ClientDC(HWND wnd = nullptr) : FWnd(wnd), FDC(GetDC(wnd)) {}
    ~ClientDC() { ReleaseDC(FWnd, FDC); }
    ClientDC(const ClientDC&) = delete;
    ClientDC& operator=(const ClientDC&) = delete;
    HDC Get() const { return FDC; }

private:
    HWND FWnd;
    HDC FDC;
};

// One WM_PAINT's DC: the paint ends when the object goes, whatever happens in between.
class PaintDC {
public:
    explicit PaintDC(HWND wnd) : FWnd(wnd) { FDC = BeginPaint(wnd, &FPaint); }
    ~PaintDC() { EndPaint(FWnd, &FPaint); }
    PaintDC(const PaintDC&) = delete;
    PaintDC& operator=(const PaintDC&) = delete;
    HDC Get() const { return FDC; }
    const RECT& Area() const { return FPaint.rcPaint; }

private:
    HWND FWnd;
    HDC FDC;
    PAINTSTRUCT FPaint;
};

// The solid brush a control fills its background with: made on first use, kept while the
// colour stays, and dropped when a system colour it stands for changes.
class CachedBrush {
public:
    HBRUSH Get(TColor color)
    {
        if (!FBrush || color != FColor) {
            FBrush.Reset(CreateSolidBrush(ColorToRGB(color)));
            FColor = color;
        }
        return FBrush.Get();
    }
    void SystemColorsChanged()
    {
        if (FColor & kSystemColor)
            FBrush.Reset();
    }

private:
    GdiObject<HBRUSH> FBrush;
    TColor FColor = 0;
};

} // namespace ui
