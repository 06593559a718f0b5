"""What the browser tests share: a demo BBS with the real --serve on it,
headless chromium at a chosen size and colour scheme, and the node list
as the page shows it.

Each test file is run as FILE QUILLOMATIC MAKE_DEMO_BBS EVENT_SERVER
[AXE_SCRIPT]; main() takes them into the module-wide names below.
"""
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest

from selenium import webdriver
from selenium.common.exceptions import NoAlertPresentException, StaleElementReferenceException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

PROGRAMS = {}
HOSTILE = "<img src=x onerror=alert(1)>"
RECORD = 214
PHONE = (390, 844)
DESKTOP = (1280, 800)


def text_field(value, room):
    data = value.encode("cp437")[: room - 1]
    return bytes([len(data)]) + data + bytes(room - 1 - len(data))


def record(name, handle="", baud=0, location="", status=0, chat=0, calls=0):
    """One USERON.BBS record as the BBS writes it."""
    data = bytearray(RECORD)
    data[0:36] = text_field(name, 36)
    data[36:72] = text_field(handle, 36)
    data[73:75] = struct.pack("<H", baud)
    data[75:101] = text_field(location, 26)
    data[101] = status
    data[102] = chat
    data[212:214] = struct.pack("<H", calls)
    return bytes(data)


def write_in_place(path, node, data):
    """One record written into the file, as the BBS updates it."""
    with open(path, "r+b") as file:
        file.seek((node - 1) * RECORD)
        file.write(data)


class Board:
    """A demo BBS and a running --serve on it; serve() again after stop()
    starts the server anew on the same board (and port, once known)."""

    def __init__(self, arguments):
        self.dir = tempfile.mkdtemp(prefix="quillo-web-")
        self.arguments = arguments
        lines = subprocess.run([PROGRAMS["make_demo_bbs"], "--env", os.path.join(self.dir, "bbs")],
                               check=True, capture_output=True, text=True).stdout.split()
        self.env = dict(os.environ, **dict(line.split("=", 1) for line in lines),
                        XDG_STATE_HOME=os.path.join(self.dir, "state"), LC_ALL="C.UTF-8")
        ra = os.path.join(self.dir, "bbs", "ra")
        self.useron = os.path.join(ra, "useron.bbs")
        self.nodemsg = os.path.join(ra, "nodemsg")
        self.state = os.path.join(self.dir, "state", "quillomatic")
        # The hostile caller on node 7, an idle node of the demo.
        write_in_place(self.useron, 7, record(HOSTILE, "x", 2400, "<script>", 0, 0, 1))
        self.url = None
        self.process = None
        self.serve()

    def serve(self, stderr=None):
        """Starts --serve; its standard error to the log file unless given."""
        address = "127.0.0.1:" + (re.search(r":(\d+)/$", self.url).group(1) if self.url else "0")
        self.err = open(os.path.join(self.dir, "serve.err"), "w+")
        self.process = subprocess.Popen([PROGRAMS["quillomatic"], "--serve=" + address] + self.arguments, env=self.env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=stderr if stderr is not None else self.err)
        if stderr is not None:
            return
        for _ in range(200):
            found = re.search(r"serving (http://127\.0\.0\.1:\d+/)", self.log())
            if found:
                self.url = found.group(1)
                return
            if self.process.poll() is not None:
                break
            time.sleep(0.05)
        self.stop()
        raise AssertionError("no start line: " + self.log())

    def token(self):
        with open(os.path.join(self.state, "token")) as file:
            return file.read().strip()

    def log(self):
        """What the last run wrote on standard error, running or not."""
        with open(os.path.join(self.dir, "serve.err")) as file:
            return file.read()

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        code = self.process.wait(10)
        self.err.close()
        return code

    def sent(self, node):
        """The bytes of NODE<n>.RA, which is then removed."""
        path = os.path.join(self.nodemsg, "NODE%d.RA" % node)
        with open(path, "rb") as file:
            data = file.read()
        os.unlink(path)
        return data

    def send_from_shell(self, nodes, text):
        """What --send writes for the text, NODE<n>.RA by NODE<n>.RA."""
        message = os.path.join(self.dir, "message.txt")
        with open(message, "w", encoding="utf-8") as file:
            file.write(text)
        subprocess.run([PROGRAMS["quillomatic"], "--send=" + ",".join(map(str, nodes)), message], env=self.env,
                       check=True, capture_output=True)
        return {node: self.sent(node) for node in nodes}

    def remove(self):
        shutil.rmtree(self.dir, ignore_errors=True)


def browser(user_data):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--hide-scrollbars",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--user-data-dir=" + user_data, "--window-size=1280,1000"):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # chromium's sandbox refuses root
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def rows(driver):
    """The node table as text: a row's state (chat, online or idle), then
    its cells."""
    return driver.execute_script(
        "return [...document.querySelectorAll('#nodes tbody tr')]"
        ".map(tr => [['chat', 'online', 'idle'].find(c => tr.classList.contains(c)) || '',"
        " ...[...tr.cells].map(td => td.textContent)]);")


def row_of(driver, node):
    for row in rows(driver):
        if row[1] == str(node):
            return row
    return None


def node_fetches(driver):
    """How often the page asked for the whole node list itself."""
    return driver.execute_script(
        "return performance.getEntriesByType('resource').filter(e => e.name.endsWith('/api/nodes')).length;")


class BrowserTest(unittest.TestCase):
    def setUp(self):
        self.boards = []
        self.profile = tempfile.mkdtemp(prefix="quillo-chromium-")
        self.driver = browser(self.profile)

    def tearDown(self):
        self.driver.quit()
        shutil.rmtree(self.profile, ignore_errors=True)
        for board in self.boards:
            if board.process.poll() is None:
                board.stop()
            board.remove()

    def serve(self, *arguments):
        board = Board(list(arguments))
        self.boards.append(board)
        return board

    def wait(self, seconds, condition, message):
        # A form's POST navigates: an element found on the page before can go
        # stale under the condition; the next poll finds the new page's.
        WebDriverWait(self.driver, seconds, poll_frequency=0.02,
                      ignored_exceptions=[StaleElementReferenceException]).until(lambda d: condition(), message)

    def view(self, size, dark=False, reduced_motion=False):
        """The page as a phone or a desktop shows it, in a colour scheme."""
        width, height = size
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": 1, "mobile": size == PHONE})
        self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": [
            {"name": "prefers-color-scheme", "value": "dark" if dark else "light"},
            {"name": "prefers-reduced-motion", "value": "reduce" if reduced_motion else "no-preference"}]})

    def sign_in(self, board):
        self.driver.get(board.url)
        self.wait(5, lambda: self.driver.find_element(By.ID, "signin").is_displayed(), "no sign-in form")
        field = self.driver.find_element(By.NAME, "token")
        field.send_keys(board.token())
        field.submit()
        self.wait(5, lambda: row_of(self.driver, 1) is not None, "signed in, no rows")

    def news(self):
        """What the live region has said, oldest first."""
        return self.driver.execute_script("return [...document.querySelectorAll('#news p')].map(p => p.textContent);")

    def assert_no_script_ran(self):
        with self.assertRaises(NoAlertPresentException):
            self.driver.switch_to.alert.text
        self.assertEqual(self.driver.execute_script("return document.querySelectorAll('#nodes img, #nodes script').length"), 0)


def main():
    names = ["quillomatic", "make_demo_bbs", "event_server", "axe"]
    PROGRAMS.update(zip(names, sys.argv[1:]))
    unittest.main(argv=sys.argv[:1], verbosity=2)
