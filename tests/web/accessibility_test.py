#!/usr/bin/python3
"""Every page in every state passes axe-core, the accessibility engine
(installed from npm for the tests alone, injected by selenium: the page
itself loads nothing from elsewhere), at a phone's size and at a
desktop's, in both colour schemes (its contrast checks among its rules);
and the keyboard reaches everything in order, its focus always shown.

Usage: accessibility_test.py QUILLOMATIC MAKE_DEMO_BBS EVENT_SERVER AXE_SCRIPT
"""
from selenium.webdriver.common.by import By
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

import web_fixture
from web_fixture import DESKTOP, PHONE, PROGRAMS, BrowserTest, row_of

# axe's verdict: each rule broken, with where and why.
RUN_AXE = """
const done = arguments[arguments.length - 1];
axe.run(document, { resultTypes: ['violations'] }).then(
  (r) => done(r.violations.map((v) => v.id + ': ' + v.help + ' at ' + v.nodes.map((n) => n.target.join(' ')).join(', '))),
  (e) => done(['axe failed: ' + e]));
"""


class Accessibility(BrowserTest):

    def setUp(self):
        super().setUp()
        with open(PROGRAMS["axe"]) as file:
            self.axe = file.read()
        self.driver.set_script_timeout(60)

    def violations(self, state):
        """What axe finds on the page as it is now, in both schemes, at
        the size it is shown."""
        found = []
        for dark in (False, True):
            self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": [
                {"name": "prefers-color-scheme", "value": "dark" if dark else "light"},
                {"name": "prefers-reduced-motion", "value": "reduce"}]})
            if not self.driver.execute_script("return typeof axe !== 'undefined';"):
                self.driver.execute_script(self.axe)
            found += ["%s (%s): %s" % (state, "dark" if dark else "light", v)
                      for v in self.driver.execute_async_script(RUN_AXE)]
        return found

    def shown(self, element_id):
        self.wait(5, lambda: self.driver.find_element(By.ID, element_id).is_displayed(), element_id + " not shown")

    def test_every_page_in_every_state_passes_axe(self):
        board = self.serve()
        public = self.serve("--public")
        found = []
        for size in (PHONE, DESKTOP):
            self.view(size, reduced_motion=True)
            where = "phone" if size == PHONE else "desktop"
            self.driver.delete_all_cookies()
            for url, state, shown in ((board.url, "signed out", "signin"),
                                      (board.url + "?signin=token", "a wrong token", "signin-refused"),
                                      (board.url + "history?signin=used", "a used link", "signin-refused"),
                                      (public.url, "the public list", "nodes")):
                self.driver.get(url)
                self.shown(shown)
                if shown == "nodes":
                    self.wait(5, lambda: row_of(self.driver, 1) is not None, "no rows")
                found += self.violations(where + ", " + state)

            self.sign_in(board)
            self.assertTrue(self.driver.find_elements(By.CSS_SELECTOR, "#nodes tr.chat"), "the demo's chat requests")
            found += self.violations(where + ", signed in with chat requests")
            self.driver.find_element(By.CSS_SELECTOR, '#nodes tr[data-node="3"] td.name').click()
            self.driver.find_element(By.NAME, "text").send_keys("Back soon.")
            self.driver.find_element(By.NAME, "send").click()
            self.wait(5, lambda: "no caller" in self.driver.find_element(By.ID, "send-result").text,
                      "no answer: " + self.driver.find_element(By.ID, "send-result").text)
            found += self.violations(where + ", sent")
            self.driver.find_element(By.NAME, "nodes").send_keys("0")
            self.driver.find_element(By.NAME, "text").send_keys("Nobody.")
            self.driver.find_element(By.NAME, "send").click()
            self.wait(5, lambda: "Not sent" in self.driver.find_element(By.ID, "send-result").text, "no refusal")
            found += self.violations(where + ", a send refused")

            self.driver.get(board.url + "history")
            self.wait(5, lambda: self.driver.find_elements(By.CSS_SELECTOR, "#messages tbody tr"), "no history")
            found += self.violations(where + ", the history")

        # The server gone: the page says so, and that is checked too.
        self.driver.get(public.url)
        self.wait(5, lambda: row_of(self.driver, 1) is not None, "no rows")
        public.stop()
        self.wait(10, lambda: "cannot be reached" in self.driver.find_element(By.ID, "status").text, "no word of it")
        found += self.violations("desktop, the server gone")
        self.assertEqual(found, [])

    def press(self, *keys):
        ActionChains(self.driver).send_keys(*keys).perform()

    def focused(self):
        """The focused element's name, and whether its focus is shown."""
        return self.driver.execute_script(
            "const e = document.activeElement, s = getComputedStyle(e);"
            "return [e.getAttribute('aria-label') || e.textContent.trim() || e.name || e.id,"
            " s.outlineStyle !== 'none' && parseFloat(s.outlineWidth) >= 2];")

    def tab_to(self, name, backwards=False):
        for _ in range(60):
            self.press(*((Keys.SHIFT, Keys.TAB) if backwards else (Keys.TAB,)))
            if self.focused()[0] == name:
                return
        self.fail("the keyboard never reaches " + name)

    def test_the_keyboard_reaches_everything_in_order_with_its_focus_shown(self):
        board = self.serve()
        self.view(DESKTOP)
        self.sign_in(board)
        # Tabbing starts where a click leaves it: at the page's top.
        self.driver.find_element(By.TAG_NAME, "h1").click()
        reached = []
        for _ in range(23):
            self.press(Keys.TAB)
            name, shown = self.focused()
            reached.append(name)
            self.assertTrue(shown, "no focus shown on " + name)
        # The header, the chat requests, the form, then the rows in order.
        self.assertEqual(reached, ["Who is online", "History", "Tell me of chat requests", "Sign out",
                                   "Node 2 Marcus Oyelaran", "Node 6 Tomas Lindqvist", "Node 9 Walt Brennan",
                                   "Node 11 Rosa Ferreira", "nodes", "all", "text", "Send"]
                         + ["Write to node %d" % n + (", " + name if name else "") for n, name in (
                             (1, "Sandra Kowalski"), (2, "Marcus Oyelaran"), (3, ""), (4, "Jürgen Brandt"),
                             (5, "Priya Ramaswamy"), (6, "Tomas Lindqvist"), (7, web_fixture.HOSTILE),
                             (8, "Aiko Tanabe"), (9, "Walt Brennan"), (10, "New Caller"), (11, "Rosa Ferreira"))])

        # Keys alone write to a node: Space on its row's box, the text, Send.
        self.tab_to("Write to node 4, Jürgen Brandt")
        self.press(Keys.SPACE)
        self.assertEqual(self.driver.find_element(By.NAME, "nodes").get_attribute("value"), "4")
        self.tab_to("text", backwards=True)
        self.press("Keys only.", Keys.TAB)
        self.assertEqual(self.focused()[0], "Send")
        self.press(Keys.ENTER)
        self.wait(5, lambda: self.driver.find_element(By.ID, "send-result").text == "Sent to node 4.", "not sent")

        # On a phone the sheet opened by a row closes with Escape, and the
        # focus goes to what opens it again.
        self.view(PHONE)
        self.tab_to("Write to node 5, Priya Ramaswamy", backwards=True)
        self.press(Keys.SPACE)
        self.wait(2, lambda: self.driver.find_element(By.ID, "send-form").is_displayed(), "no sheet")
        self.tab_to("text", backwards=True)
        self.press(Keys.ESCAPE)
        self.wait(2, lambda: not self.driver.find_element(By.ID, "send-form").is_displayed(), "the sheet stays")
        self.assertEqual(self.focused(), ["Write a message", True])


if __name__ == "__main__":
    web_fixture.main()
