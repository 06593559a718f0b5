#!/usr/bin/python3
"""A picture of the real program's first screen, as a PNG.

The program runs on a still demo BBS in an 80x25 tmux; once its screen
is whole, tmux gives the screen back with its colours (capture-pane -e),
which is drawn as a page of coloured cells in the PC's own palette and
photographed by Debian's headless chromium (python3-selenium).

Usage: screen_picture.py QUILLOMATIC MAKE_DEMO_BBS OUT.png
"""
import html
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

COLUMNS, ROWS = 80, 25
# The VGA text palette, in the terminal's order (1 is red, 4 blue).
PALETTE = ["#000000", "#aa0000", "#00aa00", "#aa5500", "#0000aa", "#aa00aa", "#00aaaa", "#aaaaaa",
           "#555555", "#ff5555", "#55ff55", "#ffff55", "#5555ff", "#ff55ff", "#55ffff", "#ffffff"]
DEFAULT_FOREGROUND, DEFAULT_BACKGROUND = 7, 0
SGR = re.compile(r"\x1b\[([0-9;]*)m")
# The screen is whole once its last row of buttons is drawn.
WHOLE = ("Who's Online", "Quit")


def colour(number):
    """A colour of the 256 as CSS: the palette, the 6x6x6 cube, the greys."""
    if number < 16:
        return PALETTE[number]
    if number < 232:
        number -= 16
        levels = [0, 95, 135, 175, 215, 255]
        return "#%02x%02x%02x" % (levels[number // 36], levels[number // 6 % 6], levels[number % 6])
    grey = 8 + 10 * (number - 232)
    return "#%02x%02x%02x" % (grey, grey, grey)


# What each SGR code does to the pen: a setting, or a colour from a range.
SETTINGS = {1: ("bold", True), 22: ("bold", False), 7: ("reverse", True), 27: ("reverse", False),
            39: ("foreground", DEFAULT_FOREGROUND), 49: ("background", DEFAULT_BACKGROUND)}
COLOUR_RANGES = [(30, "foreground", 0), (90, "foreground", 8), (40, "background", 0), (100, "background", 8)]
EXTENDED = {38: "foreground", 48: "background"}  # then 5 and one of the 256


class Pen:
    def __init__(self):
        self.reset()

    def reset(self):
        self.foreground, self.background, self.bold, self.reverse = DEFAULT_FOREGROUND, DEFAULT_BACKGROUND, False, False

    def apply(self, parameters):
        codes = [int(code) if code else 0 for code in parameters.split(";")]
        i = 0
        while i < len(codes):
            code = codes[i]
            if code == 0:
                self.reset()
            elif code in SETTINGS:
                setattr(self, *SETTINGS[code])
            elif code in EXTENDED and i + 2 < len(codes) and codes[i + 1] == 5:
                setattr(self, EXTENDED[code], codes[i + 2])
                i += 2
            else:
                for first, field, base in COLOUR_RANGES:
                    if first <= code < first + 8:
                        setattr(self, field, base + code - first)
            i += 1

    def style(self):
        foreground = self.foreground + 8 if self.bold and self.foreground < 8 else self.foreground
        background = self.background
        if self.reverse:
            foreground, background = background, foreground
        return f"color:{colour(foreground)};background:{colour(background)}"


def page(captured):
    """The captured screen as a page: one line of spans a row, each run of
    cells in one colour a span."""
    pen = Pen()
    lines = []
    for row in captured.split("\n")[:ROWS]:
        spans, width, at = [], 0, 0
        for match in list(SGR.finditer(row)) + [None]:
            text = row[at:match.start()] if match else row[at:]
            if text:
                spans.append(f'<span style="{pen.style()}">{html.escape(text)}</span>')
                width += len(text)
            if match:
                pen.apply(match.group(1))
                at = match.end()
        pen.reset()
        if width < COLUMNS:
            spans.append(f'<span style="{pen.style()}">{" " * (COLUMNS - width)}</span>')
        lines.append("".join(spans))
    while len(lines) < ROWS:
        lines.append(f'<span style="{Pen().style()}">{" " * COLUMNS}</span>')
    return ("<!DOCTYPE html><meta charset='utf-8'><style>"
            "body{margin:0;background:#000}"
            "#screen{display:inline-block;margin:0;padding:0;font:20px 'DejaVu Sans Mono',monospace;"
            "line-height:normal;white-space:pre}</style>"
            f"<pre id='screen'>{chr(10).join(lines)}</pre>")


def capture(quillomatic, make_demo_bbs, work):
    drive = os.path.join(work, "c")
    settings = subprocess.run([make_demo_bbs, "--env", drive], check=True, capture_output=True,
                              text=True).stdout.split()
    env = dict(os.environ, **dict(setting.split("=", 1) for setting in settings),
               XDG_STATE_HOME=os.path.join(work, "state"), LC_ALL="C.UTF-8", TERM="xterm-256color")
    tmux = ["tmux", "-S", os.path.join(work, "tmux"), "-f", "/dev/null"]
    subprocess.run(tmux + ["new-session", "-d", "-x", str(COLUMNS), "-y", str(ROWS), quillomatic],
                   env=env, check=True)
    try:
        deadline = time.monotonic() + 30
        while True:
            shown = subprocess.run(tmux + ["capture-pane", "-p"], capture_output=True, text=True).stdout
            if all(words in shown for words in WHOLE):
                break
            if time.monotonic() > deadline:
                raise SystemExit(f"screen_picture: the screen did not show:\n{shown}")
            time.sleep(0.05)
        return subprocess.run(tmux + ["capture-pane", "-p", "-e"], check=True, capture_output=True,
                              text=True).stdout
    finally:
        subprocess.run(tmux + ["kill-server"], capture_output=True)


def photograph(document, out, work):
    path = os.path.join(work, "screen.html")
    with open(path, "w", encoding="utf-8") as file:
        file.write(document)
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--force-device-scale-factor=1",
                 "--hide-scrollbars", "--user-data-dir=" + os.path.join(work, "chromium"),
                 "--window-size=1400,1000"):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # chromium's sandbox refuses root
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    try:
        driver.get("file://" + path)
        driver.find_element(By.ID, "screen").screenshot(out)
    finally:
        driver.quit()


def main():
    quillomatic, make_demo_bbs, out = sys.argv[1:4]
    work = tempfile.mkdtemp(prefix="quillo-picture-")
    try:
        photograph(page(capture(quillomatic, make_demo_bbs, work)), os.path.abspath(out), work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
