/*
 * Picks apart the text of HTTP requests (host, cookie, bearer and origin headers, the target, form
 * bodies) and makes text fit for the log. The functions share no state; what cannot be parsed
 * comes back empty, false or as no value, for the caller to refuse. HostAllowed rests on HostName
 * and compares names as text but addresses as bytes. The views that TargetPath and TargetQuery
 * return point into the caller's text and last only as long as it does.
 */
#include "web/request_text.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

namespace quill::web {

namespace {

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The casts matter: tolower is undefined for a negative value, which a char past 0x7F may be.
bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

int HexValue(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

std::optional<std::string> FormDecoded(std::string_view text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            decoded += ' ';
        } else if (text[i] != '%') {
            decoded += text[i];
        } else {
            // Both digits must be there: "%4" is refused, while "%41" becomes "A". One bad escape
            // refuses the whole text.
            if (i + 2 >= text.size()) return std::nullopt;
            int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            decoded += static_cast<char>(high * 16 + low);
            i += 2;
        }
    }
    return decoded;
}

}  // namespace

// Gives the host in lower case, without port, brackets or one closing dot: "Board.LAN.:8080"
// becomes "board.lan". Empty means the header is unusable.
std::string HostName(std::string_view header) {
    header = Trim(header);
    std::string_view host = header, port;
    // Brackets are looked for first because an IPv6 address has colons of its own. Without them it
    // is split at its first colon, and the colon left in the port part gets it refused.
    if (header.starts_with('[')) {
        std::size_t close = header.find(']');
        if (close == std::string_view::npos) return {};
        host = header.substr(1, close - 1);
        std::string_view rest = header.substr(close + 1);
        if (!rest.empty() && !rest.starts_with(':')) return {};
        port = rest.empty() ? rest : rest.substr(1);
    } else if (std::size_t colon = header.find(':'); colon != std::string_view::npos) {
        host = header.substr(0, colon);
        port = header.substr(colon + 1);
    }
    // An empty port passes, so "board.lan:" is read as "board.lan".
    for (char ch : port)
        if (ch < '0' || ch > '9') return {};
    if (host.ends_with('.')) host.remove_suffix(1);
    std::string lower;
    for (char ch : host) {
        // A colon can get this far only from within brackets. Any other character refuses the
        // whole header; none is dropped to make a name fit.
        const bool name = std::isalnum(static_cast<unsigned char>(ch)) || ch == '-' || ch == '.' || ch == ':';
        if (!name) return {};
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    }
    return lower;
}

namespace {

// An IP address as 16 bytes, IPv4 as IPv6 maps it; none for a name.
std::optional<std::array<unsigned char, 16>> AddressBytes(const std::string& text) {
    std::array<unsigned char, 16> bytes{};
    if (::inet_pton(AF_INET6, text.c_str(), bytes.data()) == 1) return bytes;
    // Ten zero bytes, two of 0xff and the four of the IPv4 address: the same address then compares
    // equal whether it was written as IPv4 or as mapped IPv6.
    bytes[10] = bytes[11] = 0xff;
    if (::inet_pton(AF_INET, text.c_str(), bytes.data() + 12) == 1) return bytes;
    return std::nullopt;
}

}  // namespace

