// The printer readiness check run before a subject tree or a page of a
// code-table list is printed.
//
// CheckPrinterReady returns when the printer's status reads ready; otherwise
// it shows the status's message until the user has seen to the printer. With
// no parallel port it clears the screen, says so and ends the program (exit
// code 0) through platform::ProgramExit.
#pragma once

namespace screen {

void CheckPrinterReady();

}  // namespace screen
