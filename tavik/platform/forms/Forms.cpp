/*
 * Reads the text of a form into a live tree of components and writes such a tree back as text.
 * ParseForm first turns the text into nodes, so malformed text fails before a component is
 * changed. ReadInto then runs a TReader, which creates components and sets properties, resolves
 * references by name, calls Loaded, and undoes its additions if a step throws. Faults travel
 * inside as TBuildError and leave as EReadError with the source name. TWriter checks the names of
 * the tree before it produces text. TFormHandlers links the two directions: reading records the
 * handler name for an event's path, writing looks it up by the same path.
 */
#include <tavik/platform/forms/Forms.h>

#include <tavik/platform/components/Collection.h>
#include <tavik/platform/containers/StringList.h>
#include <tavik/platform/forms/FormParser_i.h>
#include <tavik/platform/graphics/Graphics.h>
#include <tavik/platform/typeinfo/TypInfo.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <span>

namespace Tavik {

using namespace FormSyntax;

namespace {

std::string ReadErrorMessage(const std::string& source, int line, const std::string& item,
                             const std::string& reason) {
    std::string message = source.empty() ? std::string() : source + ": ";
    message += "line " + IntToStr(line) + ": ";
    if (!item.empty())
        message += item + ": ";
    return message + reason;
}

// A component's class as messages show it: the table's name, or the C++ class without one.
std::string ClassOf(const TObject* object) {
    const TClassInfo* info = GetClassInfo(object);
    return info != nullptr ? info->ClassName() : object->ClassName();
}

/// A fault found while building, before it is given the form's source name.
struct TBuildError {
    int Line;
    std::string Item;
    std::string Reason;
};

// Marked as not returning, so callers can test a pointer, call Fail, and use the pointer
// afterwards without a return in between.
[[noreturn]] void Fail(int line, const std::string& item, const std::string& reason) {
    throw TBuildError{line, item, reason};
}

// Runs `step` and turns whatever error it raises into a fault of the form at `line`.
template <class Step> void Guarded(int line, const std::string& item, Step&& step) {
    try {
        step();
    } catch (const TBuildError&) {
        throw;
    } catch (const Exception& error) {
        Fail(line, item, error.Message);
    } catch (const std::exception& error) {
        Fail(line, item, error.what());
    }
}

// One form being read into its root: what has been made so far, to finish it or take it all
// back.
class TReader {
public:
    TReader(TComponent* root, TFormHandlers* handlers, bool checkRootClass)
        : FRoot(root), FHandlers(handlers), FCheckRootClass(checkRootClass) {}

    // The three steps depend on their order. References can be resolved only when all components
    // of the form exist, and Loaded may run only when the references are set. Bindings are handed
    // to FHandlers after the steps have succeeded, so a failed read records none.
    void Read(const TObjectNode& node) {
        try {
            ReadRoot(node);
            ResolveReferences();
            FinishLoading();
        } catch (...) {
            TakeBack();
            throw;
        }
        if (FHandlers != nullptr)
            for (auto& [path, handler] : FBindings)
                FHandlers->Bind(path, handler);
    }

private:
    // A component reference met while reading, kept until the whole tree exists. Line and Item are
    // stored with it so that a name that is not found is reported at the property and not at the
    // end of the form.
    struct TReference {
        TObject* Object;
        const TPropInfo* Prop;
        std::string Target;
        int Line;
        std::string Item;
    };

    void ReadRoot(const TObjectNode& node) {
        const std::string item = node.Name.empty() ? "(" + node.ClassName + ")" : node.Name;
        // Checked before BeginLoading and before FRootLoading is set, so a form of the wrong class
        // is refused with the root unchanged and nothing for TakeBack to undo.
        if (FCheckRootClass && !IsFormClassOf(FRoot, node.ClassName))
            Fail(node.Line, item,
                 "the form describes a " + node.ClassName + ", which " + QuotedForMessage(FRoot->Name()) +
                     " (" + FRoot->ClassName() + ") is not");
        FRootLine = node.Line;
        FRoot->BeginLoading();
        // Set only once BeginLoading has returned. From here until FinishLoading clears it, a
        // failure obliges TakeBack to end the root's loading state.
        FRootLoading = true;
        if (!node.Name.empty())
            Guarded(node.Line, item, [&] { FRoot->SetName(node.Name); });
        // Components the root made itself are part of the tree: references may name them, and
        // the form may not bring a second one of the same name.
        AddName(FRoot, node.Line, item);
        // Has to run before ReadBody: the names found here are what ReadChild compares new objects
        // with, and components made from the form are entered one by one through AddName instead.
        AddExisting(FRoot);
        ReadBody(FRoot, node, std::string());
    }

