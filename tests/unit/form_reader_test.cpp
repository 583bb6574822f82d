#include "ui/form_reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace ui;
using namespace ui::form;

namespace {

std::vector<std::string>& LogOf(TComponent& component);

class TFakeControl : public TComponent {
public:
    using TComponent::TComponent;
    void SetParentComponent(TComponent* AParent) override
    {
        Parent = AParent;
        LogOf(*this).push_back("parent " + Name + " <- " + AParent->Name);
    }
    void Loaded() override
    {
        // A child's layout is complete here; the root's is not yet.
        EXPECT_TRUE(Owner()->ComponentState() & csLoading) << Name;
        TComponent::Loaded();
        LogOf(*this).push_back("loaded " + Name);
    }

    TComponent* Parent = nullptr;
    std::int64_t Left = 0, Width = 0;
    bool Visible = true;
    std::u16string Caption;
    int Align = 0;
    unsigned FontStyle = 0;
    TNotifyEvent OnClick;
};

class TFakeButton : public TFakeControl {
public:
    using TFakeControl::TFakeControl;
    bool Default = false;
};

class TFakeImage : public TFakeControl {
public:
    using TFakeControl::TFakeControl;
    std::vector<std::uint8_t> Picture;
    TMouseEvent OnMouseDown;
};

class TFakeForm : public TComponent {
public:
    TFakeForm() : TComponent(nullptr)
    {
        published.fields = {{"Panel1", Field(Panel1)}, {"Button1", Field(Button1)},
                            {"Image1", Field(Image1)}};
        published.methods = {
            {"FormCreate", TNotifyEvent([this](TObject*) { log.push_back("FormCreate"); })},
            {"FormKeyDown", TKeyEvent([](TObject*, std::uint16_t& Key, TShiftState) { Key = 0; })},
            {"ButtonClick", TNotifyEvent([this](TObject* Sender) {
                 log.push_back("click " + dynamic_cast<TComponent*>(Sender)->Name);
             })},
            {"ImageMouseDown", TMouseEvent([this](TObject*, TMouseButton, TShiftState, int X, int Y) {
                 log.push_back("mouse " + std::to_string(X) + "," + std::to_string(Y));
             })},
        };
    }
    void Loaded() override
    {
        TComponent::Loaded();
        log.push_back("loaded " + Name);
    }

    template <class T> static std::function<bool(TComponent*)> Field(T*& field)
    {
        return [&field](TComponent* component) {
            field = dynamic_cast<T*>(component);
            return field != nullptr;
        };
    }

