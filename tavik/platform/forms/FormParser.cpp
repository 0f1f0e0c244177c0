/*
 * Turns the text of a form, nested objects with properties, into a tree of nodes, or throws
 * TSyntaxError at the first mistake. TParser descends recursively with one token of lookahead:
 * Next reads a token into FToken, and the grammar methods test it, take what they need and call
 * Next again. FPos already stands behind that token, which lets Binary go on from the raw
 * characters. FItem holds the path of the item being read and goes into each error. The functions
 * at the end each build a fresh parser for one call.
 */
#include <tavik/platform/forms/FormParser_i.h>

#include <tavik/platform/base/SysUtils.h>

#include <charconv>
#include <utility>

namespace Tavik::FormSyntax {

namespace {

// ASCII only and independent of the locale; the underscore counts as a letter, so a name may start
// with it.
bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A byte as a message shows it: itself when printable, #NN otherwise.
std::string Shown(char c) {
    // Where char is signed, a byte such as 0xE9 would be negative and print as #-23; the cast
    // makes it #233.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F)
        return std::string("'") + c + "'";
    return "#" + std::to_string(byte);
}

// One token and the line it starts on. Text is filled for identifiers, strings and symbols,
// Integer for numbers alone; Next starts from a fresh token, so nothing is left over from the one
// before.
struct TToken {
    enum TKind { tkEnd, tkIdent, tkInteger, tkString, tkSymbol };
    TKind Kind = tkEnd;
    int Line = 1;
    std::string Text; // identifier, string bytes, or the symbol
    std::int64_t Integer = 0;
};

std::string Describe(const TToken& token) {
    switch (token.Kind) {
    case TToken::tkEnd:
        return "the end of the file";
    case TToken::tkIdent:
        return "'" + token.Text + "'";
    case TToken::tkInteger:
        return "the number " + std::to_string(token.Integer);
    case TToken::tkString:
        return "a string";
    case TToken::tkSymbol:
        return "'" + token.Text + "'";
    }
    return "?";
}

class TParser {
public:
    // Reads the first token at once, so construction itself can throw TSyntaxError. The text is
    // only viewed and has to outlive the parser.
    TParser(std::string_view text, int maxDepth) : FText(text), FMaxDepth(maxDepth) { Next(); }

    std::unique_ptr<TObjectNode> Form() {
        auto root = Object(1, {});
        if (FToken.Kind != TToken::tkEnd)
            Fail("expected the end of the file after the root object's 'end', found " + Describe(FToken));
        return root;
    }

    // Objects side by side are not one module's components: each names its own items.
    std::vector<std::unique_ptr<TObjectNode>> Objects() {
        // Must be set before the first Object call, which consults it when it builds the paths. An
        // empty text yields an empty vector.
        FNamedRoots = true;
        std::vector<std::unique_ptr<TObjectNode>> objects;
        while (FToken.Kind != TToken::tkEnd)
            objects.push_back(Object(1, {}));
        return objects;
    }

    bool StartsWithObject() const { return IsKeyword("object"); }

private:
    // Reports the line of the current token, so code that reads past that token on its own has to
    // move FToken.Line first, as Binary does.
    [[noreturn]] void Fail(const std::string& reason) { FailAt(FToken.Line, reason); }
    [[noreturn]] void FailAt(int line, const std::string& reason) { throw TSyntaxError{line, FItem, reason}; }

    // ---- tokens

    void SkipBlanks() {
        while (FPos < FText.size()) {
            const char c = FText[FPos];
            // Only '\n' counts a line: "\r\n" counts once, and a lone '\r' not at all.
            if (c == '\n') {
                ++FLine;
                ++FPos;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++FPos;
            } else if (c == '/' && FPos + 1 < FText.size() && FText[FPos + 1] == '/') {
                // Stops in front of the '\n', so that the branch above counts it.
                while (FPos < FText.size() && FText[FPos] != '\n')
                    ++FPos;
            } else {
                return;
            }
        }
    }

    void Next() {
        SkipBlanks();
        FToken = TToken{};
        // Set before the token is read, so an error raised while reading it carries its own line.
        // At the end of the text the token stays tkEnd, however often Next is called.
        FToken.Line = FLine;
        if (FPos >= FText.size())
            return;
        const char c = FText[FPos];
        if (IsLetter(c)) {
            const std::size_t start = FPos;
            while (FPos < FText.size() && (IsLetter(FText[FPos]) || IsDigit(FText[FPos])))
                ++FPos;
            FToken.Kind = TToken::tkIdent;
            FToken.Text = std::string(FText.substr(start, FPos - start));
        } else if (IsDigit(c) || (c == '-' && FPos + 1 < FText.size() && IsDigit(FText[FPos + 1]))) {
            // A '-' belongs to a number only when a digit follows directly; "- 5" is refused as an
            // unexpected character.
            LexInteger();
        } else if (c == '\'' || c == '#') {
            LexString();
        } else if (std::string_view("=:.()<>{}").find(c) != std::string_view::npos) {
            FToken.Kind = TToken::tkSymbol;
            FToken.Text = std::string(1, c);
            ++FPos;
        } else {
            Fail("unexpected character " + Shown(c));
        }
    }