    // Goes through the whole tree of owners, not just the root's direct components, since names
    // are looked up in one flat map. Unnamed components are skipped, but those they own are still
    // visited. emplace keeps an entry that is already there, so the first component met under a
    // name is the one references find.
    void AddExisting(TComponent* owner) {
        for (int i = 0; i < owner->ComponentCount(); ++i) {
            TComponent* child = owner->Components(i);
            if (!child->Name().empty())
                FNames.emplace(LowerCase(child->Name()), child);
            AddExisting(child);
        }
    }

    // Enters the name the component really has after SetName, in lower case, so "Button1" and
    // "BUTTON1" collide. Entering the same component twice is no fault; a different one under the
    // same name is.
    void AddName(TComponent* component, int line, const std::string& item) {
        if (component->Name().empty())
            return;
        auto [it, added] = FNames.emplace(LowerCase(component->Name()), component);
        if (!added && it->second != component)
            Fail(line, item,
                 "the form has a component named " + QuotedForMessage(component->Name()) + " already");
    }

    // `path`: the object's path in the form, "" for the root.
    void ReadBody(TComponent* object, const TObjectNode& node, const std::string& path) {
        for (const TPropertyNode& prop : node.Properties)
            ReadProperty(object, prop, path);
        for (const auto& child : node.Children)
            ReadChild(object, *child, path);
    }

    // Creates one object of the form with `owner` as its owner and reads its contents, recursing
    // through ReadBody. Paths leave out the root's name: a Button inside a Panel of the root is
    // "Panel.Button", and without a name it is "Panel.(TButton)".
    void ReadChild(TComponent* owner, const TObjectNode& node, const std::string& ownerPath) {
        const std::string self = node.Name.empty() ? "(" + node.ClassName + ")" : node.Name;
        const std::string path = ownerPath.empty() ? self : ownerPath + "." + self;
        if (!node.Name.empty()) {
            // Tested before the class is created, so a duplicate is refused without running a
            // constructor. AddName tests again later with the name the component ends up with.
            if (auto it = FNames.find(LowerCase(node.Name)); it != FNames.end())
                Fail(node.Line, path,
                     "the form has a component named " + QuotedForMessage(it->second->Name()) + " already");
        }
        const TClassInfo* cls = GetClass(node.ClassName);
        if (cls == nullptr)
            Fail(node.Line, path, "class " + node.ClassName + " is not registered (RegisterClass)");
        if (!cls->CanCreate())
            Fail(node.Line, path, "class " + cls->ClassName() + " cannot be created by name");
        TComponent* child = nullptr;
        Guarded(node.Line, path, [&] { child = cls->Create(owner); });
        // Recorded directly after creation and before anything else that can fail is done with the
        // child, so that TakeBack finds it. A parent is entered before its children, which makes
        // this the order in which Loaded is called as well.
        FCreated.push_back({child, node.Line, path});
        if (owner == FRoot)
            FTopCreated.push_back(child);
        child->BeginLoading();
        // The name comes first: app objects compose their identifiers from their owner's name.
        if (!node.Name.empty()) {
            Guarded(node.Line, path, [&] { child->SetName(node.Name); });
            AddName(child, node.Line, path);
        }
        ReadBody(child, node, path);
    }

    // Looks up a property by name and checks the suffix against its kind: "Lines.Strings" fits
    // only a string list and "Glyph.Data" only a class property. The suffix may be left out, as
    // the kind of the property decides how the value is read. Never returns without a property;
    // both faults go through Fail.
    const TPropInfo& FindProperty(TObject* object, const TPropertyNode& prop, const std::string& item,
                                  const std::string& objectItem) {
        const TClassInfo* info = GetClassInfo(object);
        const TPropInfo* found = info != nullptr ? info->FindProperty(prop.Name) : nullptr;
        const std::string what = objectItem.empty() ? "the root" : objectItem;
        if (found == nullptr)
            Fail(prop.Line, item, what + " (" + ClassOf(object) + ") has no property " + prop.Name);
        if (!prop.Suffix.empty()) {
            const bool fits = (found->Kind == tkStringList && AnsiSameText(prop.Suffix, "Strings")) ||
                              (found->Kind == tkClass && AnsiSameText(prop.Suffix, "Data"));
            if (!fits)
                Fail(prop.Line, item,
                     what + " (" + ClassOf(object) + ") has no property " + prop.Name + "." + prop.Suffix);
        }
        return *found;
    }

