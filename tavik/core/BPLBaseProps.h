#pragma once

/// \file
/// The published properties of unit BPLBase: TDynBPLBase and TAppObject.

#include <tavik/core/AppObject.h>
#include <tavik/core/BPLBase.h>
#include <tavik/platform/typeinfo/TypInfo.h>

namespace Tavik {

/// TDynBPLBase: Name and Tag, then Services, Caption, Description, SelfService, AppObjects,
/// OnServiceCall and OnAppObjectNotification. The class is only a base and is not created by name.
template <> TAVIK_API const TClassInfo& ClassInfoOf<TDynBPLBase>();

/// TAppObject: MenuPath, Text, Category, Caption, ObjectType, CustomType, Component, Glyph,
/// ImageList, ImageIndex, Enabled, Visible, Checked and OnExecute, the order they are streamed in.
template <> TAVIK_API const TClassInfo& ClassInfoOf<TAppObject>();

/// The value names of TAppObjectType, by ordinal ("otCommand" ... "otPath").
TAVIK_API const std::vector<std::string>& AppObjectTypeNames();

} // namespace Tavik
