#include "engine/script/xml_parse.h"

#include "engine/script/string_escape.h"

#include <cstdint>

namespace engine::script {

namespace {

bool isXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A numeric reference's code point, or 0 when the digits are not one.
uint32_t numericReference(std::string_view body) {
    bool hex = !body.empty() && (body[0] == 'x' || body[0] == 'X');
    if (hex)
        body.remove_prefix(1);
    if (body.empty() || body.size() > 8)
        return 0;
    uint32_t cp = 0;
    for (char c : body) {
        int d = -1;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        if (d < 0)
            return 0;
        cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(d);
    }
    return cp <= 0x10FFFF ? cp : 0;
}

constexpr size_t kMaxDepth = 4096;

class Reader {
  public:
    Reader(std::string_view text, bool ignoreWhite) : s_(text), ignoreWhite_(ignoreWhite) {}

    XmlDocument run() {
        while (pos_ < s_.size() && doc_.status == XmlStatus::Ok) {
            if (s_[pos_] == '<')
                markup();
            else
                text();
        }
        if (doc_.status == XmlStatus::Ok && !open_.empty())
            doc_.status = XmlStatus::StartTagNotClosed;
        return std::move(doc_);
    }

  private:
    std::vector<XmlTreeNode>& current() {
        return open_.empty() ? doc_.children : open_.back()->children;
    }

    bool startsWith(std::string_view prefix) const { return s_.substr(pos_).starts_with(prefix); }

    void fail(XmlStatus status) { doc_.status = status; }

    void text() {
        size_t end = s_.find('<', pos_);
        if (end == std::string_view::npos)
            end = s_.size();
        addText(decodeXmlEntities(s_.substr(pos_, end - pos_)));
        pos_ = end;
    }

    void addText(std::string value) {
        if (ignoreWhite_) {
            bool blank = true;
            for (char c : value)
                blank = blank && isXmlSpace(c);
            if (blank)
                return;
        }
        XmlTreeNode node;
        node.type = XmlTreeNode::Text;
        node.value = std::move(value);
        current().push_back(std::move(node));
    }

    // Text from pos_ up to the terminator, or nullopt (and the error) when it never comes.
    std::optional<std::string_view> until(std::string_view terminator, XmlStatus error) {
        size_t end = s_.find(terminator, pos_);
        if (end == std::string_view::npos) {
            fail(error);
            return std::nullopt;
        }
        std::string_view body = s_.substr(pos_, end - pos_);
        pos_ = end + terminator.size();
        return body;
    }

    void markup() {
        size_t start = pos_;
        if (startsWith("<?")) {
            if (until("?>", XmlStatus::XmlDeclNotTerminated))
                doc_.xmlDecl = std::string(s_.substr(start, pos_ - start));
        } else if (startsWith("<!--")) {
            pos_ += 4;
            until("-->", XmlStatus::CommentNotTerminated);
        } else if (startsWith("<![CDATA[")) {
            pos_ += 9;
            if (auto body = until("]]>", XmlStatus::CdataNotTerminated))
                addText(std::string(*body));
        } else if (startsWith("<!")) {
            // An internal subset in brackets may hold '>' of its own.
            size_t close = s_.find('>', pos_);
            size_t open = s_.find('[', pos_);
            if (open != std::string_view::npos && open < close) {
                size_t end = s_.find(']', open);
                pos_ = end == std::string_view::npos ? s_.size() : end;
            }
            if (until(">", XmlStatus::DocTypeNotTerminated))
                doc_.docTypeDecl = std::string(s_.substr(start, pos_ - start));
        } else if (startsWith("</")) {
            endTag();
        } else {
            startTag();
        }
    }

    // A tag name runs to white space, '>' or "/>".
    std::string_view name() {
        size_t start = pos_;
        while (pos_ < s_.size() && !isXmlSpace(s_[pos_]) && s_[pos_] != '>' && !startsWith("/>"))
            ++pos_;
        return s_.substr(start, pos_ - start);
    }

    void skipSpace() {
        while (pos_ < s_.size() && isXmlSpace(s_[pos_]))
            ++pos_;
    }

