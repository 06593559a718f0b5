/*
 * Makes sign-in links, redeems their codes and words them for the terminal. SignInBase gives the
 * base, MakeSignInLink ties a fresh code to that base's host in the board's store, and
 * TakeSignInCode later asks the store for the code under the host the link was opened with. The
 * two sides share nothing but the store, so they can run in different programs. SignInWords puts
 * the finished link into text and adds the QR drawing.
 */
#include "app/sign_in_link.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <qrencode.h>
#include <unistd.h>

#include <memory>

#include "bbs/board_store.h"
#include "runtime/code_page.h"
#include "runtime/paths.h"
#include "runtime/random.h"
#include "runtime/state_place.h"
#include "web/request_text.h"

namespace quill {

namespace {

// 128 bits: past any guessing in the minutes a code lives, however the
// guesses are slowed.
constexpr std::size_t CodeBytes = 16;
// Modules of light ground around the code: a camera finds its edges
// against the terminal's own ground beyond.
constexpr int QuietModules = 2;

// Wall clock seconds, not a monotonic count, since the program that takes a code may not be the
// one that stored it.
std::int64_t UnixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// One of this machine's addresses that is not loopback, of the family of
// a wildcard address; the loopback one where there is none.
std::string OutwardAddress(bool v6) {
    ifaddrs* all = nullptr;
    std::string found;
    if (::getifaddrs(&all) == 0) {
        for (const ifaddrs* entry = all; entry != nullptr && found.empty(); entry = entry->ifa_next) {
            // An interface may have no address, so the null test must come before the family is
            // read.
            if (entry->ifa_addr == nullptr || !(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK)) continue;
            char text[INET6_ADDRSTRLEN] = {};
            if (!v6 && entry->ifa_addr->sa_family == AF_INET)
                ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr, text, sizeof text);
            if (v6 && entry->ifa_addr->sa_family == AF_INET6) {
                const in6_addr& address = reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr)->sin6_addr;
                // A link-local address needs an interface's zone beside it, so it is passed over
                // and text stays empty.
                if (!IN6_IS_ADDR_LINKLOCAL(&address)) ::inet_ntop(AF_INET6, &address, text, sizeof text);
            }
            // Still empty for an entry of the other family, which sends the loop on to the next
            // one.
            found = text;
        }
        ::freeifaddrs(all);
    }
    return found.empty() ? (v6 ? "::1" : "127.0.0.1") : found;
}

using Qr = std::unique_ptr<QRcode, decltype(&QRcode_free)>;

}  // namespace

std::string SignInLinkHost(const std::string& base) {
    std::string_view rest = base;
    for (std::string_view scheme : {"http://", "https://"})
        if (rest.starts_with(scheme)) rest.remove_prefix(scheme.size());
    // Nothing was taken off the front, so the base has no scheme.
    if (rest.size() == base.size()) return {};
    const std::size_t slash = rest.find('/');
    if (slash != std::string_view::npos && slash + 1 != rest.size()) return {};
    return web::HostName(rest.substr(0, slash));
}

std::string SignInBase(const ServeAddress& address, const std::vector<std::string>& names) {
    // The first name wins outright; the address and its port are then not used.
    if (!names.empty()) return "https://" + names.front() + "/";
    ServeAddress shown = address;
    // A wildcard is for listening and is no address to open from another machine. Any other host
    // is kept as it was given.
    if (shown.Host == "0.0.0.0") shown.Host = OutwardAddress(false);
    if (shown.Host == "::") shown.Host = OutwardAddress(true);
    return "http://" + AddressText(shown) + "/";
}

SignInLink MakeSignInLink(const std::string& base) {
    const std::string host = SignInLinkHost(base);
    if (host.empty()) return {{}, "'" + base + "' is no link to the server"};
    const StoreOptions store = BoardStoreOptions();
    if (store.Path.empty())
        return {{}, "no place for the board's store, where the link is kept: set QUILLO_STATE, HOME or XDG_STATE_HOME"};
    // Comes before the store is opened, so that its directory is there to hold it.
    MakeStateDirectory(SplitPath(store.Path).Directory);
    const std::string code = RandomHex(CodeBytes);
    // The code is stored before the link is returned, so a link without a Problem is one the store
    // accepted. The ten minutes are passed as 600 seconds.
    const StoreProblem problem =
        BoardStore(store).OpenSignInCode(code, host, UnixNow(), std::chrono::seconds(SignInLinkLifetime).count(), SignInLinksKept);
    if (problem != StoreProblem::None)
        return {{}, store.Path + " " + StoreProblemWords(problem) + ": no sign-in link can be kept; " + StoreProblemFix(problem)};
    // The base may come with or without its last slash; exactly one is wanted before "signin".
    return {base + (base.ends_with('/') ? "" : "/") + "signin?code=" + code, {}};
}

std::optional<SignInCode> TakeSignInCode(const std::string& code, const std::string& host) {
    // A store of its own for each look: the server's threads never share a
    // connection, and a link is opened seldom.
    const StoreOptions store = BoardStoreOptions();
    if (store.Path.empty()) return std::nullopt;
    const StoreAnswer<SignInCode> taken = BoardStore(store).TakeSignInCode(code, host, UnixNow());
    if (!taken.Ok()) return std::nullopt;
    return taken.Answer;
}

std::string QrDrawing(const std::string& text, bool colours) {
    // Version 0 lets the library pick the smallest size that fits. Byte mode and the final 1 keep
    // upper and lower case apart, which a URL needs.
    Qr qr(QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
    if (!qr) return {};
    // A 21-module code gives a size of 25 and so 13 lines; the last line pairs row 24 with row 25,
    // which lies outside.
    const int width = qr->width, size = width + 2 * QuietModules;
    auto light = [&](int row, int column) {
        const int r = row - QuietModules, c = column - QuietModules;
        if (row >= size) return false;  // below the code: the terminal's ground
        if (r < 0 || c < 0 || r >= width || c >= width) return true;
        // The lowest bit of a module's byte is set for dark.
        return (qr->data[r * width + c] & 1) == 0;
    };
    // Each character two modules high: both light, the upper, the lower, none.
    static constexpr const char* Halves[2][2] = {{" ", "\u2584"}, {"\u2580", "\u2588"}};
    std::string drawing;
    for (int row = 0; row < size; row += 2) {
        if (colours) drawing += "\x1b[97;40m";
        // The two answers serve as indexes: light above dark is Halves[1][0], the upper half
        // block.
        for (int column = 0; column < size; ++column) drawing += Halves[light(row, column)][light(row + 1, column)];
        // Reset before each line break, so the black ground doesn't run on past the drawing.
        if (colours) drawing += "\x1b[0m";
        drawing += "\n";
    }
    return drawing;
}

std::string SignInWords(const SignInLink& link, int to) {
    const auto minutes = std::to_string(SignInLinkLifetime.count());
    std::string words = "To sign in, open this link within " + minutes + " minutes; it works once:\n" + link.Url + "\n";
    if (TerminalCharset() != "UTF-8") return words + "(a terminal in UTF-8 shows it as a QR code too)\n";
    // Colour codes go only to a terminal; a file or pipe gets the bare blocks.
    return words + QrDrawing(link.Url, ::isatty(to) == 1);
}

}  // namespace quill
