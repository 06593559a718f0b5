/*
 * Encodes and decodes the one fixed-size record that holds the node message directory as a length
 * byte followed by its characters. A read goes through find, open, size check, read and close, and
 * the first step that fails settles the Problem and DosCode handed back. The encoder writes the
 * same layout, so a record it makes can be read back here.
 */
#include "bbs/config.h"

#include <array>
#include <cstdint>

#include "runtime/files.h"

namespace quill {

std::string EncodeConfigRecord(std::string_view message_directory, char fill) {
    std::string record(ConfigRecordSize, fill);
    std::string_view kept = message_directory.substr(0, Text::MaxLength);
    record[MessageDirectoryOffset] = static_cast<char>(kept.size());
    record.replace(MessageDirectoryOffset + 1, kept.size(), kept);
    return record;
}

ConfigRead ReadConfigRecord() {
    ConfigRead read;
    read.Config = FindBbsFile("", ConfigFileName);
    // Only an empty path ends the read here: RaNotSet comes with a path, so the open is still
    // tried and that problem stays in Config.
    if (read.Config.Path.empty()) {
        read.Problem = read.Config.Problem;
        return read;
    }
    RecordFile file;
    if (int code = OpenRecordFile(file, read.Config.Path, ConfigRecordSize); code != DosError::None) {
        read.Problem = ProblemOfDosCode(code, read.Config.Path);
        read.DosCode = code;
        return read;
    }
    read.Opened = true;
    // Never a halt: the editor decides what a CONFIG.RA it cannot read
    // means, and a send or the web goes on.
    std::array<std::uint8_t, ConfigRecordSize> record{};
    std::uint64_t size = 0;
    int code = TryRecordFileSize(file, size);
    const bool short_file = code == DosError::None && size < ConfigRecordSize;
    if (code == DosError::None) code = short_file ? DosError::ReadError : TryReadRecord(file, record.data());
    // The file is closed whatever came before, and the close's code counts only if nothing failed
    // earlier.
    if (const int closed = TryCloseRecordFile(file); code == DosError::None) code = closed;
    if (code != DosError::None) {
        read.Problem = short_file ? FileProblem::TooShort : FileProblem::ReadError;
        read.DosCode = code;
        return read;
    }
    // The length is an unsigned byte, 0 to 255, so the text ends at offset 3282 at the latest,
    // well inside the 6331 bytes.
    read.MessageDirectory.assign(reinterpret_cast<const char*>(&record[MessageDirectoryOffset + 1]),
                                 record[MessageDirectoryOffset]);
    // The path would end at the NUL and name another directory.
    if (read.MessageDirectory.find('\0') != std::string::npos) read.Problem = FileProblem::NulInText;
    return read;
}

}  // namespace quill
