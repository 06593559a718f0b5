#!/usr/bin/python3
"""The real program's --serve on a demo BBS, in Debian's headless chromium.

What a sysop sees: the callers listed (with --public, and signed in
without it), a record rewritten on disk shown on the open page without a
reload, a chat request highlighted and said to screen readers, a message
sent to two nodes from the form landing byte for byte as --send writes
it, a hostile caller's name shown as text; the page's words while the
server is away and once it is back.

Usage: browser_e2e_test.py QUILLOMATIC MAKE_DEMO_BBS EVENT_SERVER
"""
import json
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
import urllib.request

from selenium.webdriver.common.by import By

import web_fixture
from web_fixture import (HOSTILE, PROGRAMS, BrowserTest, node_fetches, record, row_of, rows, write_in_place)


class ServeInChromium(BrowserTest):

    def test_public_page_lists_the_callers_follows_the_file_and_shows_names_as_text(self):
        board = self.serve("--public")
        self.driver.get(board.url)
        self.wait(5, lambda: row_of(self.driver, 1) is not None, "no rows")
        self.assertEqual(row_of(self.driver, 1)[2:7], ["Sandra Kowalski", "Browsing in Menus", "Rotterdam, NL", "14400", ""])
        self.assertEqual(row_of(self.driver, 3)[2], "waiting for a call")
        self.assertEqual(row_of(self.driver, 4)[2], "Jürgen Brandt")
        self.assertEqual(row_of(self.driver, 2)[0], "chat")  # the demo's Marcus wants to chat
        hostile = row_of(self.driver, 7)
        self.assertEqual((hostile[2], hostile[4]), (HOSTILE, "<script>"))
        self.assert_no_script_ran()
        # Signed out, the sysop's parts stay hidden.
        self.assertFalse(self.driver.find_element(By.ID, "send").is_displayed())

        # The page stays the same page: no reload between the changes.
        self.driver.execute_script("window.unreloaded = true;")
        start = time.monotonic()
        write_in_place(board.useron, 3, record("Nina Newcomer", "Nin", 33600, "Bergen", 0, 0, 1))
        self.wait(1.0, lambda: (row_of(self.driver, 3) or [None] * 3)[2] == "Nina Newcomer",
                  "the rewritten record is not on the page within a second")
        shown_after = time.monotonic() - start
        self.assertEqual(row_of(self.driver, 3)[4], "Bergen")

        write_in_place(board.useron, 5, record("Priya Ramaswamy", "", 300, "Pune", 3, 1, 3))
        self.wait(1.0, lambda: row_of(self.driver, 5)[0] == "chat", "the chat request is not highlighted within a second")
        self.assertEqual(row_of(self.driver, 5)[6], "Chat")
        # Said to screen readers, as the watch tells it, and listed above
        # the rows where a long list cannot hide it.
        self.wait(1.0, lambda: "Node 5: Priya Ramaswamy wants to chat!" in self.news(), "the chat request is not announced")
        self.assertEqual(self.driver.find_element(By.ID, "news").get_attribute("aria-live"), "polite")
        self.assertIn("Node 5 Priya Ramaswamy", self.driver.find_element(By.ID, "chat-list").get_attribute("textContent"))
        colours = self.driver.execute_script(
            "const s = getComputedStyle(document.querySelector('#nodes tr[data-node=\"5\"]'));"
            "const o = getComputedStyle(document.querySelector('#nodes tr[data-node=\"1\"]'));"
            "const t = getComputedStyle(document.querySelector('#nodes tr[data-node=\"5\"] td'));"
            "return [s.backgroundColor, o.backgroundColor, t.fontWeight];")
        self.assertNotEqual(colours[0], colours[1])
        self.assertEqual(colours[2], "700")
        self.assertTrue(self.driver.execute_script("return window.unreloaded === true;"))
        # From the stream alone, which brings only the records that changed.
        self.assertEqual(node_fetches(self.driver), 0)
        self.assert_no_script_ran()
        sys.stderr.write("record on the page %.0f ms after the write\n" % (shown_after * 1000))

        log = board.log().splitlines()
        self.assertNotIn(board.token(), board.log())
        self.assertEqual(board.stop(), 0)
        self.assertRegex(log[0], r"^quillomatic: serving http://127\.0\.0\.1:\d+/ \(the node list to anyone\); the token is in ")
        for line in log[1:]:
            self.assertRegex(line, r'^127\.0\.0\.1:\d+ "(GET|POST|HEAD) [^"]*" \d{3} \d+ [\d.]+ms$')

    def test_signed_in_sysop_sends_to_two_nodes_the_bytes_of_send(self):
        board = self.serve()
        self.driver.get(board.url)
        self.wait(5, lambda: self.driver.find_element(By.ID, "signin").is_displayed(), "no sign-in form")
        self.assertFalse(self.driver.find_element(By.ID, "board").is_displayed())
        self.assertEqual(rows(self.driver), [])

        field = self.driver.find_element(By.NAME, "token")
        field.send_keys("wrong-token")
        field.submit()
        self.wait(5, lambda: self.driver.find_element(By.ID, "signin-refused").text == "That is not the token.",
                  "no word of a wrong token")

        self.sign_in(board)
        self.assertEqual(row_of(self.driver, 6)[2], "Tomas Lindqvist")
        cookies = self.driver.get_cookies()
        self.assertEqual([(c["name"], c["httpOnly"], c["sameSite"]) for c in cookies], [("qm_session", True, "Strict")])
        self.assertNotIn(board.token(), cookies[0]["value"])
        self.assertEqual(self.driver.execute_script("return document.cookie;"), "")

        text = ("Dear caller, the board goes down for its backup at three o'clock tonight; "
                "please finish your downloads before then.\nCafé talk resumes at 3:30 — €0 as ever.\n\nThe sysop")
        form = self.driver.find_element(By.ID, "send-form")
        form.find_element(By.NAME, "nodes").send_keys("1,4")
        self.driver.execute_script("arguments[0].value = arguments[1];", form.find_element(By.NAME, "text"), text)
        form.find_element(By.NAME, "send").click()
        self.wait(5, lambda: "Sent" in self.driver.find_element(By.ID, "send-result").text, "no answer to the send")
        # The first line, longer than a message line, split as --send warns.
        self.assertEqual(self.driver.find_element(By.ID, "send-result").text,
                         "Sent to nodes 1 and 4.\nthe message: 1 line longer than 59 characters split at word boundaries")
        self.wait(5, lambda: row_of(self.driver, 1)[7].split(" ")[0] == "wait", "no message waiting on node 1")

        sent = {node: board.sent(node) for node in (1, 4)}
        self.assertEqual(sent, board.send_from_shell((1, 4), text))
        self.assertIn(b"Caf\x82", sent[1])  # é in code page 437

        # The history page shows what went out, from the page and from the
        # shell alike (one history for every program), names as text.
        self.driver.get(board.url + "history")
        self.wait(5, lambda: len(self.driver.find_elements(By.CSS_SELECTOR, "#messages tbody tr")) == 4, "no history")
        # The message's first line as it went out: wrapped at 59.
        first = self.driver.find_element(By.CSS_SELECTOR, "#messages tbody tr td:nth-child(4)").text
        self.assertTrue(text.startswith(first) and 0 < len(first) <= 59, first)

        # What --send says of a node nobody is on, the web says too.
        request = urllib.request.Request(board.url + "api/send", data=json.dumps({"nodes": "3", "text": "Soon."}).encode(),
                                         headers={"Content-Type": "application/json",
                                                  "Authorization": "Bearer " + board.token()})
        with urllib.request.urlopen(request, timeout=5) as answer:
            self.assertEqual(json.load(answer)["notes"], ["Node 3 has no caller now: the message waits for the next one."])
        self.assertEqual(board.stop(), 0)

    def test_the_page_says_when_the_server_is_away_and_when_it_is_back(self):
        board = self.serve("--public")
        self.driver.get(board.url)
        status = lambda: self.driver.find_element(By.ID, "status").text
        self.wait(5, lambda: status() == "Live: the page follows the board.", "not live")
        self.assertEqual(board.stop(), 0)
        self.wait(10, lambda: status().startswith("The server cannot be reached"), "no word of the server gone")
        # Started again on its port, the page finds it by itself.
        board.serve()
        self.wait(10, lambda: status() == "Back: the page follows the board again.", "no word of the server back")
        write_in_place(board.useron, 3, record("Nina Newcomer", "Nin", 33600, "Bergen", 0, 0, 1))
        self.wait(2, lambda: row_of(self.driver, 3)[2] == "Nina Newcomer", "the board not followed once back")

    def test_a_chat_request_is_a_notification_where_the_sysop_allowed_it(self):
        board = self.serve("--public")
        self.driver.execute_cdp_cmd("Browser.grantPermissions", {"origin": board.url.rstrip("/"), "permissions": ["notifications"]})
        self.driver.get(board.url)
        self.wait(5, lambda: row_of(self.driver, 1) is not None, "no rows")
        # Allowed already: nothing to ask, and each notification seen here.
        self.assertFalse(self.driver.find_element(By.ID, "notify").is_displayed())
        self.driver.execute_script(
            "window.shown = []; const Real = window.Notification;"
            "window.Notification = class extends Real {"
            "  constructor(title, options) { super(title, options); window.shown.push([title, options.body]); } };")
        write_in_place(board.useron, 5, record("Priya Ramaswamy", "", 300, "Pune", 3, 1, 3))
        self.wait(2, lambda: self.driver.execute_script("return window.shown;"), "no notification")
        # A record that changes otherwise while the request stands is none.
        write_in_place(board.useron, 5, record("Priya Ramaswamy", "", 300, "Chennai", 3, 1, 3))
        self.wait(2, lambda: row_of(self.driver, 5)[4] == "Chennai", "the change not shown")
        self.assertEqual(self.driver.execute_script("return window.shown;"), [["Node 5 wants to chat!", "Priya Ramaswamy"]])

    def test_the_page_can_be_installed_with_its_icons(self):
        board = self.serve("--public")
        self.driver.get(board.url)
        self.wait(5, lambda: row_of(self.driver, 1) is not None, "no rows")
        manifest = self.driver.execute_cdp_cmd("Page.getAppManifest", {})
        self.assertEqual((manifest["url"], manifest["errors"]), (board.url + "manifest.webmanifest", []))
        self.assertEqual(self.driver.execute_cdp_cmd("Page.getInstallabilityErrors", {}), {"installabilityErrors": []})
        # Each icon as the manifest names it: a PNG of its size.
        for icon in json.loads(manifest["data"])["icons"]:
            with urllib.request.urlopen(board.url + icon["src"].lstrip("/"), timeout=5) as answer:
                data = answer.read()
                self.assertTrue(answer.headers["Content-Type"].startswith(icon["type"]), icon)
            if icon["type"] == "image/png":
                self.assertEqual(data[:8], b"\x89PNG\r\n\x1a\n")
                self.assertEqual("%dx%d" % struct.unpack(">II", data[16:24]), icon["sizes"])
        self.assertEqual(self.driver.get_log("browser"), [])  # no favicon.ico missed, nothing refused

    def test_the_sysops_parts_need_the_token_even_with_public(self):
        board = self.serve("--public")
        with self.assertRaises(urllib.error.HTTPError) as refused:
            urllib.request.urlopen(board.url + "api/history", timeout=5)
        self.assertEqual(refused.exception.code, 401)
        request = urllib.request.Request(board.url + "api/send", data=json.dumps({"nodes": "1", "text": "x"}).encode(),
                                         headers={"Content-Type": "application/json"})
        with self.assertRaises(urllib.error.HTTPError) as refused:
            urllib.request.urlopen(request, timeout=5)
        self.assertEqual(refused.exception.code, 401)
        self.assertFalse(os.path.exists(os.path.join(board.nodemsg, "NODE1.RA")))


