// The form description as JSON, read by the program's own reader (platform/vcl/dfm_parser.cpp),
// for the end-to-end tests (form_layout.py), which check what the screen shows against it.
//   form_json DESCRIPTION OUT
// An object: {"name", "class", "properties": {name: value}, "children": [...]}; a value is a
// number, a string, or {"identifier": ...}, {"set": [...]}, {"binary": hex}.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/vcl/dfm_parser.h"
#include "platform/vcl/exception.h"

namespace {

// Escapes just what JSON forbids raw inside a string: the quote, the backslash and control
// characters. Bytes from 0x80 up pass through as they are, so UTF-8 input stays UTF-8.
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string Value(const DfmValue& v) {
    switch (v.kind) {
    case DfmValue::Kind::Integer:
        return std::to_string(v.integer);
    case DfmValue::Kind::String:
        return Quoted(ToUtf8(v.string));
    case DfmValue::Kind::Identifier:
        return "{\"identifier\": " + Quoted(v.identifier) + "}";
    case DfmValue::Kind::Set: {
        std::string out = "{\"set\": [";
        for (std::size_t i = 0; i < v.set.size(); ++i) out += (i ? ", " : "") + Quoted(v.set[i]);
        return out + "]}";
    }
    case DfmValue::Kind::Binary: {
        static const char digits[] = "0123456789abcdef";
        std::string hex;
        for (const auto byte : v.binary) {
            // High half first, so the byte 0x3c gives "3c" and the text is twice as long as the
            // data.
            hex += digits[byte >> 4];
            hex += digits[byte & 15];
        }
        return "{\"binary\": \"" + hex + "\"}";
    }
    }
    // Reached for a kind without a case above; null keeps the output valid JSON.
    return "null";
}

// Calls itself for each child, so the nesting of the JSON follows that of the form, with
// properties and children in their stored order.
std::string Object(const DfmObject& object) {
    std::string out = "{\"name\": " + Quoted(object.name) + ", \"class\": " + Quoted(object.className) +
                      ", \"properties\": {";
    for (std::size_t i = 0; i < object.properties.size(); ++i)
        out += (i ? ", " : "") + Quoted(object.properties[i].name) + ": " + Value(object.properties[i].value);
    out += "}, \"children\": [";
    for (std::size_t i = 0; i < object.children.size(); ++i) out += (i ? ",\n" : "\n") + Object(object.children[i]);
    return out + "]}";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: form_json DESCRIPTION OUT\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // A failed open shows here. An empty file sets the fail bit on text instead, so it goes on to
    // ParseDfm as an empty string.
    if (!in) {
        std::cerr << "form_json: cannot read " << argv[1] << "\n";
        return 1;
    }
    try {
        // The whole JSON is built before any output file is opened, so a description that does not
        // parse leaves OUT as it was.
        const std::string json = Object(ParseDfm(text.str())) + "\n";
        const std::string part = std::string(argv[2]) + ".new";
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out << json;
        // Closing flushes the buffer, so a late write error shows in the stream's state before the
        // rename puts the file under its final name.
        out.close();
        if (!out || std::rename(part.c_str(), argv[2]) != 0) {
            std::cerr << "form_json: cannot write " << argv[2] << "\n";
            return 1;
        }
    } catch (const Exception& e) {
        std::cerr << "form_json: " << argv[1] << ": " << e.what() << "\n";
        return 1;
    }
    return 0;
}
