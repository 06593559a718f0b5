#!/usr/bin/python3
"""The page at a phone's size and at a desktop's, in both colour schemes.

On the phone every node's number, name, status, chat request and message
state lies inside the screen without sideways scrolling, a tap on a row
writes to that node in a sheet that hides no row, and once a message went
out the form is cleared and --send's notes are said beside it; on the
desktop the list is the table, the form above it. With
QUILLO_SCREENSHOTS=DIR the pictures of docs/web.md are written there:
web-phone-light.png, web-phone-dark.png, web-desktop-light.png and
web-desktop-dark.png.

Usage: page_layout_test.py QUILLOMATIC MAKE_DEMO_BBS EVENT_SERVER
"""
import os

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

import web_fixture
from web_fixture import DESKTOP, PHONE, BrowserTest, record, row_of, write_in_place

# What a phone must show of each row, by the cells' classes.
MUST_SHOW = ("node", "name", "status", "chat", "msg")


class PageLayout(BrowserTest):

    def picture(self, name):
        folder = os.environ.get("QUILLO_SCREENSHOTS")
        if folder:
            self.driver.save_screenshot(os.path.join(folder, name + ".png"))

    def pictures(self, size_name):
        """The page as it is in both schemes, for the documentation."""
        size = PHONE if size_name == "phone" else DESKTOP
        for dark in (False, True):
            self.view(size, dark=dark, reduced_motion=True)
            self.picture("web-%s-%s" % (size_name, "dark" if dark else "light"))

    def js(self, script, *arguments):
        return self.driver.execute_script(script, *arguments)

    def box(self, element):
        """Where the element is on the screen, as it is scrolled now."""
        return self.js("const r = arguments[0].getBoundingClientRect(); return {top: r.top, bottom: r.bottom};", element)

    def cell(self, node, column):
        return self.driver.find_element(By.CSS_SELECTOR, '#nodes tr[data-node="%d"] td.%s' % (node, column))

    def tap(self, node):
        self.cell(node, "name").click()

    def outside(self):
        """Each shown cell a phone must show that is not wholly inside the
        screen's width, as (node, column); and whether the page scrolls
        sideways."""
        return self.js(
            "const out = [];"
            "for (const tr of document.querySelectorAll('#nodes tbody tr'))"
            "  for (const name of arguments[0]) {"
            "    const td = tr.querySelector('td.' + name);"
            "    if (!td.textContent) continue;"
            "    const r = td.getBoundingClientRect();"
            "    if (r.width === 0 || r.left < 0 || r.right > innerWidth) out.push([tr.dataset.node, name]);"
            "  }"
            "return [out, document.documentElement.scrollWidth > innerWidth];", list(MUST_SHOW))

    def fields(self):
        form = self.driver.find_element(By.ID, "send-form")
        return form.find_element(By.NAME, "nodes").get_attribute("value"), form.find_element(By.NAME, "text").get_attribute("value")

    def picked(self):
        return self.js("return [...document.querySelectorAll('#nodes tr.picked')].map(tr => Number(tr.dataset.node));")

    def result(self):
        return self.driver.find_element(By.ID, "send-result").text

    def test_on_a_phone_every_nodes_state_shows_and_a_tap_writes_to_it(self):
        board = self.serve()
        self.view(PHONE, reduced_motion=True)  # the sheet where it stays, not on its way
        self.sign_in(board)
        self.assertEqual(self.outside(), [[], False])
        # The chat requests first, above the list.
        self.assertLess(self.box(self.driver.find_element(By.ID, "chats"))["bottom"], self.box(self.cell(1, "name"))["top"])
        self.assertEqual(self.js("return [...document.querySelectorAll('#chat-list li')].map(li => li.textContent);"),
                         ["Node 2 Marcus Oyelaran", "Node 6 Tomas Lindqvist", "Node 9 Walt Brennan", "Node 11 Rosa Ferreira"])
        sheet = self.driver.find_element(By.ID, "send")
        self.assertFalse(self.driver.find_element(By.ID, "send-form").is_displayed())

        # A tap opens the sheet with the node; a second row joins it.
        self.tap(4)
        self.wait(2, lambda: self.driver.find_element(By.ID, "send-form").is_displayed(), "no sheet after a tap")
        self.assertEqual(self.fields(), ("4", ""))
        self.tap(3)
        self.assertEqual(self.fields(), ("3,4", ""))
        self.assertEqual(self.picked(), [3, 4])
        self.assertAlmostEqual(self.box(sheet)["bottom"], PHONE[1], delta=1)
        # The sheet covers no row: the list scrolls its last above it.
        last = self.js("const rows = document.querySelectorAll('#nodes tbody tr'); rows[rows.length - 1].scrollIntoView(false);"
                       "scrollTo(0, document.documentElement.scrollHeight);"
                       "return rows[rows.length - 1].getBoundingClientRect().bottom;")
        self.assertLessEqual(last, self.box(sheet)["top"] + 1)

        text = "The board restarts at midnight, back by a quarter past."
        self.driver.find_element(By.NAME, "text").send_keys(text)
        self.driver.find_element(By.NAME, "send").click()
        self.wait(5, lambda: self.result().startswith("Sent"), "no answer to the send")
        # The shell's words for a node with no caller, beside the form.
        self.assertEqual(self.result(),
                         "Sent to nodes 3 and 4.\nNode 3 has no caller now: the message waits for the next one.")
        self.assertEqual(self.fields(), ("", ""))
        self.assertEqual(self.picked(), [])
        self.assertGreaterEqual(self.box(self.driver.find_element(By.ID, "send-result"))["top"], self.box(sheet)["top"])

        # The message's state on the row's first line, inside the screen.
        self.wait(5, lambda: row_of(self.driver, 4)[7].startswith("wait"), "no message waiting on node 4")
        self.assertEqual(self.outside(), [[], False])
        self.assertAlmostEqual(self.box(self.cell(4, "msg"))["top"], self.box(self.cell(4, "name"))["top"], delta=4)
        self.js("scrollTo(0, 0);")
        self.pictures("phone")
        sent = {node: board.sent(node) for node in (3, 4)}
        self.assertEqual(sent, board.send_from_shell((3, 4), text))

    def test_on_a_desktop_the_list_is_the_table_and_a_click_writes_to_the_node(self):
        board = self.serve()
        self.view(DESKTOP)
        self.sign_in(board)
        self.assertEqual(self.driver.find_element(By.CSS_SELECTOR, "#nodes thead").text,
                         "Node Name Status Location Baud Chat Msg Since")
        # Each row on one line, its cells side by side; the form above.
        tops = self.js("return [...document.querySelectorAll('#nodes tbody tr')]"
                       ".map(tr => new Set([...tr.cells].map(td => Math.round(td.getBoundingClientRect().top))).size);")
        self.assertEqual(set(tops), {1})
        form = self.driver.find_element(By.ID, "send-form")
        self.assertTrue(form.is_displayed())
        self.assertLessEqual(self.box(form)["bottom"], self.box(self.driver.find_element(By.ID, "nodes"))["top"])

        # Clicks pick and unpick, the keyboard too; the field picks rows.
        self.tap(6)
        self.tap(2)
        self.assertEqual(self.fields()[0], "2,6")
        self.tap(6)
        self.cell(5, "node").find_element(By.CSS_SELECTOR, "input").send_keys(Keys.SPACE)
        self.assertEqual((self.fields()[0], self.picked()), ("2,5", [2, 5]))
        field = form.find_element(By.NAME, "nodes")
        field.send_keys(Keys.CONTROL, "a")
        field.send_keys(Keys.DELETE, "1,3-4")
        self.assertEqual(self.picked(), [1, 3, 4])
        field.send_keys(Keys.CONTROL, "a")
        field.send_keys(Keys.DELETE)
        self.assertEqual(self.picked(), [])

        # A second message before the first was read: said as --send says it.
        for _ in range(2):
            self.tap(2)
            form.find_element(By.NAME, "text").send_keys("Chat in five minutes.")
            form.find_element(By.NAME, "send").click()
            self.wait(5, lambda: self.result().startswith("Sent") and not self.fields()[1], "no answer to the send")
        self.assertEqual(self.result(), "Sent to node 2.\nNode 2: the message replaced one not yet seen.")
        self.wait(5, lambda: row_of(self.driver, 2)[7].startswith("wait"), "no message waiting on node 2")
        self.pictures("desktop")

    def test_the_dark_scheme_and_reduced_motion(self):
        board = self.serve("--public")
        self.view(PHONE, dark=True)
        self.driver.get(board.url)
        self.wait(5, lambda: row_of(self.driver, 5) is not None, "no rows")
        page, text = self.js("const s = getComputedStyle(document.body); return [s.backgroundColor, s.color];")
        self.assertEqual((page, text), ("rgb(18, 18, 18)", "rgb(238, 238, 238)"))
        # A changed row flashes, unless motion is to be reduced.
        for reduced, animation, place in ((False, "flash", "Mumbai"), (True, "none", "Chennai")):
            self.view(PHONE, dark=True, reduced_motion=reduced)
            write_in_place(board.useron, 5, record("Priya Ramaswamy", "", 300, place, 3, 0, 3))
            self.wait(2, lambda: self.js("return document.querySelector('#nodes tr[data-node=\"5\"]').classList.contains('changed')"
                                         " && getComputedStyle(document.querySelector('#nodes tr[data-node=\"5\"]')).animationName;")
                      == animation, "the changed row's animation is not " + animation)
            self.js("document.querySelector('#nodes tr[data-node=\"5\"]').classList.remove('changed');")


if __name__ == "__main__":
    web_fixture.main()
