#pragma once
// The program's command line as the system gave it: ParamStr(0) is the program
// itself, ParamStr(1) .. ParamStr(ParamCount()) its arguments; empty beyond.
// The backend reads it (see backend.h), so only a program with one links this.
#include "platform/rtl/unicode_string.h"

int ParamCount();
UnicodeString ParamStr(int Index);
