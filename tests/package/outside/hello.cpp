// A plug-in as its author writes it against an installed Tavik: its form HELLOMODULE
// (hello.tfm, a record of the package) declares a client with the services "Hello.*", a
// menu "Hello", the command "Say hello" and the docked form "Greetings". The code binds the
// handlers, gives the command its glyph from the bitmap record GREET and the dock a label
// (a TWidgetComponent) whose text the command extends; the dock's Text is the text record
// NOTES. Without a QApplication (a host without a window) the dock has no widget.

#include <tavik/core/AppObject.h>
#include <tavik/core/BPLClient.h>
#include <tavik/core/DataModule.h>
#include <tavik/platform/base/SysUtils.h>
#include <tavik/platform/containers/StringList.h>
#include <tavik/platform/graphics/Graphics.h>
#include <tavik/platform/packagefiles/PackageUnits.h>
#include <tavik/platform/packages/ModuleResource.h>
#include <tavik/qtui/WidgetComponent.h>

#include <QApplication>
#include <QLabel>

#include <cstdint>
#include <span>
#include <string>

namespace {

struct THello {
    Tavik::TDataModule* Module = nullptr;
    Tavik::TWidgetComponent* Label = nullptr; ///< not the module's: it outlives the client
};

THello* Hello = nullptr;

std::string Record(const std::string& name) {
    return Tavik::ReadModuleResource(Tavik::Detail::ThisModuleAddress(), name);
}

void Answer(Tavik::TObject*, const std::string& service, std::int32_t, Tavik::TObject* subject,
            bool& handled) {
    if (auto* lines = dynamic_cast<Tavik::TStringList*>(subject); lines && service == "Hello.Greet") {
        lines->Add("Hello, host");
        handled = true;
    }
}

void SayHelloClick(Tavik::TObject*) {
    if (auto* label = qobject_cast<QLabel*>(Hello->Label->Widget()))
        label->setText(label->text() + QStringLiteral(" Hello!"));
}

void StopHello() {
    if (Hello == nullptr)
        return;
    delete Hello->Module;
    delete Hello->Label;
    delete Hello;
    Hello = nullptr;
}

void StartHello() {
    Hello = new THello;
    try {
        Hello->Module = Tavik::CreateDataModule<Tavik::TDataModule>(
            nullptr, "HELLOMODULE",
            Tavik::TFormHandlers()
                .Add("Answer", Tavik::TServiceCallEvent(Answer))
                .Add("SayHelloClick", Tavik::TNotifyEvent(SayHelloClick)));
        auto* client = dynamic_cast<Tavik::TDynBPLClient*>(Hello->Module->FindComponent("Hello"));
        if (client == nullptr)
            throw Tavik::EPackageError(Hello->Module->FormSource() + ": the form declares no client Hello");
        Hello->Label = new Tavik::TWidgetComponent(nullptr);
        if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr)
            Hello->Label->SetWidget(new QLabel(QStringLiteral("Greetings:")));
        const std::string glyphBytes = Record("GREET");
        Tavik::TBitmap glyph;
        glyph.LoadFromStream(
            std::span(reinterpret_cast<const std::uint8_t*>(glyphBytes.data()), glyphBytes.size()), "GREET");
        Tavik::TAppObjects& objects = *client->AppObjects();
        for (int i = 0; i < objects.Count(); ++i) {
            Tavik::TAppObject& object = *objects.GetObject(i);
            if (object.ObjectType() == Tavik::otCommand)
                object.SetGlyph(&glyph);
            if (object.ObjectType() == Tavik::otDockedForm) {
                object.SetComponent(Hello->Label);
                object.SetText(Record("NOTES"));
            }
        }
        Hello->Module->RegisterAppObjects();
    } catch (...) {
        StopHello();
        throw;
    }
}

} // namespace

TAVIK_UNIT(Hello, StartHello, StopHello)