    // Compares the parsed kind of the value with the one the property needs, before a setter is
    // called. The fault is reported at the value's line, which can be a later one than the
    // property's.
    void Expect(const TPropertyNode& prop, const TPropInfo& info, const std::string& item,
                TValueNode::TKind kind, const char* takes) {
        if (prop.Value.Kind != kind)
            Fail(prop.Value.Line, item,
                 "the " + TypeKindName(info.Kind) + " property " + info.Name + " (" + info.TypeName +
                     ") takes " + takes + ", not " + ValueKindName(prop.Value.Kind));
    }

    // `path`: the object's path ("" for the root), of which properties are named.
    void ReadProperty(TObject* object, const TPropertyNode& prop, const std::string& path) {
        // This path serves for messages and, for events, as the key of the binding. TWriter
        // composes its paths in the same way, for example "Grid.Columns[0].OnClick", and a change
        // on one side alone would make BoundHandler miss.
        std::string item = path.empty() ? prop.Name : path + "." + prop.Name;
        if (!prop.Suffix.empty())
            item += "." + prop.Suffix;
        const TPropInfo& info = FindProperty(object, prop, item, path);
        // Only for components: ReadChild and ReadRoot set the name earlier and enter it in FNames,
        // and a rename here would leave the map with the old one. A collection item may have an
        // ordinary property called Name.
        if (dynamic_cast<TComponent*>(object) != nullptr && AnsiSameText(info.Name, "Name"))
            Fail(prop.Line, item, "a component's name is given on its 'object' line");
        const TValueNode& value = prop.Value;
        switch (info.Kind) {
        case tkInteger:
            Expect(prop, info, item, TValueNode::vkInteger, "a whole number");
            Guarded(value.Line, item, [&] { SetOrdProp(object, info.Name, value.Integer); });
            return;
        case tkString:
            Expect(prop, info, item, TValueNode::vkString, "a quoted string");
            Guarded(value.Line, item, [&] { SetStrProp(object, info.Name, value.Text); });
            return;
        case tkBoolean:
            Expect(prop, info, item, TValueNode::vkIdent, "True or False");
            Guarded(value.Line, item, [&] { SetEnumProp(object, info.Name, value.Text); });
            return;
        case tkEnumeration:
            Expect(prop, info, item, TValueNode::vkIdent, "the name of a value");
            Guarded(value.Line, item, [&] { SetEnumProp(object, info.Name, value.Text); });
            return;
        case tkStringList: {
            Expect(prop, info, item, TValueNode::vkList, "a list of strings ( )");
            // A local list that ends with this case, so the setter has to take over its contents
            // and not its address.
            TStringList lines;
            for (const std::string& line : value.List)
                lines.Add(line);
            Guarded(value.Line, item, [&] { SetObjectProp(object, info.Name, &lines); });
            return;
        }
        case tkCollection:
            Expect(prop, info, item, TValueNode::vkItems, "items < >");
            ReadCollection(object, info, value, item);
            return;
        case tkComponent:
            Expect(prop, info, item, TValueNode::vkIdent, "the name of a component or nil");
            // nil needs no lookup and is set at once. This also means that a component named "nil"
            // cannot be the target of a reference.
            if (AnsiSameText(value.Text, "nil")) {
                Guarded(value.Line, item, [&] { SetObjectProp(object, info.Name, nullptr); });
                return;
            }
            // Tested here because the setter runs much later, in ResolveReferences; a read-only
            // property is thus refused before more components are created.
            if (!info.Writable())
                Fail(value.Line, item, "property " + info.Name + " is read-only");
            // The target may be declared further down in the form, so only its name is noted for
            // now.
            FReferences.push_back({object, &info, value.Text, value.Line, item});
            return;
        case tkClass:
            Expect(prop, info, item, TValueNode::vkBinary, "binary data { }");
            // The class of the property decides, not the data: TBitmap is the one class with a
            // binary form here, and TWriter::WriteClass has the same limit.
            if (info.TypeName != "TBitmap")
                Fail(value.Line, item, "a " + info.TypeName + " cannot be read from a form");
            Guarded(value.Line, item, [&] {
                TBitmap bitmap;
                // The parser keeps binary data as the characters of a string; the cast views the
                // same bytes as unsigned without copying them. They stay valid during the call
                // because the node tree outlives the reader.
                const auto* bytes = reinterpret_cast<const std::uint8_t*>(value.Text.data());
                bitmap.LoadFromStream(std::span<const std::uint8_t>(bytes, value.Text.size()), item);
                SetObjectProp(object, info.Name, &bitmap);
            });
            return;
        case tkMethod: {
            Expect(prop, info, item, TValueNode::vkIdent, "the name of a handler");
            // Without a handler table each event assignment in the form is a fault, the same as
            // one that names an unknown handler.
            const std::any* handler = FHandlers != nullptr ? FHandlers->Find(value.Text) : nullptr;
            if (handler == nullptr)
                Fail(value.Line, item, "the root publishes no handler named " + value.Text);
            try {
                SetMethodProp(object, info.Name, *handler);
            } catch (const EPropertyError&) {
                Fail(value.Line, item,
                     "handler " + value.Text + " does not fit event " + info.Name + ", which takes a " +
                         info.TypeName);
            }
            // The binding keeps the name as the root publishes it, whatever case the form used.
            std::string published = value.Text;
            for (const std::string& name : FHandlers->Names())
                if (AnsiSameText(name, value.Text))
                    published = name;
            // Held back here and passed to FHandlers by Read after success. An event has no
            // suffix, since FindProperty refuses one, so the item is the plain path that TWriter
            // looks up.
            FBindings.emplace_back(item, published);
            return;
        }
        }
    }

