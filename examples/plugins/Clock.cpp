// Example plug-in: a clock in a dock of the host's window that changes its app objects
// while it runs. Every second it draws the dock's Glyph anew with the hands at the time; the
// dock's Caption, its title, says "Clock" and, while the clock stands, "Clock (paused)": a
// title that changed every second would only draw the eye away. "Pause" is checked while the
// clock stands, and "Show seconds" is disabled then.
//
// Services: Clock.Time (Result: the time shown), Clock.Pause, Clock.Resume, each with a
// handler of its own.
//
// The client, its services and its app objects are declared in the package's form CLOCKMODULE
// (Clock.tfm), bound by name to the handlers here. The face widget and the Pause glyph cannot
// live in the form, so the module adds them before its app objects are registered.
//
// Its texts are in the package's context, "Clock", as its translation (Clock_de.ts) has them:
// the dock's caption is set as written, for the window's app-object helper to translate when
// it shows it; the face translates its own.

#include "examples/icons/Sketch.h"
#include <tavik/core/AppObject.h>
#include <tavik/core/BPLClient.h>
#include <tavik/core/DataModule.h>
#include <tavik/qtui/WidgetComponent.h>

#include <QApplication>
#include <QPainter>
#include <QTime>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <memory>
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
    explicit TClockFace(const TClockState& state) : State(state) {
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
        const QTime t = State.Shown;
        const auto hand = [&](double turns, double length, double width, QColor colour) {
            painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(0, 0),
                             QPointF(length * std::sin(turns * 2 * pi), -length * std::cos(turns * 2 * pi)));
        };
        hand(((t.hour() % 12) + t.minute() / 60.0) / 12, 50, 9, QColor(20, 20, 20));
        hand((t.minute() + t.second() / 60.0) / 60, 74, 6, QColor(20, 20, 20));
        if (State.Seconds)
            hand(t.second() / 60.0, 80, 2.5, QColor(210, 30, 30));
        painter.resetTransform();
        painter.setPen(palette().color(QPalette::WindowText));
        const QString digits =
            t.toString(State.Seconds ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"));
        painter.drawText(QRectF(0, top + side + 4, width(), textHeight), Qt::AlignCenter,
                         State.Paused ? QCoreApplication::translate("Clock", "%1 (paused)").arg(digits)
                                      : digits);
    }

private:
    const TClockState& State;
};

// The clock's state and the face's component, made before the module reads its form and
// destroyed after the module's components: the client gives the widget back before the
// widget goes, and the widget goes before the state it shows.
struct TFaceHolder {
    TClockState State;
    std::unique_ptr<Tavik::TWidgetComponent> Face = std::make_unique<Tavik::TWidgetComponent>(nullptr);
};

class TClockModule : private TFaceHolder, public Tavik::TDataModule {
public:
    explicit TClockModule(TComponent* owner)
        : TDataModule(owner, "CLOCKMODULE",
                      Tavik::TFormHandlers()
                          .Add("PauseClick", this, &TClockModule::PauseClick)
                          .Add("SecondsClick", this, &TClockModule::SecondsClick)),
          FClient(Client("Clock")), FDock(FormObject("docked form",
                                                     [](int, const Tavik::TAppObject& object) {
                                                         return object.ObjectType() == Tavik::otDockedForm;
                                                     })),
          FPause(CommandBoundTo("PauseClick")), FSeconds(CommandBoundTo("SecondsClick")) {
        FClient
            .OnService("Clock.Time",
                       [this](Tavik::TStringList& args) { args.SetValue("Result", ShownText()); })
            .OnService("Clock.Pause", [this](Tavik::TStringList&) { SetPaused(true); })
            .OnService("Clock.Resume", [this](Tavik::TStringList&) { SetPaused(false); });
        State.Seconds = FSeconds.Checked();
        // Without a QApplication (a tool that only lists packages) there is no face to show.
        if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
            auto* face = new TClockFace(State);
            auto* timer = new QTimer(face);
            QObject::connect(timer, &QTimer::timeout, face, [this] { Tick(); });
            timer->start(1000);
            Face->SetWidget(face);
        }
        FDock.SetComponent(Face.get());
        const Tavik::TBitmap pause = Tavik::ReadModuleBitmap("PAUSE");
        FPause.SetGlyph(&pause);
    }

    // Registered as "Clock", the name of its menu entry, which a later caption leaves alone.
    void AfterConstruction() override {
        TDataModule::AfterConstruction();
        Show();
    }

private:
    std::string ShownText() const {
        return State.Shown.toString(State.Seconds ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"))
            .toStdString();
    }

    // Brings the app objects and the face in line with the state.
    void Show() {
        const QTime& t = State.Shown;
        FDock.SetCaption(State.Paused ? QT_TRANSLATE_NOOP("Clock", "Clock (paused)")
                                      : QT_TRANSLATE_NOOP("Clock", "Clock"));
        Tavik::Demo::TSketch glyph(16);
        Tavik::Demo::DrawClock(glyph, t.hour(), t.minute(), State.Seconds ? t.second() : 0);
        FDock.SetGlyph(&glyph.Bitmap());
        if (QWidget* face = Face->Widget())
            face->update();
    }

    void Tick() {
        if (State.Paused)
            return;
        State.Shown = QTime::currentTime();
        Show();
    }

    void SetPaused(bool paused) {
        State.Paused = paused;
        FPause.SetChecked(paused);
        FSeconds.SetEnabled(!paused);
        if (!paused)
            State.Shown = QTime::currentTime();
        Show();
    }

    void PauseClick(Tavik::TObject*) { SetPaused(!State.Paused); }

    void SecondsClick(Tavik::TObject*) {
        State.Seconds = !State.Seconds;
        FSeconds.SetChecked(State.Seconds);
        Show();
    }

    // The app object of the client that `found` picks, by index; a form without it is refused.
    template <class Predicate> Tavik::TAppObject& FormObject(const std::string& what, Predicate found) const {
        Tavik::TAppObjects& objects = *FClient.AppObjects();
        for (int i = 0; i < objects.Count(); ++i)
            if (found(i, *objects.GetObject(i)))
                return *objects.GetObject(i);
        throw Tavik::EPackageError(FormSource() + ": the client Clock declares no " + what);
    }

    // The command whose OnExecute the form bound to `handler`.
    Tavik::TAppObject& CommandBoundTo(const std::string& handler) const {
        return FormObject("command bound to " + handler, [&](int index, const Tavik::TAppObject&) {
            return Tavik::AnsiSameText(
                Handlers().BoundHandler("Clock.AppObjects[" + std::to_string(index) + "].OnExecute"),
                handler);
        });
    }

    Tavik::TDynBPLClient& FClient;
    Tavik::TAppObject& FDock;
    Tavik::TAppObject& FPause;
    Tavik::TAppObject& FSeconds;
};

} // namespace

TAVIK_MODULE(Clock, TClockModule)
