#include <cstdio>

#include "gtk_backend.h"

namespace gtk_backend {

void ReportEscaped() noexcept {
    try {
        Application->HandleException(std::current_exception());
    } catch (...) {
        // Reporting failed too (out of memory, most likely): stderr is all that is left.
        std::fputs("sorvanta: a failure in an event could not be reported\n", stderr);
    }
}

namespace {
int modalDepth = 0;
}

ModalScope::ModalScope() { ++modalDepth; }
ModalScope::~ModalScope() { --modalDepth; }
bool ModalScope::Active() { return modalDepth > 0; }

}  // namespace gtk_backend
