/*
 * Compares what a package file declares with what its code registers, and prints declarations as
 * indented lines. CompareDeclared starts the same program again as a child process, so a package
 * that crashes while loading ends only that child. There ListRegistered loads the package and
 * writes tab-separated lines to standard output, which RunChild collects through a pipe and
 * ParseRegistered turns back into declarations. The Compare functions then walk clients, services,
 * app objects and properties, adding one text per difference to a shared list. The writer and the
 * parser must agree on field counts and on line order, because a line belongs to the client or
 * object written last.
 */
#include "tools/pkginfo/Declared.h"

#include "tools/Printable_p.h"

#include <tavik/core/AppObject.h>
#include <tavik/core/BPLClient.h>
#include <tavik/core/DataModule.h>
#include <tavik/platform/containers/ComponentList.h>
#include <tavik/platform/dialogs/Dialogs.h>
#include <tavik/platform/graphics/Graphics.h>
#include <tavik/platform/typeinfo/TypInfo.h>
#include <tavik/server/BPLServer.h>

#include <QApplication>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <span>
#include <sstream>

namespace TavikTools {

namespace {

using Tavik::TDeclaredAppObject;
using Tavik::TDeclaredClient;
using Tavik::TPackageDeclarations;

// ---- the child's lines: fields separated by tabs, each escaped so that it holds none.

std::string Escaped(const std::string& text) {
    // The backslash needs escaping too: otherwise a text that really holds a backslash followed by
    // t would come back as a tab. Line breaks are escaped because ParseRegistered takes one record
    // per line.
    std::string out;
    for (const char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

// Undoes Escaped. A character after a backslash that is not t, n or r stands for itself, which is
// how a doubled backslash becomes one; a lone backslash at the end is kept as it is.
std::string Unescaped(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
    return out;
}

// Splits before unescaping, so a tab inside a value cannot be taken for a separator. The result
// holds at least one field, even for an empty line, which lets ParseRegistered read f[0]
// unchecked. An empty last field counts: "property", a name and nothing after the second tab still
// gives three fields.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        // Without a further tab, the length computed from npos runs past the end and substr cuts
        // it to the rest of the line.
        fields.push_back(Unescaped(std::string_view(line).substr(start, tab - start)));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

// Two upper-case digits per byte, high half first: 79 is 4 * 16 + 15 and gives "4F".
std::string Hex(std::span<const std::uint8_t> bytes) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string text;
    for (const std::uint8_t b : bytes) {
        text += Digits[b >> 4];
        text += Digits[b & 15];
    }
    return text;
}

// The reverse of Hex: "4F" gives 4 * 16 + 15 = 79. It expects the digits 0-9 and A-F and does not
// check them; a single digit left at the end is dropped.
std::vector<std::uint8_t> FromHex(const std::string& text) {
    std::vector<std::uint8_t> bytes;
    const auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(digit(text[i]) * 16 + digit(text[i + 1])));
    return bytes;
}

// A bitmap as the comparison holds it: its stream in hexadecimal, "" for none.
std::string BitmapText(const Tavik::TBitmap& bitmap) {
    // Declared and registered glyphs both pass through here, so comparing two images comes down to
    // comparing two strings written by the same SaveToStream.
    return bitmap.Empty() ? std::string() : Hex(bitmap.SaveToStream());
}

// What a registered app object shows of each published property but its events, in the
// class's order, as the child writes it: GetPropValue's text, the glyph as BitmapText.
std::vector<std::pair<std::string, std::string>> RegisteredProperties(Tavik::TAppObject* object) {
    // The framework's classes publish their tables once registered.
    Tavik::RegisterFormClasses();
    std::vector<std::pair<std::string, std::string>> properties;
    const Tavik::TClassInfo* info = Tavik::GetClassInfo(object);
    if (info == nullptr)
        return properties;
    for (const Tavik::TPropInfo* p : info->Properties()) {
        if (p->Kind == Tavik::tkMethod)
            continue;
        // A class-typed property has its text taken from the object's glyph, whatever the
        // property's name.
        if (p->Kind == Tavik::tkClass)
            properties.emplace_back(p->Name, BitmapText(*object->GetGlyph()));
        else
            properties.emplace_back(p->Name, Tavik::GetPropValue(object, p->Name));
    }
    return properties;
}

// Message boxes of the package go to standard error: the child shows nothing.
class TErrorDialogs final : public Tavik::TDialogBackend {
public:
    // Standard output carries the lines the parent parses, so messages must stay off it.
    void ShowMessage(const std::string& text) override { std::cerr << "message: " << text << "\n"; }
    // Answers mrOk whichever buttons are offered, so that loading never waits for a user.
    int MessageDlg(const std::string& text, Tavik::TMsgDlgType, Tavik::TMsgDlgButtons, int) override {
        ShowMessage(text);
        return Tavik::mrOk;
    }
    bool InputQuery(const std::string&, const std::string&, std::string&) override { return false; }
    bool OpenFiles(const Tavik::TOpenDialogRequest&, std::vector<std::string>&) override { return false; }
    void ShowException(const std::string& message) override { std::cerr << "error: " << message << "\n"; }
};

// What the child wrote, read back: the clients as declarations are, and which app objects
// were not registered.
struct TRegistered {
    // Holds the clients in the order the child wrote them; Registered runs parallel to it, with
    // the same index for the client and then for the app object.
    TPackageDeclarations Clients;
    std::vector<std::vector<bool>> Registered; // per client, per app object
    std::string Error;                         // the load's failure
};

// Each line is attached to the latest client, and a property to that client's latest app object.
// Lines with an unknown first field or the wrong number of fields are skipped, so other text that
// reaches the child's standard output is mostly passed over.
TRegistered ParseRegistered(const std::string& output) {
    TRegistered registered;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        const std::vector<std::string> f = Fields(line);
        if (f[0] == "client" && f.size() == 2) {
            registered.Clients.Clients.push_back({f[1], {}, {}});
            registered.Registered.emplace_back();
        } else if (registered.Clients.Clients.empty()) {
            // An error is taken only while no client has been read. One that follows client lines
            // is ignored here, and the child's exit status then reports the failure.
            if (f[0] == "error" && f.size() == 2)
                registered.Error = f[1];
        } else if (f[0] == "service" && f.size() == 2) {
            registered.Clients.Clients.back().Services.push_back(f[1]);
        } else if (f[0] == "object" && f.size() == 3) {
            auto& objects = registered.Clients.Clients.back().AppObjects;
            // The index is the object's position within its client: the list's size before the
            // insertion, so 0 for the first.
            objects.push_back({f[1], static_cast<int>(objects.size()), {}});
            registered.Registered.back().push_back(f[2] == "1");
        } else if (f[0] == "property" && f.size() == 3 &&
                   !registered.Clients.Clients.back().AppObjects.empty()) {
            registered.Clients.Clients.back().AppObjects.back().Properties.emplace_back(f[1], f[2]);
        }
    }
    return registered;
}

// Runs this program with --registered `file`; returns what it wrote, or sets `why`.
std::string RunChild(const std::string& file, std::string& why) {
    int pipe[2];
    if (::pipe(pipe) != 0) {
        why = std::string("cannot make a pipe: ") + std::strerror(errno);
        return {};
    }
    const pid_t child = ::fork();
    if (child < 0) {
        why = std::string("cannot start a process: ") + std::strerror(errno);
        ::close(pipe[0]);
        ::close(pipe[1]);
        return {};
    }
    // The child's standard output becomes the pipe's write end, after which both original
    // descriptors can go. The environment is changed after the fork, so the parent keeps its own
    // platform setting.
    if (child == 0) {
        ::dup2(pipe[1], STDOUT_FILENO);
        ::close(pipe[0]);
        ::close(pipe[1]);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        const char* const argv[] = {"tavik-pkginfo", "--registered", file.c_str(), nullptr};
        ::execv("/proc/self/exe", const_cast<char* const*>(argv));
        // Reached only when execv fails, since on success it does not return. _exit skips the exit
        // handlers and buffered output copied from the parent; the parent reports status 127.
        std::cerr << "tavik-pkginfo: cannot run itself: " << std::strerror(errno) << "\n";
        ::_exit(127);
    }
    ::close(pipe[1]);
    // The parent has just closed its own write end; while that stayed open, read would never see
    // the end of the data.
    std::string output;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(pipe[0], buffer, sizeof buffer);
        // A signal can interrupt read before data arrives; without the retry the output would be
        // cut short.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe[0]);
    // Waiting comes after reading: a child with more output than the pipe holds blocks until
    // someone reads it, and waiting first would leave both processes stuck.
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // `why` is set alongside the output, not in place of it, so the caller can still look for an
    // error line the child wrote.
    if (WIFSIGNALED(status))
        why = "loading it ended the process that loaded it with signal " + std::to_string(WTERMSIG(status));
    else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        why = "the process that loaded it ended with status " + std::to_string(WEXITSTATUS(status));
    return output;
}

// The declared value of each property an app object has, in the registered object's order:
// the declared one where it is declared, otherwise a new app object's; glyphs as BitmapText.
std::vector<std::pair<std::string, std::string>> DeclaredProperties(const TDeclaredAppObject& declared,
                                                                    const std::string& file,
                                                                    std::vector<std::string>& problems,
                                                                    const std::string& where) {
    // The defaults come from a plain TAppObject made in this process, whatever class is declared,
    // because the package itself is not loaded here.
    Tavik::TAppObjects fresh(nullptr, Tavik::ItemClassOf<Tavik::TAppObject>);
    std::vector<std::pair<std::string, std::string>> properties = RegisteredProperties(fresh.Add());
    for (const auto& [name, value] : declared.Properties) {
        std::string text = value;
        std::string base = name;
        try {
            Tavik::TBitmap bitmap;
            // Both spellings end up as the property Glyph: "Glyph" names a resource to read from
            // the package file, while "Glyph.Data" holds the image stream itself in hexadecimal.
            if (name == "Glyph") {
                const std::string record = Tavik::ReadPackageResource(file, value);
                bitmap.LoadFromRecord({reinterpret_cast<const std::uint8_t*>(record.data()), record.size()},
                                      value);
                text = BitmapText(bitmap);
            } else if (name == "Glyph.Data") {
                base = "Glyph";
                const std::vector<std::uint8_t> bytes = FromHex(value);
                bitmap.LoadFromStream(bytes);
                text = BitmapText(bitmap);
            }
        } catch (const Tavik::Exception& e) {
            // The default stays in place for a glyph that cannot be read, so CompareObject may
            // report a Glyph difference as well.
            problems.push_back(where + ": its declared " + base + " cannot be read: " + e.Message);
            continue;
        }
        const auto it = std::find_if(properties.begin(), properties.end(),
                                     [&](const auto& p) { return p.first == base; });
        // A declared name that a plain app object does not publish is left out of the result.
        if (it != properties.end())
            it->second = text;
    }
    return properties;
}

std::string Quoted(const std::string& text) {
    return "'" + Printable(text) + "'";
}

// Adds every difference found for one pair of app objects; a different class or a missing
// registration does not stop the properties from being compared.
void CompareObject(const TDeclaredAppObject& declared, const TDeclaredAppObject& registered,
                   bool isRegistered, const std::string& file, const std::string& where,
                   std::vector<std::string>& problems) {
    if (declared.ClassName != registered.ClassName)
        problems.push_back(where + ": declared of class " + declared.ClassName + ", registered of class " +
                           registered.ClassName);
    if (!isRegistered)
        problems.push_back(where + ": declared, and the package does not register it (RegisterObject)");
    const auto expected = DeclaredProperties(declared, file, problems, where);
    for (const auto& property : registered.Properties) {
        const std::string& name = property.first;
        const std::string& value = property.second;
        const auto it =
            std::find_if(expected.begin(), expected.end(), [&](const auto& p) { return p.first == name; });
        // Properties without an expected value, such as those only a derived class publishes, are
        // passed over, not reported.
        if (it == expected.end() || it->second == value)
            continue;
        // Glyph texts are long hexadecimal strings, so words replace them. Declared empty and
        // registered filled reads "declared none, registered an image"; two different images read
        // "declared an image, registered another image".
        if (name == "Glyph")
            problems.push_back(where + ": Glyph declared " + (it->second.empty() ? "none" : "an image") +
                               ", registered " +
                               (value.empty()        ? "none"
                                : it->second.empty() ? "an image"
                                                     : "another image"));
        else
            problems.push_back(where + ": " + name + " declared " + Quoted(it->second) + ", registered " +
                               Quoted(value));
    }
}

// Services are compared by presence alone, so order and repeats make no difference. App objects
// have no name to match and are paired by position.
void CompareClient(const TDeclaredClient& declared, const TDeclaredClient& registered,
                   const std::vector<bool>& isRegistered, const std::string& file,
                   std::vector<std::string>& problems) {
    const std::string client = "client " + Printable(declared.Name);
    for (const std::string& s : declared.Services)
        if (std::find(registered.Services.begin(), registered.Services.end(), s) == registered.Services.end())
            problems.push_back(client + ": service " + Quoted(s) + " declared, not registered");
    for (const std::string& s : registered.Services)
        if (std::find(declared.Services.begin(), declared.Services.end(), s) == declared.Services.end())
            problems.push_back(client + ": service " + Quoted(s) + " registered, not declared");
    // With three declared and two registered, objects 0 and 1 are compared and object 2 is
    // reported as declared, not registered. One extra object at the front therefore shifts every
    // later pair.
    const std::size_t common = std::min(declared.AppObjects.size(), registered.AppObjects.size());
    for (std::size_t i = 0; i < common; ++i)
        CompareObject(declared.AppObjects[i], registered.AppObjects[i], isRegistered[i], file,
                      client + ": app object " + std::to_string(i), problems);
    for (std::size_t i = common; i < declared.AppObjects.size(); ++i)
        problems.push_back(client + ": app object " + std::to_string(i) + " declared, not registered");
    for (std::size_t i = common; i < registered.AppObjects.size(); ++i)
        problems.push_back(client + ": app object " + std::to_string(i) + " registered, not declared");
}

} // namespace

