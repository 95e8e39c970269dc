/*
 * Reads the text of a form description by recursive descent, straight from the characters, into a
 * tree of DfmObject. All the methods share one cursor and one line count: Document reads the root
 * object, Object reads its properties and calls itself for nested ones, and Value picks a reader
 * by the value's first character. Malformed text ends in Fail, which throws, so the caller gets a
 * whole tree or none. Whether the named classes and properties exist is not checked here.
 */
#include "dfm_parser.h"

#include <cctype>

#include "exception.h"

namespace {

class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    DfmObject Document() {
        DfmObject root = Object();
        SkipSpace();
        if (pos_ < text_.size()) Fail("text after the final 'end'");
        return root;
    }

private:
    // A view, not a copy: the text must outlive the parser. The finished tree holds copies and
    // does not refer to it.
    std::string_view text_;
    std::size_t pos_ = 0;
    // Counted in SkipSpace alone, so no other method may step over a newline; this is why a quoted
    // string has to close on its own line.
    int line_ = 1;

    // Objects nested deeper than any form needs are refused before
    // they can use up the stack.
    static constexpr int kMaxDepth = 64;
    int depth_ = 0;
    class Nested {
    public:
        // The root counts as 1, so 64 levels pass and the 65th is refused.
        explicit Nested(Parser& parser) : parser_(parser) {
            if (++parser_.depth_ > kMaxDepth) parser_.Fail("nested too deeply");
        }
        ~Nested() { --parser_.depth_; }
        Nested(const Nested&) = delete;
        Nested& operator=(const Nested&) = delete;

    private:
        Parser& parser_;
    };

    [[noreturn]] void Fail(const std::string& what) const {
        throw Exception(FromUtf8("form description, line " + std::to_string(line_) + ": " + what));
    }

