#include <tavik/core/BPLBaseProps.h>

#include <tavik/platform/graphics/Graphics.h>
#include <tavik/platform/graphics/ImgList.h>

namespace Tavik {

const std::vector<std::string>& AppObjectTypeNames() {
    static const std::vector<std::string> names{"otCommand",      "otConfig",     "otCustom",  "otDockedForm",
                                                "otEmbeddedForm", "otMainObject", "otManager", "otMenu",
                                                "otView",         "otPath"};
    return names;
}

template <> const TClassInfo& ClassInfoOf<TAppObject>() {
    using A = TAppObject;
    static const auto info =
        MakeClassInfo<A>("TAppObject", &ClassInfoOf<TCollectionItem>(),
                         {
                             Props::String("MenuPath", &A::MenuPath, &A::SetMenuPath),
                             Props::String("Text", &A::Text, &A::SetText),
                             Props::String("Category", &A::Category, &A::SetCategory),
                             Props::String("Caption", &A::Caption, &A::SetCaption),
                             Props::Enumeration("ObjectType", "TAppObjectType", AppObjectTypeNames(),
                                                &A::ObjectType, &A::SetAppObjectType),
                             Props::String("CustomType", &A::CustomType, &A::SetCustomType),
                             Props::Component("Component", "TComponent", &A::Component, &A::SetComponent),
                             Props::Class("Glyph", "TBitmap", &A::GetGlyph, &A::SetGlyph),
                             Props::Component("ImageList", "TImageList", &A::ImageList, &A::SetImageList),
                             Props::Integer("ImageIndex", &A::ImageIndex, &A::SetImageIndex),
                             Props::Boolean("Enabled", &A::Enabled, &A::SetEnabled),
                             Props::Boolean("Visible", &A::Visible, &A::SetVisible),
                             Props::Boolean("Checked", &A::Checked, &A::SetChecked),
                             Props::Event("OnExecute", "TNotifyEvent", &A::OnExecute),
                         });
    return *info;
}

template <> const TClassInfo& ClassInfoOf<TDynBPLBase>() {
    using B = TDynBPLBase;
    static const auto info = MakeClassInfo<B>(
        "TDynBPLBase", &ClassInfoOf<TComponent>(),
        {
            Props::StringList("Services", &B::Services, &B::SetServices),
            Props::String("Caption", &B::Caption, &B::SetCaption),
            Props::StringList("Description", &B::Description, &B::SetDescription),
            Props::Boolean("SelfService", &B::SelfService, &B::SetSelfService),
            Props::Collection("AppObjects", "TAppObjects", ClassInfoOf<TAppObject>(), &B::AppObjects),
            Props::Event("OnServiceCall", "TServiceCallEvent", &B::OnServiceCall),
            Props::Event("OnAppObjectNotification", "TOnAppObjectNotifyEvent", &B::OnAppObjectNotification),
        },
        /*createByName=*/false);
    return *info;
}

} // namespace Tavik