    std::vector<std::string> log;
    Published published;
    std::u16string Caption;
    bool KeyPreview = false;
    TNotifyEvent OnCreate;
    TKeyEvent OnKeyDown;
    TFakeControl* Panel1 = nullptr;
    TFakeButton* Button1 = nullptr;
    TFakeImage* Image1 = nullptr;
};

std::vector<std::string>& LogOf(TComponent& component)
{
    return dynamic_cast<TFakeForm&>(component.Owner() ? *component.Owner() : component).log;
}

// Every setter logs "set Component.Property", so the tests see the order and the context.
template <class T, class F> Setter Prop(F apply)
{
    return [apply](TComponent& target, const Value& value, BindContext& context) {
        LogOf(target).push_back("set " + target.Name + "." + context.property);
        EXPECT_TRUE(target.ComponentState() & csLoading) << "stored properties are set while loading";
        apply(dynamic_cast<T&>(target), value, context);
    };
}

template <class T> std::function<TComponent*(TComponent*)> Create()
{
    return [](TComponent* owner) { return new T(owner); };
}

const Registry& TestRegistry()
{
    static const Registry registry = [] {
        Registry r;
        using C = BindContext;
        using V = Value;
        r.Add({"TFakeForm", nullptr, nullptr,
               {{"Caption", Prop<TFakeForm>([](auto& t, const V& v, C& c) { t.Caption = AsString(v, c); })},
                {"KeyPreview", Prop<TFakeForm>([](auto& t, const V& v, C& c) { t.KeyPreview = AsBoolean(v, c); })},
                {"OnCreate", Prop<TFakeForm>([](auto& t, const V& v, C& c) { t.OnCreate = AsMethod<TNotifyEvent>(v, c); })},
                {"OnKeyDown", Prop<TFakeForm>([](auto& t, const V& v, C& c) { t.OnKeyDown = AsMethod<TKeyEvent>(v, c); })}}});
        const ClassInfo& base = r.Add(
            {"TFakeBase", nullptr, nullptr,
             {{"Left", Prop<TFakeControl>([](auto& t, const V& v, C& c) { t.Left = AsInteger(v, c); })},
              {"Width", Prop<TFakeControl>([](auto& t, const V& v, C& c) {
                   if (AsInteger(v, c) < 0)
                       throw std::invalid_argument("a width cannot be negative");
                   t.Width = AsInteger(v, c);
               })},
              {"Visible", Prop<TFakeControl>([](auto& t, const V& v, C& c) { t.Visible = AsBoolean(v, c); })},
              {"OnClick", Prop<TFakeControl>([](auto& t, const V& v, C& c) { t.OnClick = AsMethod<TNotifyEvent>(v, c); })}}});
        const ClassInfo& control = r.Add(
            {"TFakeControl", &base, Create<TFakeControl>(),
             {{"Caption", Prop<TFakeControl>([](auto& t, const V& v, C& c) { t.Caption = AsString(v, c); })},
              {"Align", Prop<TFakeControl>([](auto& t, const V& v, C& c) {
                   t.Align = AsEnum(v, c, {{"alNone", 0}, {"alTop", 1}, {"alClient", 5}});
               })},
              {"Font.Style", Prop<TFakeControl>([](auto& t, const V& v, C& c) {
                   t.FontStyle = AsSet(v, c, {{"fsBold", 1}, {"fsItalic", 2}, {"fsUnderline", 4}});
               })}}});
        r.Add({"TFakeButton", &control, Create<TFakeButton>(),
               {{"Default", Prop<TFakeButton>([](auto& t, const V& v, C& c) { t.Default = AsBoolean(v, c); })}}});
        r.Add({"TFakeImage", &base, Create<TFakeImage>(),
               {{"Picture", Prop<TFakeImage>([](auto& t, const V& v, C& c) { t.Picture = AsResource(v, c); })},
                {"OnMouseDown", Prop<TFakeImage>([](auto& t, const V& v, C& c) { t.OnMouseDown = AsMethod<TMouseEvent>(v, c); })}}});
        return r;
    }();
    return registry;
}

std::vector<std::uint8_t> LoadTestResource(const std::string& name)
{
    if (name == "BROKEN")
        throw std::runtime_error("disk on fire");
    if (name == "PICTURE_PNG")
        return {0x89, 'P', 'N', 'G'};
    return {};
}

BindContext TestContext(const TFakeForm& form)
{
    BindContext context;
    context.source = "test form";
    context.published = &form.published;
    context.loadResource = LoadTestResource;
    return context;
}

void LoadInto(TFakeForm& form, std::string_view text)
{
    BindContext context = TestContext(form);
    const Registry& registry = TestRegistry();
    Load(Parse(text, "test form"), form, "TFakeForm", *registry.Find("TFakeForm"), registry, context);
}

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

// Every kind of value, nesting, comments, inherited properties and all three event types.
const std::string ValidForm = R"(# the form used by most tests
object Form1: TFakeForm
  Caption = "Проверка \"x\"\\\n\r\t\u0416\uD83D\uDE00😀"   # a comment after a value
  KeyPreview = True
  OnCreate = FormCreate
  OnKeyDown = FormKeyDown

  object Panel1: TFakeControl
    Left = -2147483648
    Align = alClient
    Font.Style = []
    object Button1: TFakeButton
      Left = $7FFFFFFF
      Caption = "Вперед >>#"
      Visible = False
      Font.Style = [fsBold, fsUnderline]
      OnClick = ButtonClick
      Default = True
    end
  end
  object Image1: TFakeImage
    Picture = resource "PICTURE_PNG"
    OnMouseDown = ImageMouseDown
  end
end
# nothing but comments may follow
)";

