// Stored form descriptions: a small text format of ours, parsed into a tree and then bound to
// live components through a registry of classes and their properties. No window system here.
//
//   # a comment runs to the end of the line
//   object MainForm: TMainForm
//     Caption = "Pixelvista v0.91"     # UTF-8 string; escapes \" \\ \n \r \t \uXXXX
//     Left = -11                       # decimal integer, or $hex: $333333
//     BorderStyle = bsDialog           # identifier: enum value, True/False, colour or handler name
//     Font.Style = [fsUnderline]       # set of identifiers, possibly empty: []
//     Picture = resource "PREPARE_PNG" # bytes of an embedded resource, by name
//     object BDeadPixel: TButton
//       ...
//     end
//   end
#pragma once

#include "ui/component.h"

#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ui::form {

// Every reading or binding failure. The message names the source and the line:
// "main form, line 42: unknown property 'Colr' of TLabel".
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Value {
    enum class Kind { Integer, String, Identifier, Set, Resource };
    Kind kind = Kind::Integer;
    std::int64_t integer = 0;           // Integer
    std::u16string string;              // String (UTF-16)
    std::string identifier;             // Identifier; Resource: the resource's name
    std::vector<std::string> set;       // Set
};

struct Property {
    std::string name; // may be dotted: "Font.Height"
    Value value;
    int line = 0;
};

struct Object {
    std::string name;
    std::string className;
    int line = 0;
    std::vector<Property> properties; // in stored order
    std::vector<Object> children;     // in stored order
};

// Parses one description holding exactly one top-level object. Throws Error.
Object Parse(std::string_view utf8Text, std::string_view sourceName);

// ---- binding ----

using Method = std::variant<TNotifyEvent, TKeyEvent, TMouseEvent, TMouseMoveEvent, TMonitorDpiChangedEvent,
                            TGetDpiScaledSizeEvent>;

// What the root class publishes: its component fields and its handlers, by name.
struct Published {
    // Stores the created component in the field; returns false when its type does not fit.
    std::map<std::string, std::function<bool(TComponent*)>> fields;
    std::map<std::string, Method> methods;
};

// Passed to every property setter: where we are, and how to reach handlers and resources.
struct BindContext {
    std::string_view source;
    const Published* published = nullptr;
    std::function<std::vector<std::uint8_t>(const std::string& name)> loadResource;
    int line = 0;
    std::string property; // the property being set, as stored ("Font.Style"); set by Load

    [[noreturn]] void Fail(const std::string& message) const; // throws Error naming source and line
};

using Setter = std::function<void(TComponent& target, const Value& value, BindContext& context)>;

struct ClassInfo {
    std::string name;
    const ClassInfo* base = nullptr;                  // properties are inherited from it
    std::function<TComponent*(TComponent* owner)> create; // empty for classes not created by name
    std::map<std::string, Setter> properties;
};

class Registry {
public:
    // The registry keeps the ClassInfo; base pointers may refer to classes added earlier.
    const ClassInfo& Add(ClassInfo info);
    const ClassInfo* Find(std::string_view className) const;
    static const Setter* FindProperty(const ClassInfo& info, std::string_view property);

private:
    std::map<std::string, ClassInfo, std::less<>> FClasses;
};

// Conversions for setters; each fails through context with a message naming the value.
std::int64_t AsInteger(const Value& value, const BindContext& context);
bool AsBoolean(const Value& value, const BindContext& context);
std::u16string AsString(const Value& value, const BindContext& context);
int AsEnum(const Value& value, const BindContext& context,
           const std::vector<std::pair<std::string, int>>& names);
// A set of names, each of which must be in `names`; returns the OR of their bits.
unsigned AsSet(const Value& value, const BindContext& context,
               const std::vector<std::pair<std::string, unsigned>>& names);
std::vector<std::uint8_t> AsResource(const Value& value, const BindContext& context);
// A handler name published by the root with the event's signature E
// (TNotifyEvent, TKeyEvent, TMouseEvent, TMouseMoveEvent, TMonitorDpiChangedEvent or
// TGetDpiScaledSizeEvent).
template <class E> E AsMethod(const Value& value, const BindContext& context);

// Applies `description` to the existing `root`: checks that the stored class is rootClassName,
// marks the root csLoading and sets its own properties with rootClass's setters, then creates
// every child in stored order (owner = root, csLoading, SetParentComponent(enclosing component),
// then its properties, then its children, then Loaded()), stores each in the published field of its name, and finally calls
// root.Loaded(). Unknown classes, properties, values, handlers and fields are errors, and so is
// a published field that the description never created.
void Load(const Object& description, TComponent& root, std::string_view rootClassName,
          const ClassInfo& rootClass, const Registry& registry, BindContext& context);

} // namespace ui::form