const char* ActivationName(Tavik::TPackageActivation activation) {
    return activation == Tavik::paOnDemand ? "on-demand" : "at-start";
}

void PrintDeclarations(std::ostream& out, const TPackageDeclarations& declarations) {
    for (const TDeclaredClient& client : declarations.Clients) {
        out << "  client: " << Printable(client.Name) << "\n";
        for (const std::string& service : client.Services)
            out << "    services: " << Printable(service) << "\n";
        for (const TDeclaredAppObject& object : client.AppObjects) {
            out << "    appObject " << object.Index << ": " << Printable(object.ClassName) << "\n";
            for (const auto& [name, value] : object.Properties)
                out << "      " << Printable(name) << ": " << Printable(value) << "\n";
        }
    }
}

std::vector<std::string> CompareDeclared(const Tavik::TPackageInfo& info) {
    std::string why;
    const std::string output = RunChild(info.FileName, why);
    const TRegistered registered = ParseRegistered(output);
    // Checked before `why`: a load that throws sets both, and the exception's message says more
    // than exit status 1.
    if (!registered.Error.empty())
        return {"cannot be loaded: " + Printable(registered.Error)};
    // Lines from a child that ended badly may be incomplete, so they are not compared.
    if (!why.empty())
        return {"cannot be loaded: " + why};
    std::vector<std::string> problems;
    const auto& declared = info.Declarations.Clients;
    const auto& loaded = registered.Clients.Clients;
    std::vector<bool> matched(loaded.size(), false);
    for (const TDeclaredClient& client : declared) {
        const auto it = std::find_if(loaded.begin(), loaded.end(), [&](const TDeclaredClient& c) {
            // Skipping clients already taken pairs equal names one to one: of two declared clients
            // with the same name, the second gets the second registered one, or is reported if
            // there is none. The element's offset from data() is its index in `matched`.
            return c.Name == client.Name && !matched[static_cast<std::size_t>(&c - loaded.data())];
        });
        if (it == loaded.end()) {
            problems.push_back("client " + Printable(client.Name) + ": declared, not registered");
            continue;
        }
        const auto at = static_cast<std::size_t>(it - loaded.begin());
        matched[at] = true;
        CompareClient(client, *it, registered.Registered[at], info.FileName, problems);
    }
    for (std::size_t i = 0; i < loaded.size(); ++i)
        if (!matched[i])
            problems.push_back("client " + Printable(loaded[i].Name) + ": registered, not declared");
    return problems;
}

