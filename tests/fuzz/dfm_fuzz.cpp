// The form-description reader on any text: it either reads it or refuses it
// with the program's own Exception naming a line of the text. What it reads is
// written out again and must read back the same; the same text is then read
// into the program's own form on the display-less backend.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/vcl/dfm_parser.h"
#include "platform/vcl/null/null_backend.h"
#include "platform/vcl/exception.h"
#include "ui/Unit1.h"

namespace {

// Kept so that Fault can tell the size of the text. It is a view of the fuzzer's buffer, so it is
// good only during the run that set it.
std::string_view currentText;

// Aborts instead of throwing: an Exception thrown from here would land in the handlers of
// LLVMFuzzerTestOneInput and be judged as the reader's refusal.
[[noreturn]] void Fault(const std::string& what) {
    std::fprintf(stderr, "dfm_fuzz: %s (text of %zu bytes)\n", what.c_str(), currentText.size());
    std::abort();
}

void CheckLine(int line, int lines, const std::string& what) {
    if (line < 1 || line > lines) Fault(what + " names line " + std::to_string(line) + " of " + std::to_string(lines));
}

// With dotted set, a name like Font.Size passes; without it the dot is a fault.
void CheckName(const std::string& name, bool dotted) {
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) Fault("read a name that is no name: '" + name + "'");
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || (dotted && c == '.')))
            Fault("read a name with '" + std::string(1, c) + "' in it");
}

void CheckValue(const DfmValue& v, int lines) {
    CheckLine(v.line, lines, "a value");
    if (v.kind == DfmValue::Kind::Identifier) CheckName(v.identifier, true);
    for (const std::string& member : v.set) CheckName(member, false);
}

void CheckObject(const DfmObject& obj, int lines) {
    CheckLine(obj.line, lines, "object " + obj.name);
    CheckName(obj.name, false);
    CheckName(obj.className, false);
    for (const DfmProperty& p : obj.properties) {
        CheckName(p.name, true);
        // In the syntax that Print writes, these two words close an object and open a child, so a
        // property with such a name could not be told from structure.
        if (p.name == "end" || p.name == "object") Fault("a property named " + p.name);
        CheckValue(p.value, lines);
    }
    for (const DfmObject& child : obj.children) CheckObject(child, lines);
}

// Writes what was read in the reader's own syntax; strings as #codes, so that
// every UTF-16 unit (lone surrogates too) comes back as it was.
void Print(const DfmValue& v, std::string& out) {
    switch (v.kind) {
    case DfmValue::Kind::Integer:
        out += std::to_string(v.integer);
        break;
    case DfmValue::Kind::String:
        // An empty string has no units to write as codes, and without the quotes nothing would
        // follow the "=".
        if (v.string.IsEmpty()) out += "''";
        // Each unit is written in decimal, so "AB" becomes #65#66.
        for (char16_t c : v.string.str()) out += "#" + std::to_string(static_cast<unsigned>(c));
        break;
    case DfmValue::Kind::Identifier:
        out += v.identifier;
        break;
    case DfmValue::Kind::Set:
        out += "[";
        for (std::size_t i = 0; i < v.set.size(); ++i) out += (i ? ", " : "") + v.set[i];
        out += "]";
        break;
    case DfmValue::Kind::Binary: {
        out += "{";
        static const char digits[] = "0123456789ABCDEF";
        // High half first: the byte 0x3F is written as 3F.
        for (std::uint8_t b : v.binary) out += {digits[b >> 4], digits[b & 15]};
        out += "}";
        break;
    }
    }
}

void Print(const DfmObject& obj, std::string& out) {
    out += "object " + obj.name + ": " + obj.className + "\n";
    for (const DfmProperty& p : obj.properties) {
        out += p.name + " = ";
        Print(p.value, out);
        out += "\n";
    }
    for (const DfmObject& child : obj.children) Print(child, out);
    out += "end\n";
}

// The line is left out on purpose: Print lays the text out anew, so a value may move to another
// line. The fields that do not belong to the kind must agree too.
bool Same(const DfmValue& a, const DfmValue& b) {
    return a.kind == b.kind && a.integer == b.integer && a.string == b.string && a.identifier == b.identifier && a.set == b.set &&
           a.binary == b.binary;
}

// The counts are compared first, which keeps the indexes below within b. Order matters for both
// properties and children.
bool Same(const DfmObject& a, const DfmObject& b) {
    if (a.name != b.name || a.className != b.className || a.properties.size() != b.properties.size() ||
        a.children.size() != b.children.size())
        return false;
    for (std::size_t i = 0; i < a.properties.size(); ++i)
        if (a.properties[i].name != b.properties[i].name || !Same(a.properties[i].value, b.properties[i].value))
            return false;
    for (std::size_t i = 0; i < a.children.size(); ++i)
        if (!Same(a.children[i], b.children[i])) return false;
    return true;
}

// "form description, line N: what", N a line of the text.
void CheckRefusal(const Exception& e, int lines) {
    const std::string message = ToUtf8(e.Message);
    const std::string head = "form description, line ";
    if (!message.starts_with(head)) Fault("refused with \"" + message + "\"");
    const std::size_t colon = message.find(": ", head.size());
    // The number may have one to nine digits, so atoi cannot overflow an int. The head is 23
    // characters long, which puts the colon at 24 to 32.
    if (colon == std::string::npos || colon == head.size() || colon > head.size() + 9)
        Fault("refused with \"" + message + "\"");
    // Text that does not start with a number gives 0, which CheckLine turns down.
    CheckLine(std::atoi(message.c_str() + head.size()), lines, "the refusal \"" + message + "\"");
    if (colon + 2 >= message.size()) Fault("refused without saying why: \"" + message + "\"");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    currentText = text;
    int lines = 1;
    // Adds 1 for each newline to the initial 1: "a\nb" has 2 lines, an empty text has 1.
    for (char c : text) lines += c == '\n';

    bool parsed = false;
    try {
        const DfmObject root = ParseDfm(text);
        CheckObject(root, lines);
        std::string again;
        Print(root, again);
        parsed = true;
        // Needs its own handler: the outer one would take a refusal of the rewritten text for a
        // refusal of the input and let it pass.
        try {
            if (!Same(ParseDfm(again), root)) Fault("what was read, written out, reads back otherwise:\n" + again);
        } catch (const Exception& e) {
            Fault("what was read, written out, is refused (" + ToUtf8(e.Message) + "):\n" + again);
        }
    } catch (const Exception& e) {
        CheckRefusal(e, lines);
    }

    // Only a text that reads can fill a form; the rest would only be refused again.
    if (!parsed) return 0;
    null_backend::shown.clear();
    try {
        TForm1 form(nullptr);
        PublishHandlers(form, TForm1::Handlers);
        form.ReadDescriptionText(text, TForm1::ClassName);
    } catch (const Exception& e) {
        // The form may still refuse a text that the parser reads. It was given the same text, so
        // the same line count applies.
        CheckRefusal(e, lines);
    }
    return 0;
}
