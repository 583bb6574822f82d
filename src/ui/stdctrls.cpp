#include "ui/stdctrls.h"

namespace ui {

// ---------------- TButton ----------------

TButton::TButton(TComponent* AOwner) : TSystemControl(AOwner)
{
    SetTabStop(true);
    SetBounds(0, 0, 75, 25);
}

void TButton::SetCaption(const UnicodeString& v)
{
    FCaption = v;
    if (HandleAllocated())
        SetWindowTextW(Handle(), W(v));
}

void TButton::FillCreateParams(CreateParams& p)
{
    TSystemControl::FillCreateParams(p);
    p.className = L"BUTTON";
    p.style = (p.style & ~WS_CLIPCHILDREN) | BS_PUSHBUTTON;
    p.caption = FCaption;
}

bool TButton::DialogKey(std::uint16_t Key, TShiftState Shift)
{
    if (Key != VK_RETURN)
        return false;
    if (!(Shift & ssRepeat))
        Click();
    return true;
}

LRESULT TButton::WndProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The button reports its own clicks (BN_CLICKED, for mouse and keys alike): a click
    // taken from the mouse-up as well would run OnClick twice.
    if (msg == WM_LBUTTONUP)
        return DefaultHandler(msg, wParam, lParam);
    // A themed button fills its transparent corners with this brush after drawing the parent's
    // background: the parent's own colour, or a button on a white panel gets grey corners.
    if (msg == kReflected + WM_CTLCOLORBTN && Parent())
        return reinterpret_cast<LRESULT>(Parent()->BackgroundBrush());
    return TSystemControl::WndProc(msg, wParam, lParam);
}

// ---------------- TEdit ----------------

TEdit::TEdit(TComponent* AOwner) : TSystemControl(AOwner)
{
    SetTabStop(true);
    SetColor(clWindow);
    SetBounds(0, 0, 121, 21);
}

UnicodeString TEdit::Text() const
{
    if (!HandleAllocated())
        return FText;
    const int length = GetWindowTextLengthW(Handle());
    std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
    const int got = GetWindowTextW(Handle(), reinterpret_cast<wchar_t*>(text.data()), length + 1);
    text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    return text;
}

void TEdit::SetText(const UnicodeString& v)
{
    FText = v;
    if (HandleAllocated()) {
        SetWindowTextW(Handle(), W(v));
        FitText();
    }
}

void TEdit::SetReadOnly(bool v)
{
    FReadOnly = v;
    if (HandleAllocated())
        SendMessageW(Handle(), EM_SETREADONLY, v, 0);
}

void TEdit::FillCreateParams(CreateParams& p)
{
    TSystemControl::FillCreateParams(p);
    p.className = L"EDIT";
    p.style = (p.style & ~WS_CLIPCHILDREN) | ES_AUTOHSCROLL | ES_LEFT | (FReadOnly ? ES_READONLY : 0);
    if (FBorderStyle == TBorderStyle::bsSingle)
        p.exStyle |= WS_EX_CLIENTEDGE;
    p.caption = FText;
}

void TEdit::HandleCreated()
{
    TSystemControl::HandleCreated();
    FitText();
}

void TEdit::ChangeScale(int ppi)
{
    FWidened = 0; // laid out again from the reference
    TSystemControl::ChangeScale(ppi);
    FitText();
}

TRect TEdit::ReferenceBounds() const
{
    TRect r = BoundsRect();
    r.Right -= FWidened;
    return r;
}

// Measured as the edit draws: its own font on its own DC, against the formatting rectangle,
// which is the client area less the margins that font gives. At 150 % the width (212 at 96 dpi)
// rounds to 318 while Tahoma's height rounds up to 17, and the address's last slash was cut.
void TEdit::FitText()
{
    if (!FReadOnly || !HandleAllocated())
        return;
    const UnicodeString text = Text();
    SIZE extent{};
    {
        const ClientDC dc(Handle());
        const SelectIn font(dc.Get(), reinterpret_cast<HGDIOBJ>(SendMessageW(Handle(), WM_GETFONT, 0, 0)));
        GetTextExtentPoint32W(dc.Get(), W(text), static_cast<int>(text.size()), &extent);
    }
    RECT format{};
    SendMessageW(Handle(), EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
    // What is missing at the width without any widening; back to that width where nothing is.
    const int missing = extent.cx - (format.right - format.left - FWidened);
    const int widened = missing > 0 ? missing : 0;
    if (widened != FWidened) {
        const int width = Width() - FWidened + widened;
        FWidened = widened;
        SetWidth(width);
    }
}

LRESULT TEdit::WndProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case kReflected + WM_CTLCOLORSTATIC: // read-only edits ask for the static colours
    case kReflected + WM_CTLCOLOREDIT: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, ColorToRGB(Font()->Color()));
        SetBkColor(dc, ColorToRGB(Color()));
        return reinterpret_cast<LRESULT>(BackgroundBrush());
    }
    case WM_SETCURSOR:
        if (LOWORD(lParam) == HTCLIENT && ShowCursorOf(Cursor()))
            return TRUE;
        break;
    }
    return TSystemControl::WndProc(msg, wParam, lParam);
}

// ---------------- TLabel ----------------

TLabel::TLabel(TComponent* AOwner) : TGraphicControl(AOwner) { SetBounds(0, 0, 65, 17); }

void TLabel::SetCaption(const UnicodeString& v)
{
    if (v == FCaption)
        return;
    FCaption = v;
    AdjustSize();
    Invalidate();
}

void TLabel::SetAutoSize(bool v) { FAutoSize = v; AdjustSize(); }
void TLabel::SetWordWrap(bool v) { FWordWrap = v; AdjustSize(); Invalidate(); }
void TLabel::SetTransparent(bool v) { FTransparent = v; Invalidate(); }

UINT TLabel::DrawFlags() const
{
    return DT_LEFT | DT_NOPREFIX | DT_EXPANDTABS | (FWordWrap ? DT_WORDBREAK : 0);
}

SIZE TLabel::Measure(int width) const
{
    ClientDC screen;
    SelectIn font(screen.Get(), const_cast<TLabel*>(this)->Font()->Handle());
    RECT r{0, 0, FWordWrap ? width : 0, 0};
    const UnicodeString text = FCaption.empty() ? u" " : FCaption;
    DrawTextW(screen.Get(), W(text), static_cast<int>(text.size()), &r, DrawFlags() | DT_CALCRECT);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

void TLabel::SetBounds(int left, int top, int width, int height)
{
    // While the form reader sets the stored properties, each would measure the caption again
    // (a screen DC and a new font each time); Loaded measures once, with all of them set.
    if (FAutoSize && !(ComponentState() & csLoading)) {
        const SIZE need = Measure(width);
        if (!FWordWrap && Align() != TAlign::alTop && Align() != TAlign::alBottom && Align() != TAlign::alClient)
            width = need.cx;
        if (Align() != TAlign::alClient)
            height = need.cy;
    }
    TGraphicControl::SetBounds(left, top, width, height);
}

void TLabel::AdjustSize()
{
    if (FAutoSize)
        SetBounds(Left(), Top(), Width(), Height());
}

void TLabel::Paint(HDC dc)
{
    RECT r{Left(), Top(), Left() + Width(), Top() + Height()};
    if (!FTransparent)
        FillRect(dc, &r, BackgroundBrush());
    SelectIn font(dc, Font()->Handle());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ColorToRGB(Font()->Color()));
    DrawTextW(dc, W(FCaption), static_cast<int>(FCaption.size()), &r, DrawFlags());
}

} // namespace ui
