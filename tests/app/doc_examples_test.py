#!/usr/bin/python3
"""The shell examples of the README and of docs/, run as they are written.

Each ```sh block is one example. The program is installed from the build
folder into a temporary home, as a sysop would install it, and each page
gets a home, a board and a working folder of its own, its examples run in
order (a page reads as one session). The board the examples call /srv/bbs
is a demo BBS written for the run (/srv/dos/c its drive C:): the demo's
CONFIG.RA names a DOS path, so QUILLO_DRIVE_C is set, as the sysop of such
a board sets it. The working folder holds `build`, the build folder.

A comment on the line before a block says how it runs, when it does not
simply run to its end and exit 0:

  <!-- example: full screen -->        in an 80x25 tmux, until the screen
                                        shows, then quit with Q
  <!-- example: until stopped -->      still running after a while, then
                                        stopped with SIGTERM
  <!-- example: beside the server -->  while `quillomatic --serve` runs on
                                        the board
  <!-- example: not run: REASON -->    skipped, the reason printed

Where the machine allows it, every example but the full screen runs in a
network namespace of its own, so that a server listens on its documented
port whatever else runs, and nothing reaches the network.

Usage: doc_examples_test.py SOURCE_DIR BUILD_DIR CMAKE
"""
import glob
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

FENCE = re.compile(r"^```(\w*)\s*$")
MARK = re.compile(r"^<!-- example: (.+?) -->$")
SHELLS = {"sh", "bash", "shell"}
KINDS = {"full screen", "until stopped", "beside the server"}

# The server the examples beside it talk to: the documented address, in
# the example's own network namespace.
BESIDE_THE_SERVER = r"""
quillomatic --serve >serve.log 2>&1 &
server=$!
until (exec 3<>/dev/tcp/127.0.0.1/8437) 2>/dev/null; do
  kill -0 "$server" 2>/dev/null || { echo "the server ended:"; cat serve.log; exit 1; }
  sleep 0.05
done
status=0
bash -e -o pipefail -c "$1" || status=$?
kill "$server"
wait "$server" || true
exit "$status"
"""


class Example:
    def __init__(self, page, line, kind, reason, text):
        self.page, self.line, self.kind, self.reason, self.text = page, line, kind, reason, text

    def where(self):
        return f"{self.page}:{self.line}"


def examples(source, page):
    """The page's shell blocks with how each runs; a mark without a block
    after it, or one of no known kind, is a fault of the page."""
    found, problems = [], []
    lines = open(os.path.join(source, page), encoding="utf-8").read().split("\n")
    mark = None  # (line, text) of the last mark, until its block
    i = 0
    while i < len(lines):
        line = lines[i]
        fence = FENCE.match(line)
        if MARK.match(line):
            if mark:
                problems.append(f"{page}:{mark[0]}: a mark with no example after it")
            mark = (i + 1, MARK.match(line).group(1))
        elif fence and fence.group(1):
            end = i + 1
            while end < len(lines) and not lines[end].startswith("```"):
                end += 1
            if fence.group(1) in SHELLS:
                kind, reason = "run", ""
                if mark:
                    kind = mark[1]
                    if kind.startswith("not run: "):
                        kind, reason = "not run", kind[len("not run: "):]
                    elif kind not in KINDS:
                        problems.append(f"{page}:{mark[0]}: no such kind of example: {kind}")
                        kind, reason = "not run", "its kind is unknown"
                found.append(Example(page, i + 1, kind, reason, "\n".join(lines[i + 1:end]) + "\n"))
            elif mark:
                problems.append(f"{page}:{mark[0]}: a mark before a block that is no shell example")
            mark = None
            i = end
        elif line.strip() and mark:
            problems.append(f"{page}:{mark[0]}: a mark with no example after it")
            mark = None
        i += 1
    if mark:
        problems.append(f"{page}:{mark[0]}: a mark with no example after it")
    return found, problems


def network_namespace():
    """The command that runs another in a network namespace of its own,
    its loopback up; None where the machine allows none."""
    prefix = ["unshare", "--net", "--map-root-user", "--", "sh", "-c", 'ip link set lo up && exec "$@"', "sh"]
    try:
        ok = subprocess.run(prefix + ["true"], capture_output=True, timeout=30).returncode == 0
    except (OSError, subprocess.TimeoutExpired):
        ok = False
    return prefix if ok else None


