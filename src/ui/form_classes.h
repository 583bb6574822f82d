// How the library's classes meet the form reader: typed setters, factories and shared value
// names. form_classes.cpp registers every class with its stored properties and loads a form
// (TForm::LoadFromResource); nothing below it includes this.
#pragma once

#include "ui/component.h"
#include "ui/form_reader.h"
#include "ui/types.h"

namespace ui {

// A property setter of class T: a plain function behind one std::function type per class.
// A lambda of its own type for each property would bring its own copy of std::function's
// code and type information into the program, a quarter of a kilobyte each.
template <class T> struct TypedSetter {
    void (*set)(T& target, const form::Value& value, form::BindContext& context);
    void operator()(TComponent& c, const form::Value& v, form::BindContext& ctx) const { set(static_cast<T&>(c), v, ctx); }
};

// Takes a function or a lambda without captures: Prop<TLabel>([](TLabel& x, const Value& v, ...
template <class T> form::Setter Prop(void (*set)(T&, const form::Value&, form::BindContext&))
{
    return TypedSetter<T>{set};
}

template <class T> TComponent* CreateComponent(TComponent* owner) { return new T(owner); }

template <class T> std::function<TComponent*(TComponent*)> Create() { return &CreateComponent<T>; }

// A colour by name (clBlack, clBtnFace, ...) or as the number $00BBGGRR.
TColor AsColor(const form::Value& value, const form::BindContext& context);
unsigned char AsCharset(const form::Value& value, const form::BindContext& context);

} // namespace ui
