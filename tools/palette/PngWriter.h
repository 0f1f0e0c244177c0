#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace TavikTools {

/// Encodes an image as a PNG file: 8-bit RGB, no interlacing, the image data deflated in
/// stored blocks (palette images are tiny; plain bytes keep the writer short and exact).
/// `rgb` holds width * height pixels, three bytes each, rows from the top.
std::vector<std::uint8_t> EncodePng(int width, int height, const std::vector<std::uint8_t>& rgb);

/// Writes EncodePng's bytes to `fileName`; false when the file cannot be written.
bool WritePng(const std::string& fileName, int width, int height, const std::vector<std::uint8_t>& rgb);

} // namespace TavikTools
