/*
 * Runs a function in a forked child and brings its string back through a pipe, which the parent
 * empties before it waits for the child.
 */
#include "support/child_process.h"

#include <sys/wait.h>
#include <unistd.h>

namespace quill {

std::string InChild(const std::function<std::string()>& work) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe_fds[0]);
        const std::string said = work();
        [[maybe_unused]] const ssize_t written = ::write(pipe_fds[1], said.data(), said.size());
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    std::string said;
    char block[4096];
    // Reading comes before waitpid: a child whose text fills the pipe would block in write and
    // never exit.
    for (ssize_t got; (got = ::read(pipe_fds[0], block, sizeof block)) > 0;) said.append(block, static_cast<std::size_t>(got));
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? said : "the child failed";
}

}  // namespace quill
