// Ownership and events: the part of the control library that needs no window system.
#pragma once

#include "ui/types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ui {

class TObject {
public:
    virtual ~TObject() = default;
};

enum class TMouseButton { mbLeft, mbRight, mbMiddle };

// Bit set of the modifier keys and mouse buttons held during an event. For a key-down,
// ssRepeat says the key was already down: the system's auto-repeat of a held key, not a press.
using TShiftState = unsigned;
constexpr TShiftState ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32,
                      ssRepeat = 64;

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TKeyEvent = std::function<void(TObject* Sender, std::uint16_t& Key, TShiftState Shift)>;
using TMouseEvent =
    std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TMonitorDpiChangedEvent = std::function<void(TObject* Sender, int OldDPI, int NewDPI)>;
// NewSize comes in as the window's pending outer size, LayoutDPI as NewDPI; the handler sets the
// outer size at NewDPI and the scale the form is laid out at there.
using TGetDpiScaledSizeEvent = std::function<void(TObject* Sender, int NewDPI, TSize& NewSize, int& LayoutDPI)>;

// Bit set of what a component is going through. csLoading: the form reader is applying its
// stored properties and reading its children; layout waits until the description is complete.
using TComponentState = unsigned;
constexpr TComponentState csLoading = 1;

// A component owns the components created with it as owner and frees them, newest first,
// when it is freed itself.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    std::string Name;

    TComponent* Owner() const { return FOwner; }
    const std::vector<TComponent*>& Components() const { return FComponents; }

    TComponentState ComponentState() const { return FComponentState; }
    // Called by the form reader before it sets any stored property of this component.
    void BeginLoading() { FComponentState |= csLoading; }

    // Called by the form reader right after creation, before any property is set: controls
    // take the enclosing component as their parent, non-visual components ignore it.
    virtual void SetParentComponent(TComponent* /*Parent*/) {}
    // Called by the form reader once this component and all its children are read; ends
    // csLoading. An override calls it first.
    virtual void Loaded() { FComponentState &= ~csLoading; }

private:
    void RemoveComponent(TComponent* AComponent);

    TComponent* FOwner;
    std::vector<TComponent*> FComponents;
    TComponentState FComponentState = 0;
};

} // namespace ui