    // Fills the collection the object already holds; the property itself is not assigned, so it
    // need not be writable. Clearing first makes the form's items replace the present ones: three
    // existing items and two in the form leave two.
    void ReadCollection(TObject* object, const TPropInfo& info, const TValueNode& value,
                        const std::string& item) {
        auto* collection = dynamic_cast<TCollection*>(info.GetObject(object));
        if (collection == nullptr)
            Fail(value.Line, item, "the object has no collection " + info.Name);
        Guarded(value.Line, item, [&] { collection->Clear(); });
        if (object == FRoot || IsItemOfRoot(object))
            FRootCollections.push_back(collection);
        for (std::size_t i = 0; i < value.Items.size(); ++i) {
            const TItemNode& node = value.Items[i];
            // Counted from zero in the order of the form, so the first item of Columns in Grid is
            // "Grid.Columns[0]" and its properties continue that path.
            const std::string itemPath = item + "[" + IntToStr(static_cast<std::int64_t>(i)) + "]";
            TCollectionItem* element = nullptr;
            Guarded(node.Line, itemPath, [&] { element = collection->Add(); });
            for (const TPropertyNode& prop : node.Properties)
                ReadProperty(element, prop, itemPath);
        }
    }

    // Whether `object` is an item held, through collections, by the root: its items go when a
    // read fails, as the components the reader made do.
    bool IsItemOfRoot(const TObject* object) const {
        // The first component met on the way up the owners decides. An item that belongs to a
        // child component therefore gives false even though that child is in turn owned by the
        // root, and so does an object with no component above it.
        for (const auto* p = dynamic_cast<const TPersistent*>(object); p != nullptr; p = p->GetOwner())
            if (dynamic_cast<const TComponent*>(p) != nullptr)
                return p == FRoot;
        return false;
    }

    // Runs after the whole form is read, so forward references and components the root made itself
    // are both found. Case does not matter. A component of a class the property refuses comes back
    // from SetObjectProp as an error and is reported at the line of the reference.
    void ResolveReferences() {
        for (const TReference& ref : FReferences) {
            auto it = FNames.find(LowerCase(ref.Target));
            if (it == FNames.end())
                Fail(ref.Line, ref.Item, "the form has no component named " + ref.Target);
            Guarded(ref.Line, ref.Item, [&] { SetObjectProp(ref.Object, ref.Prop->Name, it->second); });
        }
    }

    // Every component is loaded before any runs Loaded, so that each sees a complete tree; the
    // root goes last and sees its components finished.
    void FinishLoading() {
        // The member itself is the loop counter, so that it holds the position when Loaded throws.
        // It counts only calls that returned: if the third of five components fails, it stays at 2
        // and TakeBack ends loading for indexes 2, 3 and 4.
        for (FLoadedCount = 0; FLoadedCount < FCreated.size(); ++FLoadedCount) {
            const TCreated& created = FCreated[FLoadedCount];
            Guarded(created.Line, created.Item, [&] { created.Component->Loaded(); });
        }
        // Cleared before the call, so that if the root's own Loaded throws, TakeBack does not end
        // its loading a second time.
        FRootLoading = false;
        Guarded(FRootLine, FRoot->Name(), [&] { FRoot->Loaded(); });
    }

