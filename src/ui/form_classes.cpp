// The layer above the library's classes: their stored properties, the registry of classes the
// form reader creates by name, and loading a form from its stored description. The controls
// themselves know nothing of the format.
#include "ui/form_classes.h"

#include "ui/extctrls.h"
#include "ui/forms.h"
#include "ui/menus.h"
#include "ui/stdctrls.h"

namespace ui {

TColor AsColor(const form::Value& v, const form::BindContext& c)
{
    if (v.kind == form::Value::Kind::Integer) {
        const std::int64_t n = form::AsInteger(v, c);
        if (n < 0 || n > 0xFFFFFF)
            c.Fail("colour " + std::to_string(n) + " is not a $00BBGGRR value");
        return static_cast<TColor>(n);
    }
    static const std::vector<std::pair<std::string, int>> names = {
        {"clBlack", int(clBlack)}, {"clWhite", int(clWhite)}, {"clRed", int(clRed)},
        {"clLime", int(clLime)}, {"clBlue", int(clBlue)}, {"clAqua", int(clAqua)},
        {"clFuchsia", int(clFuchsia)}, {"clYellow", int(clYellow)}, {"clGray", int(clGray)},
        {"clSilver", int(clSilver)}, {"clWindowText", int(clWindowText)},
        {"clBtnFace", int(clBtnFace)}, {"clWindow", int(clWindow)}};
    return static_cast<TColor>(form::AsEnum(v, c, names));
}

unsigned char AsCharset(const form::Value& v, const form::BindContext& c)
{
    return static_cast<unsigned char>(form::AsEnum(
        v, c, {{"DEFAULT_CHARSET", DEFAULT_CHARSET}, {"ANSI_CHARSET", ANSI_CHARSET}, {"RUSSIAN_CHARSET", RUSSIAN_CHARSET}}));
}

namespace {

int AsInt(const form::Value& v, const form::BindContext& c) { return static_cast<int>(form::AsInteger(v, c)); }

void SetPaddingSide(TWinControl& x, int TPadding::*side, int value)
{
    TPadding pad = x.Padding();
    pad.*side = value;
    x.SetPadding(pad);
}

// ---- the classes and their stored properties ----

void RegisterControls(form::Registry& r) // TControl, TWinControl
{
    using form::BindContext;
    using form::Value;

    form::ClassInfo control{"TControl", nullptr, nullptr, {}};
    auto& p = control.properties;
    p["Left"] = Prop<TControl>([](TControl& x, const Value& v, BindContext& c) { x.SetLeft(AsInt(v, c)); });
    p["Top"] = Prop<TControl>([](TControl& x, const Value& v, BindContext& c) { x.SetTop(AsInt(v, c)); });
    p["Width"] = Prop<TControl>([](TControl& x, const Value& v, BindContext& c) { x.SetWidth(AsInt(v, c)); });
    p["Height"] = Prop<TControl>([](TControl& x, const Value& v, BindContext& c) { x.SetHeight(AsInt(v, c)); });
    p["Align"] = Prop<TControl>([](TControl& x, const Value& v, BindContext& c) {
        x.SetAlign(static_cast<TAlign>(form::AsEnum(
            v, c, {{"alNone", int(TAlign::alNone)}, {"alTop", int(TAlign::alTop)}, {"alBottom", int(TAlign::alBottom)},
                   {"alLeft", int(TAlign::alLeft)}, {"alRight", int(TAlign::alRight)}, {"alClient", int(TAlign::alClient)}})));
    });
    p["Visible"] = Prop<TControl>([](TControl& x, const Value& v, BindContext& c) { x.SetVisible(form::AsBoolean(v, c)); });
    p["Color"] = Prop<TControl>([](TControl& x, const Value& v, BindContext& c) { x.SetColor(AsColor(v, c)); });
    p["ParentColor"] = Prop<TControl>([](TControl& x, const Value& v, BindContext& c) { x.SetParentColor(form::AsBoolean(v, c)); });
    p["ParentFont"] = Prop<TControl>([](TControl& x, const Value& v, BindContext& c) { x.SetParentFont(form::AsBoolean(v, c)); });
    p["Font.Name"] = Prop<TControl>([](TControl& x, const Value& v, BindContext& c) { x.Font()->SetName(form::AsString(v, c)); });
    p["Font.Height"] = Prop<TControl>([](TControl& x, const Value& v, BindContext& c) { x.Font()->SetHeight(AsInt(v, c)); });
    p["Font.Charset"] = Prop<TControl>([](TControl& x, const Value& v, BindContext& c) { x.Font()->SetCharset(AsCharset(v, c)); });
    p["Font.Color"] = Prop<TControl>([](TControl& x, const Value& v, BindContext& c) { x.Font()->SetColor(AsColor(v, c)); });
    p["Font.Style"] = Prop<TControl>([](TControl& x, const Value& v, BindContext& c) {
        x.Font()->SetStyle(form::AsSet(v, c, {{"fsBold", fsBold}, {"fsItalic", fsItalic}, {"fsUnderline", fsUnderline}, {"fsStrikeOut", fsStrikeOut}}));
    });
    p["Cursor"] = Prop<TControl>([](TControl& x, const Value& v, BindContext& c) {
        x.SetCursor(static_cast<TCursor>(form::AsEnum(
            v, c, {{"crDefault", int(TCursor::crDefault)}, {"crArrow", int(TCursor::crArrow)}, {"crHandPoint", int(TCursor::crHandPoint)},
                   {"crNone", int(TCursor::crNone)}})));
    });
    p["OnClick"] = Prop<TControl>([](TControl& x, const Value& v, BindContext& c) { x.OnClick = form::AsMethod<TNotifyEvent>(v, c); });
    p["OnMouseDown"] = Prop<TControl>([](TControl& x, const Value& v, BindContext& c) { x.OnMouseDown = form::AsMethod<TMouseEvent>(v, c); });
    p["OnMouseMove"] = Prop<TControl>([](TControl& x, const Value& v, BindContext& c) { x.OnMouseMove = form::AsMethod<TMouseMoveEvent>(v, c); });
    const form::ClassInfo& controlInfo = r.Add(std::move(control));

    form::ClassInfo win{"TWinControl", &controlInfo, nullptr, {}};
    auto& w = win.properties;
    w["TabOrder"] = Prop<TWinControl>([](TWinControl& x, const Value& v, BindContext& c) { x.SetTabOrder(AsInt(v, c)); });
    w["TabStop"] = Prop<TWinControl>([](TWinControl& x, const Value& v, BindContext& c) { x.SetTabStop(form::AsBoolean(v, c)); });
    w["Padding.Left"] = Prop<TWinControl>([](TWinControl& x, const Value& v, BindContext& c) { SetPaddingSide(x, &TPadding::Left, AsInt(v, c)); });
    w["Padding.Top"] = Prop<TWinControl>([](TWinControl& x, const Value& v, BindContext& c) { SetPaddingSide(x, &TPadding::Top, AsInt(v, c)); });
    w["Padding.Right"] = Prop<TWinControl>([](TWinControl& x, const Value& v, BindContext& c) { SetPaddingSide(x, &TPadding::Right, AsInt(v, c)); });
    w["Padding.Bottom"] = Prop<TWinControl>([](TWinControl& x, const Value& v, BindContext& c) { SetPaddingSide(x, &TPadding::Bottom, AsInt(v, c)); });
    r.Add(std::move(win));
}

void RegisterStdCtrls(form::Registry& r) // TButton, TEdit, TLabel
{
    using form::BindContext;
    using form::Value;

    form::ClassInfo button{"TButton", r.Find("TWinControl"), Create<TButton>(), {}};
    button.properties["Caption"] = Prop<TButton>([](TButton& b, const Value& v, BindContext& c) {
        b.SetCaption(form::AsString(v, c));
    });
    r.Add(std::move(button));

    form::ClassInfo edit{"TEdit", r.Find("TWinControl"), Create<TEdit>(), {}};
    auto& e = edit.properties;
    e["Text"] = Prop<TEdit>([](TEdit& x, const Value& v, BindContext& c) { x.SetText(form::AsString(v, c)); });
    e["ReadOnly"] = Prop<TEdit>([](TEdit& x, const Value& v, BindContext& c) { x.SetReadOnly(form::AsBoolean(v, c)); });
    e["BorderStyle"] = Prop<TEdit>([](TEdit& x, const Value& v, BindContext& c) {
        x.SetBorderStyle(static_cast<TBorderStyle>(
            form::AsEnum(v, c, {{"bsNone", int(TBorderStyle::bsNone)}, {"bsSingle", int(TBorderStyle::bsSingle)}})));
    });
    e["BevelOuter"] = Prop<TEdit>([](TEdit&, const Value& v, BindContext& c) {
        form::AsEnum(v, c, {{"bvNone", 0}}); // a frameless edit draws no bevel of its own
    });
    r.Add(std::move(edit));

    form::ClassInfo label{"TLabel", r.Find("TControl"), Create<TLabel>(), {}};
    auto& l = label.properties;
    l["Caption"] = Prop<TLabel>([](TLabel& x, const Value& v, BindContext& c) { x.SetCaption(form::AsString(v, c)); });
    l["AutoSize"] = Prop<TLabel>([](TLabel& x, const Value& v, BindContext& c) { x.SetAutoSize(form::AsBoolean(v, c)); });
    l["WordWrap"] = Prop<TLabel>([](TLabel& x, const Value& v, BindContext& c) { x.SetWordWrap(form::AsBoolean(v, c)); });
    l["Transparent"] = Prop<TLabel>([](TLabel& x, const Value& v, BindContext& c) { x.SetTransparent(form::AsBoolean(v, c)); });
    r.Add(std::move(label));
}

void RegisterExtCtrls(form::Registry& r) // TPanel, TShape, TImage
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

void RegisterMenus(form::Registry& r) // TPopupMenu, TMenuItem
{
    using form::BindContext;
    using form::Value;
    form::ClassInfo popup{"TPopupMenu", nullptr, Create<TPopupMenu>(), {}};
    popup.properties["AutoPopup"] = Prop<TPopupMenu>([](TPopupMenu& m, const Value& v, BindContext& c) {
        m.SetAutoPopup(form::AsBoolean(v, c));
    });
    popup.properties["OnPopup"] = Prop<TPopupMenu>([](TPopupMenu& m, const Value& v, BindContext& c) {
        m.OnPopup = form::AsMethod<TNotifyEvent>(v, c);
    });
    r.Add(std::move(popup));

    form::ClassInfo item{"TMenuItem", nullptr, Create<TMenuItem>(), {}};
    item.properties["Caption"] = Prop<TMenuItem>([](TMenuItem& m, const Value& v, BindContext& c) { m.Caption = form::AsString(v, c); });
    item.properties["OnClick"] = Prop<TMenuItem>([](TMenuItem& m, const Value& v, BindContext& c) {
        m.OnClick = form::AsMethod<TNotifyEvent>(v, c);
    });
    r.Add(std::move(item));
}

void RegisterForm(form::Registry& r)
{
    using form::BindContext;
    using form::Value;
    form::ClassInfo info;
    info.name = "TForm";
    info.base = r.Find("TWinControl");
    auto& p = info.properties;
    p["Caption"] = Prop<TForm>([](TForm& f, const Value& v, BindContext& c) { f.SetCaption(form::AsString(v, c)); });
    p["BorderStyle"] = Prop<TForm>([](TForm& f, const Value& v, BindContext& c) {
        f.SetBorderStyle(static_cast<TFormBorderStyle>(form::AsEnum(
            v, c, {{"bsNone", int(TFormBorderStyle::bsNone)}, {"bsDialog", int(TFormBorderStyle::bsDialog)}})));
    });
    p["Position"] = Prop<TForm>([](TForm& f, const Value& v, BindContext& c) {
        f.SetPosition(static_cast<TPosition>(form::AsEnum(
            v, c, {{"poDesigned", int(TPosition::poDesigned)}, {"poScreenCenter", int(TPosition::poScreenCenter)}})));
    });
    p["KeyPreview"] = Prop<TForm>([](TForm& f, const Value& v, BindContext& c) { f.SetKeyPreview(form::AsBoolean(v, c)); });
    p["ClientWidth"] = Prop<TForm>([](TForm& f, const Value& v, BindContext& c) { f.SetClientWidth(int(form::AsInteger(v, c))); });
    p["ClientHeight"] = Prop<TForm>([](TForm& f, const Value& v, BindContext& c) { f.SetClientHeight(int(form::AsInteger(v, c))); });
    p["Scaled"] = Prop<TForm>([](TForm& f, const Value& v, BindContext& c) { f.SetScaled(form::AsBoolean(v, c)); });
    // Stored layouts are at 96 dpi; the display's scale is applied once they are loaded.
    p["PixelsPerInch"] = Prop<TForm>([](TForm&, const Value& v, BindContext& c) {
        if (form::AsInteger(v, c) != TControl::kDesignPPI)
            c.Fail("forms are designed at 96 pixels per inch");
    });
    p["OnCreate"] = Prop<TForm>([](TForm& f, const Value& v, BindContext& c) { f.OnCreate = form::AsMethod<TNotifyEvent>(v, c); });
    p["OnDestroy"] = Prop<TForm>([](TForm& f, const Value& v, BindContext& c) { f.OnDestroy = form::AsMethod<TNotifyEvent>(v, c); });
    p["OnKeyDown"] = Prop<TForm>([](TForm& f, const Value& v, BindContext& c) { f.OnKeyDown = form::AsMethod<TKeyEvent>(v, c); });
    p["OnAfterMonitorDpiChanged"] = Prop<TForm>([](TForm& f, const Value& v, BindContext& c) {
        f.OnAfterMonitorDpiChanged = form::AsMethod<TMonitorDpiChangedEvent>(v, c);
    });
    p["OnDeactivate"] = Prop<TForm>([](TForm& f, const Value& v, BindContext& c) { f.OnDeactivate = form::AsMethod<TNotifyEvent>(v, c); });
    p["OnGetDpiScaledSize"] = Prop<TForm>([](TForm& f, const Value& v, BindContext& c) {
        f.OnGetDpiScaledSize = form::AsMethod<TGetDpiScaledSizeEvent>(v, c);
    });
    p["OnDisplayChange"] = Prop<TForm>([](TForm& f, const Value& v, BindContext& c) { f.OnDisplayChange = form::AsMethod<TNotifyEvent>(v, c); });
    r.Add(std::move(info));
}

const form::Registry& ControlClasses()
{
    static const form::Registry registry = [] {
        form::Registry r;
        RegisterControls(r);
        RegisterForm(r);
        RegisterStdCtrls(r);
        RegisterExtCtrls(r);
        RegisterMenus(r);
        return r;
    }();
    return registry;
}

// ---- loading a form ----

// The RCDATA resource `name` of the program in `language`, else in any language.
std::vector<std::uint8_t> ReadResource(const std::string& name, LANGID language)
{
    const UnicodeString wname = Widen(name);
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC res = FindResourceExW(module, MAKEINTRESOURCEW(10) /* RT_RCDATA */, W(wname), language);
    if (!res)
        res = FindResourceW(module, W(wname), MAKEINTRESOURCEW(10));
    HGLOBAL data = res ? LoadResource(module, res) : nullptr;
    const auto* bytes = data ? static_cast<const std::uint8_t*>(LockResource(data)) : nullptr;
    if (!bytes)
        throw std::runtime_error("the resource '" + name + "' is missing from the program");
    return std::vector<std::uint8_t>(bytes, bytes + SizeofResource(module, res));
}

void RealignAll(TWinControl& control)
{
    control.Realign();
    for (TControl* c : control.Controls())
        if (auto* w = dynamic_cast<TWinControl*>(c))
            RealignAll(*w);
}

} // namespace

void TForm::LoadFromResource(const wchar_t* resourceName, LANGID language, std::string_view source,
                             std::string_view className, const form::Published& published)
{
    std::string name;
    for (const wchar_t* p = resourceName; *p; ++p)
        name += static_cast<char>(*p);
    const std::vector<std::uint8_t> bytes = ReadResource(name, language);
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());

    form::BindContext context;
    context.source = source;
    context.published = &published;
    context.loadResource = [language](const std::string& resource) { return ReadResource(resource, language); };
    const form::Registry& registry = ControlClasses();
    const form::Object description = form::Parse(text, source);
    form::Load(description, *this, className, *registry.Find("TForm"), registry, context);
    FMonitorPPI = ScreenPPI(nullptr);
    if (FScaled) // before the windows exist, so each is made once, at its size
        ScaleForPPI(FMonitorPPI);
    HandleNeeded();
    MonitorPPIChanged(ScreenPPI(Handle())); // where the monitor's own DPI is not the system's
    if (FScaled)
        ScaleForPPI(FMonitorPPI);
    RealignAll(*this);
    if (OnCreate)
        OnCreate(this);
}

} // namespace ui
