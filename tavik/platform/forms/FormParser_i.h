#pragma once

// The syntax of form files (platform/forms/Forms.h): text to a tree of nodes, before any
// component is made, so that a malformed file creates nothing at all. The reader of a
// package's declarations (platform/packagefiles) reads the same syntax without making
// components at all.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Tavik::FormSyntax {

struct TItemNode;

struct TValueNode {
    enum TKind { vkInteger, vkString, vkIdent, vkList, vkItems, vkBinary };
    TKind Kind = vkInteger;
    int Line = 0;
    std::int64_t Integer = 0;
    std::string Text;              ///< vkString: the bytes; vkIdent: the identifier; vkBinary: the bytes
    std::vector<std::string> List; ///< vkList
    std::vector<TItemNode> Items;  ///< vkItems
};

struct TPropertyNode {
    int Line = 0;
    std::string Name;   ///< the first part of the name
    std::string Suffix; ///< "Strings" of "Services.Strings"; empty without a dot
    TValueNode Value;
};

struct TItemNode {
    int Line = 0;
    std::vector<TPropertyNode> Properties;
};

struct TObjectNode {
    int Line = 0;
    std::string Name; ///< empty for `object ClassName`
    std::string ClassName;
    std::vector<TPropertyNode> Properties;
    std::vector<std::unique_ptr<TObjectNode>> Children;
};

/// A syntax fault: where and what; the reader turns it into an EReadError.
struct TSyntaxError {
    int Line;
    std::string Item;
    std::string Reason;
};

/// What a value kind is called in messages ("an integer", "a string", ...).
const char* ValueKindName(TValueNode::TKind kind);

/// Parses a whole form. @throws TSyntaxError for malformed text or nesting deeper than
/// `maxDepth` levels.
std::unique_ptr<TObjectNode> Parse(std::string_view text, int maxDepth);

/// Parses a text of any number of objects one after the other (none when it holds only
/// blanks and comments), each as Parse parses its one. @throws TSyntaxError as Parse.
std::vector<std::unique_ptr<TObjectNode>> ParseObjects(std::string_view text, int maxDepth);

/// Whether `text` starts, after blanks and comments, with the word `object`: whether it is
/// meant to be a form of this syntax rather than some other format kept as a form record.
bool StartsAsForm(std::string_view text);

/// Whether `text` is an identifier of the format.
bool IsIdentifier(std::string_view text);

} // namespace Tavik::FormSyntax