TEST(FormReader, ParsesTreeInStoredOrder)
{
    const Object root = Parse(ValidForm, "test form");
    EXPECT_EQ(root.name, "Form1");
    EXPECT_EQ(root.className, "TFakeForm");
    EXPECT_EQ(root.line, 2);
    ASSERT_EQ(root.properties.size(), 4u);
    EXPECT_EQ(root.properties[0].name, "Caption");
    EXPECT_EQ(root.properties[0].line, 3);
    EXPECT_EQ(root.properties[3].name, "OnKeyDown");
    ASSERT_EQ(root.children.size(), 2u);
    EXPECT_EQ(root.children[0].name, "Panel1");
    EXPECT_EQ(root.children[1].name, "Image1");
    ASSERT_EQ(root.children[0].children.size(), 1u);

    const Object& button = root.children[0].children[0];
    EXPECT_EQ(button.line, 12);
    std::vector<std::string> names;
    for (const Property& p : button.properties)
        names.push_back(p.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Left", "Caption", "Visible", "Font.Style",
                                               "OnClick", "Default"}));
    EXPECT_EQ(button.properties[0].value.kind, Value::Kind::Integer);
    EXPECT_EQ(button.properties[0].value.integer, 0x7FFFFFFF);
    EXPECT_EQ(button.properties[2].value.kind, Value::Kind::Identifier);
    EXPECT_EQ(button.properties[2].value.identifier, "False");
    EXPECT_EQ(button.properties[3].value.kind, Value::Kind::Set);
    EXPECT_EQ(button.properties[3].value.set, (std::vector<std::string>{"fsBold", "fsUnderline"}));
    const Value& picture = root.children[1].properties[0].value;
    EXPECT_EQ(picture.kind, Value::Kind::Resource);
    EXPECT_EQ(picture.identifier, "PICTURE_PNG");
}

TEST(FormReader, DecodesStringsToUtf16CodeUnits)
{
    const Object root = Parse(ValidForm, "test form");
    // Cyrillic as single code units, escapes in place, U+1F600 as a surrogate pair both ways.
    EXPECT_EQ(root.properties[0].value.string,
              u"\u041F\u0440\u043E\u0432\u0435\u0440\u043A\u0430 \"x\"\\\n\r\t\u0416"
              u"\xD83D\xDE00\xD83D\xDE00");
    EXPECT_EQ(root.children[0].children[0].properties[1].value.string, u"Вперед >>#");

    // The line-feed-then-carriage-return pairs of the panel texts survive as written.
    const Object texts = Parse("object F: T\n  Caption = \"a\\n\\r\\n\\rb\\r\\n\"\nend", "s");
    EXPECT_EQ(texts.properties[0].value.string, u"a\n\r\n\rb\r\n");
}

TEST(FormReader, AcceptsCrLfAndByteOrderMark)
{
    const std::string text = "\xEF\xBB\xBF" + Replace(ValidForm, "\n", "\r\n");
    const Object root = Parse(text, "test form");
    EXPECT_EQ(root.children[0].children[0].line, 12);
    EXPECT_EQ(root.children[0].children[0].properties[1].value.string, u"Вперед >>#");
    EXPECT_EQ(Parse("object F: T\r\nend", "s").name, "F"); // no line end after the last line
}

TEST(FormReader, LoadsComponentsBindsEventsAndFields)
{
    TFakeForm form;
    LoadInto(form, ValidForm);

    EXPECT_EQ(form.log, (std::vector<std::string>{
        "set Form1.Caption", "set Form1.KeyPreview", "set Form1.OnCreate", "set Form1.OnKeyDown",
        "parent Panel1 <- Form1", "set Panel1.Left", "set Panel1.Align", "set Panel1.Font.Style",
        "parent Button1 <- Panel1", "set Button1.Left", "set Button1.Caption",
        "set Button1.Visible", "set Button1.Font.Style", "set Button1.OnClick",
        "set Button1.Default", "loaded Button1", "loaded Panel1",
        "parent Image1 <- Form1", "set Image1.Picture", "set Image1.OnMouseDown",
        "loaded Image1", "loaded Form1"}));

    EXPECT_EQ(form.Name, "Form1");
    EXPECT_TRUE(form.KeyPreview);
    ASSERT_NE(form.Panel1, nullptr);
    ASSERT_NE(form.Button1, nullptr);
    ASSERT_NE(form.Image1, nullptr);
    // Everything is owned by the form, in creation order, whatever its parent.
    EXPECT_EQ(form.Components(),
              (std::vector<TComponent*>{form.Panel1, form.Button1, form.Image1}));
    EXPECT_EQ(form.Button1->Parent, form.Panel1);
    EXPECT_EQ(form.Image1->Parent, &form);
    // Loaded() ended each one's loading state.
    for (const TComponent* c : {static_cast<const TComponent*>(&form), static_cast<const TComponent*>(form.Panel1),
                                static_cast<const TComponent*>(form.Button1), static_cast<const TComponent*>(form.Image1)})
        EXPECT_EQ(c->ComponentState() & csLoading, 0u) << c->Name;

    EXPECT_EQ(form.Panel1->Left, -2147483647 - 1);
    EXPECT_EQ(form.Panel1->Align, 5);
    EXPECT_EQ(form.Panel1->FontStyle, 0u);
    EXPECT_EQ(form.Button1->Name, "Button1");
    EXPECT_EQ(form.Button1->Left, 0x7FFFFFFF);
    EXPECT_FALSE(form.Button1->Visible);
    EXPECT_EQ(form.Button1->FontStyle, 5u);
    EXPECT_TRUE(form.Button1->Default);
    EXPECT_EQ(form.Image1->Picture, (std::vector<std::uint8_t>{0x89, 'P', 'N', 'G'}));

    form.log.clear();
    form.OnCreate(&form);
    form.Button1->OnClick(form.Button1);
    form.Image1->OnMouseDown(form.Image1, TMouseButton::mbLeft, 0, 3, 4);
    std::uint16_t key = 32;
    form.OnKeyDown(&form, key, 0);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(form.log, (std::vector<std::string>{"FormCreate", "click Button1", "mouse 3,4"}));
}

