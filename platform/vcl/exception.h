#pragma once
// The class of failures the application reports in its error box. Needs nothing
// of a backend: the form-description reader and the class layer throw it too.
#include <exception>
#include <string>

#include "platform/rtl/unicode_string.h"

class Exception : public std::exception {
public:
    explicit Exception(const UnicodeString& Msg) : Message(Msg), utf8_(ToUtf8(Msg)) {}
    const char* what() const noexcept override { return utf8_.c_str(); }
    UnicodeString Message;

private:
    std::string utf8_;
};
