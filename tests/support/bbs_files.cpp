#include "support/bbs_files.h"

std::string ConfigRecord(std::string_view dir) {
    std::string record(6331, '\xEE');  // junk that must not matter
    record[3027] = static_cast<char>(dir.size());
    record.replace(3028, dir.size(), dir);
    return record;
}
