// Example plug-in: a clock in a dock of the host's window that changes its app objects
// while it runs. Every second it writes the dock's Caption ("Clock 14:05:09") and draws
// its Glyph anew with the hands at the time; "Pause" is checked while the clock stands,
// and "Show seconds" is disabled then.
//
// Services: Clock.Time (Result: the time shown), Clock.Pause, Clock.Resume.
//
// The client, its services and its app objects are declared in the package's form CLOCKMODULE
// (Clock.tfm), bound by name to the handlers here. The face widget and the Pause glyph cannot
// live in the form, so the code adds them before it registers the app objects.

#include "examples/common/PluginSupport.h"
#include "examples/common/ServiceArgs.h"
#include "examples/icons/Sketch.h"
#include <tavik/core/AppObject.h>
#include <tavik/core/BPLClient.h>
#include <tavik/core/DataModule.h>
#include <tavik/platform/packages/PackageUnits.h>
#include <tavik/qtui/WidgetComponent.h>

#include <QApplication>
#include <QPainter>
#include <QTime>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <numbers>
#include <string>

namespace {

struct TClockState {
    QTime Shown = QTime::currentTime();
    bool Paused = false;
    bool Seconds = true;
};

// The face: an analog clock above the time in digits.
class TClockFace final : public QWidget {
public:
    explicit TClockFace(const TClockState& state) : FState(state) {
        setMinimumSize(9 * fontMetrics().height(), 11 * fontMetrics().height()); // room for the dock's title
        setObjectName(QStringLiteral("ClockFace"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        constexpr double pi = std::numbers::pi;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QFontMetrics metrics(font());
        const int textHeight = metrics.height() + 8;
        const double side = std::min(width(), height() - textHeight) - 12;
        // The face and the digits below it, as one block in the middle.
        const double top = (height() - side - textHeight) / 2.0;
        const QPointF centre(width() / 2.0, top + side / 2.0);
        painter.translate(centre);
        painter.scale(side / 200.0, side / 200.0);
        painter.setPen(QPen(QColor(40, 70, 140), 6));
        painter.setBrush(Qt::white);
        painter.drawEllipse(QPointF(0, 0), 96, 96);
        for (int i = 0; i < 60; ++i) {
            const double angle = i * pi / 30;
            const double inner = i % 5 == 0 ? 78 : 86;
            painter.setPen(QPen(QColor(40, 70, 140), i % 5 == 0 ? 5 : 2));
            painter.drawLine(QPointF(inner * std::sin(angle), -inner * std::cos(angle)),
                             QPointF(90 * std::sin(angle), -90 * std::cos(angle)));
        }
        const QTime t = FState.Shown;
        const auto hand = [&](double turns, double length, double width, QColor colour) {
            painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(0, 0),
                             QPointF(length * std::sin(turns * 2 * pi), -length * std::cos(turns * 2 * pi)));
        };
        hand(((t.hour() % 12) + t.minute() / 60.0) / 12, 50, 9, QColor(20, 20, 20));
        hand((t.minute() + t.second() / 60.0) / 60, 74, 6, QColor(20, 20, 20));
        if (FState.Seconds)
            hand(t.second() / 60.0, 80, 2.5, QColor(210, 30, 30));
        painter.resetTransform();
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(QRectF(0, top + side + 4, width(), textHeight), Qt::AlignCenter,
                         FState.Paused ? t.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(" (paused)")
                                       : t.toString(QStringLiteral("HH:mm:ss")));
    }

private:
    const TClockState& FState;
};

struct TClock {
    Tavik::TDataModule* Module = nullptr;
    Tavik::TDynBPLClient* Client = nullptr;
    Tavik::TWidgetComponent* Face = nullptr; ///< not the module's: it must outlive the client
    Tavik::TAppObject* Dock = nullptr;
    Tavik::TAppObject* Pause = nullptr;
    Tavik::TAppObject* Seconds = nullptr;
    TClockState State;
};

TClock* Clock = nullptr;

std::string ShownText() {
    return Clock->State.Shown
        .toString(Clock->State.Seconds ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"))
        .toStdString();
}

// Brings the app objects and the face in line with the state.
void Show() {
    const QTime& t = Clock->State.Shown;
    Clock->Dock->SetCaption("Clock " + ShownText());
    Tavik::Demo::TSketch glyph(16);
    Tavik::Demo::DrawClock(glyph, t.hour(), t.minute(), Clock->State.Seconds ? t.second() : 0);
    Clock->Dock->SetGlyph(&glyph.Bitmap());
    if (QWidget* face = Clock->Face->Widget())
        face->update();
}

void Tick() {
    if (Clock->State.Paused)
        return;
    Clock->State.Shown = QTime::currentTime();
    Show();
}

void SetPaused(bool paused) {
    Clock->State.Paused = paused;
    Clock->Pause->SetChecked(paused);
    Clock->Seconds->SetEnabled(!paused);
    if (!paused)
        Clock->State.Shown = QTime::currentTime();
    Show();
}

void Answer(Tavik::TObject*, const std::string& service, std::int32_t, Tavik::TObject* subject,
            bool& handled) {
    if (Tavik::AnsiSameText(service, "Clock.Time")) {
        if (Tavik::TStringList* args = Tavik::Demo::ArgsOf(subject))
            Tavik::Demo::SetArg(*args, "Result", ShownText());
        handled = true;
    } else if (Tavik::AnsiSameText(service, "Clock.Pause") || Tavik::AnsiSameText(service, "Clock.Resume")) {
        SetPaused(Tavik::AnsiSameText(service, "Clock.Pause"));
        handled = true;
    }
}

void PauseClick(Tavik::TObject*) {
    SetPaused(!Clock->State.Paused);
}

void SecondsClick(Tavik::TObject*) {
    Clock->State.Seconds = !Clock->State.Seconds;
    Clock->Seconds->SetChecked(Clock->State.Seconds);
    Show();
}

// The app object of the client that `found` picks, by index; a form without it is refused.
template <class Predicate> Tavik::TAppObject* FormObject(const std::string& what, Predicate found) {
    Tavik::TAppObjects& objects = *Clock->Client->AppObjects();
    for (int i = 0; i < objects.Count(); ++i)
        if (found(i, *objects.GetObject(i)))
            return objects.GetObject(i);
    throw Tavik::EPackageError(Clock->Module->FormSource() + ": the client Clock declares no " + what);
}

// The command whose OnExecute the form bound to `handler`.
Tavik::TAppObject* CommandBoundTo(const std::string& handler) {
    return FormObject("command bound to " + handler, [&](int index, const Tavik::TAppObject&) {
        return Tavik::AnsiSameText(Clock->Module->Handlers().BoundHandler(
                                       "Clock.AppObjects[" + std::to_string(index) + "].OnExecute"),
                                   handler);
    });
}

void StopClock() {
    if (Clock == nullptr)
        return;
    // The module (with the client) goes before the face: the host gives the widget back first.
    delete Clock->Module;
    delete Clock->Face;
    delete Clock;
    Clock = nullptr;
}

void StartClock() {
    Clock = new TClock;
    try {
        Clock->Module = Tavik::CreateDataModule<Tavik::TDataModule>(
            nullptr, "CLOCKMODULE",
            Tavik::TFormHandlers()
                .Add("Answer", Tavik::TServiceCallEvent(Answer))
                .Add("PauseClick", Tavik::TNotifyEvent(PauseClick))
                .Add("SecondsClick", Tavik::TNotifyEvent(SecondsClick)));
        Clock->Client = dynamic_cast<Tavik::TDynBPLClient*>(Clock->Module->FindComponent("Clock"));
        if (Clock->Client == nullptr)
            throw Tavik::EPackageError(Clock->Module->FormSource() + ": the form declares no client Clock");
        Clock->Dock = FormObject("docked form", [](int, const Tavik::TAppObject& object) {
            return object.ObjectType() == Tavik::otDockedForm;
        });
        Clock->Pause = CommandBoundTo("PauseClick");
        Clock->Seconds = CommandBoundTo("SecondsClick");
        Clock->State.Seconds = Clock->Seconds->Checked();

        Clock->Face = new Tavik::TWidgetComponent(nullptr);
        // Without a QApplication (a tool that only lists packages) there is no face to show.
        if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
            auto* face = new TClockFace(Clock->State);
            auto* timer = new QTimer(face);
            QObject::connect(timer, &QTimer::timeout, face, Tick);
            timer->start(1000);
            Clock->Face->SetWidget(face);
        }
        Clock->Dock->SetComponent(Clock->Face);
        Tavik::Demo::LoadGlyph(*Clock->Client, "PAUSE", *Clock->Pause);
        // Registered as "Clock", the name of its menu entry; the time goes to the dock's title.
        Clock->Module->RegisterAppObjects();
        Show();
    } catch (...) {
        StopClock();
        throw;
    }
}

} // namespace

TAVIK_UNIT(Clock, StartClock, StopClock)
