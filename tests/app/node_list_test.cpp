// Who is online, for people and for programs: the aligned lines in the
// locale's charset and the JSON document in UTF-8.
#include <gtest/gtest.h>

#include <clocale>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/node_list.h"
#include "bbs/node_fields.h"
#include "support/bbs_files.h"

namespace quill {

namespace {

// The character type of one test's locale, put back after it.
class CtypeScope {
public:
    // The string setlocale returns may be overwritten by the next call, so the initializer copies
    // it into saved_ before the body changes the locale. A locale the machine lacks gives null and
    // changes nothing: the test fails but runs on in the old one.
    explicit CtypeScope(const char* locale) : saved_(std::setlocale(LC_CTYPE, nullptr)) {
        EXPECT_NE(std::setlocale(LC_CTYPE, locale), nullptr) << locale;
    }
    // The locale belongs to the whole process; without this the tests that run later would inherit
    // it.
    ~CtypeScope() { std::setlocale(LC_CTYPE, saved_.c_str()); }

private:
    std::string saved_;
};

}  // namespace

TEST(NodeListText, ColumnsFitTheirWidestEntryCountedInCharacters) {
    CtypeScope utf8("C.UTF-8");
    // Widths count characters, not bytes: Jürgen is seven bytes in UTF-8 but six characters, so
    // NAME is six wide plus the two blanks between columns. Counting bytes would push HANDLE one
    // place to the right.
    EXPECT_EQ(NodeListText(ThreeNodes()),
              "NODE  NAME    HANDLE  STATUS                    LOCATION   BAUD  CALLS  CHAT\n"
              "   1  Jürgen  Zug     Reading/posting messages  Kiel ½     9600   1377\n"
              "   2  waiting for a call\n"
              "   3  Al              Trade Wars ☺              Porto     65535      7  Chat\n");
}

TEST(NodeListText, InAnAsciiLocaleThePlainFormsSetTheWidths) {
    // ½ becomes " 1/2 ", five characters for one CP437 byte; ☺ ":)".
    CtypeScope ascii("C");
    // "Kiel", its blank and the five characters of the plain form make ten, two more than the
    // heading LOCATION, so BAUD and what follows move right by two compared with the test above.
    // STATUS keeps the 24 characters of "Reading/posting messages", whichever form the smiley
    // takes.
    EXPECT_EQ(NodeListText(ThreeNodes()),
              "NODE  NAME    HANDLE  STATUS                    LOCATION     BAUD  CALLS  CHAT\n"
              "   1  Jurgen  Zug     Reading/posting messages  Kiel  1/2    9600   1377\n"
              "   2  waiting for a call\n"
              "   3  Al              Trade Wars :)             Porto       65535      7  Chat\n");
}

TEST(NodeListText, NoControlByteOfTheFileReachesTheOutput) {
    CtypeScope utf8("C.UTF-8");
    std::string every_byte;
    // Bytes 1 to 35 take in the control bytes except NUL, newline among them, and run on into a
    // few printable ones. DEL and the escape sequence that clears a terminal follow.
    for (int b = 1; b < 36; ++b) every_byte += static_cast<char>(b);
    every_byte += "\x7F\x1B[2J";
    // With status 255 the description is what the status column shows, so the bytes reach the
    // output through each of the four text fields.
    NodeRecord record{Text(every_byte), Text(every_byte), 1, Text(every_byte), 255, 1, Text(every_byte), 1};
    std::string text = NodeListText({record, {}});
    for (char byte : text) {
        if (byte == '\n') continue;
        // Where char is signed, the bytes of a UTF-8 character are negative and would pass for
        // control bytes without the cast.
        EXPECT_FALSE(static_cast<unsigned char>(byte) < 0x20 || byte == 0x7F) << static_cast<int>(byte);
    }
    // One line for the heading and one for each of the two records. The loop above skips newlines,
    // so a newline let through from a field is caught here, as a line too many.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
}

TEST(NodeListText, AnEmptyFileGivesTheHeadingAlone) {
    CtypeScope utf8("C.UTF-8");
    EXPECT_EQ(NodeListText({}), "NODE  NAME  HANDLE  STATUS  LOCATION  BAUD  CALLS  CHAT\n");
}

// Both lists are made from the table of a node's fields: every field with
// a heading is a column, every field a key of the document, in its order.
TEST(NodeList, TheColumnsAndKeysAreTheFieldTables) {
    CtypeScope utf8("C.UTF-8");
    std::string headings;
    std::vector<std::string> keys;
    for (const NodeField& field : NodeFields()) {
        keys.push_back(field.Key);
        if (!field.Heading) continue;
        std::string heading = field.Heading;
        for (char& c : heading) c = AsciiUpper(c);
        headings += (headings.empty() ? "" : "  ") + heading;
    }
    // With no records each column is as wide as its heading, so the headings joined by two blanks
    // are the whole line.
    EXPECT_EQ(NodeListText({}), headings + "\n");
    // The ordered type keeps the keys as the document has them; plain json would sort them and
    // hide a wrong order.
    const nlohmann::ordered_json document = nlohmann::ordered_json::parse(NodeListJson(ThreeNodes()));
    std::vector<std::string> listed;
    for (const auto& item : document["nodes"][0].items()) listed.push_back(item.key());
    EXPECT_EQ(listed, keys);
}

TEST(NodeListJson, EveryRecordInFileOrderWithItsFieldsInUtf8WhateverTheLocale) {
    CtypeScope ascii("C");
    std::string text = NodeListJson(ThreeNodes());
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    nlohmann::ordered_json document = nlohmann::ordered_json::parse(text);
    ASSERT_EQ(document.size(), 1u);
    const nlohmann::ordered_json& nodes = document.at("nodes");
    ASSERT_EQ(nodes.size(), 3u);

    std::vector<std::string> keys;
    for (const auto& item : nodes[0].items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"node", "name", "handle", "status", "status_text", "location", "baud",
                                              "calls", "wants_chat", "online"}));
    EXPECT_EQ(nodes[0], nlohmann::ordered_json::parse(R"({"node":1,"name":"Jürgen","handle":"Zug","status":2,
        "status_text":"Reading/posting messages","location":"Kiel ½","baud":9600,"calls":1377,
        "wants_chat":false,"online":true})"));
    // An idle record as the file holds it, but not online.
    EXPECT_EQ(nodes[1], nlohmann::ordered_json::parse(R"({"node":2,"name":"","handle":"left over","status":3,
        "status_text":"In Door/External program","location":"","baud":2400,"calls":5,
        "wants_chat":true,"online":false})"));
    EXPECT_EQ(nodes[2].at("status_text"), "Trade Wars ☺");
    EXPECT_EQ(nodes[2].at("baud"), 65535);
}

