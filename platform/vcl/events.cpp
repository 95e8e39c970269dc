#include "events.h"

#include <cstdio>

namespace {

// Made on first use: the application object sets it while the program's
// globals are still being constructed.
EventFailureReporter& Reporter() {
    static EventFailureReporter reporter;
    return reporter;
}

}  // namespace

void SetEventFailureReporter(EventFailureReporter reporter) { Reporter() = std::move(reporter); }

void DispatchEvent(const std::function<void()>& fn) noexcept {
    try {
        fn();
    } catch (...) {
        try {
            if (const EventFailureReporter& report = Reporter()) {
                report(std::current_exception());
                return;
            }
        } catch (...) {
            // Reporting failed too (out of memory, most likely).
        }
        std::fputs("sorvanta: a failure in an event could not be reported\n", stderr);
    }
}
