#include "support/bbs_files.h"

#include <filesystem>
#include <fstream>

#include "bbs/config.h"

namespace quill {

// Junk around the field, which must not matter.
std::string ConfigRecord(std::string_view dir) { return EncodeConfigRecord(dir, '\xEE'); }

void WriteRecordInPlace(const std::string& path, int node, const NodeRecord& record) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp((node - 1) * static_cast<std::streamoff>(NodeRecordSize));
    NodeRecordBytes bytes = EncodeNodeRecord(record);
    file.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void RenameNewFileOver(const std::string& path, const std::vector<NodeRecord>& nodes) {
    const std::string fresh = path + ".new";
    std::ofstream(fresh, std::ios::binary) << EncodeUserOnFile(nodes);
    std::filesystem::rename(fresh, path);
}

}  // namespace quill
