/*
 * Makes node records for tests and puts them on disk through the encoders, either as one record
 * patched inside an existing file or as a whole file swapped in by name.
 */
#include "support/bbs_files.h"

#include <filesystem>
#include <fstream>

#include "bbs/config.h"

namespace quill {

NodeRecord NamedCaller(const char* name, std::uint8_t wants_chat) {
    NodeRecord record;
    record.Name = name;
    record.WantsChat = wants_chat;
    return record;
}

std::vector<NodeRecord> ThreeNodes() {
    return {
        {"J\x81rgen", "Zug", 9600, "Kiel \xAB", 2, 0, "", 1377},
        {"", "left over", 2400, "", 3, 1, "", 5},
        {"Al", "", 65535, "Porto", 255, 1, "Trade Wars \x01", 7},
    };
}

// Junk around the field, which must not matter.
std::string ConfigRecord(std::string_view dir) { return EncodeConfigRecord(dir, '\xEE'); }

void WriteRecordInPlace(const std::string& path, int node, const NodeRecord& record) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    // Records have a fixed size and nodes count from 1, so node 3 starts two records in. Opening
    // for both in and out keeps the file's other bytes.
    file.seekp((node - 1) * static_cast<std::streamoff>(NodeRecordSize));
    NodeRecordBytes bytes = EncodeNodeRecord(record);
    file.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void RenameNewFileOver(const std::string& path, const std::vector<NodeRecord>& nodes) {
    const std::string fresh = path + ".new";
    // The stream is a temporary, so the file is complete and closed before the rename gives it the
    // final name.
    std::ofstream(fresh, std::ios::binary) << EncodeUserOnFile(nodes);
    std::filesystem::rename(fresh, path);
}

}  // namespace quill