    // Takes back what a failed read made: the items it added to the root's own collections, the
    // components it created (the last first), and the loading marks.
    void TakeBack() noexcept {
        for (TCollection* collection : FRootCollections) {
            try {
                collection->Clear();
            } catch (...) {
            }
        }
        // The qualified name calls the base version and bypasses overrides, so a half-read
        // component ends its loading state without running its own Loaded code. This has to come
        // before the deletions below, after which the pointers in FCreated are dead.
        for (std::size_t i = FLoadedCount; i < FCreated.size(); ++i)
            FCreated[i].Component->TComponent::Loaded();
        for (auto it = FTopCreated.rbegin(); it != FTopCreated.rend(); ++it) {
            try {
                delete *it;
            } catch (...) {
            }
        }
        if (FRootLoading)
            FRoot->TComponent::Loaded();
    }

    TComponent* FRoot;
    TFormHandlers* FHandlers;
    bool FCheckRootClass;
    // True while the root is marked as loading and this reader still has to end that.
    bool FRootLoading = false;
    struct TCreated {
        TComponent* Component;
        int Line;
        std::string Item;
    };
    int FRootLine = 1;
    std::vector<TCreated> FCreated;       // in reading order
    std::vector<TComponent*> FTopCreated; // those owned by the root, which destroy the rest
    // How many entries at the front of FCreated have finished Loaded; zero until FinishLoading
    // starts.
    std::size_t FLoadedCount = 0;
    std::map<std::string, TComponent*> FNames; // lower-case name -> component
    std::vector<TReference> FReferences;
    std::vector<TCollection*> FRootCollections;
    // Pairs of event path and handler name, waiting for the read to succeed.
    std::vector<std::pair<std::string, std::string>> FBindings;
};

std::unique_ptr<TObjectNode> ParseForm(std::string_view text, const std::string& source) {
    // Refused by size before any parsing. A text of exactly MaxFormSize still passes. The shift by
    // 20 turns bytes into MiB for the message: 1048576 becomes 1.
    if (text.size() > MaxFormSize)
        throw EReadError(source, 1, {},
                         "the form has " + IntToStr(static_cast<std::int64_t>(text.size())) +
                             " bytes, more than the " + IntToStr(MaxFormSize >> 20) + " MiB a form may have");
    try {
        return Parse(text, MaxFormDepth);
    } catch (const TSyntaxError& error) {
        throw EReadError(source, error.Line, error.Item, error.Reason);
    }
}

// The border between faults without a source and those callers see. `checkRootClass` is off only
// for a root that is still being constructed.
void ReadInto(TComponent* root, const TObjectNode& node, TFormHandlers* handlers, const std::string& source,
              bool checkRootClass = true) {
    try {
        TReader(root, handlers, checkRootClass).Read(node);
    } catch (const TBuildError& error) {
        throw EReadError(source, error.Line == 0 ? node.Line : error.Line, error.Item, error.Reason);
    }
}

// ---- writing

std::string Indent(int level) {
    return std::string(static_cast<std::size_t>(level) * 2, ' ');
}

// A string as the format quotes it: printable runs in quotes, control bytes as #NN.
std::string QuotedString(std::string_view text) {
    // The loop would produce nothing at all for an empty string, and an empty line of a string
    // list would vanish from the output.
    if (text.empty())
        return "''";
    std::string out;
    bool open = false;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            if (open)
                out += '\'';
            open = false;
            out += "#" + IntToStr(byte);
            continue;
        }
        if (!open)
            out += '\'';
        open = true;
        out += c;
        if (c == '\'')
            out += '\'';
    }
    if (open)
        out += '\'';
    return out;
}

// Meant for one call of Write, which moves the text out. The constructor has already gone through
// the names of the whole tree, so a name that cannot be written throws before any text is made.
class TWriter {
public:
    TWriter(TComponent* root, const TFormHandlers* handlers) : FRoot(root), FHandlers(handlers) {
        CollectNames(root);
    }

