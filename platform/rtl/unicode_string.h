#pragma once
// UTF-16 text, as the Windows API takes it. Conversions to UTF-8 happen only at
// the POSIX and GTK edges, and are lossless for file names (see ToUtf8/FromUtf8).
#include <string>
#include <string_view>

class UnicodeString {
public:
    UnicodeString() = default;
    UnicodeString(const char16_t* text) : text_(text ? text : u"") {}
    UnicodeString(std::u16string text) : text_(std::move(text)) {}
    UnicodeString(std::u16string_view text) : text_(text) {}
    // Narrow literals in the program are UTF-8.
    UnicodeString(const char* utf8);
#ifdef _WIN32
    UnicodeString(const wchar_t* text);
    const wchar_t* w_str() const { return reinterpret_cast<const wchar_t*>(text_.c_str()); }
#endif

    const char16_t* c_str() const { return text_.c_str(); }
    const std::u16string& str() const { return text_; }
    int Length() const { return static_cast<int>(text_.size()); }
    bool IsEmpty() const { return text_.empty(); }

    UnicodeString& operator+=(const UnicodeString& other) { text_ += other.text_; return *this; }
    friend UnicodeString operator+(UnicodeString a, const UnicodeString& b) { return a += b; }
    friend bool operator==(const UnicodeString& a, const UnicodeString& b) = default;

private:
    std::u16string text_;
};

// UTF-16 -> UTF-8. A lone surrogate U+DC80..U+DCFF stands for the raw byte
// 0x80..0xFF that FromUtf8 could not decode, and becomes that byte again.
std::string ToUtf8(const UnicodeString& text);
// UTF-8 -> UTF-16. Each byte that is not part of valid UTF-8 becomes U+DC00 + byte,
// so any POSIX file name survives the round trip.
UnicodeString FromUtf8(std::string_view utf8);
