// CONFIG.RA, the BBS's configuration: one record, of which only the node
// message directory (a length byte and its characters) is read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "bbs/dos_path.h"
#include "bbs/file_problem.h"

namespace quill {

inline constexpr const char* ConfigFileName = "CONFIG.RA";
inline constexpr std::size_t ConfigRecordSize = 6331;
inline constexpr std::size_t MessageDirectoryOffset = 3027;

// A CONFIG.RA naming this node message directory, every other byte fill.
// For the demo BBS and for test fixtures.
std::string EncodeConfigRecord(std::string_view message_directory, char fill = '\0');

struct ConfigRead {
    BbsPath Config;  // where CONFIG.RA was looked for
    FileProblem Problem = FileProblem::None;
    // The DOS code of the failure, for a run that ends on it: of the open,
    // or of the read (100 for a file shorter than its record).
    int DosCode = 0;
    bool Opened = false;  // the file opened: a problem lies in its reading
    std::string MessageDirectory;  // the text at offset 3027, as the record holds it; a NUL in it is NulInText
    bool Ok() const { return Problem == FileProblem::None; }
};

// Reads CONFIG.RA in RA's directory, found in any case.
ConfigRead ReadConfigRecord();

}  // namespace quill
