/*
 * Turns the text of a package's form records and of its DECLARATIONS record into plain
 * descriptions of clients and app objects, without creating any component. Both entry points parse
 * the text into object nodes and hand nodes of the client class to ReadClient, which passes the
 * properties of each collection item on to ReadAppObjectProperty. A TSource travels along and
 * decides how strict the reading is. Syntax errors are thrown as TSyntaxError and become a
 * returned text at the two entry points, which then leave no client of the failed text in the
 * caller's list.
 */
#include <tavik/platform/packagefiles/PackageDeclarations_i.h>

#include <tavik/platform/base/SysUtils.h>
#include <tavik/platform/forms/FormParser_i.h>
#include <tavik/platform/forms/Forms.h>

#include <array>
#include <cstdint>
#include <limits>

namespace Tavik::PackageFile {

using namespace FormSyntax;

namespace {

// What a declared property holds, and so which value it takes.
enum TDeclaredKind : std::uint8_t { dkString, dkType, dkReference, dkGlyph, dkInteger, dkBoolean, dkEvent };

// One row of the table ReadAppObjectProperty searches. Name is also the spelling under which a
// value is kept, whatever letter case the text used.
struct TDeclaredProperty {
    const char* Name;
    TDeclaredKind Kind;
};

// The published properties of an app object, in the order its class publishes them.
constexpr std::array<TDeclaredProperty, 14> AppObjectProperties{{
    {"MenuPath", dkString},
    {"Text", dkString},
    {"Category", dkString},
    {"Caption", dkString},
    {"ObjectType", dkType},
    {"CustomType", dkString},
    {"Component", dkReference},
    {"Glyph", dkGlyph},
    {"ImageList", dkReference},
    {"ImageIndex", dkInteger},
    {"Enabled", dkBoolean},
    {"Visible", dkBoolean},
    {"Checked", dkBoolean},
    {"OnExecute", dkEvent},
}};

// The values of ObjectType, by ordinal.
constexpr std::array<const char*, 10> AppObjectTypes{
    "otCommand",    "otConfig",  "otCustom", "otDockedForm", "otEmbeddedForm",
    "otMainObject", "otManager", "otMenu",   "otView",       "otPath"};

constexpr char ClientClass[] = "TDynBPLClient";
// Given to every app object read here; the items of a collection are not asked for a class.
constexpr char AppObjectClass[] = "TAppObject";

// Where a declaration is read from: a form record streams more than is declared, a
// DECLARATIONS record holds only what is.
struct TSource {
    // When true, a repeated app object property and an unknown client property are refused; when
    // false, the first is overwritten and the second skipped.
    bool Declarations = false;
    // Borrowed from the caller of AddDeclarationRecord. It stays null for a form, which is refused
    // before the one place that calls it.
    const std::function<bool(std::string_view)>* IsBitmap = nullptr;
};

// Writes two digits per byte, the high half first: the byte 0x4E gives 4 and 14, so "4E".
std::string Hex(std::string_view bytes) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        // A plain char may be signed; without the cast a byte from 0x80 up would give a negative
        // index into Digits.
        const auto byte = static_cast<unsigned char>(c);
        text += Digits[byte >> 4];
        text += Digits[byte & 15];
    }
    return text;
}

// Being noreturn, it may end a switch case or a function that returns a value without a return
// after it.
[[noreturn]] void Fail(int line, const std::string& item, const std::string& reason) {
    throw TSyntaxError{line, item, reason};
}

// Reports the line of the value, which can differ from the line on which the property's name
// stands.
void Expect(const TPropertyNode& prop, const std::string& item, TValueNode::TKind kind, const char* takes) {
    if (prop.Value.Kind != kind)
        Fail(prop.Value.Line, item,
             prop.Name + " takes " + takes + ", not " + ValueKindName(prop.Value.Kind));
}

