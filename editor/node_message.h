// Delivering the message: NODE<n>.RA in the directory CONFIG.RA names.
#pragma once

#include <string>

#include "editor/edit_window.h"

// Rebuilt by every ReadConfig.
extern Text NodeMessagePath;

// Reads CONFIG.RA from the RA directory and sets NodeMessagePath; ends the
// run when the file cannot be opened.
void ReadConfig();
void SendMessage(EditWindow& window);

// The whole file for the text of a list, as the BBS reads it.
std::string NodeMessageBytes(const LineList& lines);
