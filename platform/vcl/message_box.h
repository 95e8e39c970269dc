#pragma once
// The message box names a form unit uses: Application->MessageBox(text, caption,
// MB_YESNO) == IDYES. They are typed constants of the class layer; the Windows
// backend maps them to the system's own values and never sees these names.
#include "message_flags.h"

#ifdef MB_OK
#error "a form unit uses the class layer's MB_* names, and <windows.h> has defined its own"
#endif

inline constexpr MessageFlags MB_OK{MessageButtons::Ok, MessageIcon::None};
inline constexpr MessageFlags MB_YESNO{MessageButtons::YesNo, MessageIcon::None};
inline constexpr MessageFlags MB_ICONERROR{MessageButtons::Ok, MessageIcon::Error};

inline constexpr MessageAnswer IDOK = MessageAnswer::Ok;
inline constexpr MessageAnswer IDYES = MessageAnswer::Yes;
inline constexpr MessageAnswer IDNO = MessageAnswer::No;