    std::string Write() {
        WriteObject(FRoot, 0, std::string());
        return std::move(FOut);
    }

private:
    // Names have to be unique over the whole tree, not just within one owner, as references are
    // written as bare names and the reader keeps a single map. The comparison ignores case, as the
    // reader's does.
    void CollectNames(TComponent* component) {
        const std::string& name = component->Name();
        if (!name.empty()) {
            if (!IsIdentifier(name))
                throw EWriteError("Cannot write the form of " + QuotedForMessage(FRoot->Name()) +
                                  ": the name " + QuotedForMessage(name) + " is not an identifier");
            auto [it, added] = FNames.emplace(LowerCase(name), component);
            if (!added)
                throw EWriteError("Cannot write the form of " + QuotedForMessage(FRoot->Name()) +
                                  ": two of its components are named " + QuotedForMessage(name));
        }
        for (int i = 0; i < component->ComponentCount(); ++i)
            CollectNames(component->Components(i));
    }

    // Whether a reference to `component` can be found again by name. The pointer is compared too,
    // since a component outside the tree may carry the same name as one inside.
    bool InTree(const TComponent* component) const {
        if (component == nullptr || component->Name().empty())
            return false;
        auto it = FNames.find(LowerCase(component->Name()));
        return it != FNames.end() && it->second == component;
    }

    void WriteObject(TComponent* component, int level, const std::string& path) {
        const TClassInfo* info = GetClassInfo(component);
        if (info == nullptr)
            throw EWriteError("Cannot write " + QuotedForMessage(component->Name()) + " (" +
                              component->ClassName() + "): its class publishes no properties");
        // The root is written with its C++ class, which may be one that has no table of its own;
        // IsFormClassOf accepts that name when the form is read back. Other objects get the name
        // of their table, because the reader creates them through GetClass.
        const std::string cls = component == FRoot ? component->ClassName() : info->ClassName();
        FOut += Indent(level) + "object ";
        FOut += component->Name().empty() ? cls : component->Name() + ": " + cls;
        FOut += '\n';
        // Properties come before the child objects, the same order in which the reader applies
        // them.
        WriteProperties(component, *info, level + 1, path);
        for (int i = 0; i < component->ComponentCount(); ++i) {
            TComponent* child = component->Components(i);
            const std::string self = child->Name().empty() ? "(" + ClassOf(child) + ")" : child->Name();
            WriteObject(child, level + 1, path.empty() ? self : path + "." + self);
        }
        FOut += Indent(level) + "end\n";
    }

    void WriteProperties(TObject* object, const TClassInfo& info, int level, const std::string& path) {
        const bool isComponent = dynamic_cast<TComponent*>(object) != nullptr;
        for (const TPropInfo* prop : info.Properties()) {
            // The name already stands on the object line, and the reader refuses it as a property
            // of a component.
            if (isComponent && AnsiSameText(prop->Name, "Name"))
                continue;
            // The reader would fail on a read-only property. Collections are exempt because it
            // fills the existing collection in place and never assigns it.
            if (prop->Kind != tkCollection && !prop->Writable())
                continue;
            WriteProperty(object, *prop, level, path.empty() ? prop->Name : path + "." + prop->Name);
        }
    }

    void Line(int level, const std::string& text) { FOut += Indent(level) + text + "\n"; }

    void WriteProperty(TObject* object, const TPropInfo& prop, int level, const std::string& path) {
        switch (prop.Kind) {
        case tkInteger: {
            const std::int64_t value = prop.GetOrd(object);
            // Only the Tag declared by TComponent itself is left out at zero. Other integers are
            // written even when zero, including a property called Tag that another class declares.
            if (value == 0 && prop.Owner == &ClassInfoOf<TComponent>() && AnsiSameText(prop.Name, "Tag"))
                return;
            Line(level, prop.Name + " = " + IntToStr(value));
            return;
        }
        case tkBoolean:
        case tkEnumeration: {
            const std::int64_t value = prop.GetOrd(object);
            // The value is used as an index into the names, so both ends are checked: with three
            // names 0 to 2 are written and -1 or 3 throws.
            if (value < 0 || value >= static_cast<std::int64_t>(prop.EnumNames.size()))
                throw EWriteError("Cannot write " + path + ": " + IntToStr(value) + " is not a value of " +
                                  prop.TypeName);
            Line(level, prop.Name + " = " + prop.EnumNames[static_cast<std::size_t>(value)]);
            return;
        }
        case tkString: {
            const std::string value = prop.GetStr(object);
            if (!value.empty())
                Line(level, prop.Name + " = " + QuotedString(value));
            return;
        }
        case tkStringList: {
            const auto* list = static_cast<const TStringList*>(prop.GetObject(object));
            if (list == nullptr || list->Count() == 0)
                return;
            // The parenthesis closes directly after the last string, on the same line. The text is
            // gathered first and appended to FOut as a whole.
            std::string text = Indent(level) + prop.Name + ".Strings = (";
            for (int i = 0; i < list->Count(); ++i)
                text += "\n" + Indent(level + 1) + QuotedString(list->Strings(i));
            FOut += text + ")\n";
            return;
        }
        case tkCollection:
            WriteCollection(object, prop, level, path);
            return;
        case tkComponent: {
            const auto* target = dynamic_cast<const TComponent*>(prop.GetObject(object));
            // A target that is unnamed or outside the tree gets no line, since a reader could not
            // resolve it and would reject the entire form.
            if (InTree(target))
                Line(level, prop.Name + " = " + target->Name());
            return;
        }
        case tkClass:
            WriteClass(object, prop, level, path);
            return;
        case tkMethod:
            if (FHandlers == nullptr || !prop.IsAssigned(object))
                return;
            // The handler itself has no name to write; only the path recorded by Bind leads to
            // one. An event assigned in code without a binding is therefore left out.
            if (const std::string handler = FHandlers->BoundHandler(path); !handler.empty())
                Line(level, prop.Name + " = " + handler);
            return;
        }
    }