struct ErrorCase {
    const char* what;
    std::string text;
    int line;
    const char* message; // a fragment of the message after "test form, line N: "
};

std::string InForm(const std::string& body) { return "object Form1: TFakeForm\n" + body + "end\n"; }

// A form that gets as far as the body before failing: the fields exist, so binding errors
// surface before the check for fields the form never created.
std::string WithChildren(const std::string& body)
{
    return InForm("  object Panel1: TFakeControl\n  end\n"
                  "  object Button1: TFakeButton\n" + body + "  end\n"
                  "  object Image1: TFakeImage\n  end\n");
}

std::string Nested(int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "object O" + std::to_string(i) + ": T\n";
    for (int i = 0; i < depth; ++i)
        text += "end\n";
    return text;
}

void ExpectError(const ErrorCase& c)
{
    SCOPED_TRACE(c.what);
    TFakeForm form;
    try {
        LoadInto(form, c.text);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        const std::string prefix = "test form, line " + std::to_string(c.line) + ": ";
        const std::string message = e.what();
        EXPECT_EQ(message.substr(0, prefix.size()), prefix) << message;
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
}

TEST(FormReader, ReportsSyntaxErrorsWithLine)
{
    const ErrorCase cases[] = {
        {"empty text", "", 1, "holds no object"},
        {"only comments", "# x\n\n", 3, "holds no object"},
        {"property outside an object", "Left = 1\n", 1, "expected 'object', found 'Left'"},
        {"missing end", "object Form1: TFakeForm\n  object P: T\n  end\n", 1,
         "object 'Form1' has no matching 'end'"},
        {"missing inner end", "object Form1: TFakeForm\n  object P: T\n", 2,
         "object 'P' has no matching 'end'"},
        {"end without object", "end\n", 1, "'end' without a matching 'object'"},
        {"second top-level object", InForm("") + "\nobject F2: TFakeForm\nend\n", 4,
         "exactly one top-level object"},
        {"text after the end", InForm("") + "Left = 1\n", 3, "after the end of object 'Form1'"},
        {"no colon", "object Form1 TFakeForm\nend\n", 1,
         "expected ':' after 'Form1', found 'TFakeForm'"},
        {"no name", "object : TFakeForm\nend\n", 1, "expected a component name after 'object'"},
        {"no class", "object Form1:\nend\n", 1, "expected a class name after ':', found the end"},
        {"numeric class", "object Form1: 3\nend\n", 1, "expected a class name after ':', found '3'"},
        {"extra after header", "object Form1: TFakeForm x\nend\n", 1, "unexpected 'x' after the class name"},
        {"extra after end", InForm("").substr(0, 24) + "end end\n", 2, "unexpected 'end' after 'end'"},
        {"no equals", InForm("  Left 5\n"), 2, "expected '=' after 'Left', found '5'"},
        {"no value", InForm("  Left =   # later\n"), 2, "missing value after 'Left ='"},
        {"two values", InForm("  Left = 1 2\n"), 2, "unexpected '2' after the value of 'Left'"},
        {"dangling dot", InForm("  Font. = 1\n"), 2, "expected a name after '.' in 'Font.'"},
        {"no property name", InForm("  = 1\n"), 2, "expected a property name, found '='"},
        {"symbol as value", InForm("  Left = :\n"), 2, "expected a value after 'Left =', found ':'"},
        {"letters in number", InForm("  Left = 12ab\n"), 2, "bad number '12ab'"},
        {"lone minus", InForm("  Left = - 5\n"), 2, "'-' must be followed by digits"},
        {"lone dollar", InForm("  Color = $\n"), 2, "'$' must be followed by hex digits"},
        {"bad hex", InForm("  Color = $FG\n"), 2, "bad number '$FG'"},
        {"int32 overflow", InForm("  Left = 2147483648\n"), 2, "'2147483648' is out of range"},
        {"int32 underflow", InForm("  Left = -2147483649\n"), 2, "'-2147483649' is out of range"},
        {"int64 overflow", InForm("  Left = 99999999999999999999999\n"), 2, "is out of range"},
        {"hex overflow", InForm("  Color = $80000000\n"), 2, "'$80000000' is out of range"},
        {"unterminated string", InForm("  Caption = \"abc\n"), 2, "unterminated string \"abc"},
        {"backslash at line end", InForm("  Caption = \"abc\\\n"), 2, "unterminated string"},
        {"unknown escape", InForm("  Caption = \"a\\qb\"\n"), 2, "unknown escape '\\q'"},
        {"short \\u escape", InForm("  Caption = \"\\u12G4\"\n"), 2, "four hex digits, found '\\u12G'"},
        {"lone low surrogate", InForm("  Caption = \"\\uDE00\"\n"), 2, "second half of a surrogate pair"},
        {"lone high surrogate", InForm("  Caption = \"\\uD83Dx\"\n"), 2, "'\\uD83D' must be followed"},
        {"raw tab in string", InForm("  Caption = \"a\tb\"\n"), 2, "control character U+0009"},
        {"lone CR", InForm("  Left = 1\rTop = 2\n"), 2, "unexpected control character U+000D"},
        {"bad UTF-8 byte", InForm("  Caption = \"\xC3\x28\"\n"), 2, "invalid UTF-8 in a string"},
        {"overlong UTF-8", InForm("  Caption = \"\xC0\xAF\"\n"), 2, "invalid UTF-8 in a string"},
        {"UTF-8 surrogate", InForm("  Caption = \"\xED\xA0\x80\"\n"), 2, "invalid UTF-8 in a string"},
        {"truncated UTF-8", "object Form1: TFakeForm\n  Caption = \"\xE2\x82", 2, "invalid UTF-8 in a string"},
        {"bad UTF-8 in comment", InForm("  # \xFF\n"), 2, "invalid UTF-8 in a comment"},
        {"unquoted text", InForm("  Caption = Проверка\n"), 2, "unexpected character 'П'"},
        {"set without comma", InForm("  Font.Style = [a b]\n"), 2, "expected ',' or ']' in the set, found 'b'"},
        {"set ends with comma", InForm("  Font.Style = [a,]\n"), 2, "expected a name in the set, found ']'"},
        {"unclosed set", InForm("  Font.Style = [a\n"), 2, "the set is not closed"},
        {"repeated set member", InForm("  Font.Style = [a, a]\n"), 2, "'a' appears twice in the set"},
        {"resource without name", InForm("  Picture = resource\n"), 2, "expected a quoted resource name"},
        {"empty resource name", InForm("  Picture = resource \"\"\n"), 2, "resource name is empty"},
        {"duplicate property", InForm("  Left = 1\n  Top = 1\n  Left = 2\n"), 4,
         "duplicate property 'Left' (already set on line 2)"},
        {"duplicate name", InForm("  object Panel1: T\n  end\n  object panel1: T\n  end\n"), 4,
         "duplicate component name 'panel1' (already used by 'Panel1' on line 2)"},
        {"property after child", InForm("  object Panel1: T\n  end\n  Left = 1\n"), 4,
         "must come before its child objects"},
        {"nested too deep", Nested(65), 65, "nested deeper than 64 levels"},
    };
    for (const ErrorCase& c : cases)
        ExpectError(c);
    EXPECT_NO_THROW(Parse(Nested(64), "s"));
}

TEST(FormReader, ReportsBindingErrorsWithLine)
{
    const ErrorCase cases[] = {
        {"wrong root class", "object Form1: TOther\nend\n", 1,
         "the form is of class 'TOther', expected 'TFakeForm'"},
        {"unknown class", InForm("  object Panel1: TNope\n  end\n"), 2, "unknown class 'TNope'"},
        {"class not creatable", InForm("  object Panel1: TFakeBase\n  end\n"), 2,
         "class 'TFakeBase' cannot be created"},
        {"unknown root property", InForm("  Colr = 1\n"), 2, "unknown property 'Colr' of TFakeForm"},
        {"unknown property", WithChildren("    Colr = 1\n"), 5, "unknown property 'Colr' of TFakeButton"},
        {"property of a sibling class", InForm("  object Image1: TFakeImage\n    Caption = \"x\"\n  end\n"),
         3, "unknown property 'Caption' of TFakeImage"},
        {"not an integer", WithChildren("    Left = \"5\"\n"), 5, "Left needs an integer, not \"5\""},
        {"not a string", WithChildren("    Caption = 5\n"), 5, "Caption needs a quoted string, not 5"},
        {"not a boolean", WithChildren("    Visible = true\n"), 5, "Visible needs True or False, not 'true'"},
        {"unknown enum value", WithChildren("    Align = alNope\n"), 5, "unknown value 'alNope' for Align"},
        {"enum as number", WithChildren("    Align = 1\n"), 5, "Align needs one of alNone, alTop, alClient"},
        {"unknown set member", WithChildren("    Font.Style = [fsBold, fsBld]\n"), 5,
         "unknown value 'fsBld' for Font.Style"},
        {"set without brackets", WithChildren("    Font.Style = fsBold\n"), 5,
         "Font.Style needs a set in brackets"},
        {"string as resource", InForm("  object Image1: TFakeImage\n    Picture = \"x.png\"\n  end\n"), 3,
         "Picture needs resource \"NAME\", not \"x.png\""},
        {"missing resource", InForm("  object Image1: TFakeImage\n    Picture = resource \"NOPE\"\n  end\n"), 3,
         "cannot load resource 'NOPE': it is missing or empty"},
        {"failing resource", InForm("  object Image1: TFakeImage\n    Picture = resource \"BROKEN\"\n  end\n"), 3,
         "cannot load resource 'BROKEN': disk on fire"},
        {"unknown handler", WithChildren("    OnClick = ButtonClik\n"), 5, "unknown handler 'ButtonClik'"},
        {"handler of another signature", WithChildren("    OnClick = FormKeyDown\n"), 5,
         "handler 'FormKeyDown' does not fit OnClick: it is a key handler"},
        {"number as handler", WithChildren("    OnClick = 1\n"), 5, "OnClick needs a handler name"},
        {"library rejects value", WithChildren("    Width = -1\n"), 5, "Width: a width cannot be negative"},
        {"field of another type", InForm("  object Button1: TFakeControl\n  end\n"), 2,
         "field 'Button1' is not a TFakeControl"},
        {"component without field", InForm("  object Extra: TFakeControl\n  end\n"), 2,
         "no published field 'Extra'"},
        {"field never created", InForm("  object Button1: TFakeButton\n  end\n"), 1,
         "field 'Image1' is not in the form"},
    };
    for (const ErrorCase& c : cases)
        ExpectError(c);
}

TEST(FormReader, ComponentsCreatedBeforeAnErrorStayOwnedByTheRoot)
{
    TFakeForm form;
    EXPECT_THROW(LoadInto(form, WithChildren("    Visible = Maybe\n")), Error);
    // Panel1 and Button1 exist, unassigned; freeing the form frees them (LeakSanitizer checks).
    ASSERT_EQ(form.Components().size(), 2u);
    EXPECT_EQ(form.Components()[1]->Name, "Button1");
    EXPECT_EQ(form.Button1, nullptr);
}

TEST(FormReader, ResourceWithoutLoaderIsAnError)
{
    BindContext context;
    context.source = "s";
    context.line = 7;
    context.property = "Picture";
    Value value;
    value.kind = Value::Kind::Resource;
    value.identifier = "PICTURE_PNG";
    EXPECT_THROW(
        {
            try {
                AsResource(value, context);
            } catch (const Error& e) {
                EXPECT_STREQ(e.what(),
                             "s, line 7: cannot load resource 'PICTURE_PNG': no resources are available here");
                throw;
            }
        },
        Error);
}

} // namespace
