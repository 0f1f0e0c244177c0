// tavik-palette [--images FOLDER] PACKAGE...
// tavik-palette --version             its version and the packages' interface version it loads
//
// Stands in for a development environment: installs each package as one would (loads it
// and calls every Register procedure it exports, <unit>_Register for each unit of its
// unit table, in table order), then prints the palette:
//
//   <file>
//     description: <text>
//     register: <unit>_Register        one line per Register procedure called
//   page: <name>                       the pages in order
//     class: <class name>              the page's classes in order
//       image: <record>, <w> x <h>, <n> bits per pixel, <size> bytes
//       <property>: <type> = <value>   its published properties, read from a design-state
//                                      instance; a collection lists its item class's ones
//
// With --images, each palette image is also written as FOLDER/<class name>.png, its magenta
// transparent; FOLDER is created when it is missing.
//
// Failures (a package that does not load, a Register procedure that raises, a class
// without its image) get one line "tavik-palette: <reason>" on standard error; the
// others are still installed and listed. Exit status: 0 when all went well, 1 otherwise,
// 2 for a usage error.

#include "tools/Printable_p.h"
#include "tools/palette/PngWriter.h"
#include <tavik/platform/components/Component.h>
#include <tavik/platform/graphics/Graphics.h>
#include <tavik/platform/packages/PackageLoader.h>
#include <tavik/platform/palette/Palette.h>
#include <tavik/platform/typeinfo/TypInfo.h>

#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* const Usage = "usage: tavik-palette [--images FOLDER] PACKAGE...\n"
                          "       tavik-palette --version\n";

int Status = 0;

void Fail(const std::string& reason) {
    std::cout.flush();
    std::cerr << "tavik-palette: " << reason << "\n";
    std::cerr.flush();
    Status = 1;
}

using TavikTools::Printable;

// A string value in double quotes, with quotes and backslashes inside escaped.
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += Printable(std::string(1, c));
    }
    return out + "\"";
}

// A symbol that dlsym finds through a package's handle may live in one of the libraries
// the package requires (the Tavik library exports Register procedures of its own); only
// the package's own ones are its Register procedures.
void* OwnSymbol(void* library, const std::string& name) {
    void* symbol = ::dlsym(library, name.c_str());
    if (symbol == nullptr)
        return nullptr;
    link_map* package = nullptr;
    link_map* owner = nullptr;
    Dl_info info{};
    if (::dlinfo(library, RTLD_DI_LINKMAP, &package) != 0 ||
        ::dladdr1(symbol, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) == 0 || owner != package)
        return nullptr;
    return symbol;
}

void Install(const std::string& fileName, std::vector<Tavik::HMODULE>& installed) {
    Tavik::TPackageInfo info;
    Tavik::HMODULE handle = 0;
    try {
        info = Tavik::ReadPackageInfo(fileName);
        handle = Tavik::LoadPackage(fileName, info);
    } catch (const std::exception& e) {
        Fail(e.what());
        return;
    }
    installed.push_back(handle);
    std::cout << Printable(fileName) << "\n";
    std::cout << "  description: " << Printable(info.Description) << "\n";
    for (const std::string& unit : info.Units) {
        const std::string name = unit + "_Register";
        auto* procedure = reinterpret_cast<void (*)()>(OwnSymbol(reinterpret_cast<void*>(handle), name));
        if (procedure == nullptr)
            continue;
        std::cout << "  register: " << Printable(name) << "\n";
        try {
            procedure();
        } catch (const std::exception& e) {
            Fail("Register procedure " + name + " of package " + fileName + " failed: " + e.what());
        } catch (...) {
            Fail("Register procedure " + name + " of package " + fileName + " failed with an unknown error");
        }
    }
}

std::uint32_t Read32(const std::string& data, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(data[at + static_cast<std::size_t>(i)]);
    return v;
}

