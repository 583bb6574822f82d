// Extra controls: the panel (a window of our own class), and the shape and image, which are
// painted on their parent's surface.
#pragma once

#include "ui/controls.h"

namespace ui {

enum class TBevelCut { bvNone, bvLowered, bvRaised };

class TPanel : public TCustomControl {
public:
    explicit TPanel(TComponent* AOwner);
    void SetBevelOuter(TBevelCut v);
    // With visual styles on, a panel still paints its own background: ours always does.
    void SetParentBackground(bool v) { FParentBackground = v; }

protected:
    void PaintBackground(HDC dc, const RECT& area) override;

private:
    TBevelCut FBevelOuter = TBevelCut::bvRaised;
    bool FParentBackground = false;
};

enum class TShapeType { stRectangle };

class TShape : public TGraphicControl {
public:
    explicit TShape(TComponent* AOwner);
    TBrush* Brush() { return &FBrush; }
    TPen* Pen() { return &FPen; }

    // One rectangle over the whole extent: interior with the brush, outline with the pen.
    void Paint(HDC dc) override;
    bool Opaque() const override { return FBrush.Style() != TBrushStyle::bsClear || FBrush.Bitmap(); }

private:
    TBrush FBrush;
    TPen FPen;
};

class TImage : public TGraphicControl {
public:
    explicit TImage(TComponent* AOwner);
    TPicture* Picture() { return &FPicture; }
    void PictureChanged();
    void SetAutoSize(bool v) { FAutoSize = v; AdjustSize(); }
    void SetCenter(bool v) { FCenter = v; Invalidate(); }

    void SetBounds(int left, int top, int width, int height) override;
    void AdjustSize() override { SetBounds(Left(), Top(), Width(), Height()); }
    void Paint(HDC dc) override;

private:
    TPicture FPicture;
    bool FAutoSize = false;
    bool FCenter = false;
};

} // namespace ui