class Session:
    """One page's home, board and working folder, the program installed."""

    def __init__(self, build, cmake, namespace):
        self.root = tempfile.mkdtemp(prefix="quillo-examples-")
        self.home = os.path.join(self.root, "home")
        self.board = os.path.join(self.root, "board")
        self.work = os.path.join(self.root, "work")
        os.makedirs(self.home)
        os.makedirs(self.work)
        os.symlink(build, os.path.join(self.work, "build"))
        subprocess.run([cmake, "--install", build, "--prefix", os.path.join(self.home, ".local")],
                       check=True, capture_output=True)
        subprocess.run([os.path.join(self.home, ".local", "bin", "quillomatic-demo"), self.board],
                       check=True, capture_output=True)
        kept = {name: os.environ[name] for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TMPDIR")
                if name in os.environ}
        # No configuration of the machine's own (/etc/quillomatic.conf) is read.
        self.env = dict(kept, HOME=self.home, LC_ALL="C.UTF-8", TERM="xterm-256color",
                        PATH=os.path.join(self.home, ".local", "bin") + ":" + os.environ["PATH"],
                        QUILLO_DRIVE_C=self.board, QUILLO_SYSTEM_CONFIG="")
        self.namespace = namespace

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def text(self, example):
        return example.text.replace("/srv/dos/c", self.board).replace("/srv/bbs", os.path.join(self.board, "ra"))

    def command(self, text):
        return (self.namespace or []) + ["bash", "-e", "-o", "pipefail", "-c", text]

    def run(self, example):
        """None when the example did as it should, else what went wrong."""
        text = self.text(example)
        if example.kind == "run":
            return self.run_to_end(text)
        if example.kind == "until stopped":
            return self.run_until_stopped(text)
        if example.kind == "beside the server":
            return self.run_beside_the_server(text)
        return self.run_full_screen(text)

    def run_to_end(self, text, command=None, env=None):
        try:
            done = subprocess.run(command or self.command(text), cwd=self.work, env=env or self.env,
                                  capture_output=True, text=True, timeout=120)
        except subprocess.TimeoutExpired:
            return "it did not end within 120 s"
        if done.returncode != 0:
            return f"exit status {done.returncode}\n{done.stdout}{done.stderr}"
        return None

    def run_until_stopped(self, text):
        log = open(os.path.join(self.root, "output"), "w+")
        process = subprocess.Popen(self.command(text), cwd=self.work, env=self.env, stdin=subprocess.DEVNULL,
                                   stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        try:
            process.wait(timeout=3)
            log.seek(0)
            return f"it ended by itself, exit status {process.returncode}\n{log.read()}"
        except subprocess.TimeoutExpired:
            pass
        os.killpg(process.pid, signal.SIGTERM)
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
            return "SIGTERM did not stop it"
        finally:
            log.close()
        return None

    def run_beside_the_server(self, text):
        wrapped = (self.namespace or []) + ["bash", "-c", BESIDE_THE_SERVER, "serve", text]
        return self.run_to_end(text, wrapped, dict(self.env, RA=os.path.join(self.board, "ra")))

    def run_full_screen(self, text):
        script = os.path.join(self.root, "full-screen.sh")
        status = os.path.join(self.root, "status")
        with open(script, "w") as out:
            out.write(text)
        if os.path.exists(status):
            os.unlink(status)
        tmux = ["tmux", "-S", os.path.join(self.root, "tmux"), "-f", "/dev/null"]
        subprocess.run(tmux + ["new-session", "-d", "-x", "80", "-y", "25", "-c", self.work,
                               f"bash -e -o pipefail {script} 2>{script}.err; echo $? >{status}; sleep 60"],
                       env=self.env, check=True)
        try:
            screen = ""
            deadline = time.monotonic() + 60
            while "QUILLOMATIC" not in screen and not os.path.exists(status) and time.monotonic() < deadline:
                time.sleep(0.1)
                screen = subprocess.run(tmux + ["capture-pane", "-p"], capture_output=True, text=True).stdout
            if "QUILLOMATIC" not in screen:
                ended = "it ended" if os.path.exists(status) else "it did not show within 60 s"
                return f"no screen: {ended}\n{screen.strip()}\n{self.read(script + '.err')}"
            # Q quits the browser; the overview's Q goes back to it first.
            for _ in range(4):
                subprocess.run(tmux + ["send-keys", "q"], capture_output=True)
                deadline = time.monotonic() + 5
                while not os.path.exists(status) and time.monotonic() < deadline:
                    time.sleep(0.05)
                if os.path.exists(status):
                    break
            code = self.read(status).strip()
            if code != "0":
                return f"exit status {code or 'none: Q did not end it'}\n{self.read(script + '.err')}"
            return None
        finally:
            subprocess.run(tmux + ["kill-server"], capture_output=True)

    @staticmethod
    def read(path):
        try:
            return open(path).read()
        except OSError:
            return ""


def main():
    source, build, cmake = sys.argv[1:4]
    namespace = network_namespace()
    if not namespace:
        print("no network namespace here: the examples that listen are skipped")
    pages = ["README.md"] + sorted(os.path.relpath(path, source) for path in glob.glob(os.path.join(source, "docs", "*.md")))
    failures, ran, skipped = [], 0, 0
    for page in pages:
        found, problems = examples(source, page)
        failures += problems
        session = Session(build, cmake, namespace)
        try:
            for example in found:
                listens = example.kind == "beside the server" or "--serve" in example.text
                if example.kind == "not run" or (listens and not namespace):
                    print(f"{example.where()}: skipped: {example.reason or 'it listens, and no namespace keeps it apart'}")
                    skipped += 1
                    continue
                problem = session.run(example)
                ran += 1
                if problem:
                    failures.append(f"{example.where()} ({example.kind}):\n{example.text}{problem}")
                else:
                    print(f"{example.where()}: {example.kind}: ok")
        finally:
            session.close()
    print(f"{ran} examples run, {skipped} skipped")
    for failure in failures:
        print(f"FAILED {failure}", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
