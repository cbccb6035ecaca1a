// Refused control messages, one line an address a second at most.
#include "IgnoredLines.h"

#include <iostream>

void IgnoredLines::report(const std::string& address, const std::string& reason) {
    const std::uint64_t count = limiters_.try_emplace(address).first->second.record();
    if (count > 0) std::cout << "ignored " << address << " : " << reason << ofHeldBack(count) << std::endl;
}
