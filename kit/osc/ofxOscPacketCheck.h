#pragma once

#include <cstddef>
#include <string>

// Bundles nested deeper than this are refused, so a crafted datagram can't exhaust the stack.
constexpr int ofxOscMaxBundleDepth = 16;

// Walks a datagram's OSC structure without trusting any size in it, so that oscpack, which
// doesn't check every size it reads, only ever sees a packet whose every field lies within it.
// Stricter than oscpack where that keeps the two in step: string padding must be NUL, a
// message's arguments must fill it exactly, arrays must nest properly, and bundle elements must
// not be empty.
// A message made of an address alone is accepted as a message without arguments.
// Returns false with `error` set to a short reason when the datagram is malformed.
bool ofxOscCheckPacket(const char* data, std::size_t size, std::string& error);