bool HostAllowed(std::string_view host_header, std::string_view address, const std::vector<std::string>& names) {
    const std::string host = HostName(host_header);
    if (host.empty()) return false;
    // The host is in lower case and without a port by now, and the comparison is exact, so names
    // must hold its entries in that form.
    if (host == "localhost" || std::find(names.begin(), names.end(), host) != names.end()) return true;
    const auto host_bytes = AddressBytes(host), listening = AddressBytes(std::string(address));
    // A name not listed has no address bytes and ends here, even when the server listens on every
    // address. Past this line a wildcard of either family takes any IP address as host, and any
    // other listening address only itself.
    if (!host_bytes || !listening) return false;
    static constexpr std::array<unsigned char, 16> Any6{}, Any4{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    return *listening == Any6 || *listening == Any4 || *host_bytes == *listening;
}

// The first cookie of that name wins, its case counting. Only the first equals sign divides, so
// "id=x=y" gives "x=y".
std::optional<std::string> CookieValue(std::string_view header, std::string_view name) {
    while (!header.empty()) {
        std::size_t end = header.find(';');
        std::string_view pair = Trim(header.substr(0, end));
        std::size_t equals = pair.find('=');
        if (equals != std::string_view::npos && pair.substr(0, equals) == name)
            return std::string(pair.substr(equals + 1));
        if (end == std::string_view::npos) break;
        header.remove_prefix(end + 1);
    }
    return std::nullopt;
}

std::optional<std::string> BearerToken(std::string_view header) {
    header = Trim(header);
    constexpr std::string_view Scheme = "Bearer";
    // The length test comes first, as it keeps the index after the scheme in range. Trim took the
    // closing blanks, so "Bearer " alone is six long and refused, and a token returned is never
    // empty.
    if (header.size() <= Scheme.size() || !EqualIgnoringCase(header.substr(0, Scheme.size()), Scheme) ||
        header[Scheme.size()] != ' ')
        return std::nullopt;
    return std::string(Trim(header.substr(Scheme.size() + 1)));
}

bool SameOrigin(std::string_view origin, std::string_view host) {
    std::size_t scheme_end = origin.find("://");
    // The origin "null", which browsers send for opaque origins, has no "://" and is refused here.
    if (scheme_end == std::string_view::npos || host.empty()) return false;
    std::string_view scheme = origin.substr(0, scheme_end);
    if (!EqualIgnoringCase(scheme, "http") && !EqualIgnoringCase(scheme, "https")) return false;
    std::string_view authority = origin.substr(scheme_end + 3);
    // An origin is a scheme and an authority, nothing after them.
    if (authority.find_first_of("/?#@ ") != std::string_view::npos) return false;
    // The port takes part: "board.lan:8080" matches "Board.lan:8080" but not "board.lan".
    return EqualIgnoringCase(authority, Trim(host));
}

// No value stands for a missing field and for a badly encoded one alike. The name is compared as
// sent, before decoding; only the value is decoded.
std::optional<std::string> FormField(std::string_view body, std::string_view name) {
    while (!body.empty()) {
        std::size_t end = body.find('&');
        std::string_view pair = body.substr(0, end);
        std::size_t equals = pair.find('=');
        if (equals != std::string_view::npos && pair.substr(0, equals) == name) return FormDecoded(pair.substr(equals + 1));
        if (end == std::string_view::npos) break;
        body.remove_prefix(end + 1);
    }
    return std::nullopt;
}

// A target in another form, such as a full URL or "*", gives an empty path. "/api?x=1" gives
// "/api".
std::string_view TargetPath(std::string_view target) {
    if (!target.starts_with('/')) return {};
    return target.substr(0, target.find_first_of("?#"));
}

std::string_view TargetQuery(std::string_view target) {
    const std::size_t mark = target.find('?');
    if (mark == std::string_view::npos) return {};
    target.remove_prefix(mark + 1);
    return target.substr(0, target.find('#'));
}

// The query's values stay out of the log: "/a?code=1" is shown as "/a?...". A fragment is dropped
// without a mark.
std::string LoggedTarget(std::string_view target) {
    const std::size_t mark = target.find_first_of("?#");
    std::string shown = LogSafe(target.substr(0, mark));
    if (mark != std::string_view::npos && target[mark] == '?') shown += "?...";
    return shown;
}

// The quote and the backslash are escaped too, so that logged text can neither close a quoted
// field nor pass for an escape. A line end becomes \x0A, which keeps an entry on one line.
std::string LogSafe(std::string_view text) {
    std::string safe;
    for (char ch : text) {
        auto byte = static_cast<unsigned char>(ch);
        if (byte >= 0x20 && byte < 0x7f && ch != '"' && ch != '\\') {
            safe += ch;
        } else {
            // Four characters of escape and the closing zero.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            safe += escaped;
        }
    }
    return safe;
}

}  // namespace quill::web
