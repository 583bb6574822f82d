#include "ui/menus.h"

#include <algorithm>

namespace ui {

TMenuItem::~TMenuItem()
{
    if (FMenu)
        FMenu->FItems.erase(std::find(FMenu->FItems.begin(), FMenu->FItems.end(), this));
}

void TMenuItem::SetParentComponent(TComponent* Parent)
{
    if (auto* menu = dynamic_cast<TPopupMenu*>(Parent)) {
        FMenu = menu;
        menu->FItems.push_back(this);
    }
}

void TMenuItem::Click()
{
    if (OnClick)
        OnClick(this);
}

TPopupMenu::~TPopupMenu()
{
    for (TMenuItem* item : FItems)
        item->FMenu = nullptr;
}

namespace {

// A click outside the menu closes it and stays in the queue, to reach the window under the
// mouse after the menu has gone. Only closing the menu, it must not act there as well: its
// left press, given before the menu closed, is dropped (the release alone is no click, and a
// button that saw no press stays up). A right press is kept: it opens the menu again there.
void DropClosingPress(DWORD closedAt)
{
    MSG msg;
    for (UINT press : {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK})
        if (PeekMessageW(&msg, nullptr, press, press, PM_NOREMOVE) &&
            static_cast<LONG>(msg.time - closedAt) <= 0) {
            PeekMessageW(&msg, nullptr, press, press, PM_REMOVE);
            return;
        }
}

} // namespace

void TPopupMenu::Popup(int x, int y, HWND owner)
{
    if (OnPopup)
        OnPopup(this);
    HMENU menu = CreatePopupMenu();
    for (std::size_t i = 0; i < FItems.size(); ++i)
        AppendMenuW(menu, MF_STRING, i + 1, W(FItems[i]->Caption));
    // The menu needs its owner in the foreground to close when the user clicks elsewhere.
    if (owner)
        SetForegroundWindow(owner);
    const int chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_LEFTALIGN | TPM_TOPALIGN,
                                      x, y, 0, owner, nullptr);
    const DWORD closedAt = GetTickCount();
    DestroyMenu(menu);
    if (owner)
        PostMessageW(owner, WM_NULL, 0, 0);
    if (chosen > 0 && static_cast<std::size_t>(chosen) <= FItems.size())
        FItems[static_cast<std::size_t>(chosen) - 1]->Click();
    else
        DropClosingPress(closedAt);
}

} // namespace ui