    // Produces "Name = <", then an "item" block for each element; the last block ends with "end>"
    // and closes the list. An empty collection gets no line.
    void WriteCollection(TObject* object, const TPropInfo& prop, int level, const std::string& path) {
        const auto* collection = dynamic_cast<const TCollection*>(prop.GetObject(object));
        if (collection == nullptr || collection->Count() == 0)
            return;
        Line(level, prop.Name + " = <");
        for (int i = 0; i < collection->Count(); ++i) {
            TCollectionItem* item = collection->GetItem(i);
            // The item's own class goes first, so that properties of a derived item are written
            // too; the class declared with the property serves only when the item has no table.
            const TClassInfo* info = GetClassInfo(item);
            if (info == nullptr)
                info = prop.ItemClass;
            if (info == nullptr)
                throw EWriteError("Cannot write " + path + ": its items publish no properties");
            Line(level + 1, "item");
            WriteProperties(item, *info, level + 2, path + "[" + IntToStr(i) + "]");
            FOut += Indent(level + 1) + (i + 1 == collection->Count() ? "end>\n" : "end\n");
        }
    }

    void WriteClass(TObject* object, const TPropInfo& prop, int level, const std::string& path) {
        if (prop.TypeName != "TBitmap")
            throw EWriteError("Cannot write " + path + ": a " + prop.TypeName +
                              " cannot be written to a form");
        const auto* bitmap = dynamic_cast<const TBitmap*>(prop.GetObject(object));
        if (bitmap == nullptr || bitmap->Empty())
            return;
        const std::vector<std::uint8_t> bytes = bitmap->SaveToStream();
        static const char digits[] = "0123456789ABCDEF";
        std::string text = Indent(level) + prop.Name + ".Data = {";
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            // Breaks the line before byte 0, 32, 64 and so on, which gives at most 64 hexadecimal
            // digits per line.
            if (i % 32 == 0)
                text += "\n" + Indent(level + 1);
            // The high half of the byte comes first: 0xA7 becomes "A7".
            text += digits[bytes[i] >> 4];
            text += digits[bytes[i] & 15];
        }
        FOut += text + "}\n";
    }

    TComponent* FRoot;
    const TFormHandlers* FHandlers;
    std::map<std::string, TComponent*> FNames;
    std::string FOut;
};

} // namespace

// The base is initialized first, while the strings are still whole; only after the message is
// built are they moved into the members.
EReadError::EReadError(std::string source, int line, std::string item, std::string reason)
    : Exception(ReadErrorMessage(source, line, item, reason)), Source(std::move(source)), Line(line),
      Item(std::move(item)), Reason(std::move(reason)) {}

EReadError::~EReadError() = default;
EWriteError::~EWriteError() = default;

// FHandlers and FTargets run in parallel, with the same index for the same handler. A name that is
// known in any case is replaced in place and keeps its first spelling.
void TFormHandlers::Put(const std::string& name, std::any handler, const std::type_info& target) {
    for (std::size_t i = 0; i < FHandlers.size(); ++i)
        if (AnsiSameText(FHandlers[i].first, name)) {
            FHandlers[i].second = std::move(handler);
            FTargets[i] = &target;
            return;
        }
    // Room is made before either list changes. If this or the next line throws, both lists still
    // have the same length, and the push_back after them cannot fail for lack of memory.
    FTargets.reserve(FHandlers.size() + 1);
    FHandlers.emplace_back(name, std::move(handler));
    FTargets.push_back(&target);
}

