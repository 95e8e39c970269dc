#pragma once
// What the POSIX file routines ask before each step of theirs (see fault_seam.h).
#include "../fault_seam.h"

// 0, or the errno the step is to fail with.
inline int FaultAt(FileStep step) { return FaultCode(step); }
