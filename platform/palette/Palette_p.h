#pragma once

namespace Tavik {
class TClassInfo;
namespace Detail {
/// Takes a class off every palette page (its table is going).
void ForgetPaletteClass(const TClassInfo* classInfo);
} // namespace Detail
} // namespace Tavik
