#pragma once
// The text form of a form description:
//   object Name: TClass  <property = value lines>  <nested objects>  end
// Values: integers, 'strings' (with #nnn codes and + continuation), identifiers,
// [sets] and {hex binary}.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/unicode_string.h"

struct DfmValue {
    enum class Kind { Integer, String, Identifier, Set, Binary };
    Kind kind = Kind::Integer;
    std::int64_t integer = 0;
    UnicodeString string;                  // String
    std::string identifier;                // Identifier (True, False, bsDialog, OpenClick ...)
    std::vector<std::string> set;          // Set members
    std::vector<std::uint8_t> binary;      // Binary
    int line = 0;
};

struct DfmProperty {
    std::string name;  // may be dotted: Font.Name
    DfmValue value;
};

struct DfmObject {
    std::string name;
    std::string className;
    int line = 0;
    std::vector<DfmProperty> properties;
    std::vector<DfmObject> children;
};

// Throws Exception with the line number on malformed text.
DfmObject ParseDfm(std::string_view text);