    void LexInteger() {
        const std::size_t start = FPos;
        if (FText[FPos] == '-')
            ++FPos;
        while (FPos < FText.size() && IsDigit(FText[FPos]))
            ++FPos;
        // Refuses "12ab" instead of splitting it into a number and a name.
        if (FPos < FText.size() && IsLetter(FText[FPos]))
            Fail("a number runs into the letter " + Shown(FText[FPos]));
        const std::string_view digits = FText.substr(start, FPos - start);
        std::int64_t value = 0;
        // The sign is converted along with the digits, so the lowest 64-bit value fits, although
        // its digits alone would not.
        const auto [at, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (error != std::errc() || at != digits.data() + digits.size())
            Fail("the number " + std::string(digits) + " does not fit in 64 bits");
        FToken.Kind = TToken::tkInteger;
        FToken.Integer = value;
    }

    // Joins pieces that touch into one string: quoted runs and bytes written as '#' with a decimal
    // number or '#$' with a hexadecimal one. 'It''s'#33 gives It's! as a single token, and #65 and
    // #$41 are the same byte. A blank between two pieces ends the token.
    void LexString() {
        FToken.Kind = TToken::tkString;
        std::string& out = FToken.Text;
        while (FPos < FText.size() && (FText[FPos] == '\'' || FText[FPos] == '#')) {
            if (FText[FPos] == '\'') {
                ++FPos;
                for (;;) {
                    // A string cannot run over a line break, which is why FLine needs no counting
                    // in here.
                    if (FPos >= FText.size() || FText[FPos] == '\n' || FText[FPos] == '\r')
                        Fail("a string is not closed by ' before the end of its line");
                    const char c = FText[FPos++];
                    if (c == '\'') {
                        // A doubled quote stands for one quote inside the string; a single one
                        // closes this piece.
                        if (FPos < FText.size() && FText[FPos] == '\'') {
                            out += '\'';
                            ++FPos;
                            continue;
                        }
                        break;
                    }
                    out += c;
                }
            } else {
                ++FPos;
                int value = 0;
                int count = 0;
                if (FPos < FText.size() && FText[FPos] == '$') {
                    ++FPos;
                    // Stops as soon as the value passes 255, so no run of digits, however long,
                    // can overflow the int. The digit that breaks off is not counted, but one
                    // digit alone cannot pass 255, so a count of 0 still means that no digit was
                    // there.
                    for (int h; FPos < FText.size() && (h = HexValue(FText[FPos])) >= 0; ++FPos, ++count)
                        if ((value = value * 16 + h) > 255)
                            break;
                } else {
                    for (; FPos < FText.size() && IsDigit(FText[FPos]); ++FPos, ++count)
                        if ((value = value * 10 + (FText[FPos] - '0')) > 255)
                            break;
                }
                if (count == 0)
                    Fail("'#' is not followed by the number of a byte");
                if (value > 255)
                    Fail("a byte written with '#' is 0 to 255");
                out += static_cast<char>(value);
            }
        }
    }

    bool IsSymbol(char symbol) const { return FToken.Kind == TToken::tkSymbol && FToken.Text[0] == symbol; }
    // Keywords reach the parser as plain identifiers and are told apart here, without regard to
    // ASCII case: "END" closes an object as "end" does.
    bool IsKeyword(std::string_view word) const {
        return FToken.Kind == TToken::tkIdent && AnsiSameText(FToken.Text, word);
    }

    void Expect(char symbol, const std::string& where) {
        if (!IsSymbol(symbol))
            Fail(std::string("expected '") + symbol + "' " + where + ", found " + Describe(FToken));
        Next();
    }

    std::string ExpectIdent(const std::string& what) {
        if (FToken.Kind != TToken::tkIdent)
            Fail("expected " + what + ", found " + Describe(FToken));
        // Taken before Next, which replaces the token.
        std::string text = std::move(FToken.Text);
        Next();
        return text;
    }

    // Limits the recursion and with it the use of the stack. Objects and collection items share
    // one count, and a depth equal to FMaxDepth is still accepted.
    void Enter(int depth) {
        if (depth > FMaxDepth)
            Fail("objects and collection items are nested more than " + std::to_string(FMaxDepth) +
                 " levels deep");
    }

    // ---- grammar

    // `parent` is the path of the enclosing object inside the form: "" for the root and for
    // the objects right inside it, whose paths start with their own names.
    std::unique_ptr<TObjectNode> Object(int depth, const std::string& parent) {
        // Starts on the 'object' token and returns with the token behind the matching 'end'
        // already read.
        Enter(depth);
        if (IsKeyword("inherited") || IsKeyword("inline"))
            Fail("'" + FToken.Text + "' objects are not supported; write 'object'");
        if (!IsKeyword("object"))
            Fail("expected 'object', found " + Describe(FToken));
        auto node = std::make_unique<TObjectNode>();
        node->Line = FToken.Line;
        Next();
        // Whether this is a name or a class shows only at the next token: "object Panel1: TPanel"
        // has both, "object TPanel" only the class.
        std::string first = ExpectIdent("the name or class of an object after 'object'");
        if (IsSymbol(':')) {
            Next();
            node->Name = std::move(first);
            node->ClassName = ExpectIdent("a class name after '" + node->Name + ":'");
        } else {
            node->ClassName = std::move(first);
        }
        const std::string outer = FItem;
        const std::string self = node->Name.empty() ? "(" + node->ClassName + ")" : node->Name;
        // In a single form the root adds nothing to the paths: a Button1 inside Panel1 inside
        // Form1 is "Panel1.Button1". With FNamedRoots set it is "Form1.Panel1.Button1".
        const std::string path = depth == 1       ? (FNamedRoots ? self : std::string())
                                 : parent.empty() ? self
                                                  : parent + "." + self;
        // The root's own path may be empty, so an error in the root itself is reported under its
        // name or class.
        const std::string item = depth == 1 ? self : path;
        FItem = item;

        while (!IsKeyword("end") && !IsKeyword("object")) {
            // Reports the line where the object opens, which helps more in finding the missing
            // 'end' than the last line of the text.
            if (FToken.Kind == TToken::tkEnd)
                FailAt(node->Line, "the object is not closed by 'end'");
            node->Properties.push_back(Property(path, depth));
        }
        while (IsKeyword("object")) {
            node->Children.push_back(Object(depth + 1, path));
            FItem = item;
        }
        // A property written after a nested object ends up here, because the loop above accepts
        // nothing but further objects.
        if (!IsKeyword("end")) {
            if (FToken.Kind == TToken::tkEnd)
                FailAt(node->Line, "the object is not closed by 'end'");
            Fail("expected 'end' or another nested object, found " + Describe(FToken) +
                 ": properties come before the nested objects");
        }
        Next();
        FItem = outer;
        return node;
    }

    TPropertyNode Property(const std::string& path, int depth) {
        TPropertyNode prop;
        prop.Line = FToken.Line;
        // Restored only on success. When an error is thrown, FItem has already been copied into
        // it, so no cleanup is needed on that way out.
        const std::string saved = FItem;
        prop.Name = ExpectIdent("a property name, 'object' or 'end'");
        FItem = path.empty() ? prop.Name : path + "." + prop.Name;
        // "Font.Size = 8" gives the name Font and the suffix Size; '.' is a token of its own, so
        // blanks around it do no harm.
        if (IsSymbol('.')) {
            Next();
            prop.Suffix = ExpectIdent("a name after '" + prop.Name + ".'");
            FItem += "." + prop.Suffix;
        }
        if (IsSymbol('.'))
            Fail("a property name has at most one '.'");
        Expect('=', "after the property name");
        prop.Value = Value(FItem, depth);
        FItem = saved;
        return prop;
    }

    TValueNode Value(const std::string& path, int depth) {
        TValueNode value;
        value.Line = FToken.Line;
        switch (FToken.Kind) {
        case TToken::tkInteger:
            value.Kind = TValueNode::vkInteger;
            value.Integer = FToken.Integer;
            Next();
            return value;
        case TToken::tkString:
            value.Kind = TValueNode::vkString;
            value.Text = std::move(FToken.Text);
            Next();
            return value;
        case TToken::tkIdent:
            // Without this check, a property with its value left out would take the 'end' behind
            // it as its value, and the error would turn up much later.
            if (IsKeyword("object") || IsKeyword("end") || IsKeyword("item"))
                Fail("expected a value, found " + Describe(FToken));
            value.Kind = TValueNode::vkIdent;
            value.Text = std::move(FToken.Text);
            Next();
            return value;
        case TToken::tkEnd:
            // Fail does not return, so control never drops into the next case.
            Fail("expected a value, found the end of the file");
        case TToken::tkSymbol:
            break;
        }
        if (IsSymbol('(')) {
            value.Kind = TValueNode::vkList;
            Next();
            // Entries are set apart by blanks or line breaks alone: 'a' 'b' makes two, while
            // 'a'#98 is one entry, ab. The end of the text is no string, so an unclosed list fails
            // instead of looping on.
            while (!IsSymbol(')')) {
                if (FToken.Kind != TToken::tkString)
                    Fail("a list holds quoted strings up to ')', found " + Describe(FToken));
                value.List.push_back(std::move(FToken.Text));
                Next();
            }
            Next();
            return value;
        }
        if (IsSymbol('<')) {
            value.Kind = TValueNode::vkItems;
            Next();
            while (!IsSymbol('>')) {
                if (!IsKeyword("item"))
                    Fail("a collection holds 'item' ... 'end' up to '>', found " + Describe(FToken));
                // An item lies one level below the object that holds the collection, as a nested
                // object would.
                Enter(depth + 1);
                TItemNode item;
                item.Line = FToken.Line;
                Next();
                // The index is the number of items read so far, so the second item of Columns in
                // Grid1 is "Grid1.Columns[1]".
                const std::string itemPath = path + "[" + std::to_string(value.Items.size()) + "]";
                const std::string saved = FItem;
                FItem = itemPath;
                while (!IsKeyword("end")) {
                    if (FToken.Kind == TToken::tkEnd)
                        FailAt(item.Line, "the item is not closed by 'end'");
                    item.Properties.push_back(Property(itemPath, depth + 1));
                }
                // Needed for the next item as well as for messages: Property passes FItem itself
                // as `path`, so `path` changes along with it. Left as it was, the second item
                // would be named "Columns[0][1]".
                FItem = saved;
                Next();
                value.Items.push_back(std::move(item));
            }
            Next();
            return value;
        }
        if (IsSymbol('{')) {
            value.Kind = TValueNode::vkBinary;
            // Called while '{' is still the current token. A Next before it would read the digits
            // as numbers and names; the one after it fetches the token behind '}'.
            Binary(value.Text);
            Next();
            return value;
        }
        Fail("expected a value, found " + Describe(FToken));
    }

    // Reads the hexadecimal bytes after '{' up to and including '}'.
    void Binary(std::string& out) {
        // Holds the first digit of a pair, or -1 between pairs. In "48 69" the 4 waits until the 8
        // makes 4 * 16 + 8 = 72, and the two bytes are "Hi". Blanks and line breaks are passed
        // over even inside a pair, but a comment is refused like any other foreign character.
        int high = -1;
        for (;;) {
            // FToken is still the '{' here, so the error names the line where the data opens.
            if (FPos >= FText.size())
                Fail("binary data is not closed by '}'");
            const char c = FText[FPos++];
            if (c == '}')
                break;
            if (c == '\n') {
                ++FLine;
                continue;
            }
            if (c == ' ' || c == '\t' || c == '\r')
                continue;
            const int h = HexValue(c);
            if (h < 0) {
                // The data may span many lines; this moves the report from the '{' to the line of
                // the wrong character.
                FToken.Line = FLine;
                Fail("binary data holds hexadecimal digits, not " + Shown(c));
            }
            if (high < 0) {
                high = h;
            } else {
                out += static_cast<char>(high * 16 + h);
                high = -1;
            }
        }
        if (high >= 0) {
            // Points at the line of the closing '}', where the missing digit is noticed.
            FToken.Line = FLine;
            Fail("binary data has an odd number of hexadecimal digits");
        }
    }

    std::string_view FText;
    int FMaxDepth;
    std::size_t FPos = 0;
    int FLine = 1;
    TToken FToken;
    std::string FItem;
    bool FNamedRoots = false;
};

} // namespace

const char* ValueKindName(TValueNode::TKind kind) {
    switch (kind) {
    case TValueNode::vkInteger:
        return "a number";
    case TValueNode::vkString:
        return "a string";
    case TValueNode::vkIdent:
        return "an identifier";
    case TValueNode::vkList:
        return "a list ( )";
    case TValueNode::vkItems:
        return "a collection < >";
    case TValueNode::vkBinary:
        return "binary data { }";
    }
    return "a value";
}

std::unique_ptr<TObjectNode> Parse(std::string_view text, int maxDepth) {
    return TParser(text, maxDepth).Form();
}

std::vector<std::unique_ptr<TObjectNode>> ParseObjects(std::string_view text, int maxDepth) {
    return TParser(text, maxDepth).Objects();
}

// Only the first token is read, by the constructor, so true says nothing about the rest of the
// text. Object is never called, and the depth of 1 has no effect. An empty text gives false.
bool StartsAsForm(std::string_view text) {
    try {
        return TParser(text, 1).StartsWithObject();
    } catch (const TSyntaxError&) {
        return false; // its first token is none of this syntax
    }
}

// Uses the same letters and digits as Next, so a text that passes is read back as one identifier
// token. Keywords such as "end" pass too.
bool IsIdentifier(std::string_view text) {
    if (text.empty() || !IsLetter(text[0]))
        return false;
    for (char c : text)
        if (!IsLetter(c) && !IsDigit(c))
            return false;
    return true;
}

} // namespace Tavik::FormSyntax
