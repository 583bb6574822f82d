// How the library's classes meet the form reader: typed setters, factories, shared value
// names, and the functions that register each group of classes.
#pragma once

#include "ui/component.h"
#include "ui/form_reader.h"
#include "ui/types.h"

namespace ui {

template <class T, class F> form::Setter Prop(F f)
{
    return [f](TComponent& c, const form::Value& v, form::BindContext& ctx) { f(static_cast<T&>(c), v, ctx); };
}

template <class T> std::function<TComponent*(TComponent*)> Create()
{
    return [](TComponent* owner) -> TComponent* { return new T(owner); };
}

// A colour by name (clBlack, clBtnFace, ...) or as the number $00BBGGRR.
TColor AsColor(const form::Value& value, const form::BindContext& context);
unsigned char AsCharset(const form::Value& value, const form::BindContext& context);

void RegisterControls(form::Registry& registry); // TControl, TWinControl
void RegisterStdCtrls(form::Registry& registry); // TButton, TEdit, TLabel
void RegisterExtCtrls(form::Registry& registry); // TPanel, TShape, TImage
void RegisterMenus(form::Registry& registry);    // TPopupMenu, TMenuItem

} // namespace ui
