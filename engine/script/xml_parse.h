// The XML reader behind XML.parseXML: a plain tree of elements and text, with the player's
// leniency (no well-formedness checks beyond tags pairing up) and its status codes. Reading
// stops at the first error and keeps what it had built.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine::script {

enum class XmlStatus : int {
    Ok = 0,
    CdataNotTerminated = -2,
    XmlDeclNotTerminated = -3,
    DocTypeNotTerminated = -4,
    CommentNotTerminated = -5,
    MalformedElement = -6,
    OutOfMemory = -7,
    AttributeNotTerminated = -8,
    StartTagNotClosed = -9,
    EndTagWithoutStart = -10,
};

struct XmlTreeNode {
    enum Type { Element = 1, Text = 3 };
    Type type = Element;
    std::string name;                                            // elements
    std::string value;                                           // text
    std::vector<std::pair<std::string, std::string>> attributes; // in document order
    std::vector<XmlTreeNode> children;
};

struct XmlDocument {
    std::vector<XmlTreeNode> children;
    std::optional<std::string> xmlDecl;     // "<?xml ... ?>" as written
    std::optional<std::string> docTypeDecl; // "<!DOCTYPE ...>" as written
    XmlStatus status = XmlStatus::Ok;
};

// ignoreWhite drops text made only of white space.
XmlDocument parseXml(std::string_view text, bool ignoreWhite);

// Entity references the player decodes: the five named ones, &nbsp; and numeric ones; anything
// else stays as written.
std::string decodeXmlEntities(std::string_view text);
// & < > " ' written as entities, for text and attribute values.
std::string escapeXml(std::string_view text);

} // namespace engine::script