// A bitmap record holds a bitmap without the 14-byte header of a bitmap file; the header
// says where the pixels start, after the information header and the colour table.
bool DecodeImage(const std::string& record, const std::string& where, Tavik::TBitmap& bitmap,
                 int& bitsPerPixel) {
    if (record.size() < 40 || Read32(record, 0) < 40 || Read32(record, 0) > record.size()) {
        Fail(where + " is not a bitmap: its header is damaged");
        return false;
    }
    const std::uint32_t headerSize = Read32(record, 0);
    bitsPerPixel = static_cast<unsigned char>(record[14]) | (static_cast<unsigned char>(record[15]) << 8);
    std::uint32_t colours = Read32(record, 32);
    if (colours == 0 && bitsPerPixel <= 8)
        colours = 1u << bitsPerPixel;
    const std::uint64_t masks = (headerSize == 40 && Read32(record, 16) == 3) ? 12 : 0;
    const std::uint64_t offset = 14 + headerSize + masks + std::uint64_t{colours} * 4;
    std::string file = "BM";
    const std::uint64_t fileSize = 14 + record.size();
    for (const std::uint64_t v : {fileSize, std::uint64_t{0}, offset})
        for (int i = 0; i < 4; ++i)
            file += static_cast<char>((v >> (8 * i)) & 0xFF);
    file += record;
    try {
        bitmap.LoadFromStream(std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size()),
                              where);
    } catch (const std::exception& e) {
        Fail(e.what());
        return false;
    }
    return true;
}

// A palette image is drawn with its magenta left out, as the palette shows it; the PNG
// carries that as transparency.
void WriteImage(Tavik::TBitmap& bitmap, const std::string& fileName) {
    bitmap.SetTransparent(true);
    bitmap.SetTransparentColor(Tavik::clFuchsia);
    const Tavik::TColor transparent = bitmap.TransparentColor();
    std::vector<std::uint8_t> rgba;
    rgba.reserve(static_cast<std::size_t>(bitmap.Width()) * static_cast<std::size_t>(bitmap.Height()) * 4);
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x) {
            const Tavik::TColor c = bitmap.Pixels(x, y);
            const std::uint8_t alpha = c == transparent ? 0 : bitmap.Alpha(x, y);
            rgba.insert(rgba.end(), {Tavik::GetRValue(c), Tavik::GetGValue(c), Tavik::GetBValue(c), alpha});
        }
    if (!TavikTools::WritePng(fileName, bitmap.Width(), bitmap.Height(), rgba))
        Fail("cannot write " + fileName);
}

void ListImage(const Tavik::TPaletteEntry& entry, const std::string& imageFolder) {
    const std::string name = entry.Class->ImageResourceName();
    std::string record;
    try {
        record = Tavik::ReadPackageResource(entry.ModuleFileName, name);
    } catch (const std::exception& e) {
        std::cout << "    image: none\n";
        Fail("no palette image for " + entry.Class->ClassName() + ": " + e.what());
        return;
    }
    Tavik::TBitmap bitmap;
    int bitsPerPixel = 0;
    if (!DecodeImage(record, "bitmap " + name + " of " + entry.ModuleFileName, bitmap, bitsPerPixel)) {
        std::cout << "    image: " << name << ", damaged\n";
        return;
    }
    std::cout << "    image: " << name << ", " << bitmap.Width() << " x " << bitmap.Height() << ", "
              << bitsPerPixel << " bits per pixel, " << record.size() << " bytes\n";
    if (!imageFolder.empty())
        WriteImage(bitmap, imageFolder + "/" + entry.Class->ClassName() + ".png");
}

std::string EnumList(const Tavik::TPropInfo& prop) {
    std::string out;
    for (const std::string& n : prop.EnumNames)
        out += (out.empty() ? "" : ", ") + n;
    return "{" + out + "}";
}

// The declaration of a property without a value: what an item class shows.
std::string Declaration(const Tavik::TPropInfo& prop) {
    std::string out = prop.Name + ": " + prop.TypeName;
    if (prop.Kind == Tavik::tkEnumeration)
        out += " " + EnumList(prop);
    return out;
}

