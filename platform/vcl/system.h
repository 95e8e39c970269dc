#pragma once
#include <exception>
#include <string>

#include "platform/rtl/unicode_string.h"

// The program's command line as the system gave it: ParamStr(0) is the program
// itself, ParamStr(1) .. ParamStr(ParamCount()) its arguments; empty beyond.
int ParamCount();
UnicodeString ParamStr(int Index);

// The class of failures the application reports in its error box.
class Exception : public std::exception {
public:
    explicit Exception(const UnicodeString& Msg) : Message(Msg), utf8_(ToUtf8(Msg)) {}
    const char* what() const noexcept override { return utf8_.c_str(); }
    UnicodeString Message;

private:
    std::string utf8_;
};
