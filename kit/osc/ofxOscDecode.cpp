// A checked datagram decoded into messages with oscpack, bundles flattened.
#include "osc/ofxOscDecode.h"

#include <osc/OscReceivedElements.h>

#include <cstdint>
#include <exception>
#include <iterator>

#include "base/ofLog.h"
#include "osc/ofxOscPacketCheck.h"
#include "base/ofRateLimiter.h"

namespace {

// Shared by every receiver's listener thread; the limiter locks.
ofRateLimiter droppedArgumentsLog;

void reportDroppedArguments(const ofxOscMessage& message, const std::string& droppedTags) {
    // A count of 0 means the limiter is holding this report back. Any other count covers the
    // messages since the last line, while the address and tags come from the current one only.
    const std::uint64_t count = droppedArgumentsLog.record();
    if (count == 0) return;
    ofLogWarning("ofxOscDecode") << message.getAddress() << ": dropped arguments of unsupported types '" << droppedTags
                                 << "' (" << count << " message(s) with such arguments since the last report)";
}

// Copies the arguments in order. The Unchecked readers don't verify the type themselves, so each
// is called only under its own tag. A dropped argument leaves no gap: tags "iTf" give an int32 at
// 0 and the float at 1, not 2, with "T" reported.
ofxOscMessage toMessage(const osc::ReceivedMessage& received) {
    ofxOscMessage message;
    message.setAddress(received.AddressPattern());
    std::string droppedTags;
    for (auto arg = received.ArgumentsBegin(); arg != received.ArgumentsEnd(); ++arg) {
        switch (arg->TypeTag()) {
            case osc::INT32_TYPE_TAG: message.addIntArg(arg->AsInt32Unchecked()); break;
            case osc::INT64_TYPE_TAG: message.addInt64Arg(arg->AsInt64Unchecked()); break;
            case osc::FLOAT_TYPE_TAG: message.addFloatArg(arg->AsFloatUnchecked()); break;
            case osc::STRING_TYPE_TAG: message.addStringArg(arg->AsStringUnchecked()); break;
            default: droppedTags += arg->TypeTag(); break;
        }
    }
    if (!droppedTags.empty()) reportDroppedArguments(message, droppedTags);
    return message;
}

// Element is a whole packet or a bundle element: oscpack reads both the same way.
template <typename Element>
void appendElement(const Element& element, std::vector<ofxOscMessage>& out) {
    // Bundles recurse depth first, so messages come out in datagram order. The recursion is
    // bounded because ofxOscCheckPacket has already refused nesting deeper than
    // ofxOscMaxBundleDepth.
    if (element.IsMessage()) {
        out.push_back(toMessage(osc::ReceivedMessage(element)));
        return;
    }
    const osc::ReceivedBundle bundle(element);
    for (auto it = bundle.ElementsBegin(); it != bundle.ElementsEnd(); ++it) appendElement(*it, out);
}

}  // namespace

bool ofxOscDecodeDatagram(const char* data, std::size_t size, std::vector<ofxOscMessage>& out, std::string& error) {
    if (!ofxOscCheckPacket(data, size, error)) return false;
    try {
        // Decoding goes into a local list, so an exception halfway through a bundle leaves `out`
        // without the messages already decoded. They are moved over only once the whole datagram
        // has been read.
        std::vector<ofxOscMessage> decoded;
        appendElement(osc::ReceivedPacket(data, size), decoded);
        out.insert(out.end(), std::make_move_iterator(decoded.begin()), std::make_move_iterator(decoded.end()));
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}
