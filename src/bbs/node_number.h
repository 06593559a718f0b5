// The node numbers a message can go to: as many as the digits of the node
// prompt hold, the BBS's NODE<n>.RA naming each without leading zeros.
#pragma once

#include <string>
#include <string_view>

namespace quill {

inline constexpr int NodeNumberWidth = 3;
inline constexpr int LowestNode = 1;
inline constexpr int HighestNode = [] {
    int most = 1;
    for (int digit = 0; digit < NodeNumberWidth; ++digit) most *= 10;
    return most - 1;
}();

inline constexpr bool IsNodeNumber(long node) { return node >= LowestNode && node <= HighestNode; }

// The node a number as typed at the node prompt is ("3", "03"); 0 for none.
inline int NodeOf(std::string_view typed) {
    if (typed.empty() || typed.size() > NodeNumberWidth || typed.find_first_not_of("0123456789") != std::string_view::npos)
        return 0;
    return std::stoi(std::string(typed));
}

}  // namespace quill
