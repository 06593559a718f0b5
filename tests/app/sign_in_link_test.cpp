// Where a sign-in link points and which host it answers to: the server
// compares the host with a request's Host header, so both must read it
// alike; and a link's QR drawing, two rows of modules a line.
#include "app/sign_in_link.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quill {

namespace {

TEST(SignInLink, ItsHostIsTheOneAHostHeaderNames) {
    const std::pair<std::string, std::string> cases[] = {
        {"http://127.0.0.1:8437/", "127.0.0.1"},
        {"https://BBS.Example.org./", "bbs.example.org"},
        {"https://bbs.example.org", "bbs.example.org"},
        {"http://[::1]:8080/", "::1"},
        {"ftp://bbs.example.org/", ""},
        {"bbs.example.org", ""},
        {"http://bbs.example.org/board/", ""},  // the pages live at the root
        {"http://:8437/", ""},
        {"http://bbs.example.org:x/", ""},
    };
    for (const auto& [base, host] : cases) EXPECT_EQ(SignInLinkHost(base), host) << base;
}

TEST(SignInLink, ItPointsAtTheProxysNameElseAtTheAddressListenedOn) {
    EXPECT_EQ(SignInBase({"127.0.0.1", 8437}, {"bbs.example.org", "www.example.org"}), "https://bbs.example.org/");
    EXPECT_EQ(SignInBase({"127.0.0.1", 8437}, {}), "http://127.0.0.1:8437/");
    EXPECT_EQ(SignInBase({"::1", 80}, {}), "http://[::1]:80/");
    // All addresses: one a phone can reach, never the wildcard itself.
    for (const char* any : {"0.0.0.0", "::"}) {
        const std::string base = SignInBase({any, 8437}, {});
        EXPECT_FALSE(SignInLinkHost(base).empty()) << base;
        EXPECT_EQ(base.find(std::string("/") + any + ":"), std::string::npos) << base;
    }
}

TEST(SignInLink, ItsQrCodeIsTwoRowsOfModulesALineInItsQuietZone) {
    const std::string drawing = QrDrawing("http://127.0.0.1:8437/signin?code=" + std::string(32, 'a'), false);
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = drawing.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(drawing.substr(at, end - at));
    ASSERT_FALSE(lines.empty());
    // A square of a QR code's size (21, 25, 29 ... modules) and 2 of quiet
    // zone each side, two rows a line, the last line's lower half beyond
    // it; the zone light all round.
    const std::string full = "\u2588", upper = "\u2580";
    const std::size_t size = lines.front().size() / full.size();
    EXPECT_EQ((size - 4 - 21) % 4, 0u) << size;
    EXPECT_EQ(lines.size(), (size + 1) / 2);
    std::string top, bottom;
    for (std::size_t i = 0; i < size; ++i) top += full, bottom += upper;
    EXPECT_EQ(lines.front(), top);
    EXPECT_EQ(lines.back(), bottom);
    for (const std::string& line : lines)
        EXPECT_TRUE((line.starts_with(full + full) && line.ends_with(full + full)) || line == bottom) << line;
    EXPECT_EQ(QrDrawing("x", true).substr(0, 8), "\x1b[97;40m");
}

}  // namespace

}  // namespace quill
