#pragma once
// What a message box shows and what the user answered, as the class layer's own
// types. Form units name them MB_* and ID* (message_box.h); a backend maps them
// to its toolkit.

enum class MessageButtons { Ok, YesNo };
enum class MessageIcon { None, Error };

struct MessageFlags {
    MessageButtons buttons = MessageButtons::Ok;
    MessageIcon icon = MessageIcon::None;
};

// MB_YESNO | MB_ICONERROR: the buttons of one, the icon of the other.
constexpr MessageFlags operator|(MessageFlags a, MessageFlags b) {
    return {a.buttons != MessageButtons::Ok ? a.buttons : b.buttons,
            a.icon != MessageIcon::None ? a.icon : b.icon};
}
constexpr bool operator==(MessageFlags a, MessageFlags b) { return a.buttons == b.buttons && a.icon == b.icon; }

// The values the system's message box gives its answers.
enum class MessageAnswer { Ok = 1, Yes = 6, No = 7 };
