#pragma once

/// \file
/// A growable array of bits.

#include <tavik/platform/base/Export.h>

#include <vector>

namespace Tavik {

/// A growable set of bits.
class TAVIK_API TBits {
public:
    /// The number of bits held.
    int Size() const { return static_cast<int>(FBits.size()); }
    /// Grows or shrinks the set; new bits are clear. @throws EListError for a negative size.
    void SetSize(int size);
    /// The bit at `index`. @throws EListError for an index outside 0..Size()-1.
    bool Get(int index) const;
    /// Sets or clears the bit at `index`; setting beyond Size() grows the set.
    /// @throws EListError for a negative index.
    void Set(int index, bool value);
    /// Position of the lowest clear bit; Size() when every bit is set. Amortised constant
    /// while bits are set in rising order.
    int OpenBit() const;

private:
    std::vector<bool> FBits;
    /// No bit below it is clear: where OpenBit starts looking.
    mutable int FNoClearBelow = 0;
};

} // namespace Tavik
