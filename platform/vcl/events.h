#pragma once
// The one barrier of every event (a click, the window shown, a drop): a failure
// that escapes the handler is given to the reporter, and the event loop goes on.
#include <exception>
#include <functional>

// Set by the application object for its lifetime; without one, a failure is
// written to stderr.
using EventFailureReporter = std::function<void(std::exception_ptr failure)>;
void SetEventFailureReporter(EventFailureReporter reporter);

void DispatchEvent(const std::function<void()>& fn) noexcept;
