#!/usr/bin/python3
"""Signing in without typing the token: the links of quillomatic --sign-in
and of --serve's start, and the QR codes they are drawn as.

A QR code is read back as a camera would: the half blocks the terminal
shows turned into a picture (light where the terminal draws, its dark
ground elsewhere) that zbarimg decodes to the link. A link signs a
browser in once; used again, too old, opened under another host name or
made up, it is refused with the page saying why and how to get a new
one, the guess slowed; no code reaches the log or the store.

Usage: sign_in_link_test.py QUILLOMATIC MAKE_DEMO_BBS EVENT_SERVER
"""
import os
import pty
import re
import select
import sqlite3
import struct
import subprocess
import time
import zlib

from selenium.webdriver.common.by import By

import web_fixture
from web_fixture import PROGRAMS, BrowserTest, row_of

LINK = re.compile(r"(http://[^\s/]+/signin\?code=([0-9a-f]+))")
# What each half block shows of its two modules, upper and lower: light?
HALVES = {" ": (False, False), "\u2580": (True, False), "\u2584": (False, True), "\u2588": (True, True)}
SGR = re.compile(r"\x1b\[[0-9;]*m")


def modules(text):
    """The QR code's rows of modules as the terminal shows them; the
    lines of other words left out."""
    lines = [line for line in SGR.sub("", text).splitlines() if line and set(line) <= set(HALVES)]
    rows = []
    for line in lines:
        rows.append([HALVES[ch][0] for ch in line])
        rows.append([HALVES[ch][1] for ch in line])
    return rows


def png(rows, path, scale=6, ground=4):
    """The modules as a grey PNG, light on the terminal's dark ground."""
    width = len(rows[0]) + 2 * ground
    blank = [False] * width
    picture = [blank] * ground + [[False] * ground + row + [False] * ground for row in rows] + [blank] * ground
    raw = b"".join(b"\0" + bytes(255 if light else 0 for light in row for _ in range(scale))
                   for row in picture for _ in range(scale))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(path, "wb") as file:
        file.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width * scale, len(picture) * scale, 8, 0, 0, 0, 0))
                   + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def decoded(text, folder):
    """What a camera reads from the QR code in the text."""
    path = os.path.join(folder, "code.png")
    png(modules(text), path)
    read = subprocess.run(["zbarimg", "--quiet", "--raw", path], capture_output=True, text=True, timeout=30)
    return read.stdout.strip()


def read_until(fd, done, seconds=15):
    """What a terminal shows until done says it is all there."""
    seen = b""
    deadline = time.monotonic() + seconds
    while not done(seen.decode("utf-8", "replace")):
        if time.monotonic() > deadline:
            raise AssertionError("the terminal shows only: %r" % seen)
        if select.select([fd], [], [], 0.5)[0]:
            seen += os.read(fd, 65536)
    return seen.decode("utf-8").replace("\r\n", "\n")


class SignInLinks(BrowserTest):

    def sign_in_link(self, board, *arguments):
        made = subprocess.run([PROGRAMS["quillomatic"], "--sign-in" + "".join(arguments)], env=board.env,
                              capture_output=True, text=True, timeout=30)
        self.assertEqual((made.returncode, made.stderr), (0, ""))
        return made.stdout

    def refusal(self):
        self.wait(5, lambda: self.driver.find_element(By.ID, "signin-refused").is_displayed(), "no word of the refusal")
        return self.driver.find_element(By.ID, "signin-refused").text

    def test_a_link_of_sign_in_reads_back_from_its_qr_code_and_signs_in_once(self):
        board = self.serve()
        printed = self.sign_in_link(board, "=" + board.url)
        self.assertTrue(printed.startswith("To sign in, open this link within 10 minutes; it works once:\n"), printed)
        link, code = LINK.search(printed).groups()
        self.assertTrue(link.startswith(board.url + "signin?code="))
        self.assertNotIn("\x1b", printed)  # not a terminal: no colours
        self.assertEqual(decoded(printed, board.dir), link)

        self.driver.get(link)
        self.wait(5, lambda: row_of(self.driver, 1) is not None, "the link did not sign in")
        self.assertTrue(self.driver.find_element(By.ID, "send").is_displayed())
        self.assertEqual(self.driver.execute_script("return location.pathname + location.search;"), "/")
        self.assertEqual([c["name"] for c in self.driver.get_cookies()], ["qm_session"])

        # Once only: opened again, by anyone, it is refused.
        self.driver.delete_all_cookies()
        self.driver.get(link)
        self.assertEqual(self.refusal(), "That sign-in link was used already: each works once.")
        self.assertIn("quillomatic --sign-in", self.driver.find_element(By.ID, "signin").text)
        self.assertEqual(self.driver.get_cookies(), [])

        # The store keeps a digest of it, the log its path alone.
        with open(os.path.join(board.state, "board.db"), "rb") as file:
            self.assertNotIn(code.encode(), file.read())
        log = board.log()
        self.assertNotIn(code, log)
        self.assertRegex(log, r'"GET /signin\?\.\.\." 200 ')

    def test_a_link_too_old_under_another_name_or_made_up_is_refused_saying_why(self):
        board = self.serve()
        old = LINK.search(self.sign_in_link(board, "=" + board.url)).group(1)
        with sqlite3.connect(os.path.join(board.state, "board.db")) as db:
            db.execute("UPDATE sign_in_codes SET expires = ?", (int(time.time()) - 1,))
        fresh = LINK.search(self.sign_in_link(board, "=" + board.url)).group(1)
        cases = [
            (old, "That sign-in link is too old: each works for 10 minutes."),
            # The server answers for localhost too, but the link names 127.0.0.1.
            (fresh.replace("127.0.0.1", "localhost"),
             "That sign-in link was made for another address of this board: open it as it was given."),
            (re.sub(r"code=\w+", "code=" + "0" * 32, fresh),
             "That is no sign-in link of this board, or a newer one took its place."),
        ]
        for link, why in cases:
            with self.subTest(link=link):
                started = time.monotonic()
                self.driver.get(link)
                self.assertEqual(self.refusal(), why)
                self.assertEqual(self.driver.get_cookies(), [])
                if "0" * 32 in link:
                    self.assertGreaterEqual(time.monotonic() - started, 1.0, "a guess is slowed")
        # The one opened under the other name still works where it belongs.
        self.driver.get(fresh)
        self.wait(5, lambda: row_of(self.driver, 1) is not None, "the link did not sign in")

    def test_the_start_line_on_a_terminal_brings_a_link_and_its_qr_code_in_colour(self):
        board = self.serve()
        self.assertEqual(board.stop(), 0)
        self.assertIn("; quillomatic --sign-in prints a sign-in link", board.log().splitlines()[0])
        self.assertNotIn("signin?code=", board.log())  # a log gets no link
        leader, follower = pty.openpty()
        try:
            board.serve(stderr=follower)
            # The drawing ends with a line of upper halves: its quiet zone.
            text = read_until(leader, lambda text: any(set(SGR.sub("", line)) == {"\u2580"} for line in text.splitlines()))
        finally:
            board.stop()
            os.close(follower)
            os.close(leader)
        self.assertIn("\x1b[97;40m", text)  # bright white on black, whatever the terminal's colours
        link = LINK.search(text).group(1)
        self.assertEqual(decoded(text, board.dir), link)
        board.serve()
        self.driver.get(link)
        self.wait(5, lambda: row_of(self.driver, 1) is not None, "the start line's link did not sign in")


if __name__ == "__main__":
    web_fixture.main()
