#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace TavikTools {

/// Encodes an image as a PNG file: 8-bit RGB with alpha (not premultiplied), no interlacing,
/// the image data deflated in stored blocks (palette images are tiny; plain bytes keep the
/// writer short and exact). `rgba` holds width * height pixels, four bytes each (red, green,
/// blue, alpha: 0 transparent, 255 opaque), rows from the top.
std::vector<std::uint8_t> EncodePng(int width, int height, const std::vector<std::uint8_t>& rgba);

/// Writes EncodePng's bytes to `fileName`; false when the file cannot be written.
bool WritePng(const std::string& fileName, int width, int height, const std::vector<std::uint8_t>& rgba);

} // namespace TavikTools
