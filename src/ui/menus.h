// Popup menus: built from their items each time they open, so no menu handle outlives a popup.
#pragma once

#include "ui/component.h"
#include "ui/controls.h"
#include "ui/types.h"
#include "ui/win.h"

#include <vector>

namespace ui {

class TPopupMenu;

class TMenuItem : public TComponent {
public:
    using TComponent::TComponent;
    ~TMenuItem() override;
    UnicodeString Caption;
    TNotifyEvent OnClick;
    void SetParentComponent(TComponent* Parent) override;
    void Click();

private:
    friend class TPopupMenu;
    TPopupMenu* FMenu = nullptr;
};

class TPopupMenu : public TComponent, public IPopupMenu {
public:
    using TComponent::TComponent;
    ~TPopupMenu() override;
    const std::vector<TMenuItem*>& Items() const { return FItems; }
    bool AutoPopup() const override { return FAutoPopup; }
    void SetAutoPopup(bool v) { FAutoPopup = v; }
    // Just before the menu shows.
    TNotifyEvent OnPopup;
    // Shows the menu at screen point (x, y) for the window `owner` and runs the chosen item's
    // OnClick. Closed without a choice, it does nothing, whatever closed it.
    void Popup(int x, int y, HWND owner) override;

private:
    friend class TMenuItem;
    std::vector<TMenuItem*> FItems;
    bool FAutoPopup = true;
};

} // namespace ui
