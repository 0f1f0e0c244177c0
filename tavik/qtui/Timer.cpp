/*
 * Runs a handler at a fixed interval, driven by a QTimer that the component owns. Property writes
 * and the end of loading go through Update, which decides from the current state whether the
 * QTimer runs. Timeouts reach the handler through Tick, and VisitModuleCode stops the timer when
 * the handler's code is cleared.
 */
#include <tavik/qtui/Timer.h>

#include <tavik/platform/base/SysUtils.h>
#include <tavik/platform/components/ModuleCode.h>
#include <tavik/platform/dialogs/Dialogs.h>

#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <string>

namespace Tavik {

TTimer::TTimer(TComponent* owner) : TComponent(owner), FTimer(std::make_unique<QTimer>()) {
    QObject::connect(FTimer.get(), &QTimer::timeout, FTimer.get(), [this] { Tick(); });
    Update();
}

TTimer::~TTimer() {
    FTimer->stop();
}

void TTimer::SetInterval(int value) {
    if (value < 0)
        throw Exception("Cannot set the interval of timer " +
                        (Name().empty() ? std::string("(unnamed)") : Name()) + " to " +
                        std::to_string(value) + " ms: an interval is 0 or more milliseconds");
    FInterval = value;
    Update();
}

void TTimer::SetEnabled(bool value) {
    if (value == FEnabled)
        return;
    FEnabled = value;
    Update();
}

bool TTimer::Active() const {
    return FTimer->isActive();
}

// Values set during loading start nothing, so Update has to run again once the base class has
// finished.
void TTimer::Loaded() {
    TComponent::Loaded();
    Update();
}

void TTimer::VisitModuleCode(TModuleCodeVisitor& visitor) {
    TComponent::VisitModuleCode(visitor);
    if (!visitor.ClearInModule(OnTimer))
        return;
    // The field is written directly because SetEnabled would call Update, which stops the QTimer
    // from the calling thread, and a QTimer may only be stopped from its own.
    FEnabled = false;
    // A timer of another thread is stopped there; a tick that comes first finds no handler.
    if (FTimer->thread() == QThread::currentThread())
        FTimer->stop();
    else
        QMetaObject::invokeMethod(
            FTimer.get(), [timer = FTimer.get()] { timer->stop(); }, Qt::QueuedConnection);
    visitor.HandlerCleared(*this, "OnTimer");
}

void TTimer::Update() {
    // Restarting a running timer on a write that changes nothing would delay its next tick.
    const bool run = FEnabled && FInterval > 0 && !IsDesigning() && !IsLoading();
    // An interval of 0 means stopped here, whereas a QTimer started with 0 would fire on every
    // pass of the event loop.
    if (!run) {
        FTimer->stop();
        return;
    }
    if (FTimer->isActive() && FTimer->interval() == FInterval)
        return;
    // Starting a running timer begins a new period: going from 1000 to 200 after 900 ms puts the
    // next tick 200 ms from now.
    FTimer->start(FInterval);
}

void TTimer::Tick() {
    if (OnTimer)
        ReportingErrors([this] { OnTimer(this); }, "A timer's handler raised an unknown error");
}

template <> const TClassInfo& ClassInfoOf<TTimer>() {
    static const auto info =
        MakeClassInfo<TTimer>("TTimer", &ClassInfoOf<TComponent>(),
                              {
                                  Props::Integer("Interval", &TTimer::Interval, &TTimer::SetInterval),
                                  Props::Boolean("Enabled", &TTimer::Enabled, &TTimer::SetEnabled),
                                  Props::Event("OnTimer", "TNotifyEvent", &TTimer::OnTimer),
                              });
    return *info;
}

} // namespace Tavik
