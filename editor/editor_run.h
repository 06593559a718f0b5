// One editor run, started from the node browser.
#pragma once

namespace quill {

void RunEditor();

}  // namespace quill
