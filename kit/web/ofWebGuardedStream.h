#pragma once

#include <gio/gio.h>

#include <cstddef>

// A connection's stream as libsoup is given it. Every byte read through it is first followed by an ofWebIncoming:
// a read that would take a WebSocket message past `largestMessage` fails instead, so libsoup drops the connection
// rather than keep the message's fragments. Closing the stream closes the connection.
// Returns a new reference; the stream holds one to `connection`.
GIOStream* ofWebGuardStream(GSocketConnection* connection, std::size_t largestMessage);

// The connection under a stream of ofWebGuardStream.
GSocketConnection* ofWebGuardedConnection(GIOStream* stream);

// Whether the request's head has been read whole through a stream of ofWebGuardStream.
bool ofWebGuardedHeadFinished(GIOStream* stream);
