#include "ui/extctrls.h"

#include "ui/form_classes.h"

namespace ui {

// ---------------- TPanel ----------------

TPanel::TPanel(TComponent* AOwner) : TWinControl(AOwner)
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
    TWinControl::PaintBackground(dc, area);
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

// ---------------- stored properties ----------------

void RegisterExtCtrls(form::Registry& r)
{
    using form::BindContext;
    using form::Value;
    form::ClassInfo panel{"TPanel", r.Find("TWinControl"), Create<TPanel>(), {}};
    panel.properties["BevelOuter"] = Prop<TPanel>([](TPanel& x, const Value& v, BindContext& c) {
        x.SetBevelOuter(static_cast<TBevelCut>(form::AsEnum(
            v, c, {{"bvNone", int(TBevelCut::bvNone)}, {"bvLowered", int(TBevelCut::bvLowered)}, {"bvRaised", int(TBevelCut::bvRaised)}})));
    });
    panel.properties["ParentBackground"] = Prop<TPanel>([](TPanel& x, const Value& v, BindContext& c) {
        x.SetParentBackground(form::AsBoolean(v, c));
    });
    r.Add(std::move(panel));

    form::ClassInfo shape{"TShape", r.Find("TControl"), Create<TShape>(), {}};
    auto& s = shape.properties;
    s["Shape"] = Prop<TShape>([](TShape&, const Value& v, BindContext& c) { form::AsEnum(v, c, {{"stRectangle", 0}}); });
    s["Brush.Color"] = Prop<TShape>([](TShape& x, const Value& v, BindContext& c) { x.Brush()->SetColor(AsColor(v, c)); });
    s["Brush.Style"] = Prop<TShape>([](TShape& x, const Value& v, BindContext& c) {
        x.Brush()->SetStyle(static_cast<TBrushStyle>(form::AsEnum(
            v, c, {{"bsSolid", int(TBrushStyle::bsSolid)}, {"bsClear", int(TBrushStyle::bsClear)},
                   {"bsHorizontal", int(TBrushStyle::bsHorizontal)}, {"bsVertical", int(TBrushStyle::bsVertical)},
                   {"bsFDiagonal", int(TBrushStyle::bsFDiagonal)}, {"bsBDiagonal", int(TBrushStyle::bsBDiagonal)},
                   {"bsCross", int(TBrushStyle::bsCross)}, {"bsDiagCross", int(TBrushStyle::bsDiagCross)}})));
    });
    s["Pen.Color"] = Prop<TShape>([](TShape& x, const Value& v, BindContext& c) { x.Pen()->SetColor(AsColor(v, c)); });
    s["Pen.Width"] = Prop<TShape>([](TShape& x, const Value& v, BindContext& c) {
        const auto width = form::AsInteger(v, c);
        if (width < 0)
            c.Fail("a pen width cannot be negative");
        x.Pen()->SetWidth(static_cast<int>(width));
    });
    r.Add(std::move(shape));

    form::ClassInfo image{"TImage", r.Find("TControl"), Create<TImage>(), {}};
    auto& i = image.properties;
    i["AutoSize"] = Prop<TImage>([](TImage& x, const Value& v, BindContext& c) { x.SetAutoSize(form::AsBoolean(v, c)); });
    i["Center"] = Prop<TImage>([](TImage& x, const Value& v, BindContext& c) { x.SetCenter(form::AsBoolean(v, c)); });
    i["Picture"] = Prop<TImage>([](TImage& x, const Value& v, BindContext& c) {
        try {
            x.Picture()->LoadPng(form::AsResource(v, c));
        } catch (const PngError& e) {
            c.Fail(std::string("the picture cannot be read: ") + e.what());
        }
        x.PictureChanged();
    });
    r.Add(std::move(image));
}

} // namespace ui
