/*
 * Parses XML text in one forward pass into a tree of XmlElement and answers lookups on that tree.
 * The parsing steps share one position: each starts where the last one stopped, and element()
 * calls itself for a child, so nesting depth uses the call stack. A violation throws, and no
 * partial tree is returned. The lookups hand out pointers into the tree, which hold only while its
 * root lives unchanged.
 */
#include "XmlDocument.h"

#include <cctype>
#include <cstdlib>
#include <stdexcept>

namespace floorlock::support {

namespace {

// Keeps a reference to the text, which must outlive the reader, and serves for one document, since
// the position is never set back.
class Reader {
public:
    explicit Reader(const std::string& text) : text_(text) {}

    XmlElement document() {
        skipProlog();
        XmlElement root = element();
        skipBlanks();
        // Only blanks may follow the root; a second root or a trailing comment is refused.
        if (at_ != text_.size()) {
            fail("content after the document's element");
        }
        return root;
    }

private:
    [[noreturn]] void fail(const std::string& what) const {
        throw std::runtime_error("XML at byte " + std::to_string(at_) + ": " + what);
    }

    bool startsWith(const char* prefix) const {
        // compare cuts the range at the end of the text, so a prefix longer than the rest is
        // merely unequal. It would throw for a start past the end, but at_ never exceeds the size.
        return text_.compare(at_, std::char_traits<char>::length(prefix), prefix) == 0;
    }

    void skipBlanks() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' ||
                                      text_[at_] == '\r' || text_[at_] == '\t')) {
            ++at_;
        }
    }

    void skipProlog() {
        skipBlanks();
        // Only the declaration is skipped. A comment or doctype before the root fails in
        // element(), where '!' is no name.
        if (startsWith("<?xml")) {
            const std::size_t end = text_.find("?>", at_);
            if (end == std::string::npos) {
                fail("an XML declaration that does not end");
            }
            at_ = end + 2;
        }
        skipBlanks();
    }

    std::string name() {
        const std::size_t start = at_;
        // The cast is needed because isalnum is undefined for a negative char.
        while (at_ < text_.size() &&
               (std::isalnum(static_cast<unsigned char>(text_[at_])) != 0 || text_[at_] == '-' ||
                text_[at_] == '_' || text_[at_] == ':')) {
            ++at_;
        }
        if (at_ == start) {
            fail("a name was expected");
        }
        return text_.substr(start, at_ - start);
    }

    // Character data up to `stop`, its entities decoded.
    std::string characters(char stop) {
        // Stops on the stop character without consuming it, or at the end of the text; callers
        // compare at_ with the size to tell which.
        std::string out;
        while (at_ < text_.size() && text_[at_] != stop) {
            const char c = text_[at_];
            if (c == '<' && stop == '"') {
                fail("a '<' inside an attribute value");
            }
            if (c == '&') {
                // For "a &lt; b" the '&' is at 2 and the ';' at 5, so the entity is the 2
                // characters from 3, "lt", and reading resumes at 6. Numeric references such as
                // "&#65;" count as unknown.
                const std::size_t end = text_.find(';', at_);
                if (end == std::string::npos) {
                    fail("an '&' that starts no entity");
                }
                const std::string entity = text_.substr(at_ + 1, end - at_ - 1);
                if (entity == "lt") {
                    out += '<';
                } else if (entity == "gt") {
                    out += '>';
                } else if (entity == "amp") {
                    out += '&';
                } else if (entity == "quot") {
                    out += '"';
                } else if (entity == "apos") {
                    out += '\'';
                } else {
                    fail("the unknown entity &" + entity + ";");
                }
                at_ = end + 1;
                // The decoded character is not looked at again, so "&lt;" does not end the text
                // and "&amp;lt;" yields "&lt;".
                continue;
            }
            // As an unsigned value, a UTF-8 byte of 0x80 or more passes the test below instead of
            // looking negative.
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                fail("the control character " + std::to_string(byte) + ", which XML forbids");
            }
            out += c;
            ++at_;
        }
        return out;
    }

    XmlElement element() {
        if (!startsWith("<")) {
            fail("an element was expected");
        }
        ++at_;
        XmlElement element;
        element.name = name();
        for (;;) {
            skipBlanks();
            if (startsWith("/>")) {
                at_ += 2;
                return element;
            }
            if (startsWith(">")) {
                ++at_;
                break;
            }
            const std::string key = name();
            skipBlanks();
            if (!startsWith("=\"")) {
                fail("an attribute without a quoted value");
            }
            at_ += 2;
            // A repeated attribute replaces the earlier value.
            element.attributes[key] = characters('"');
            if (at_ >= text_.size()) {
                fail("an attribute value that does not end");
            }
            ++at_;
        }
        for (;;) {
            // Text is gathered across children and comments: "<a>x<b/>y</a>" gives the text "xy"
            // and one child.
            element.text += characters('<');
            if (at_ >= text_.size()) {
                fail("<" + element.name + "> does not close");
            }
            // Comments and closing tags also begin with '<', so they are tested before a child is
            // assumed. A CDATA section is taken for a child and fails on its name.
            if (startsWith("<!--")) {
                const std::size_t end = text_.find("-->", at_);
                if (end == std::string::npos) {
                    fail("a comment that does not end");
                }
                at_ = end + 3;
            } else if (startsWith("</")) {
                at_ += 2;
                const std::string closing = name();
                if (closing != element.name) {
                    fail("</" + closing + "> closes <" + element.name + ">");
                }
                skipBlanks();
                if (!startsWith(">")) {
                    fail("a closing tag that does not end");
                }
                ++at_;
                return element;
            } else {
                // The local variable hides the method of the same name, hence this->.
                element.children.push_back(this->element());
            }
        }
    }

    const std::string& text_;
    std::size_t at_ = 0;
};

}  // namespace

std::string XmlElement::attribute(const std::string& key) const {
    const auto found = attributes.find(key);
    return found == attributes.end() ? std::string() : found->second;
}

double XmlElement::number(const std::string& key) const {
    const std::string value = attribute(key);
    char* end = nullptr;
    const double parsed = std::strtod(value.c_str(), &end);
    // The whole value must be consumed: "12px" stops at 'p' and throws. An empty value needs its
    // own test, as its start is also its end and it would pass as 0.
    if (value.empty() || end != value.c_str() + value.size()) {
        throw std::runtime_error("<" + name + "> " + key + "=\"" + value + "\" is no number");
    }
    return parsed;
}

const XmlElement* XmlElement::byId(const std::string& id) const {
    // A missing id reads as empty, so asking for an empty id matches the first element without
    // one.
    if (attribute("id") == id) {
        return this;
    }
    for (const XmlElement& child : children) {
        if (const XmlElement* found = child.byId(id)) {
            return found;
        }
    }
    return nullptr;
}

std::vector<const XmlElement*> XmlElement::all(const std::string& elementName) const {
    std::vector<const XmlElement*> found;
    // The element is added before its children are searched, which keeps document order.
    if (name == elementName) {
        found.push_back(this);
    }
    for (const XmlElement& child : children) {
        const std::vector<const XmlElement*> below = child.all(elementName);
        found.insert(found.end(), below.begin(), below.end());
    }
    return found;
}

XmlElement readXml(const std::string& document) {
    return Reader(document).document();
}

}  // namespace floorlock::support