// Declares `name` (a property of `base`'s name, Glyph.Data of Glyph) as `value`: where the
// property was given before, a form's later value counts, as the form reader takes it, and
// a declaration is refused.
void Declare(TDeclaredAppObject& object, const std::string& base, std::string name, std::string value,
             const TPropertyNode& prop, const std::string& item, const TSource& source) {
    // The base Glyph matches the entries Glyph and Glyph.Data. Asking for the end or a dot after
    // it keeps a longer name that merely begins with the base from matching.
    for (auto& [known, old] : object.Properties)
        if (known.compare(0, base.size(), base) == 0 &&
            (known.size() == base.size() || known[base.size()] == '.')) {
            if (source.Declarations)
                Fail(prop.Line, item, base + " is declared twice");
            // Overwriting in place keeps the entry where the property first appeared, so the order
            // of Properties does not change.
            known = std::move(name);
            old = std::move(value);
            return;
        }
    object.Properties.emplace_back(std::move(name), std::move(value));
}

// Finds the property in the table, checks its suffix, then lets its kind decide which sort of
// value is accepted and how it is written as text for Declare. Whatever does not fit ends in Fail,
// so an entry is added only for a checked value.
void ReadAppObjectProperty(const TPropertyNode& prop, const std::string& item, const TSource& source,
                           TDeclaredAppObject& object) {
    const TDeclaredProperty* declared = nullptr;
    for (const TDeclaredProperty& p : AppObjectProperties)
        if (AnsiSameText(prop.Name, p.Name))
            declared = &p;
    if (declared == nullptr)
        Fail(prop.Line, item, "an app object has no property " + prop.Name);
    // From here on the table's spelling is used: "caption" in the text is stored and reported as
    // "Caption".
    const std::string name = declared->Name;
    // Glyph.Data is the only dotted name accepted; Caption.Data or Glyph.Width ends here.
    if (!prop.Suffix.empty() && !(declared->Kind == dkGlyph && AnsiSameText(prop.Suffix, "Data")))
        Fail(prop.Line, item, "an app object has no property " + name + "." + prop.Suffix);
    const TValueNode& value = prop.Value;
    switch (declared->Kind) {
    case dkString:
        Expect(prop, item, TValueNode::vkString, "a string");
        Declare(object, name, name, value.Text, prop, item, source);
        return;
    case dkType:
        Expect(prop, item, TValueNode::vkIdent, "an identifier");
        // Stores the table's spelling and not the text's, so "otcommand" is kept as "otCommand"
        // and readers can compare exactly.
        for (const char* type : AppObjectTypes)
            if (AnsiSameText(value.Text, type)) {
                Declare(object, name, name, type, prop, item, source);
                return;
            }
        // Fail throws, so control does not run on into the next case although no return stands
        // here.
        Fail(value.Line, item, value.Text + " is no TAppObjectType (otCommand, otMenu, ...)");
    case dkReference:
        Expect(prop, item, TValueNode::vkIdent, "the name of a component");
        // nil: no component, which a new app object has.
        if (!AnsiSameText(value.Text, "nil"))
            Declare(object, name, name, value.Text, prop, item, source);
        return;
    case dkGlyph:
        // A suffix that got past the check above can only be Data. Both kinds of record may give
        // the bytes this way.
        if (!prop.Suffix.empty()) {
            Expect(prop, item, TValueNode::vkBinary, "binary data { }");
            Declare(object, name, name + ".Data", Hex(value.Text), prop, item, source);
            return;
        }
        // This must stay ahead of the call of IsBitmap below, which is null when a form is read.
        if (!source.Declarations)
            Fail(prop.Line, item, "a form gives a glyph as Glyph.Data = { ... }");
        Expect(prop, item, TValueNode::vkString, "the name of a bitmap resource of the package");
        // Checking the name here gives a missing bitmap a line number in the message, instead of
        // leaving an unusable glyph name in the result.
        if (!(*source.IsBitmap)(value.Text))
            Fail(value.Line, item, "the package has no bitmap resource " + QuotedForMessage(value.Text));
        Declare(object, name, name, value.Text, prop, item, source);
        return;
    case dkInteger:
        Expect(prop, item, TValueNode::vkInteger, "a whole number");
        // The value is kept as text, so the range has to be checked here: 2147483647 is accepted,
        // 2147483648 is refused.
        if (value.Integer < std::numeric_limits<std::int32_t>::min() ||
            value.Integer > std::numeric_limits<std::int32_t>::max())
            Fail(value.Line, item, std::to_string(value.Integer) + " does not fit in 32 bits");
        Declare(object, name, name, std::to_string(value.Integer), prop, item, source);
        return;
    case dkBoolean:
        Expect(prop, item, TValueNode::vkIdent, "True or False");
        // True and False are parsed as identifiers, so their letter case is free in the text and
        // made uniform in the result.
        if (AnsiSameText(value.Text, "True"))
            Declare(object, name, name, "True", prop, item, source);
        else if (AnsiSameText(value.Text, "False"))
            Declare(object, name, name, "False", prop, item, source);
        else
            Fail(value.Line, item, name + " takes True or False, not " + value.Text);
        return;
    // The kind of value is still checked, so a handler written as a quoted string is an error even
    // though nothing is stored.
    case dkEvent:
        // A handler is code: not declared.
        Expect(prop, item, TValueNode::vkIdent, "the name of a handler");
        return;
    }
}

