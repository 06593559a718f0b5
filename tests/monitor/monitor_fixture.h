// The node monitor on the in-memory console, on a BBS directory of the
// test's own (USERON.BBS, and CONFIG.RA naming nodemsg/ beside it), and the
// ways the BBS changes the status file while the monitor waits.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "bbs/node_record.h"
#include "console/console.h"
#include "console/memory_backend.h"
#include "editor/edit_window.h"
#include "monitor/node_browser.h"
#include "runtime/environment.h"
#include "runtime/halt.h"
#include "draw/display.h"
#include "support/bbs_files.h"
#include "support/console_fixture.h"
#include "support/temp_dir.h"

namespace quill {

// A row with the time of day a notice tells ("since 14:05") as hh:mm: the
// wall clock is not the tests' virtual one.
inline std::string WithoutClock(std::string row) {
    return std::regex_replace(row, std::regex("[0-2][0-9]:[0-5][0-9]"), "hh:mm");
}

template <typename Backend = MemoryBackend>
class MonitorTest : public ::testing::Test {
protected:
    explicit MonitorTest(std::uint16_t mode = ModeColour80) : Keys(mode) {}
    void SetUp() override {
        RunExitRoutines();
        SetCommandLine(std::vector<std::string>{});
        StartConsole(Keys);
        InitScreenServices();
        Editor = EditorStartup();
        ::setenv("RA", Bbs.Path.c_str(), 1);
        std::filesystem::create_directory(Bbs.Path / "nodemsg");
        Bbs.Write("CONFIG.RA", ConfigRecord("nodemsg"));
    }
    void TearDown() override {
        RunExitRoutines();
        StopConsole();
        ::unsetenv("RA");
    }

    void WriteNodes(const std::vector<NodeRecord>& nodes) const { Bbs.Write("USERON.BBS", EncodeUserOnFile(nodes)); }
    void WriteInPlace(int node, const NodeRecord& record) const {
        WriteRecordInPlace(Bbs.File("USERON.BBS"), node, record);
    }
    void RenameOver(const std::vector<NodeRecord>& nodes) const { RenameNewFileOver(Bbs.File("USERON.BBS"), nodes); }
    // Runs the monitor; the exit code it halted with, or -1 after Quit.
    int RunMonitor(FileWatch::Mode mode = FileWatch::Mode::Auto, FirstScreen first = FirstScreen::Browser) {
        return HaltCode([this, mode, first] { RunNodeMonitor(Editor, mode, first); });
    }
    // Changes the file while the monitor waits. The polling watch compares
    // modification times, which two writes in a row may share.
    void WhileWaiting(std::function<void()> change) {
        Keys.During([this, change] {
            change();
            static int tick = 0;
            std::filesystem::last_write_time(Bbs.Path / "USERON.BBS",
                                             std::filesystem::file_time_type::clock::now() + std::chrono::hours(++tick));
        });
    }
    // The node number and the name the browser's panel shows.
    std::string NodeShown() const { return RowChars(6, 18, 20); }
    std::string NameShown() const { return RowChars(8, 30, 45); }

    TempDir Bbs;
    Backend Keys;
    EditorState Editor;
};

}  // namespace quill
