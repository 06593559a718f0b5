// Where the web server listens: an IP address and a port, as the command
// line and the configuration write it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quill {

// The loopback address and the port unless told otherwise (0: any free one).
struct ServeAddress {
    std::string Host = "127.0.0.1";
    std::uint16_t Port = 8437;
    friend bool operator==(const ServeAddress&, const ServeAddress&) = default;
};

// "127.0.0.1:8437", "[::1]:8080"; none for anything else.
std::optional<ServeAddress> ParseServeAddress(const std::string& text);
// The address as it is parsed, the IPv6 one in brackets.
std::string AddressText(const ServeAddress& address);
// What an address may be, for a message that refuses one.
inline constexpr const char* ServeAddressHint = "give ADDRESS:PORT, such as 127.0.0.1:8437 or [::1]:8437";

// Host names the server answers for besides its address and localhost (a
// reverse proxy's), separated by commas: each in lower case, a final dot
// left off; none when any is no host name.
std::optional<std::vector<std::string>> ParseHostNames(std::string_view text);
inline constexpr const char* HostNamesHint = "give host names such as bbs.example.org, separated by commas";

}  // namespace quill