// Fills a local client and appends it only after its last property, so an error on the way adds
// nothing to declarations.
void ReadClient(const TObjectNode& node, const std::string& path, const TSource& source,
                TPackageDeclarations& declarations) {
    TDeclaredClient client;
    client.Name = node.Name;
    for (const TPropertyNode& prop : node.Properties) {
        // The place named in messages, such as "Notes.Services.Strings" for a client called Notes.
        const std::string item = path + "." + prop.Name + (prop.Suffix.empty() ? "" : "." + prop.Suffix);
        // Services may be written with or without the suffix Strings; both take the same list.
        if (AnsiSameText(prop.Name, "Services") &&
            (prop.Suffix.empty() || AnsiSameText(prop.Suffix, "Strings"))) {
            Expect(prop, item, TValueNode::vkList, "a list ( )");
            client.Services = prop.Value.List;
        } else if (AnsiSameText(prop.Name, "AppObjects") && prop.Suffix.empty()) {
            Expect(prop, item, TValueNode::vkItems, "a collection < >");
            // A second AppObjects collection replaces the first, and its indexes start at 0 again.
            client.AppObjects.clear();
            for (const TItemNode& itemNode : prop.Value.Items) {
                // The reference holds until the next emplace_back, which comes only in the next
                // round, after this item is done.
                TDeclaredAppObject& object = client.AppObjects.emplace_back();
                object.ClassName = AppObjectClass;
                // The object is already in the vector, so the first one sees size 1 and gets index
                // 0.
                object.Index = static_cast<int>(client.AppObjects.size() - 1);
                const std::string itemPath = path + ".AppObjects[" + std::to_string(object.Index) + "]";
                for (const TPropertyNode& itemProp : itemNode.Properties)
                    ReadAppObjectProperty(itemProp,
                                          itemPath + "." + itemProp.Name +
                                              (itemProp.Suffix.empty() ? "" : "." + itemProp.Suffix),
                                          source, object);
            }
        } else if (source.Declarations) {
            Fail(prop.Line, item, "a declared client gives its Services and AppObjects only");
        }
    }
    declarations.Clients.push_back(std::move(client));
}

// The clients of a form's tree, in stream order.
void ReadFormObject(const TObjectNode& node, const std::string& path, TPackageDeclarations& declarations) {
    // Visits the object before its children, and goes on into the children of a client too, so a
    // client nested in another is found. The recursion is as deep as the parsed tree, for which
    // Parse was given MaxFormDepth.
    if (AnsiSameText(node.ClassName, ClientClass))
        ReadClient(node, path, TSource{}, declarations);
    for (const auto& child : node.Children) {
        // An object without a name appears in paths by its class in brackets, as in "(TPanel)".
        const std::string self = child->Name.empty() ? "(" + child->ClassName + ")" : child->Name;
        ReadFormObject(*child, path.empty() ? self : path + "." + self, declarations);
    }
}

