/*
 * Keeps the one hook FaultAt asks; without it, no step fails.
 */
#include "fault_point.h"

namespace {

FaultHook hook = nullptr;

}  // namespace

void SetFaultHook(FaultHook Hook) { hook = Hook; }

int FaultAt(FileStep step) { return hook ? hook(step) : 0; }
