// The program: the node monitor on the real terminal.
#include "app/terminal_run.h"
#include "editor/edit_window.h"
#include "monitor/node_browser.h"

int main(int argc, char** argv) {
    return quill::RunInTerminal(argc, argv, [] {
        quill::EditorState editor = quill::EditorStartup();
        quill::RunNodeMonitor(editor);
    });
}
