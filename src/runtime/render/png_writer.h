#pragma once
// PNG files from RGBA pixels.
#include <cstdint>
#include <filesystem>

namespace Engine {

// rgba: width × height pixels, 4 bytes each, rows top to bottom without padding.
bool WritePng(const std::filesystem::path& file, int width, int height, const std::uint8_t* rgba);

}  // namespace Engine
