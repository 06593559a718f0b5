/*
 * Parses and prints the address a server listens on, and parses a comma-separated list of host
 * names. Both parsers are all or nothing: one bad piece gives nullopt for the whole text.
 * AddressText puts back the brackets that ParseServeAddress strips.
 */
#include "runtime/serve_address.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string_view>

namespace quill {

std::optional<ServeAddress> ParseServeAddress(const std::string& text) {
    // The last colon splits off the port: a:b:80 leaves the host a:b, which is refused below for
    // want of brackets.
    std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    std::string host = text.substr(0, colon);
    // An IPv6 address stands in brackets, its own colons inside them.
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']') return std::nullopt;
        host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string::npos) {
        return std::nullopt;
    }
    std::string_view port = std::string_view(text).substr(colon + 1);
    unsigned value = 0;
    auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    // from_chars takes no sign or leading space for an unsigned value and reports overflow; the
    // end check refuses trailing text such as 80x. Port 0 passes.
    if (port.empty() || error != std::errc() || end != port.data() + port.size() || value > 65535) return std::nullopt;
    return ServeAddress{host, static_cast<std::uint16_t>(value)};
}

std::optional<std::vector<std::string>> ParseHostNames(std::string_view text) {
    std::vector<std::string> names;
    for (;;) {
        const std::string_view name = text.substr(0, text.find(','));
        const bool host_name = !name.empty() && name.size() <= 253 && std::all_of(name.begin(), name.end(), [](char ch) {
            return std::isalnum(static_cast<unsigned char>(ch)) || ch == '-' || ch == '.';
        });
        if (!host_name) return std::nullopt;
        std::string lower;
        for (char ch : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (lower.ends_with('.')) lower.pop_back();
        names.push_back(lower);
        // A name as long as the remaining text had no comma after it, so it is the last. A
        // trailing comma leaves an empty name for the next round, which refuses the list.
        if (name.size() == text.size()) return names;
        text.remove_prefix(name.size() + 1);
    }
}

std::string AddressText(const ServeAddress& address) {
    // Only an IPv6 host can hold a colon here, and without brackets its port could not be told
    // apart.
    const bool v6 = address.Host.find(':') != std::string::npos;
    return (v6 ? "[" + address.Host + "]" : address.Host) + ":" + std::to_string(address.Port);
}

}  // namespace quill
