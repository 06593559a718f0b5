#include "monitor/buttons.h"

#include <string>

#include "console/console.h"

namespace quill {

namespace {

constexpr int FaceRow = 18;
constexpr int ShadowRow = 19;
constexpr int PressDelay = 200;
constexpr std::uint8_t LowerHalfBlock = 0xDC;

struct ButtonCells {
    int PressColumn;  // two blanks from here, then the pressed face
    const char* Hot;  // a space and the hot letter
    const char* Rest;
    int BlankFrom, BlankCount;  // row 19 cleared by a press
    int ReleaseColumn;          // where the released face starts
    int RightShadow;
    int ShadowFrom, ShadowCount;  // the released bottom shadow
};

// Previous's rest text has one trailing space more than the drawn face, so
// once released it is a column wider than at start.
constexpr ButtonCells Cells[] = {
    {11, " N", "ext  ", 13, 7, 12, 19, 13, 7},
    {24, " P", "revious  ", 24, 13, 25, 36, 26, 11},
    {39, " S", "end Message ", 39, 17, 40, 54, 41, 14},
    // Quit is never released: the run ends with it pressed. Its release
    // puts back the face and shadows at their drawn places.
    {58, " Q", "uit  ", 58, 12, 59, 66, 61, 6},
};

const ButtonCells& CellsOf(Button button) { return Cells[static_cast<int>(button)]; }

constexpr Button Buttons[] = {Button::Next, Button::Previous, Button::SendMessage, Button::Quit};

}  // namespace

std::optional<Button> ButtonAt(int column, int row) {
    if (row != FaceRow && row != ShadowRow) return std::nullopt;
    for (Button button : Buttons) {
        const ButtonCells& b = CellsOf(button);
        if (column >= b.ReleaseColumn && column <= b.RightShadow) return button;
    }
    return std::nullopt;
}

char KeyOf(Button button) { return CellsOf(button).Hot[1]; }

void PressButton(Button button) {
    const ButtonCells& b = CellsOf(button);
    SetTextColor(Yellow);
    SetTextBackground(LightGray);
    GotoXY(b.PressColumn, FaceRow);
    WriteText("  ");
    SetTextBackground(Green);
    WriteText(b.Hot);
    SetTextColor(Black);
    WriteText(b.Rest);
    SetTextBackground(LightGray);
    GotoXY(b.BlankFrom, ShadowRow);
    WriteText(std::string(static_cast<std::size_t>(b.BlankCount), ' '));
    Delay(PressDelay);
}

void ReleaseButton(Button button) {
    const ButtonCells& b = CellsOf(button);
    SetTextColor(Yellow);
    SetTextBackground(Green);
    GotoXY(b.ReleaseColumn, FaceRow);
    WriteText(b.Hot);
    GotoXY(b.ReleaseColumn + 2, FaceRow);
    SetTextColor(Black);
    SetTextBackground(Green);
    WriteText(b.Rest);
    GotoXY(b.RightShadow, FaceRow);
    SetTextBackground(LightGray);
    SetTextColor(Black);
    WriteChar(LowerHalfBlock);
    // Light grey on black: the upper half of each cell black.
    SetTextColor(LightGray);
    SetTextBackground(Black);
    GotoXY(b.ShadowFrom, ShadowRow);
    WriteText(std::string(static_cast<std::size_t>(b.ShadowCount), static_cast<char>(LowerHalfBlock)));
    Delay(PressDelay);
}

}  // namespace quill
