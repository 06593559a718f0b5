// The main screen: the framed panel with title, node line, labelled value
// lines and the four push buttons, kept as a packed screen image.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace quill {

inline constexpr std::size_t MainScreenImageSize = 459;
extern const std::array<std::uint8_t, MainScreenImageSize> MainScreenImage;

// Clears the screen in the attribute in force and draws the image from the
// top-left cell.
void DrawMainScreen();

}  // namespace quill