int ListRegistered(int argc, char** argv, const std::string& file) {
    QApplication application(argc, argv);
    TErrorDialogs dialogs;
    // Installed before the load, so that message boxes raised by the package's code while loading
    // already go to standard error.
    Tavik::SetDialogBackend(&dialogs);
    int status = 0;
    try {
        // Lives inside the try block, so it is destroyed before the handlers run and before the
        // dialog backend is removed.
        Tavik::TDynBPLServer server(nullptr);
        const Tavik::PPackageRec record = server.LoadCustomPackage(file, "Packages");
        for (int c = 0; c < record->Clients->Count(); ++c) {
            auto* client = static_cast<Tavik::TDynBPLClient*>(record->Clients->Items(c));
            // A client's line must come before its services and objects, and an object's line
            // before its properties, since the parser attaches by order.
            std::cout << "client\t" << Escaped(client->Name()) << "\n";
            for (int s = 0; s < client->Services().Count(); ++s)
                std::cout << "service\t" << Escaped(client->Services()[s]) << "\n";
            for (int i = 0; i < client->AppObjects()->Count(); ++i) {
                Tavik::TAppObject* object = client->AppObjects()->GetObject(i);
                const Tavik::TClassInfo* info = Tavik::GetClassInfo(object);
                std::cout << "object\t" << Escaped(info != nullptr ? info->ClassName() : object->ClassName())
                          << "\t" << (object->Registered() ? "1" : "0") << "\n";
                for (const auto& [name, value] : RegisteredProperties(object))
                    std::cout << "property\t" << Escaped(name) << "\t" << Escaped(value) << "\n";
            }
        }
        // Sends the lines before the server is destroyed at the end of this block, so they are out
        // even if that ends the process.
        std::cout.flush();
    } catch (const Tavik::Exception& e) {
        std::cout << "error\t" << Escaped(e.Message) << "\n";
        // The nonzero status also marks failures whose error line the parser ignores because
        // clients came first.
        status = 1;
    } catch (const std::exception& e) {
        std::cout << "error\t" << Escaped(e.what()) << "\n";
        status = 1;
    }
    // The backend is a local object, so the framework must let go of its pointer before this
    // function returns.
    Tavik::SetDialogBackend(nullptr);
    std::cout.flush();
    return status;
}

} // namespace TavikTools
