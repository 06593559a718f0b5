// One editor run, started from the node browser.
#pragma once

void RunEditor();
