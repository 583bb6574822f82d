// Standard controls: the push button and the edit (system windows in the visual style), and
// the label (drawn on its parent's surface).
#pragma once

#include "ui/controls.h"

namespace ui {

class TButton : public TSystemControl {
public:
    explicit TButton(TComponent* AOwner);
    UnicodeString Caption() const { return FCaption; }
    void SetCaption(const UnicodeString& v);
    // Enter is a click; held down, it clicks once.
    bool DialogKey(std::uint16_t Key, TShiftState Shift) override;

protected:
    void FillCreateParams(CreateParams& params) override;
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    UnicodeString FCaption;
};

enum class TBorderStyle { bsNone, bsSingle };

// A read-only edit shows the whole of its text at every scale: where its width, scaled and
// rounded, leaves the text's extent wider than the edit's formatting rectangle (its margins
// aside), it grows by what is missing. It never narrows below its scaled width.
class TEdit : public TSystemControl {
public:
    explicit TEdit(TComponent* AOwner);
    // The window's text when it has one: other programs can change it.
    UnicodeString Text() const;
    void SetText(const UnicodeString& v);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool v);
    void SetBorderStyle(TBorderStyle v) { FBorderStyle = v; }

protected:
    void FillCreateParams(CreateParams& params) override;
    void HandleCreated() override;
    void ChangeScale(int ppi) override;
    TRect ReferenceBounds() const override;
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    void FitText();

    UnicodeString FText;
    bool FReadOnly = false;
    TBorderStyle FBorderStyle = TBorderStyle::bsSingle;
    int FWidened = 0; // what FitText added to the width
};

class TLabel : public TGraphicControl {
public:
    explicit TLabel(TComponent* AOwner);
    UnicodeString Caption() const { return FCaption; }
    void SetCaption(const UnicodeString& v);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool v);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool v);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool v);

    void SetBounds(int left, int top, int width, int height) override;
    void AdjustSize() override;
    void Loaded() override
    {
        TGraphicControl::Loaded();
        AdjustSize();
    }
    void Paint(HDC dc) override;
    bool Opaque() const override { return !FTransparent; }

private:
    UINT DrawFlags() const;
    // The size the caption needs: at `width` when wrapping, else on its own lines.
    SIZE Measure(int width) const;

    UnicodeString FCaption;
    bool FAutoSize = true;
    bool FWordWrap = false;
    bool FTransparent = false;
};

} // namespace ui
