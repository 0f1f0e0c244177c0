#pragma once

/// \file
/// A component that calls a handler at a fixed interval from the Qt event loop.

#include <tavik/platform/base/Export.h>
#include <tavik/platform/components/Component.h>
#include <tavik/platform/typeinfo/TypInfo.h>

#include <functional>
#include <memory>

class QTimer;

namespace Tavik {

/// Calls OnTimer every Interval milliseconds while it is Enabled, from the event loop of the
/// thread that created it (a QTimer it owns does the timing; that thread needs a running Qt
/// event loop, and the timer is used from that thread only). It runs while Enabled is true,
/// Interval is above 0 and it is neither in design state nor being read from a form; a tick
/// without a handler does nothing.
///
/// Unloading: the check that runs before a package is closed sees OnTimer. When the
/// handler's code lies in the package, the check clears it, reports "OnTimer of <name>
/// (TTimer)" and stops the timer (Enabled reads false afterwards), so no tick calls into the
/// unmapped package. A timer owned by one of the package's components goes with its owner.
///
/// Package code that needs a timer uses TTimer, or a QTimer parented to a widget of its own
/// that goes with the widget. A plain QTimer parented to a host object, with a lambda of the
/// package connected to it, cannot be found by the check: Qt does not show the connections
/// of an object, so it would call into the package after the unload.
class TAVIK_API TTimer : public TComponent {
public:
    /// Creates the timer, owned by `owner` (none when nullptr): enabled, with an interval of
    /// 1000 ms and no handler, so it starts ticking at once outside design state.
    explicit TTimer(TComponent* owner);
    /// Stops the timer; no tick follows.
    ~TTimer() override;

    /// Milliseconds between two calls of OnTimer; 0 stops the timer. 1000 unless set.
    int Interval() const { return FInterval; }
    /// Sets the interval; a running timer given another interval starts counting anew.
    /// @throws Exception naming the timer when `value` is negative; nothing changes then.
    void SetInterval(int value);

    /// Whether the timer runs (given an Interval above 0). True unless set.
    bool Enabled() const { return FEnabled; }
    /// Starts (true) or stops (false) the timer; starting a running timer changes nothing.
    void SetEnabled(bool value);

    /// Whether the timer is counting now: Enabled, Interval above 0 and not in design state.
    bool Active() const;

    /// Starts the timer in step with its properties once a form has been read into it.
    void Loaded() override;

    /// Shows the leftover check OnTimer; when the check clears it, the timer stops.
    void VisitModuleCode(TModuleCodeVisitor& visitor) override;

    /// Called on every tick with this timer as `sender`. An exception it raises goes to the
    /// application's error report (ShowException), since it cannot leave the event loop; the
    /// timer keeps running. It must not destroy its own timer (stopping it is fine).
    std::function<void(TObject* sender)> OnTimer;

private:
    void Update();
    void Tick();

    std::unique_ptr<QTimer> FTimer;
    int FInterval = 1000;
    bool FEnabled = true;
};

/// TTimer's table: Interval, Enabled and the event OnTimer (a TNotifyEvent).
template <> TAVIK_API const TClassInfo& ClassInfoOf<TTimer>();

} // namespace Tavik
