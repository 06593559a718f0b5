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
    std::array<std::uint8_t, ConfigRecordSize> record{};
    const bool whole = RecordFileSize(file) >= ConfigRecordSize;
    const int code = whole ? TryReadRecord(file, record.data()) : DosError::ReadError;
    CloseRecordFile(file);
    if (code != DosError::None) {
        read.Problem = whole ? FileProblem::ReadError : FileProblem::TooShort;
        read.DosCode = code;
        return read;
    }
    read.MessageDirectory.assign(reinterpret_cast<const char*>(&record[MessageDirectoryOffset + 1]),
                                 record[MessageDirectoryOffset]);
    // The path would end at the NUL and name another directory.
    if (read.MessageDirectory.find('\0') != std::string::npos) read.Problem = FileProblem::NulInText;
    return read;
}

}  // namespace quill
