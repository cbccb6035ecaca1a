// The setup file's XML, read with Poco's DOM parser, external entities off.
#include "files/ofXml.h"

#include "base/ofLog.h"

#include <Poco/AutoPtr.h>
#include <Poco/DOM/DOMParser.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Element.h>
#include <Poco/DOM/Node.h>
#include <Poco/Exception.h>
#include <Poco/SAX/XMLReader.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

using Poco::XML::Element;
using Poco::XML::Node;

// "name[3]" -> ("name", 3); "name" -> ("name", 0).
std::pair<std::string, long> splitIndex(const std::string& step) {
    // The step must not be empty, as back() is called on it; walk skips empty steps before coming
    // here.
    const auto open = step.find('[');
    // Without a closing bracket at the end the whole step is taken as a name, so "name[3" looks
    // for an element called just that.
    if (open == std::string::npos || step.back() != ']') return {step, 0};
    const std::string digits = step.substr(open + 1, step.size() - open - 2);
    char* end = nullptr;
    const long index = std::strtol(digits.c_str(), &end, 10);
    // The index must fill the brackets: "name[]", "name[2x]" and "name[-1]" all give -1, which
    // childElement answers with null, so a malformed index finds nothing rather than the first
    // element.
    if (digits.empty() || *end != '\0' || index < 0) return {step, -1};
    return {step.substr(0, open), index};
}

Element* childElement(Element* parent, const std::string& name, long index) {
    if (index < 0) return nullptr;
    for (Node* node = parent->firstChild(); node; node = node->nextSibling()) {
        if (node->nodeType() != Node::ELEMENT_NODE || node->nodeName() != name) continue;
        // Only matching elements count down. For index 1 of "scene" among scene, light, scene, the
        // first match lowers it to 0, the light is passed over and the third node is returned.
        if (index-- == 0) return static_cast<Element*>(node);
    }
    return nullptr;
}

// Follows the path one step at a time, and a step that finds nothing ends the walk with null.
// Empty steps are skipped, so "" gives `from` itself, "a//b" equals "a/b", and a leading slash
// does not go to the root.
Element* walk(Element* from, const std::string& path) {
    Element* element = from;
    std::size_t start = 0;
    // `<=` rather than `<` lets the empty path and the empty step after a trailing slash go
    // through the loop once and leave by the break.
    while (element && start <= path.size()) {
        const auto slash = path.find('/', start);
        const std::string step = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (step == "..") {
            // Above the root there is nothing to move to: stay on the root, so that after a failed move
            // "../section" still finds the root's sections.
            Node* parent = element->parentNode();
            if (parent && parent->nodeType() == Node::ELEMENT_NODE) element = static_cast<Element*>(parent);
        } else if (!step.empty()) {
            const auto [name, index] = splitIndex(step);
            element = childElement(element, name, index);
        }
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return element;
}

}  // namespace

struct ofXml::Document {
    Poco::AutoPtr<Poco::XML::Document> dom;
    // Points into the tree that `dom` keeps alive, and owns nothing. It is set to the root on
    // loading and is never null afterwards, which getNumChildren relies on.
    Element* current = nullptr;

    Element* find(const std::string& path) const { return walk(current, path); }
};

// These are defaulted here, where Document is complete: unique_ptr needs the whole type to delete
// it, and the header only declares it.
ofXml::ofXml() = default;
ofXml::~ofXml() = default;
ofXml::ofXml(ofXml&&) noexcept = default;
ofXml& ofXml::operator=(ofXml&&) noexcept = default;

bool ofXml::loadFromText(const std::string& text, std::string& error) {
    // The old document goes first, so a failed load leaves none behind, not the previous one.
    clear();
    Poco::XML::DOMParser parser;
    // The file is local configuration: never let it pull in other files or URLs.
    parser.setFeature(Poco::XML::XMLReader::FEATURE_EXTERNAL_GENERAL_ENTITIES, false);
    parser.setFeature(Poco::XML::XMLReader::FEATURE_EXTERNAL_PARAMETER_ENTITIES, false);
    try {
        Poco::AutoPtr<Poco::XML::Document> document = parser.parseString(text);
        Node* first = document->firstChild();
        // A comment ahead of the root or a DOCTYPE is refused here, even though the text is
        // well-formed.
        if (!first || first != document->documentElement() || document->doctype()) {
            error = "the root element is not the document's first node";
            return false;
        }
        document_ = std::make_unique<Document>(Document{document, document->documentElement()});
        return true;
    } catch (const Poco::Exception& exception) {
        error = exception.displayText();
    } catch (const std::exception& exception) {
        error = exception.what();
    }
    return false;
}

void ofXml::clear() { document_.reset(); }

// An empty path names the current element, so it is true whenever a document is loaded.
bool ofXml::exists(const std::string& path) const { return document_ && document_->find(path); }

bool ofXml::setTo(const std::string& path) {
    Element* target = document_ ? document_->find(path) : nullptr;
    if (!target) {
        ofLogWarning("ofXml") << "no element at \"" << path << "\", staying where it was";
        return false;
    }
    document_->current = target;
    return true;
}

std::string ofXml::getValue(const std::string& path) const {
    const Element* element = document_ ? document_->find(path) : nullptr;
    // The inner text includes that of nested elements: for `a` holding "1" and a child with "2",
    // it is "12".
    return element ? element->innerText() : std::string();
}

int ofXml::getIntValue(const std::string& path) const {
    const std::string text = getValue(path);
    errno = 0;
    // Reading stops at the first character that is no digit: "12px" gives 12, and "px" or an empty
    // text gives 0. Values past the range of long come back as its limits, so the clamps below
    // still hold.
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

int ofXml::getNumChildren() const {
    if (!document_) return 0;
    int count = 0;
    for (Node* node = document_->current->firstChild(); node; node = node->nextSibling()) {
        // Text between tags, such as line breaks and indentation, is a node as well and must not
        // be counted.
        if (node->nodeType() == Node::ELEMENT_NODE) ++count;
    }
    return count;
}