    void endTag() {
        pos_ += 2;
        std::string_view tag = name();
        size_t close = s_.find('>', pos_);
        if (tag.empty() || close == std::string_view::npos)
            return fail(XmlStatus::MalformedElement);
        pos_ = close + 1;
        if (!open_.empty() && open_.back()->name == tag) {
            open_.pop_back();
            return;
        }
        for (const XmlTreeNode* node : open_) {
            if (node->name == tag)
                return fail(XmlStatus::StartTagNotClosed);
        }
        fail(XmlStatus::EndTagWithoutStart);
    }

    void startTag() {
        ++pos_;
        XmlTreeNode element;
        element.name = std::string(name());
        if (element.name.empty())
            return fail(XmlStatus::MalformedElement);
        bool empty = false;
        for (;;) {
            skipSpace();
            if (pos_ >= s_.size())
                return fail(XmlStatus::MalformedElement);
            if (s_[pos_] == '>') {
                ++pos_;
                break;
            }
            if (startsWith("/>")) {
                pos_ += 2;
                empty = true;
                break;
            }
            size_t nameStart = pos_;
            while (pos_ < s_.size() && !isXmlSpace(s_[pos_]) && s_[pos_] != '=' &&
                   s_[pos_] != '>' && !startsWith("/>"))
                ++pos_;
            std::string attribute = decodeXmlEntities(s_.substr(nameStart, pos_ - nameStart));
            skipSpace();
            if (attribute.empty() || pos_ >= s_.size() || s_[pos_] != '=')
                return fail(XmlStatus::MalformedElement);
            ++pos_;
            skipSpace();
            if (pos_ >= s_.size() || (s_[pos_] != '"' && s_[pos_] != '\''))
                return fail(XmlStatus::MalformedElement);
            char quote = s_[pos_++];
            size_t valueEnd = s_.find(quote, pos_);
            if (valueEnd == std::string_view::npos)
                return fail(XmlStatus::AttributeNotTerminated);
            std::string value = decodeXmlEntities(s_.substr(pos_, valueEnd - pos_));
            pos_ = valueEnd + 1;
            bool replaced = false;
            for (auto& [key, old] : element.attributes) {
                if (key == attribute) {
                    old = value;
                    replaced = true;
                }
            }
            if (!replaced)
                element.attributes.emplace_back(std::move(attribute), std::move(value));
        }
        auto& siblings = current();
        siblings.push_back(std::move(element));
        if (!empty)
            open_.push_back(&siblings.back());
        // Nesting this deep is no document anyone writes; refuse it before it costs the stack
        // of whoever walks the tree.
        if (open_.size() > kMaxDepth)
            fail(XmlStatus::OutOfMemory);
    }

    std::string_view s_;
    bool ignoreWhite_;
    size_t pos_ = 0;
    XmlDocument doc_;
    // The open elements, outermost first. Pointers stay valid: only the innermost open
    // element's child list grows, and that element is never moved while open.
    std::vector<XmlTreeNode*> open_;
};

} // namespace

XmlDocument parseXml(std::string_view text, bool ignoreWhite) {
    return Reader(text, ignoreWhite).run();
}

std::string decodeXmlEntities(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        size_t semicolon = text.find(';', i + 1);
        // A reference is short; a far ';' or a second '&' first means a bare ampersand.
        size_t amp = text.find('&', i + 1);
        if (semicolon == std::string_view::npos || semicolon - i > 12 || amp < semicolon) {
            out += '&';
            continue;
        }
        std::string_view body = text.substr(i + 1, semicolon - i - 1);
        const char* named = body == "lt"     ? "<"
                            : body == "gt"   ? ">"
                            : body == "amp"  ? "&"
                            : body == "quot" ? "\""
                            : body == "apos" ? "'"
                            : body == "nbsp" ? "\xC2\xA0"
                                             : nullptr;
        if (named) {
            out += named;
            i = semicolon;
        } else if (!body.empty() && body[0] == '#' && numericReference(body.substr(1)) != 0) {
            appendUtf8(out, numericReference(body.substr(1)));
            i = semicolon;
        } else {
            out += '&';
        }
    }
    return out;
}

std::string escapeXml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace engine::script