std::string Value(Tavik::TObject* object, const Tavik::TPropInfo& prop) {
    using namespace Tavik;
    switch (prop.Kind) {
    case tkString:
        return Quoted(GetStrProp(object, prop.Name));
    case tkEnumeration:
        return GetEnumProp(object, prop.Name) + " " + EnumList(prop);
    case tkStringList: {
        const auto* list = static_cast<TStringList*>(GetObjectProp(object, prop.Name));
        std::string out;
        for (int i = 0; i < list->Count(); ++i)
            out += (i > 0 ? ", " : "") + Quoted(list->Strings(i));
        return "(" + out + ")";
    }
    case tkCollection: {
        const auto* collection = static_cast<TCollection*>(GetObjectProp(object, prop.Name));
        return IntToStr(collection->Count()) + " items of " +
               (prop.ItemClass != nullptr ? prop.ItemClass->ClassName() : std::string("?"));
    }
    case tkComponent: {
        const auto* component = static_cast<TComponent*>(GetObjectProp(object, prop.Name));
        return component != nullptr ? component->Name() : "nil";
    }
    case tkMethod:
        return IsEventAssigned(object, prop.Name) ? "assigned" : "unassigned";
    default:
        return GetPropValue(object, prop.Name);
    }
}

void ListClass(const Tavik::TPaletteEntry& entry, Tavik::TComponent* designer,
               const std::string& imageFolder) {
    const Tavik::TClassInfo& cls = *entry.Class;
    std::cout << "  class: " << cls.ClassName() << "\n";
    ListImage(entry, imageFolder);
    // A development environment shows the properties of a component placed on a form it
    // designs, named after its class as it names new components.
    Tavik::TComponent* component = nullptr;
    try {
        component = cls.Create(designer);
        const std::string& name = cls.ClassName();
        component->SetName((name.size() > 1 && name[0] == 'T' ? name.substr(1) : name) + "1");
        for (const Tavik::TPropInfo* prop : Tavik::GetPropList(component)) {
            std::cout << "    " << prop->Name << ": " << prop->TypeName << " = " << Value(component, *prop)
                      << "\n";
            if (prop->Kind == Tavik::tkCollection && prop->ItemClass != nullptr)
                for (const Tavik::TPropInfo* item : prop->ItemClass->Properties())
                    std::cout << "      " << Declaration(*item) << "\n";
        }
    } catch (const std::exception& e) {
        Fail("cannot show the properties of " + cls.ClassName() + ": " + e.what());
    }
    delete component;
}

// Makes the folder for --images when it is missing. False (said on standard error) when it
// cannot be made or is no folder; the listing then goes on without images.
bool PrepareImageFolder(const std::string& folder) {
    std::error_code error;
    if (std::filesystem::is_directory(folder, error))
        return true;
    if (std::filesystem::exists(folder, error)) {
        Fail("cannot create the image folder " + folder + ": a file of that name is in the way");
        return false;
    }
    std::filesystem::create_directories(folder, error);
    if (error) {
        Fail("cannot create the image folder " + folder + ": " + error.message());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::string imageFolder;
    std::vector<std::string> files;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (options && arg == "--") {
            options = false;
        } else if (options && arg == "--images") {
            if (i + 1 >= argc) {
                std::cerr << "tavik-palette: --images needs a folder\n" << Usage;
                return 2;
            }
            imageFolder = argv[++i];
        } else if (options && (arg == "--help" || arg == "-h")) {
            std::cout << Usage;
            return 0;
        } else if (options && arg == "--version") {
            std::cout << TavikTools::VersionText("tavik-palette");
            return 0;
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            std::cerr << "tavik-palette: unknown option " << arg << "\n" << Usage;
            return 2;
        } else {
            files.push_back(arg);
        }
    }
    if (files.empty()) {
        std::cerr << Usage;
        return 2;
    }

    if (!imageFolder.empty() && !PrepareImageFolder(imageFolder))
        imageFolder.clear();

    std::vector<Tavik::HMODULE> installed;
    for (const std::string& file : files)
        Install(file, installed);

    {
        std::unique_ptr<Tavik::TComponent> designer(new Tavik::TComponent(nullptr));
        designer->SetDesigning(true);
        designer->SetName("Form1");
        for (const Tavik::TPalettePage& page : Tavik::PalettePages()) {
            std::cout << "page: " << Printable(page.Name) << "\n";
            for (const Tavik::TPaletteEntry& entry : page.Entries)
                ListClass(entry, designer.get(), imageFolder);
        }
    }
    std::cout.flush();

    // Uninstalling, the last installed first; their classes leave the palette as they go.
    for (auto it = installed.rbegin(); it != installed.rend(); ++it) {
        const Tavik::HMODULE handle = *it;
        try {
            Tavik::UnloadPackage(handle);
        } catch (const std::exception& e) {
            Fail(e.what());
        }
    }
    return Status;
}
