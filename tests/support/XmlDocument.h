#pragma once

#include <map>
#include <string>
#include <vector>

namespace floorlock::support {

// An element of an XML document as the tests read the pictures: its name, its attributes, the
// text directly inside it and its child elements, every entity decoded.
struct XmlElement {
    std::string name;
    std::map<std::string, std::string> attributes;
    std::string text;
    std::vector<XmlElement> children;

    // The attribute, or empty; and as a number (it must be one).
    std::string attribute(const std::string& key) const;
    double number(const std::string& key) const;
    // The first element below this one, itself included, with that id; null if none.
    const XmlElement* byId(const std::string& id) const;
    // Every element below this one, itself included, with that name, in document order.
    std::vector<const XmlElement*> all(const std::string& elementName) const;
};

// Reads a whole document strictly, as a viewer would: a '<' or '&' that starts nothing, an
// unknown entity, a control character XML forbids, a tag that does not close or closes another
// throws std::runtime_error saying where. A reader of the project's own, small: the Windows
// suite, cross-built with mingw-w64, needs one that builds there, and the XML libraries Debian
// packages for it ship no sources to build.
XmlElement readXml(const std::string& document);

}  // namespace floorlock::support
