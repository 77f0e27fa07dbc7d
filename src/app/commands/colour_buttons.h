#pragma once

#include <cstdint>

namespace vardel {

struct FiberSet;
struct Workspace;
class CommandHost;

inline constexpr int kClassColourButton = 1112;
inline constexpr int kBoxColourButtonId = 1130;
inline constexpr int kBoxChoiceCombo = 1122;

// The colour buttons show the colour their pick would replace, so that the
// button tells what the next class or box really gets:
// "Class Color": the colour of the class it recolours (the first selected
// fiber's class, else the next class to be created).
uint32_t classColourButtonValue(const FiberSet& set);
// "Box Color": the colour of the chosen box; with no box, the colour "New
// Box" will give the next one.
uint32_t boxColourButtonValue(const Workspace& ws, int chosenBox);
// Sets both buttons (without running their commands) from the state now.
void showColourButtons(const Workspace& ws, CommandHost& host);

}  // namespace vardel
