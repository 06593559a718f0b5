// The web server on a board of three nodes, publishing each line read
// from standard input as an event, or taking it as the board's new
// document when it is one ({"nodes":...}): the page's handling of the
// watch's events (online, offline, status, chat ...) in a real browser,
// before any program sends them. Prints the port, then serves until its
// input ends.
#include <cstdio>
#include <iostream>
#include <string>

#include "web/server.h"

int main() {
    using namespace quill::web;
    const std::string document =
        R"({"nodes":[{"node":1,"name":"Ada","handle":"","baud":9600,"location":"Leeds","calls":3,"status":0,)"
        R"("status_text":"Browsing in Menus","wants_chat":false,"online":true},)"
        R"({"node":2,"name":"","handle":"","baud":0,"location":"","calls":0,"status":0,)"
        R"("status_text":"Browsing in Menus","wants_chat":false,"online":false},)"
        R"({"node":3,"name":"Cy","handle":"","baud":2400,"location":"Cork","calls":9,"status":1,)"
        R"("status_text":"Uploading/Downloading","wants_chat":false,"online":true}]})";
    Board board{
        [] { return std::string(R"({"messages":[]})"); },
        [](const std::string&, const std::string&) { return SendResult{"no sending here", {}, {}}; },
    };
    ServerSettings settings;
    settings.Port = 0;
    settings.Public = true;
    settings.Token = std::string(64, 'e');
    Server server(board, settings);
    server.Events().SetNodes(document, NodesEvent(document));
    if (std::string problem = server.Start(); !problem.empty()) {
        std::fprintf(stderr, "event_server: %s\n", problem.c_str());
        return 1;
    }
    std::printf("%u\n", static_cast<unsigned>(server.Port()));
    std::fflush(stdout);
    for (std::string line; std::getline(std::cin, line);) {
        if (line.starts_with("{\"nodes\"")) server.Events().SetNodes(line, NodesEvent(line));
        else server.Events().Publish(line);
    }
    return 0;
}
