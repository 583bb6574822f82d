#include "ui/graphics.h"

#include "ui/resample.h"

namespace ui {

// ---- TFont ----

void TFont::Changed()
{
    FHandle.Reset();
    if (OnChange)
        OnChange();
}

void TFont::SetName(const UnicodeString& v) { if (v != FName) { FName = v; Changed(); } }
void TFont::SetHeight(int v) { if (v != FHeight) { FHeight = v; Changed(); } }
void TFont::SetCharset(BYTE v) { if (v != FCharset) { FCharset = v; Changed(); } }
void TFont::SetColor(TColor v) { if (v != FColor) { FColor = v; Changed(); } }
void TFont::SetStyle(TFontStyles v) { if (v != FStyle) { FStyle = v; Changed(); } }

void TFont::Assign(const TFont& other)
{
    if (FName == other.FName && FHeight == other.FHeight && FCharset == other.FCharset &&
        FColor == other.FColor && FStyle == other.FStyle)
        return;
    FName = other.FName;
    FHeight = other.FHeight;
    FCharset = other.FCharset;
    FColor = other.FColor;
    FStyle = other.FStyle;
    Changed();
}

HFONT TFont::Handle() const
{
    if (!FHandle) {
        LOGFONTW lf{};
        lf.lfHeight = FHeight;
        lf.lfWeight = (FStyle & fsBold) ? FW_BOLD : FW_NORMAL;
        lf.lfItalic = (FStyle & fsItalic) != 0;
        lf.lfUnderline = (FStyle & fsUnderline) != 0;
        lf.lfStrikeOut = (FStyle & fsStrikeOut) != 0;
        lf.lfCharSet = FCharset;
        lf.lfQuality = DEFAULT_QUALITY;
        lstrcpynW(lf.lfFaceName, W(FName), LF_FACESIZE);
        FHandle.Reset(CreateFontIndirectW(&lf));
    }
    return FHandle.Get();
}

// ---- TBrush ----

namespace {

// GDI fills with a pattern brush one tile-width run at a time: with a tile two pixels wide,
// filling a 4K screen takes several times as long as a solid fill. A brush made from the
// bitmap repeated side by side to this width paints the same pixels at a solid fill's speed.
constexpr int kMinPatternWidth = 64;

HBRUSH CreateTiledPatternBrush(TBitmap& bitmap)
{
    const int w = bitmap.Width(), h = bitmap.Height();
    if (w >= kMinPatternWidth)
        return CreatePatternBrush(bitmap.Handle());
    const int repeats = (kMinPatternWidth + w - 1) / w;
    GdiObject<HBITMAP> wide(CreateCompatibleBitmap(ClientDC().Get(), w * repeats, h));
    if (!wide)
        return CreatePatternBrush(bitmap.Handle());
    {
        MemoryDC mem;
        SelectIn select(mem.Get(), wide.Get());
        HDC tile = bitmap.DC();
        for (int i = 0; i < repeats; ++i)
            BitBlt(mem.Get(), i * w, 0, w, h, tile, 0, 0, SRCCOPY);
    }
    return CreatePatternBrush(wide.Get()); // the brush keeps its own copy of the pixels
}

} // namespace

void TBrush::Changed()
{
    FHandle.Reset();
    if (OnChange)
        OnChange();
}

void TBrush::SetColor(TColor v)
{
    if (v == FColor)
        return;
    FColor = v;
    FBitmap = nullptr;
    if (FStyle == TBrushStyle::bsClear)
        FStyle = TBrushStyle::bsSolid;
    Changed();
}

void TBrush::SetStyle(TBrushStyle v)
{
    if (v == FStyle)
        return;
    FStyle = v;
    Changed();
}

void TBrush::SetBitmap(TBitmap* v)
{
    FBitmap = v;
    FColor = clWhite;
    FStyle = TBrushStyle::bsSolid;
    Changed();
}

HBRUSH TBrush::Handle() const
{
    if (!FHandle) {
        if (FBitmap && FBitmap->Handle())
            FHandle.Reset(CreateTiledPatternBrush(*FBitmap));
        else if (FStyle == TBrushStyle::bsSolid)
            FHandle.Reset(CreateSolidBrush(ColorToRGB(FColor)));
        else if (FStyle != TBrushStyle::bsClear) {
            static const int hatch[] = {0, 0, HS_HORIZONTAL, HS_VERTICAL, HS_FDIAGONAL, HS_BDIAGONAL, HS_CROSS, HS_DIAGCROSS};
            FHandle.Reset(CreateHatchBrush(hatch[static_cast<int>(FStyle)], ColorToRGB(FColor)));
        }
    }
    return FHandle.Get();
}

// ---- TPen ----

void TPen::Changed()
{
    FHandle.Reset();
    if (OnChange)
        OnChange();
}

void TPen::SetColor(TColor v) { if (v != FColor) { FColor = v; Changed(); } }
void TPen::SetWidth(int v) { if (v != FWidth) { FWidth = v; Changed(); } }
void TPen::SetStyle(TPenStyle v) { if (v != FStyle) { FStyle = v; Changed(); } }

HPEN TPen::Handle() const
{
    if (!FHandle) {
        static const int styles[] = {PS_SOLID, PS_DASH, PS_DOT, PS_NULL};
        // Width 0 is GDI's cosmetic pen: always exactly one pixel wide.
        FHandle.Reset(CreatePen(styles[static_cast<int>(FStyle)], FWidth, ColorToRGB(FColor)));
    }
    return FHandle.Get();
}

// ---- TCanvas / TBitmap ----

TCanvas::PixelRef& TCanvas::PixelRef::operator=(TColor color)
{
    if (HDC dc = FCanvas.FOwner.DC())
        SetPixelV(dc, FX, FY, ColorToRGB(color));
    return *this;
}

TCanvas::PixelRef::operator TColor() const
{
    HDC dc = FCanvas.FOwner.DC();
    return dc ? GetPixel(dc, FX, FY) : CLR_INVALID;
}

TBitmap::TBitmap() : FCanvas(*this) {}

TBitmap::~TBitmap() = default; // the DC goes first, handing the bitmap back

void TBitmap::SetWidth(int v) { Resize(v, FHeight); }
void TBitmap::SetHeight(int v) { Resize(FWidth, v); }

void TBitmap::Resize(int width, int height)
{
    if (width == FWidth && height == FHeight)
        return;
    FWidth = width;
    FHeight = height;
    if (FDC) // release the old bitmap from the DC before it is deleted
        FDC->Deselect();
    FHandle.Reset();
    if (FWidth > 0 && FHeight > 0) {
        FHandle.Reset(CreateCompatibleBitmap(ClientDC().Get(), FWidth, FHeight));
        // A new bitmap starts white, as the library's bitmaps do.
        HDC dc = DC();
        PatBlt(dc, 0, 0, FWidth, FHeight, WHITENESS);
    }
}

HDC TBitmap::DC()
{
    if (!FHandle)
        return nullptr;
    if (!FDC)
        FDC.emplace();
    FDC->Select(FHandle.Get());
    return FDC->Get();
}

// ---- TPngImage / TPicture ----

void TPngImage::LoadFromBytes(const std::vector<std::uint8_t>& bytes)
{
    FPixels = DecodePng(bytes.data(), bytes.size());
    FHasAlpha = false;
    for (std::size_t i = 3; i < FPixels.rgba.size(); i += 4)
        if (FPixels.rgba[i] != 255) {
            FHasAlpha = true;
            break;
        }
    FBgra.clear();
    FBgraBackground = CLR_INVALID;
    FSized.clear();
}

void TPngImage::Draw(HDC dc, int x, int y, int width, int height, TColor background) const
{
    const int w = Width(), h = Height();
    if (w <= 0 || h <= 0 || width <= 0 || height <= 0)
        return;
    const COLORREF bg = FHasAlpha ? ColorToRGB(background) : 0;
    if (FBgra.empty() || bg != FBgraBackground) {
        FBgra.resize(FPixels.rgba.size());
        const int bgParts[3] = {GetBValue(bg), GetGValue(bg), GetRValue(bg)};
        for (std::size_t i = 0; i < FPixels.rgba.size(); i += 4) {
            const int a = FPixels.rgba[i + 3];
            for (int c = 0; c < 3; ++c) {
                const int src = FPixels.rgba[i + 2 - c]; // RGBA to BGRA
                FBgra[i + c] = static_cast<std::uint8_t>((src * a + bgParts[c] * (255 - a) + 127) / 255);
            }
            FBgra[i + 3] = 255;
        }
        FBgraBackground = bg;
        FSized.clear();
    }
    const std::vector<std::uint8_t>* pixels = &FBgra;
    if (width != w || height != h) {
        if (FSized.empty() || FSizedWidth != width || FSizedHeight != height) {
            FSized = ResizeByArea(FBgra, w, h, width, height);
            FSizedWidth = width;
            FSizedHeight = height;
        }
        pixels = &FSized;
    }
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height; // top row first
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(dc, x, y, width, height, 0, 0, 0, height, pixels->data(), &bi, DIB_RGB_COLORS);
}

void TPicture::LoadPng(const std::vector<std::uint8_t>& bytes)
{
    auto image = std::make_unique<TPngImage>();
    image->LoadFromBytes(bytes);
    FGraphic = std::move(image);
}

} // namespace ui
