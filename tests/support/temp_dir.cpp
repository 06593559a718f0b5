/*
 * Makes a uniquely named directory on construction, reads and writes whole files in it, and
 * deletes the tree on destruction.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace quill {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quill-test-XXXXXX").string();
    // mkdtemp fills in the X's in place, so pattern holds the real name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    Path = pattern;
}

TempDir::~TempDir() {
    // Given an error_code, remove_all reports file errors there and does not throw them out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(Path, ignored);
}

void TempDir::Write(std::string_view name, std::string_view bytes) const {
    std::ofstream out(Path / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempDir::Read(std::string_view name) const {
    std::ifstream in(Path / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace quill
