/*
 * Holds bits in a vector with a mark below which none is clear, so that OpenBit can skip that
 * part. OpenBit moves the mark up; clearing a lower bit or shrinking the set moves it down.
 */
#include <tavik/platform/base/SysUtils.h>
#include <tavik/platform/containers/Bits.h>

#include <algorithm>

namespace Tavik {

void TBits::SetSize(int size) {
    if (size < 0)
        throw EListError("Bits index out of range (" + IntToStr(size) + ")");
    FBits.resize(static_cast<std::size_t>(size), false);
    // Keeps the mark inside a shrunken vector, as OpenBit uses it as an iterator offset.
    FNoClearBelow = std::min(FNoClearBelow, size);
}

bool TBits::Get(int index) const {
    if (index < 0 || index >= Size())
        throw EListError("Bits index out of range (" + IntToStr(index) + ")");
    return FBits[static_cast<std::size_t>(index)];
}

void TBits::Set(int index, bool value) {
    if (index < 0)
        throw EListError("Bits index out of range (" + IntToStr(index) + ")");
    if (index >= Size()) {
        if (!value)
            return;
        // Set(5, true) on 2 bits gives 6, with bits 2 to 4 clear.
        FBits.resize(static_cast<std::size_t>(index) + 1, false);
    }
    FBits[static_cast<std::size_t>(index)] = value;
    if (!value)
        FNoClearBelow = std::min(FNoClearBelow, index);
}

int TBits::OpenBit() const {
    const auto it = std::find(FBits.begin() + FNoClearBelow, FBits.end(), false);
    FNoClearBelow = static_cast<int>(it - FBits.begin());
    return FNoClearBelow;
}

} // namespace Tavik
