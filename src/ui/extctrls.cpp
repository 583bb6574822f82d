#include "ui/extctrls.h"

namespace ui {

// ---------------- TPanel ----------------

TPanel::TPanel(TComponent* AOwner) : TCustomControl(AOwner)
{
    FDoubleBuffered = true; // text and pictures over a background: compose off screen
    SetBounds(0, 0, 185, 41);
}

void TPanel::SetBevelOuter(TBevelCut v)
{
    FBevelOuter = v;
    Invalidate();
}

void TPanel::PaintBackground(HDC dc, const RECT& area)
{
    TCustomControl::PaintBackground(dc, area);
    if (FBevelOuter != TBevelCut::bvNone) {
        RECT r{0, 0, Width(), Height()};
        DrawEdge(dc, &r, FBevelOuter == TBevelCut::bvRaised ? BDR_RAISEDINNER : BDR_SUNKENOUTER, BF_RECT);
    }
}

// ---------------- TShape ----------------

TShape::TShape(TComponent* AOwner) : TGraphicControl(AOwner)
{
    SetBounds(0, 0, 65, 65);
    FBrush.OnChange = [this] { Invalidate(); };
    FPen.OnChange = [this] { Invalidate(); };
}

void TShape::Paint(HDC dc)
{
    HBRUSH brush = FBrush.Handle();
    SelectIn pen(dc, FPen.Handle());
    SelectIn fill(dc, brush ? static_cast<HGDIOBJ>(brush) : GetStockObject(NULL_BRUSH));
    Rectangle(dc, Left(), Top(), Left() + Width(), Top() + Height());
}

// ---------------- TImage ----------------

TImage::TImage(TComponent* AOwner) : TGraphicControl(AOwner) { SetBounds(0, 0, 105, 105); }

void TImage::PictureChanged()
{
    AdjustSize();
    Invalidate();
}

void TImage::SetBounds(int left, int top, int width, int height)
{
    if (FAutoSize && FPicture.Graphic()) {
        // aligned sides follow the parent; the others follow the picture at the display's scale
        if (Align() != TAlign::alTop && Align() != TAlign::alBottom && Align() != TAlign::alClient)
            width = ScaleValue(FPicture.Width());
        if (Align() != TAlign::alLeft && Align() != TAlign::alRight && Align() != TAlign::alClient)
            height = ScaleValue(FPicture.Height());
    }
    TGraphicControl::SetBounds(left, top, width, height);
}

void TImage::Paint(HDC dc)
{
    const TPngImage* image = FPicture.Graphic();
    if (!image)
        return;
    // The picture's pixels are at 96 dpi: drawn at the display's scale, as the text around it.
    const int w = ScaleValue(image->Width()), h = ScaleValue(image->Height());
    int x = Left(), y = Top();
    if (FCenter) {
        x += (Width() - w) / 2;
        y += (Height() - h) / 2;
    }
    SavedDC saved(dc);
    IntersectClipRect(dc, Left(), Top(), Left() + Width(), Top() + Height());
    image->Draw(dc, x, y, w, h, Parent() ? Parent()->Color() : clWhite);
}

} // namespace ui
