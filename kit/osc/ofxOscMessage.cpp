// An OSC message: its address and typed arguments, read by position.
#include "osc/ofxOscMessage.h"

#include <type_traits>

#include "base/ofLog.h"
#include "base/ofRateLimiter.h"

namespace {
// Indexed by ofxOscArg's variant index, so the names must stay in the order of its alternatives,
// as ofxOscArgType must.
const char* const typeNames[] = {"int32", "int64", "float", "string"};

// A peer can make every message it sends write one of these lines: each kind is written at most once a second,
// with the number held back since its last line.
ofRateLimiter conversionLines, missingArgumentLines, wrongTypeLines;
}  // namespace

void ofxOscMessage::clear() {
    address_.clear();
    args_.clear();
    // A message object reused after clear() must not carry the previous message's mark. setAddress
    // and the add methods leave the mark alone.
    queuedBy_ = QueuedBy::Somebody;
}

void ofxOscMessage::setAddress(const std::string& address) { address_ = address; }

const std::string& ofxOscMessage::getAddress() const { return address_; }

// The parameter's exact type picks the variant alternative in this and the other add methods, and
// so the type the argument is later read and sent as.
void ofxOscMessage::addIntArg(std::int32_t value) { args_.emplace_back(value); }

void ofxOscMessage::addInt64Arg(std::int64_t value) { args_.emplace_back(value); }

void ofxOscMessage::addFloatArg(float value) { args_.emplace_back(value); }

void ofxOscMessage::addStringArg(const std::string& value) { args_.emplace_back(value); }

int ofxOscMessage::getNumArgs() const { return static_cast<int>(args_.size()); }

const std::vector<ofxOscArg>& ofxOscMessage::getArgs() const { return args_; }

ofxOscArgType ofxOscMessage::getArgType(int index) const {
    // A float is alternative 2, which casts to OFXOSC_TYPE_FLOAT. A negative index becomes a huge
    // size_t, so at() throws for it too.
    return static_cast<ofxOscArgType>(args_.at(static_cast<std::size_t>(index)).index());
}

float ofxOscMessage::getArgAsFloat(int index) const {
    const ofxOscArg* arg = argAt(index, "float");
    if (arg == nullptr) return 0.0f;
    return std::visit(
        [&](const auto& value) -> float {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, float>) {
                return value;
            } else if constexpr (std::is_same_v<T, std::string>) {
                logWrongType(index, "float");
                return 0.0f;
            } else {
                // The limiter decides only whether a line is written; the conversion below happens
                // either way.
                if (const std::uint64_t count = conversionLines.record()) {
                    ofLogWarning("ofxOscMessage") << address_ << ": argument " << index << " converted from "
                                                  << typeNames[arg->index()] << " to float" << ofHeldBack(count);
                }
                // A float holds 24 significant bits, so the int32 16777217 comes back as 16777216.
                return static_cast<float>(value);
            }
        },
        *arg);
}

std::int32_t ofxOscMessage::getArgAsInt32(int index) const {
    const std::int32_t* value = typedArg<std::int32_t>(index, "int32");
    return value != nullptr ? *value : 0;
}

std::string ofxOscMessage::getArgAsString(int index) const {
    const std::string* value = typedArg<std::string>(index, "string");
    // Returns a copy, which stays valid after the message is changed or cleared.
    return value != nullptr ? *value : std::string();
}

bool operator==(const ofxOscMessage& a, const ofxOscMessage& b) {
    // Variants compare their type first, so an int32 1 and a float 1.0 are unequal. A NaN argument
    // makes a message unequal even to its own copy.
    return a.address_ == b.address_ && a.args_ == b.args_;
}

const ofxOscArg* ofxOscMessage::argAt(int index, const char* wanted) const {
    // The sign is tested before the cast to an unsigned index. The pointer refers into args_, so
    // it holds only until the arguments change.
    if (index >= 0 && index < getNumArgs()) return &args_[static_cast<std::size_t>(index)];
    if (const std::uint64_t count = missingArgumentLines.record()) {
        ofLogError("ofxOscMessage") << address_ << ": no argument " << index << " to read as " << wanted
                                    << " (it has " << args_.size() << ")" << ofHeldBack(count);
    }
    return nullptr;
}

// Defined here rather than in the header because its only callers are the two typed getters above.
template <typename T>
const T* ofxOscMessage::typedArg(int index, const char* wanted) const {
    const ofxOscArg* arg = argAt(index, wanted);
    // argAt has already reported the missing argument, so a failed read counts with one limiter,
    // never two.
    if (arg == nullptr) return nullptr;
    const T* value = std::get_if<T>(arg);
    if (value == nullptr) logWrongType(index, wanted);
    return value;
}

// Precondition: index is valid, since args_ is read here without a bounds check. Callers get there
// only after argAt returned an argument.
void ofxOscMessage::logWrongType(int index, const char* wanted) const {
    const std::uint64_t count = wrongTypeLines.record();
    if (count == 0) return;
    ofLogError("ofxOscMessage") << address_ << ": argument " << index << " is a "
                                << typeNames[args_[static_cast<std::size_t>(index)].index()] << ", not a " << wanted
                                << ofHeldBack(count);
}
