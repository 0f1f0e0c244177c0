#pragma once

/// \file
/// The roots of the class tree: TObject and TPersistent.

#include <tavik/platform/base/Export.h>

#include <string>

namespace Tavik {

/// Root of the class hierarchy: a virtual destructor and the class name.
class TAVIK_API TObject {
public:
    /// An object of no state.
    TObject() = default;
    /// Copies nothing: TObject has no state of its own.
    TObject(const TObject&) = default;
    /// Copies nothing, as the copy constructor.
    TObject& operator=(const TObject&) = default;
    virtual ~TObject();

    /// The name of the object's most derived class, without its namespace ("TAppObject").
    std::string ClassName() const;
};

/// An object that can be copied into another of a compatible class and knows its owner.
class TAVIK_API TPersistent : public TObject {
public:
    ~TPersistent() override;

    /// Copies `source` into this object. The default asks the source (AssignTo).
    /// @throws EConvertError when neither class knows how to copy the other.
    virtual void Assign(const TPersistent* source);

    /// The object that owns this one in a tree of persistent objects, or nullptr.
    virtual TPersistent* GetOwner() const;

protected:
    /// Copies this object into `dest`. @throws EConvertError always, unless overridden.
    virtual void AssignTo(TPersistent* dest) const;
};

} // namespace Tavik
