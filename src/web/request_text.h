// The parts of a request the server reads by hand: the credentials, the
// origin, the sign-in form; and the log line. Plain text in, plain text
// out, so that each rule can be tested without a socket.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quill::web {

inline constexpr std::string_view SessionCookie = "qm_session";

// The value of the cookie name in a Cookie header; none when absent.
std::optional<std::string> CookieValue(std::string_view header, std::string_view name);

// The token of "Authorization: Bearer TOKEN"; none for any other scheme.
std::optional<std::string> BearerToken(std::string_view header);

// Whether an Origin header names the site the request was sent to (its
// Host header): the same host and port, in any case. "null" and anything
// that is no origin are another site.
bool SameOrigin(std::string_view origin, std::string_view host);

// Whether a Host header names this server, which listens on address (an
// IP address as --serve takes it) and stands for names besides (a
// reverse proxy's, lower case): the address itself, any IP address when
// it listens on all of them, localhost, or one of the names; with any
// port, in any case, with or without a final dot. Anything else, and a
// request without a Host, may be a page of another site that had its name
// point here (DNS rebinding), which must read nothing.
bool HostAllowed(std::string_view host, std::string_view address, const std::vector<std::string>& names);

// The host a Host header names, in lower case, without its port or a
// final dot; empty when it names none.
std::string HostName(std::string_view host);

// One field of an application/x-www-form-urlencoded body, decoded; none
// when absent or badly encoded.
std::optional<std::string> FormField(std::string_view body, std::string_view name);

// The path of a request target, without its query; empty when the target
// is not a path.
std::string_view TargetPath(std::string_view target);
// Its query, without the "?"; empty when it has none.
std::string_view TargetQuery(std::string_view target);

// A request target as the log shows it: its path, and of a query only
// that there was one ("?..."), for a query may hold a secret (the code
// of a sign-in link).
std::string LoggedTarget(std::string_view target);

// A text from the request as the log may show it: printable ASCII, every
// other byte and the quote and backslash as \xHH, so that a request can
// never write a line of its own into the log.
std::string LogSafe(std::string_view text);

}  // namespace quill::web