std::string Message(const TSyntaxError& error) {
    return "line " + std::to_string(error.Line) + ": " + (error.Item.empty() ? "" : error.Item + ": ") +
           error.Reason;
}

} // namespace

std::string AddFormDeclarations(std::string_view text, TPackageDeclarations& declarations) {
    // Tested before the size, so a long text of some other syntax counts as no form and not as a
    // form that is too large.
    if (!StartsAsForm(text))
        return {};
    if (text.size() > MaxFormSize)
        return "the form of " + std::to_string(text.size()) + " bytes is larger than a form can be (" +
               std::to_string(MaxFormSize) + " bytes)";
    // The clients are gathered here first; the caller's list is touched only once the whole form
    // has been read.
    TPackageDeclarations read;
    try {
        const std::unique_ptr<TObjectNode> root = Parse(text, MaxFormDepth);
        // Usually the root is the module that owns the clients; the paths of the objects
        // inside it start with their own names.
        if (AnsiSameText(root->ClassName, ClientClass))
            ReadClient(*root, root->Name.empty() ? "(" + root->ClassName + ")" : root->Name, TSource{}, read);
        // Calling ReadFormObject on the root would put the root's name in front of every path, so
        // the root is tested above and the walk starts at its children.
        for (const auto& child : root->Children)
            ReadFormObject(*child, child->Name.empty() ? "(" + child->ClassName + ")" : child->Name, read);
    } catch (const TSyntaxError& error) {
        return Message(error);
    }
    for (TDeclaredClient& client : read.Clients)
        declarations.Clients.push_back(std::move(client));
    return {};
}

// Appends straight to the caller's list, because the test for repeated names has to see both the
// clients of the forms and those read earlier from this same text.
std::string AddDeclarationRecord(std::string_view text, const std::function<bool(std::string_view)>& isBitmap,
                                 TPackageDeclarations& declarations) {
    if (text.size() > MaxFormSize)
        return "the declarations of " + std::to_string(text.size()) +
               " bytes are larger than a form can be (" + std::to_string(MaxFormSize) + " bytes)";
    // Marks where this record's clients begin, for taking them back after an error.
    const std::size_t before = declarations.Clients.size();
    try {
        // Holds the address of the parameter, which lives as long as this call and so longer than
        // source.
        const TSource source{true, &isBitmap};
        for (const auto& node : ParseObjects(text, MaxFormDepth)) {
            const std::string path = node->Name.empty() ? "(" + node->ClassName + ")" : node->Name;
            if (!AnsiSameText(node->ClassName, ClientClass))
                Fail(node->Line, path,
                     "the declarations hold objects of class TDynBPLClient only, not " + node->ClassName);
            if (node->Name.empty())
                Fail(node->Line, path, "a declared client has a name: object Name: TDynBPLClient");
            // Notes and NOTES count as the same name. A form's client without a name cannot clash,
            // since an empty name was refused just before.
            for (const TDeclaredClient& other : declarations.Clients)
                if (AnsiSameText(other.Name, node->Name))
                    Fail(node->Line, path,
                         "the package declares a client named " + QuotedForMessage(other.Name) + " already");
            // A client in a form may hold children, which ReadFormObject walks; here nothing would
            // read them, so they are an error.
            if (!node->Children.empty())
                Fail(node->Children.front()->Line, path, "a declared client holds no objects");
            ReadClient(*node, path, source, declarations);
        }
    } catch (const TSyntaxError& error) {
        // Drops the clients appended before the error and leaves those that were there when the
        // call began.
        declarations.Clients.resize(before);
        return Message(error);
    }
    return {};
}

} // namespace Tavik::PackageFile
