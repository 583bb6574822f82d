// libFuzzer target for the form reader: any input must either read and bind, or fail with
// ui::form::Error. Anything else escaping, a crash or a leak is a bug.
//   clang++-14 -std=c++17 -g -fsanitize=fuzzer,address,undefined -Isrc \
//     src/ui/component.cpp src/ui/form_reader.cpp tests/fuzz/form_fuzz.cpp -o form_fuzz
//   ./form_fuzz -max_total_time=60 tests/fuzz/corpus/form
#include "ui/form_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace ui;
using namespace ui::form;

namespace {

class TFuzzControl : public TComponent {
public:
    using TComponent::TComponent;
    void SetParentComponent(TComponent* AParent) override { Parent = AParent; }

    TComponent* Parent = nullptr;
    std::int64_t Left = 0;
    bool Visible = true;
    int Align = 0;
    unsigned Style = 0;
    std::u16string Caption;
    std::vector<std::uint8_t> Picture;
    TNotifyEvent OnClick;
    TKeyEvent OnKeyDown;
    TMouseEvent OnMouseDown;
};

class TFuzzForm : public TFuzzControl {
public:
    TFuzzForm() : TFuzzControl(nullptr)
    {
        published.fields = {{"Panel1", Field()}, {"Button1", Field()}};
        published.methods = {{"Click", TNotifyEvent([](TObject*) {})},
                             {"KeyDown", TKeyEvent([](TObject*, std::uint16_t&, TShiftState) {})},
                             {"MouseDown", TMouseEvent([](TObject*, TMouseButton, TShiftState, int, int) {})}};
    }
    static std::function<bool(TComponent*)> Field()
    {
        return [](TComponent* c) { return dynamic_cast<TFuzzControl*>(c) != nullptr; };
    }
    Published published;
};

template <class F> Setter Prop(F apply)
{
    return [apply](TComponent& target, const Value& value, BindContext& context) {
        apply(dynamic_cast<TFuzzControl&>(target), value, context);
    };
}

Registry MakeRegistry()
{
    Registry r;
    using V = Value;
    using C = BindContext;
    const ClassInfo& base = r.Add(
        {"TFuzzForm", nullptr, nullptr,
         {{"Left", Prop([](auto& t, const V& v, C& c) { t.Left = AsInteger(v, c); })},
          {"Visible", Prop([](auto& t, const V& v, C& c) { t.Visible = AsBoolean(v, c); })},
          {"Caption", Prop([](auto& t, const V& v, C& c) { t.Caption = AsString(v, c); })},
          {"Align", Prop([](auto& t, const V& v, C& c) { t.Align = AsEnum(v, c, {{"alNone", 0}, {"alTop", 1}}); })},
          {"Font.Style", Prop([](auto& t, const V& v, C& c) { t.Style = AsSet(v, c, {{"fsBold", 1}, {"fsItalic", 2}}); })},
          {"Picture", Prop([](auto& t, const V& v, C& c) { t.Picture = AsResource(v, c); })},
          {"OnClick", Prop([](auto& t, const V& v, C& c) { t.OnClick = AsMethod<TNotifyEvent>(v, c); })},
          {"OnKeyDown", Prop([](auto& t, const V& v, C& c) { t.OnKeyDown = AsMethod<TKeyEvent>(v, c); })},
          {"OnMouseDown", Prop([](auto& t, const V& v, C& c) { t.OnMouseDown = AsMethod<TMouseEvent>(v, c); })}}});
    r.Add({"TFuzzControl", &base, [](TComponent* owner) { return new TFuzzControl(owner); }, {}});
    r.Add({"TAbstract", &base, nullptr, {}});
    return r;
}

// Messages end up in UTF-16 message boxes, so they must stay valid UTF-8 whatever the input.
bool IsUtf8(std::string_view s)
{
    for (std::size_t i = 0; i < s.size();) {
        const auto lead = static_cast<unsigned char>(s[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
        if (length == 0 || s.size() - i < length)
            return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const Registry registry = MakeRegistry();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const Object description = Parse(text, "fuzz");
        TFuzzForm form;
        BindContext context;
        context.source = "fuzz";
        context.published = &form.published;
        context.loadResource = [](const std::string& name) {
            if (name == "THROWS")
                throw std::runtime_error("no such resource");
            return name == "PNG" ? std::vector<std::uint8_t>{1, 2, 3} : std::vector<std::uint8_t>{};
        };
        Load(description, form, "TFuzzForm", *registry.Find("TFuzzForm"), registry, context);
    } catch (const Error& e) {
        if (!IsUtf8(e.what()))
            std::abort();
    }
    return 0;
}
