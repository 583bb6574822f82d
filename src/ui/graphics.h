// Fonts, brushes, pens, bitmaps and pictures: each owns the GDI object it stands for and makes
// it lazily, once per change, never per paint.
#pragma once

#include "ui/component.h"
#include "ui/png.h"
#include "ui/win.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ui {

using TFontStyles = unsigned;
constexpr TFontStyles fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8;

class TFont {
public:
    UnicodeString Name() const { return FName; }
    void SetName(const UnicodeString& v);
    int Height() const { return FHeight; }
    void SetHeight(int v);
    BYTE Charset() const { return FCharset; }
    void SetCharset(BYTE v);
    TColor Color() const { return FColor; }
    void SetColor(TColor v);
    TFontStyles Style() const { return FStyle; }
    void SetStyle(TFontStyles v);
    void Assign(const TFont& other);

    HFONT Handle() const;
    std::function<void()> OnChange;

private:
    void Changed();

    UnicodeString FName = u"Tahoma";
    int FHeight = -11;
    BYTE FCharset = DEFAULT_CHARSET;
    TColor FColor = clWindowText;
    TFontStyles FStyle = 0;
    mutable GdiObject<HFONT> FHandle;
};

enum class TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };

class TBitmap;

class TBrush {
public:
    TColor Color() const { return FColor; }
    // A colour that differs from the current one drops the bitmap.
    void SetColor(TColor v);
    TBrushStyle Style() const { return FStyle; }
    void SetStyle(TBrushStyle v);
    TBitmap* Bitmap() const { return FBitmap; }
    // Not owned. Resets colour and style to white and solid; the bitmap is tiled from the
    // origin of the surface painted on.
    void SetBitmap(TBitmap* v);

    HBRUSH Handle() const; // null for bsClear
    std::function<void()> OnChange;

private:
    void Changed();

    TColor FColor = clWhite;
    TBrushStyle FStyle = TBrushStyle::bsSolid;
    TBitmap* FBitmap = nullptr;
    mutable GdiObject<HBRUSH> FHandle;
};

enum class TPenStyle { psSolid, psDash, psDot, psClear };

class TPen {
public:
    TColor Color() const { return FColor; }
    void SetColor(TColor v);
    int Width() const { return FWidth; }
    void SetWidth(int v);
    TPenStyle Style() const { return FStyle; }
    void SetStyle(TPenStyle v);

    HPEN Handle() const;
    std::function<void()> OnChange;

private:
    void Changed();

    TColor FColor = clBlack;
    int FWidth = 1;
    TPenStyle FStyle = TPenStyle::psSolid;
    mutable GdiObject<HPEN> FHandle;
};

// Drawing surface of a bitmap.
class TCanvas {
public:
    explicit TCanvas(TBitmap& owner) : FOwner(owner) {}

    class PixelRef {
    public:
        PixelRef(TCanvas& c, int x, int y) : FCanvas(c), FX(x), FY(y) {}
        PixelRef& operator=(TColor color);
        operator TColor() const;

    private:
        TCanvas& FCanvas;
        int FX, FY;
    };
    PixelRef Pixels(int x, int y) { return PixelRef(*this, x, y); }

private:
    TBitmap& FOwner;
};

// A device-dependent bitmap in the screen's format, as new bitmaps are by default.
class TBitmap {
public:
    TBitmap();
    ~TBitmap();
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    int Width() const { return FWidth; }
    void SetWidth(int v);
    int Height() const { return FHeight; }
    void SetHeight(int v);
    TCanvas* Canvas() { return &FCanvas; }

    HBITMAP Handle() const { return FHandle.Get(); }
    HDC DC(); // a memory DC with the bitmap selected, for drawing on it

private:
    void Resize(int width, int height);

    int FWidth = 0, FHeight = 0;
    GdiObject<HBITMAP> FHandle;
    std::optional<MemoryDC> FDC; // after FHandle: destroyed first
    TCanvas FCanvas;
};

// A decoded PNG, kept as a 32-bit top-down DIB for drawing.
class TPngImage {
public:
    void LoadFromBytes(const std::vector<std::uint8_t>& bytes); // throws PngError
    int Width() const { return static_cast<int>(FPixels.info.width); }
    int Height() const { return static_cast<int>(FPixels.info.height); }
    const PngPixels& Pixels() const { return FPixels; }
    // Draws at (x, y) at width x height, blending any transparency onto `background`. Another
    // size than the image's own is resized by area averaging (ui/resample.h), made once per size.
    void Draw(HDC dc, int x, int y, int width, int height, TColor background) const;

private:
    PngPixels FPixels;
    bool FHasAlpha = false;
    mutable std::vector<std::uint8_t> FBgra; // ready for SetDIBitsToDevice
    mutable COLORREF FBgraBackground = CLR_INVALID;
    mutable std::vector<std::uint8_t> FSized; // FBgra at FSizedWidth x FSizedHeight
    mutable int FSizedWidth = 0, FSizedHeight = 0;
};

class TPicture {
public:
    TPngImage* Graphic() const { return FGraphic.get(); }
    void LoadPng(const std::vector<std::uint8_t>& bytes);
    int Width() const { return FGraphic ? FGraphic->Width() : 0; }
    int Height() const { return FGraphic ? FGraphic->Height() : 0; }

private:
    std::unique_ptr<TPngImage> FGraphic;
};

} // namespace ui
