// The pages, styles and script the server serves, built into the program
// from web/pages/: nothing is fetched from anywhere else.
#pragma once

#include <span>
#include <string_view>

namespace quill::web {

struct Asset {
    std::string_view Path;  // as requested: "/", "/app.js"
    std::string_view ContentType;
    std::string_view Bytes;
};
std::span<const Asset> Assets();

}  // namespace quill::web
