/*
 * Asks the installed hook for a step's error code, 0 without one.
 */
#include "fault_point.h"

namespace {

FaultHook hook = nullptr;

}  // namespace

void SetFaultHook(FaultHook Hook) { hook = Hook; }

unsigned long FaultAt(FileStep step) { return hook ? static_cast<unsigned long>(hook(step)) : 0; }
