// The main screen: the framed panel with title, node line, labelled value
// lines and the four push buttons, kept as a packed screen image.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#ifndef QUILL_SCREEN_VERSION
#error "QUILL_SCREEN_VERSION comes from the project's version in CMake"
#endif

namespace quill {

// The title the main screen and the overview show: the program's version,
// its major and minor number.
inline constexpr std::string_view ScreenTitle = "QUILLOMATIC ver " QUILL_SCREEN_VERSION;

inline constexpr std::size_t MainScreenImageSize = 459;
extern const std::array<std::uint8_t, MainScreenImageSize> MainScreenImage;

// Clears the screen in the attribute in force and draws the image from the
// top-left cell.
void DrawMainScreen();

}  // namespace quill
