#pragma once

class FrmMain;

namespace qm::app {

// Applies the look every window shares: Fusion style, Chinese fonts, Qt's own
// texts in Chinese.
void applyLook();

// Registers the child windows and dialogs that the frame's commands open.
void registerCommands(FrmMain& frame);

// The program's entry: single instance, connection, login. Returns the exit code
// when the run ends before the event loop (second instance, failed connection).
int run(int argc, char** argv);

} // namespace qm::app
