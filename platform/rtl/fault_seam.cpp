/*
 * Keeps one process-wide hook; setting nullptr makes FaultCode return 0 again.
 */
#include "fault_seam.h"

namespace {

FaultHook hook = nullptr;

}  // namespace

void SetFaultHook(FaultHook Hook) { hook = Hook; }

int FaultCode(FileStep step) { return hook ? hook(step) : 0; }