// The result points into the table, so a later Put under the same name changes what it points to.
// Null means that no such handler exists.
const std::any* TFormHandlers::Find(std::string_view name) const {
    for (const auto& [n, h] : FHandlers)
        if (AnsiSameText(n, name))
            return &h;
    return nullptr;
}

std::vector<std::string> TFormHandlers::Names() const {
    std::vector<std::string> names;
    for (const auto& entry : FHandlers)
        names.push_back(entry.first);
    return names;
}

// Keeps one handler per path: binding a path again replaces the name, so reading the same form
// twice adds no second entry.
void TFormHandlers::Bind(const std::string& path, const std::string& handlerName) {
    for (auto& [p, h] : FBindings)
        if (AnsiSameText(p, path)) {
            h = handlerName;
            return;
        }
    FBindings.emplace_back(path, handlerName);
}

// An empty result means that nothing is bound at the path, which TWriter takes as a reason to omit
// the event.
std::string TFormHandlers::BoundHandler(std::string_view path) const {
    for (const auto& [p, h] : FBindings)
        if (AnsiSameText(p, path))
            return h;
    return {};
}

void ReadComponent(TComponent* root, std::string_view text, TFormHandlers* handlers,
                   const std::string& source) {
    if (root == nullptr)
        throw EReadError(source, 1, {}, "there is no root component to read the form into");
    // Parsing is complete before ReadInto touches the root, so a syntax fault leaves the root as
    // it was.
    const auto node = ParseForm(text, source);
    ReadInto(root, *node, handlers, source);
}

// For a call from within a constructor, where the object does not yet have its final dynamic type
// and a check against the form's class could fail wrongly. The class name and its line are
// returned instead, so the caller can test them with IsFormClassOf once the object is complete.
TFormRootClass ReadComponentUnderConstruction(TComponent* root, std::string_view text,
                                              TFormHandlers* handlers, const std::string& source) {
    if (root == nullptr)
        throw EReadError(source, 1, {}, "there is no root component to read the form into");
    const auto node = ParseForm(text, source);
    ReadInto(root, *node, handlers, source, /*checkRootClass=*/false);
    return {node->ClassName, node->Line};
}

// Accepts the C++ class name of the root or the name of any class in its table's parent chain,
// ignoring case. A form for a base class therefore fits a root of a derived class, but not the
// other way round.
bool IsFormClassOf(const TComponent* root, std::string_view className) {
    if (root == nullptr)
        return false;
    if (AnsiSameText(root->ClassName(), className))
        return true;
    for (const TClassInfo* c = GetClassInfo(root); c != nullptr; c = c->Parent())
        if (AnsiSameText(c->ClassName(), className))
            return true;
    return false;
}

// Creates the root from the class the form names and then reads into it. Either the finished root
// is returned or an error is thrown and no root is left behind; a null result does not occur for a
// missing class, which throws.
TComponent* ReadForm(std::string_view text, TComponent* owner, TFormHandlers* handlers,
                     const std::string& source) {
    const auto node = ParseForm(text, source);
    const std::string item = node->Name.empty() ? "(" + node->ClassName + ")" : node->Name;
    const TClassInfo* cls = GetClass(node->ClassName);
    if (cls == nullptr)
        throw EReadError(source, node->Line, item,
                         "class " + node->ClassName + " is not registered (RegisterClass)");
    if (!cls->CanCreate())
        throw EReadError(source, node->Line, item,
                         "class " + cls->ClassName() + " cannot be created by name");
    TComponent* root = nullptr;
    // Handled apart from the read below: if the constructor throws, there is no root to delete
    // yet, and the error only needs its place in the form.
    try {
        root = cls->Create(owner);
    } catch (const Exception& error) {
        throw EReadError(source, node->Line, item, error.Message);
    } catch (const std::exception& error) {
        throw EReadError(source, node->Line, item, error.what());
    }
    try {
        ReadInto(root, *node, handlers, source);
    } catch (...) {
        // By now the reader has already removed its own components and ended the loading state, so
        // the root can be destroyed like any other. The original error goes on unchanged.
        delete root;
        throw;
    }
    return root;
}

// Without `handlers` the events are left out and everything else is written. On an error no
// partial text is returned, as the writer and its buffer are gone with the exception.
std::string WriteComponent(TComponent* root, const TFormHandlers* handlers) {
    if (root == nullptr)
        throw EWriteError("Cannot write the form of nil");
    return TWriter(root, handlers).Write();
}

} // namespace Tavik