def caller(node, name, location="", baud=0, status=0, chat=False):
    online = bool(name)
    return {"node": node, "name": name, "handle": "", "baud": baud, "location": location, "calls": 1, "status": status,
            "status_text": "Browsing in Menus", "wants_chat": chat, "online": online}


class TheStreamsEventsOnThePage(BrowserTest):
    """The stream's events applied to the open page as they come
    (tests/web/event_server.cpp publishes them): the records that changed,
    the whole document after the stream fell behind, and the watch's own
    events beside them."""

    def test_changed_records_and_a_fall_behind_change_their_rows_and_nothing_else(self):
        server = subprocess.Popen([PROGRAMS["event_server"]], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

        def send(*lines):
            for line in lines:
                server.stdin.write((line if isinstance(line, str) else json.dumps(line)) + "\n")
            server.stdin.flush()

        try:
            port = server.stdout.readline().strip()
            self.driver.get("http://127.0.0.1:%s/" % port)
            self.wait(5, lambda: row_of(self.driver, 3) is not None, "no rows")
            self.assertEqual(row_of(self.driver, 3)[2], "Cy")
            when = "2026-12-25T10:00:00+01:00"
            send({"time": when, "event": "online", "node": 2, "name": "Bo <b>", "status": 0,
                  "status_text": "Browsing in Menus"},
                 {"time": when, "event": "changed", "nodes": [caller(2, "Bo <b>", "Oslo", 1200)]},
                 {"time": when, "event": "chat", "node": 1, "name": "Ada", "status": 0, "status_text": "Browsing in Menus"},
                 {"time": when, "event": "changed", "nodes": [caller(1, "Ada", "Leeds", 9600, chat=True),
                                                               caller(9, "Nobody here")]},
                 {"time": when, "event": "changed", "nodes": "not records"},
                 {"event": "something new", "node": 3},
                 "not json at all")
            self.wait(2, lambda: row_of(self.driver, 2)[2] == "Bo <b>", "a changed record not applied")
            self.assertEqual(row_of(self.driver, 2)[4:6], ["Oslo", "1200"])
            self.wait(2, lambda: row_of(self.driver, 1)[0] == "chat", "the chat request not applied")
            # What did not change stays as it was; a record of no node on
            # the page is no row.
            self.assertEqual(row_of(self.driver, 3)[2:5], ["Cy", "Uploading/Downloading", "Cork"])
            self.assertIsNone(row_of(self.driver, 9))
            # Each changed row now says since when.
            self.assertNotEqual(row_of(self.driver, 2)[8], "")
            self.assertEqual(row_of(self.driver, 3)[8], "")
            # The watch's events said to screen readers; its status news
            # and the unknown ones are not.
            self.assertEqual(self.news(), ["Node 2: Bo <b> is on.", "Node 1: Ada wants to chat!"])

            # The stream fell behind: the whole document comes after word of it.
            after = [caller(1, "Ada", "Leeds", 9600), caller(2, "Bo <b>", "Oslo", 1200), caller(3, "")]
            send({"event": "behind", "missed": 7}, {"time": when, "event": "nodes", "nodes": after})
            self.wait(2, lambda: row_of(self.driver, 3)[2] == "waiting for a call", "the whole document not applied")
            self.assertEqual(row_of(self.driver, 1)[0], "online")
            # The page followed all of it from the stream alone.
            self.assertEqual(node_fetches(self.driver), 0)
            self.assert_no_script_ran()
        finally:
            server.stdin.close()
            server.wait(10)


class ServeFromTheShell(unittest.TestCase):
    def test_a_network_address_needs_a_token_file_and_the_token_is_never_printed(self):
        board_dir = tempfile.mkdtemp(prefix="quillo-web-")
        try:
            lines = subprocess.run([PROGRAMS["make_demo_bbs"], "--env", os.path.join(board_dir, "bbs")],
                                   check=True, capture_output=True, text=True).stdout.split()
            env = dict(os.environ, **dict(line.split("=", 1) for line in lines),
                       XDG_STATE_HOME=os.path.join(board_dir, "state"))
            refused = subprocess.run([PROGRAMS["quillomatic"], "--serve=0.0.0.0:0"], env=env, capture_output=True, text=True,
                                     timeout=10)
            self.assertEqual(refused.returncode, 2)
            self.assertIn("--token-file", refused.stderr)
            self.assertFalse(os.path.exists(os.path.join(board_dir, "state")))
            taken = subprocess.run([PROGRAMS["quillomatic"], "--serve=localhost"], env=env, capture_output=True, text=True,
                                   timeout=10)
            self.assertEqual(taken.returncode, 2)
            self.assertIn("invalid address", taken.stderr)

            token = os.path.join(board_dir, "token")
            with open(token, "w") as file:
                file.write("k" * 40 + "\n")
            os.chmod(token, 0o644)
            open_token = subprocess.run([PROGRAMS["quillomatic"], "--serve=127.0.0.1:0", "--token-file=" + token], env=env,
                                        capture_output=True, text=True, timeout=10)
            self.assertEqual(open_token.returncode, 4)
            self.assertIn("chmod 600", open_token.stderr)
            self.assertNotIn("k" * 40, open_token.stderr)

            # A port taken already; and SIGINT ends a run with 0.
            os.chmod(token, 0o600)
            first = subprocess.Popen([PROGRAMS["quillomatic"], "--serve=127.0.0.1:0", "--token-file=" + token], env=env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            line = first.stderr.readline()
            port = re.search(r"127\.0\.0\.1:(\d+)/", line).group(1)
            taken = subprocess.run([PROGRAMS["quillomatic"], "--serve=127.0.0.1:" + port, "--token-file=" + token], env=env,
                                   capture_output=True, text=True, timeout=10)
            self.assertEqual(taken.returncode, 4)
            self.assertIn("cannot listen on 127.0.0.1 port " + port, taken.stderr)
            first.send_signal(signal.SIGINT)
            self.assertEqual(first.wait(10), 0)
            self.assertNotIn("k" * 40, line + first.stderr.read())
        finally:
            shutil.rmtree(board_dir, ignore_errors=True)


if __name__ == "__main__":
    web_fixture.main()
