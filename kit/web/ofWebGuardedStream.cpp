// The connection's stream that follows each byte read: a GConverter that passes the bytes on unchanged while an
// ofWebIncoming follows them, under a GIOStream whose input is that converter's stream.
#include "web/ofWebGuardedStream.h"

#include "web/ofWebIncoming.h"

#include <cstring>
#include <string>

namespace {

// ---- The converter: the bytes unchanged, followed as they pass ----

struct IncomingConverter {
    // The parent comes first in the struct, as GObject requires; the casts between the two types
    // rely on it.
    GObject parent;
    // Owned: created in ofWebGuardStream and deleted in the finalizer.
    ofWebIncoming* incoming;
    std::size_t largestMessage;
};

struct IncomingConverterClass {
    GObjectClass parent;
};

// Declared ahead because the type macro below refers to it before its definition.
void incomingConverterInterfaceInit(GConverterIface* iface);

G_DEFINE_TYPE_WITH_CODE(IncomingConverter, incoming_converter, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_CONVERTER, incomingConverterInterfaceInit))

void incoming_converter_init(IncomingConverter*) {}

void incomingConverterFinalize(GObject* object) {
    delete reinterpret_cast<IncomingConverter*>(object)->incoming;
    // The parent's finalizer must run last, since it releases the instance itself.
    G_OBJECT_CLASS(incoming_converter_parent_class)->finalize(object);
}

void incoming_converter_class_init(IncomingConverterClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = incomingConverterFinalize;
}

GConverterResult convertIncoming(GConverter* converter, const void* in, gsize inSize, void* out, gsize outSize,
                                 GConverterFlags flags, gsize* read, gsize* written, GError** error) {
    auto* self = reinterpret_cast<IncomingConverter*>(converter);
    // The GConverter contract asks for this error when output room is missing, so that the caller
    // can come back with a larger buffer.
    if (inSize > 0 && outSize == 0) {
        g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NO_SPACE, "no room for the bytes read");
        return G_CONVERTER_ERROR;
    }
    // Empty input is an error only while more can come; the converter's stream answers it by
    // reading on from the connection. At the end or on a flush, empty input goes on to the results
    // below.
    if (inSize == 0 && !(flags & (G_CONVERTER_INPUT_AT_END | G_CONVERTER_FLUSH))) {
        g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT, "waiting for more bytes");
        return G_CONVERTER_ERROR;
    }
    // Only bytes that can be passed on now are followed, so none is followed twice: with 5000 in
    // and room for 4096, the other 904 are offered again in a later call.
    const gsize size = inSize < outSize ? inSize : outSize;
    // Followed before they are copied, so when a message grows too large this piece is not
    // delivered to the reader.
    if (!self->incoming->take(static_cast<const std::uint8_t*>(in), size)) {
        const std::string reason = "a message over " + std::to_string(self->largestMessage / 1024) + " KB";
        g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_MESSAGE_TOO_LARGE, reason.c_str());
        return G_CONVERTER_ERROR;
    }
    std::memcpy(out, in, size);
    *read = *written = size;
    // Bytes left over come before the flags: reporting the end or a flush now would lose them.
    if (size < inSize) return G_CONVERTER_CONVERTED;
    if (flags & G_CONVERTER_INPUT_AT_END) return G_CONVERTER_FINISHED;
    return (flags & G_CONVERTER_FLUSH) ? G_CONVERTER_FLUSHED : G_CONVERTER_CONVERTED;
}

// Nothing to start again: a connection is read once, from its first byte.
void resetIncoming(GConverter*) {}

void incomingConverterInterfaceInit(GConverterIface* iface) {
    iface->convert = convertIncoming;
    iface->reset = resetIncoming;
}

// ---- The stream: the converter's input, the connection's output ----

struct GuardedStream {
    GIOStream parent;
    GSocketConnection* connection;
    // Kept beside the input stream, which holds its own reference, so that the state of the head
    // can be asked for later.
    IncomingConverter* converter;
    GInputStream* input;
};

struct GuardedStreamClass {
    GIOStreamClass parent;
};

G_DEFINE_TYPE(GuardedStream, guarded_stream, G_TYPE_IO_STREAM)

void guarded_stream_init(GuardedStream*) {}

GInputStream* guardedInput(GIOStream* stream) { return reinterpret_cast<GuardedStream*>(stream)->input; }

GOutputStream* guardedOutput(GIOStream* stream) {
    // Output goes straight to the connection; only what is read passes the converter.
    return g_io_stream_get_output_stream(G_IO_STREAM(reinterpret_cast<GuardedStream*>(stream)->connection));
}

gboolean closeGuarded(GIOStream* stream, GCancellable* cancellable, GError** error) {
    auto* self = reinterpret_cast<GuardedStream*>(stream);
    // An error here is dropped so that the connection is closed in any case; that second close
    // gives the result.
    g_input_stream_close(self->input, cancellable, nullptr);
    return g_io_stream_close(G_IO_STREAM(self->connection), cancellable, error);
}

void guardedStreamFinalize(GObject* object) {
    auto* self = reinterpret_cast<GuardedStream*>(object);
    g_object_unref(self->input);
    g_object_unref(self->converter);
    // Releases the reference taken in ofWebGuardStream; until then a pointer from
    // ofWebGuardedConnection stays valid.
    g_object_unref(self->connection);
    G_OBJECT_CLASS(guarded_stream_parent_class)->finalize(object);
}

void guarded_stream_class_init(GuardedStreamClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = guardedStreamFinalize;
    G_IO_STREAM_CLASS(klass)->get_input_stream = guardedInput;
    G_IO_STREAM_CLASS(klass)->get_output_stream = guardedOutput;
    G_IO_STREAM_CLASS(klass)->close_fn = closeGuarded;
}

}  // namespace

GIOStream* ofWebGuardStream(GSocketConnection* connection, std::size_t largestMessage) {
    auto* converter = static_cast<IncomingConverter*>(g_object_new(incoming_converter_get_type(), nullptr));
    // Set directly after construction, as the type has no properties for it; this must happen
    // before the first read, which uses it unchecked.
    converter->incoming = new ofWebIncoming(largestMessage);
    converter->largestMessage = largestMessage;
    auto* stream = static_cast<GuardedStream*>(g_object_new(guarded_stream_get_type(), nullptr));
    stream->connection = G_SOCKET_CONNECTION(g_object_ref(connection));
    // Hands over the reference from g_object_new, which the stream's finalizer releases.
    stream->converter = converter;
    stream->input = g_converter_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(connection)),
                                                 G_CONVERTER(converter));
    return G_IO_STREAM(stream);
}

GSocketConnection* ofWebGuardedConnection(GIOStream* stream) {
    // The cast is unchecked, so only streams made by ofWebGuardStream may be passed. The
    // connection is borrowed from the stream.
    return reinterpret_cast<GuardedStream*>(stream)->connection;
}

bool ofWebGuardedHeadFinished(GIOStream* stream) {
    return reinterpret_cast<GuardedStream*>(stream)->converter->incoming->headFinished();
}
