// The node numbers a message can go to: as many as the digits of the node
// prompt hold, the BBS's NODE<n>.RA naming each without leading zeros.
#pragma once

namespace quill {

inline constexpr int NodeNumberWidth = 3;
inline constexpr int LowestNode = 1;
inline constexpr int HighestNode = [] {
    int most = 1;
    for (int digit = 0; digit < NodeNumberWidth; ++digit) most *= 10;
    return most - 1;
}();

inline constexpr bool IsNodeNumber(long node) { return node >= LowestNode && node <= HighestNode; }

}  // namespace quill