    void SkipSpace() {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) {
            if (text_[pos_] == '\n') ++line_;
            ++pos_;
        }
    }
    // Moves the cursor to the next character that is not space. At the end of the text it gives
    // '\0', which Expect and Value then refuse like a wrong character.
    char Peek() {
        SkipSpace();
        return pos_ < text_.size() ? text_[pos_] : '\0';
    }
    void Expect(char c) {
        if (Peek() != c) Fail(std::string("expected '") + c + "'");
        ++pos_;
    }
    static bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

    // With `dotted`, Font.Name is read as one word. An empty name fails, which also ends Object's
    // loop when the text stops before 'end'.
    std::string Name(bool dotted = false) {
        SkipSpace();
        const std::size_t start = pos_;
        while (pos_ < text_.size() && (IsNameChar(text_[pos_]) || (dotted && text_[pos_] == '.'))) ++pos_;
        if (start == pos_ || std::isdigit(static_cast<unsigned char>(text_[start]))) Fail("expected a name");
        return std::string(text_.substr(start, pos_ - start));
    }

    DfmObject Object() {
        const Nested nested(*this);
        SkipSpace();
        DfmObject obj;
        obj.line = line_;
        if (Name() != "object") Fail("expected 'object'");
        obj.name = Name();
        Expect(':');
        obj.className = Name();
        for (;;) {
            SkipSpace();
            const int line = line_;
            // Object() reads the word 'object' itself, so the cursor goes back to it. The line
            // needs no such step, since a word holds no newline.
            const std::size_t save = pos_;
            const std::string word = Name(true);
            if (word == "end") return obj;
            if (word == "object") {
                pos_ = save;
                obj.children.push_back(Object());
                continue;
            }
            Expect('=');
            DfmValue value = Value();
            // Messages about a property point to the line of its name, though the '=' may stand on
            // a later one.
            value.line = line;
            obj.properties.push_back({word, std::move(value)});
        }
    }

    DfmValue Value() {
        DfmValue v;
        v.line = line_;
        const char c = Peek();
        if (c == '\'' || c == '#') {
            v.kind = DfmValue::Kind::String;
            v.string = StringValue();
        } else if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
            v.kind = DfmValue::Kind::Integer;
            v.integer = Integer();
        } else if (c == '[') {
            v.kind = DfmValue::Kind::Set;
            ++pos_;
            // [] is an empty set. After a comma a name must follow, so [a,] fails.
            if (Peek() != ']') {
                for (;;) {
                    v.set.push_back(Name());
                    if (Peek() != ',') break;
                    ++pos_;
                }
            }
            Expect(']');
        } else if (c == '{') {
            v.kind = DfmValue::Kind::Binary;
            ++pos_;
            v.binary = Binary();
        } else if (IsNameChar(c)) {
            v.kind = DfmValue::Kind::Identifier;
            v.identifier = Name(true);
        } else {
            Fail("expected a value");
        }
        return v;
    }

    std::int64_t Integer() {
        SkipSpace();
        const std::size_t start = pos_;
        if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
        std::int64_t n = 0;
        const std::size_t digits = pos_;
        while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
            // Tested before the multiplication, so n is at most 100000000000 going in and
            // 1000000000009 coming out, far from overflowing 64 bits.
            if (n > 100000000000LL) Fail("number out of range");
            n = n * 10 + (text_[pos_++] - '0');
        }
        if (digits == pos_) Fail("expected a number");
        // Refuses 1.5 or 12px here; otherwise the rest would be taken for the next property.
        if (pos_ < text_.size() && (text_[pos_] == '.' || IsNameChar(text_[pos_]))) Fail("expected an integer");
        return text_[start] == '-' ? -n : n;
    }

    // 'quoted''text'#13#10'more' + 'continued'
    UnicodeString StringValue() {
        // For example, 'a''b'#65 gives a'bA: the doubled quote stands for one, and #65 adds the
        // character with that code.
        std::u16string out;
        for (;;) {
            for (;;) {
                if (pos_ < text_.size() && text_[pos_] == '\'') {
                    ++pos_;
                    std::string chunk;
                    for (;;) {
                        if (pos_ >= text_.size() || text_[pos_] == '\n') Fail("unterminated string");
                        if (text_[pos_] == '\'') {
                            if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\'') {
                                chunk += '\'';
                                pos_ += 2;
                                continue;
                            }
                            ++pos_;
                            break;
                        }
                        chunk += text_[pos_++];
                    }
                    // Converted as a whole chunk, so a character of several UTF-8 bytes is not
                    // split.
                    out += FromUtf8(chunk).str();
                } else if (pos_ < text_.size() && text_[pos_] == '#') {
                    ++pos_;
                    const std::int64_t code = Integer();
                    // A code is one UTF-16 unit; a character above 0xFFFF takes two, as
                    // #55357#56832.
                    if (code < 0 || code > 0xFFFF) Fail("character code out of range");
                    out += static_cast<char16_t>(code);
                } else {
                    break;
                }
            }
            // The '+' may stand on a later line. When there is none, cursor and line go back
            // together; otherwise the newlines skipped here would be counted twice.
            const std::size_t save = pos_;
            const int line = line_;
            if (Peek() != '+') {
                pos_ = save;
                line_ = line;
                return UnicodeString(std::move(out));
            }
            ++pos_;
            // Also brings the cursor onto the quote or '#', as the inner loop skips no space.
            const char next = Peek();
            if (next != '\'' && next != '#') Fail("expected a string after '+'");
        }
    }

    // The caller must have checked the digit with isxdigit: 'F' gives 70 - 65 + 10 = 15.
    static int HexDigit(char c) {
        return std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(static_cast<unsigned char>(c)) - 'A' + 10;
    }

    // {0954474946 ...}: runs of hexadecimal digits, a byte never split between two.
    std::vector<std::uint8_t> Binary() {
        std::vector<std::uint8_t> bytes;
        for (;;) {
            const char c = Peek();
            if (c == '}') {
                ++pos_;
                return bytes;
            }
            if (!std::isxdigit(static_cast<unsigned char>(c))) Fail("expected hexadecimal digits");
            const std::size_t start = pos_;
            while (pos_ < text_.size() && std::isxdigit(static_cast<unsigned char>(text_[pos_]))) ++pos_;
            // 0954 gives the bytes 0x09 and 0x54, while 095 4 fails at its first run.
            if ((pos_ - start) % 2 != 0) Fail("odd number of hexadecimal digits");
            for (std::size_t i = start; i < pos_; i += 2)
                bytes.push_back(static_cast<std::uint8_t>(HexDigit(text_[i]) * 16 + HexDigit(text_[i + 1])));
        }
    }
};

}  // namespace

DfmObject ParseDfm(std::string_view text) { return Parser(text).Document(); }
