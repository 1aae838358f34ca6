// Internal to the library's operating-system layer.
#pragma once

// Forgets the counter's ticks per millisecond and the delay calibration, as
// a new process has neither: for tests only.
void HwlForgetTickValues();
