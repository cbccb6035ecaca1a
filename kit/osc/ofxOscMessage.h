#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

// The order matches ofxOscArg's alternatives, so an argument's type is its variant index.
enum ofxOscArgType { OFXOSC_TYPE_INT32, OFXOSC_TYPE_INT64, OFXOSC_TYPE_FLOAT, OFXOSC_TYPE_STRING };

using ofxOscArg = std::variant<std::int32_t, std::int64_t, float, std::string>;

// One OSC message as a plain value: an address and its typed arguments in order.
class ofxOscMessage {
public:
    void clear();
    void setAddress(const std::string& address);
    const std::string& getAddress() const;

    void addIntArg(std::int32_t value);
    void addInt64Arg(std::int64_t value);
    void addFloatArg(float value);
    void addStringArg(const std::string& value);

    int getNumArgs() const;
    const std::vector<ofxOscArg>& getArgs() const;
    // Precondition: index is valid (std::out_of_range otherwise).
    ofxOscArgType getArgType(int index) const;

    // A float as is; an int32 or int64 converted, with a warning since precision may be lost.
    // Any other type, or no argument at index: 0, with an error line.
    float getArgAsFloat(int index) const;
    // An int32 as is; anything else 0, with an error line.
    std::int32_t getArgAsInt32(int index) const;
    // A string as is; anything else "", with an error line.
    std::string getArgAsString(int index) const;

    // Who queued the message: somebody (a controller, a page, a MIDI controller: a touch), the instrument's own
    // sources (the sound's modulation, the tempo's clocks), or its autopilot. A mark beside the message's value:
    // neither sent, recorded nor compared.
    enum class QueuedBy { Somebody, Instrument, Autopilot };
    void setQueuedBy(QueuedBy queuedBy) { queuedBy_ = queuedBy; }
    QueuedBy queuedBy() const { return queuedBy_; }

    friend bool operator==(const ofxOscMessage& a, const ofxOscMessage& b);
    friend bool operator!=(const ofxOscMessage& a, const ofxOscMessage& b) { return !(a == b); }

private:
    // The argument at index, or nullptr after an error line saying why `wanted` can't be given.
    const ofxOscArg* argAt(int index, const char* wanted) const;
    // The argument at index when it holds a T, or nullptr after an error line.
    template <typename T>
    const T* typedArg(int index, const char* wanted) const;
    void logWrongType(int index, const char* wanted) const;

    std::string address_;
    std::vector<ofxOscArg> args_;
    QueuedBy queuedBy_ = QueuedBy::Somebody;
};
