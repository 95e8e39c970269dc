#pragma once
// What the Win32 file routines ask before each step of theirs (see fault_seam.h).
#include "../fault_seam.h"

// 0, or the Win32 error code the step is to fail with.
inline unsigned long FaultAt(FileStep step) { return static_cast<unsigned long>(FaultCode(step)); }
