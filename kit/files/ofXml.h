#pragma once

// An XML document read with a current element, its parser (Poco) kept out of sight of the layers above.

#include <memory>
#include <string>

// A parsed XML document with a current element. Paths are element names separated by '/', where ".." is the
// parent and "name[i]" the i-th child element of that name, counting from 0.
class ofXml {
public:
    ofXml();
    ~ofXml();
    ofXml(ofXml&&) noexcept;
    ofXml& operator=(ofXml&&) noexcept;

    // Parses `text`. The document must be well-formed and its first node must be the root element; otherwise
    // returns false, keeps no document and fills `error` with the reason. The current element is the root.
    bool loadFromText(const std::string& text, std::string& error);
    // Moves the current element along `path`; when the target does not exist, stays where it was
    // (with a warning on the kit's log) and returns false.
    bool setTo(const std::string& path);
    // Text of the first element at `path` below the current element, or "" when there is none.
    std::string getValue(const std::string& path) const;
    // The integer its text begins with (clamped to the int range), or 0 when there is none.
    int getIntValue(const std::string& path) const;
    // Whether an element is at `path` below the current element.
    bool exists(const std::string& path) const;
    // Element children of the current element.
    int getNumChildren() const;
    void clear();

private:
    // The parsed document and the current element in it; null without a document.
    struct Document;
    std::unique_ptr<Document> document_;
};
