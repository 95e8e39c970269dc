#pragma once
// A seam for tests of the file routines: a test can make one step of the safe
// replace fail with a real error code of the system, or end the process
// between two steps. The program never sets it.
#include "file_step.h"

// Asked before each step: 0 lets the step run; anything else is the error code
// (errno on POSIX, a Win32 error code on Windows) the step then fails with.
using FaultHook = int (*)(FileStep step);
void SetFaultHook(FaultHook hook);

// What the hook says of the step (0 when no hook is set); each platform's
// fault_point.h gives it to its file routines as that platform's error code.
int FaultCode(FileStep step);
