// Delivering the message: NODE<n>.RA in the directory CONFIG.RA names.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "editor/edit_window.h"

namespace quill {

// CONFIG.RA is one record; the node message directory, a length byte and
// its characters, is the only field read from it.
inline constexpr std::size_t ConfigRecordSize = 6331;
inline constexpr std::size_t MessageDirectoryOffset = 3027;

// A CONFIG.RA naming this node message directory, every other byte fill.
// For the demo BBS and for test fixtures.
std::string EncodeConfigRecord(std::string_view message_directory, char fill = '\0');

// Reads CONFIG.RA from the RA directory and gives the node message path:
// the directory it names, then NODE, the node number as typed, and .RA.
// Ends the run when the file cannot be opened.
Text ReadConfig(const Text& node_number_text);
void SendMessage(EditWindow& window);

// The whole file for the text of a list, as the BBS reads it.
std::string NodeMessageBytes(const LineList& lines);

}  // namespace quill
