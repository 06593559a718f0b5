// Sign-in links: a short-lived code that signs a browser in once, made
// by --sign-in or at --serve's start and kept (as a digest) in the
// board's store, so that the server, another program, takes it; the link
// as a QR code drawn in the terminal for a phone's camera.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "bbs/store_types.h"
#include "runtime/serve_address.h"

namespace quill {

inline constexpr std::chrono::minutes SignInLinkLifetime{10};
// Making more pushes the oldest out.
inline constexpr std::size_t SignInLinksKept = 8;

// Where the links point: "https://NAME/" for the first of the server's
// names (a TLS proxy's), else "http://ADDRESS:PORT/", a wildcard address
// given as one of the machine's own that others can reach.
std::string SignInBase(const ServeAddress& address, const std::vector<std::string>& names);

// The host name a link's base names, as the server reads it from a Host
// header; empty for one that is no http(s)://HOST[:PORT]/.
std::string SignInLinkHost(const std::string& base);

// A link or why none can be had.
struct SignInLink {
    std::string Url;  // BASE + "signin?code=" + the code
    std::string Problem;
};
// A new link on base, its code kept in the board's store.
SignInLink MakeSignInLink(const std::string& base);

// The code as the server found it in a link opened under host; none
// while the store cannot tell.
std::optional<SignInCode> TakeSignInCode(const std::string& code, const std::string& host);

// The text as a QR code in lines of half blocks, two rows of modules a
// line, with its quiet zone: light modules drawn, dark ones blank, as a
// terminal's light text on its dark ground shows them; coloured so
// (bright white on black) whatever the terminal's own colours when
// colours is set. Empty when the text cannot be encoded.
std::string QrDrawing(const std::string& text, bool colours);

// What the sysop is shown: the link, how long and how often it works,
// and its QR code where the terminal can show one; to is the descriptor
// it goes to, a terminal or not.
std::string SignInWords(const SignInLink& link, int to);

}  // namespace quill
