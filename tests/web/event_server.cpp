// The web server on a board of three nodes, publishing each line read
// from standard input as an event, or, for a line that starts with '=',
// taking the rest as the board's new whole document (an event
// {"event":"nodes",...}, which new streams start with): the page's
// handling of the stream's events (changed, behind, read ...) in a real
// browser, at the moments the test chooses. Prints the port, then serves
// until its input ends.
#include <cstdio>
#include <iostream>
#include <string>

#include "web/server.h"

int main() {
    using namespace quill::web;
    const std::string document =
        R"({"event":"nodes","nodes":[{"node":1,"name":"Ada","handle":"","baud":9600,"location":"Leeds","calls":3,"status":0,)"
        R"("status_text":"Browsing in Menus","wants_chat":false,"online":true},)"
        R"({"node":2,"name":"","handle":"","baud":0,"location":"","calls":0,"status":0,)"
        R"("status_text":"Browsing in Menus","wants_chat":false,"online":false},)"
        R"({"node":3,"name":"Cy","handle":"","baud":2400,"location":"Cork","calls":9,"status":1,)"
        R"("status_text":"Uploading/Downloading","wants_chat":false,"online":true}]})";
    Board board{
        [] { return std::string(R"({"messages":[]})"); },
        [](const std::string&, const std::string&) { return SendResult{"no sending here", {}, {}}; },
        {},
    };
    ServerSettings settings;
    settings.Port = 0;
    settings.Public = true;
    settings.Token = std::string(64, 'e');
    Server server(board, settings);
    server.Events().SetNodes(document, document);
    if (std::string problem = server.Start(); !problem.empty()) {
        std::fprintf(stderr, "event_server: %s\n", problem.c_str());
        return 1;
    }
    std::printf("%u\n", static_cast<unsigned>(server.Port()));
    std::fflush(stdout);
    for (std::string line; std::getline(std::cin, line);) {
        if (line.starts_with('=')) server.Events().SetNodes(line.substr(1), line.substr(1));
        else server.Events().Publish(line);
    }
    return 0;
}