TEST(NodeListJson, StatusTextsAndChatAsTheScreenShowsThem) {
    struct Case {
        std::uint8_t Status;
        std::uint8_t WantsChat;
        const char* Description;
        const char* StatusText;
        bool Chat;
    };
    // Wanting to chat is the value 1 alone: 2 and 255 count as no. Status 255 takes its text from
    // the description, even an empty one, and a number without a meaning is named as unknown. The
    // last case must come back unchanged through JSON's escaping of quotes and backslashes.
    const Case cases[] = {
        {0, 1, "", "Browsing in Menus", true},
        {7, 2, "", "New User Logon", false},
        {9, 255, "", "Unknown status 9", false},
        {255, 0, "", "", false},
        {255, 0, "In \"quotes\" \\ back", "In \"quotes\" \\ back", false},
    };
    std::vector<NodeRecord> nodes;
    for (const Case& c : cases) nodes.push_back({"X", "", 0, "", c.Status, c.WantsChat, c.Description, 0});
    nlohmann::ordered_json document = nlohmann::ordered_json::parse(NodeListJson(nodes));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(document["nodes"][i]["status"], cases[i].Status);
        EXPECT_EQ(document["nodes"][i]["status_text"], cases[i].StatusText);
        EXPECT_EQ(document["nodes"][i]["wants_chat"], cases[i].Chat);
    }
    EXPECT_EQ(NodeListJson({}), "{\n  \"nodes\": []\n}\n");
}

}  // namespace quill
