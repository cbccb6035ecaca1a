// The named outputs: a URI or a file name read into the branch that carries the frames there.
#include "share/ofShareOutput.h"

#include "base/ofDefaults.h"

#include "share/ofGstreamer.h"
#include "share/ofVideoFileFormat.h"

#include <gst/gst.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <regex>

namespace {

// An address that readHostPort has checked: the port is within 1..65535, and the host is empty
// only where the caller allowed that.
struct HostPort {
    std::string host;
    int port = 0;
};

// One second's worth of whole frames, never below 1: 59.94 gives 60, and 0.3, which rounds to 0,
// gives 1. The encoders double it for their upper limit, so 60 frames a second allow 120 between
// keyframes.
int keyframeInterval(double framerate) { return framerate > 0 ? std::max(1, static_cast<int>(std::lround(framerate))) : static_cast<int>(ofDefaultFrameRate); }

// Tuned for live use on a small machine: no lookahead, no B-frames, the fastest preset. A keyframe comes at
// least every two seconds by itself; the pipeline asks for one every second (ofSharePipeline).
std::string h264Encoder(const ofShareEncoders& encoders) {
    // The bitrate is in kbit/s here and in bit/s for vp8enc, so both encoders aim at the same 6
    // Mbit/s. config-interval=-1 repeats the stream's parameter sets with every IDR frame, without
    // which a receiver that joins late could not decode.
    return "videoconvert ! video/x-raw,format=I420 ! x264enc tune=zerolatency speed-preset=ultrafast bitrate=6000"
           " key-int-max=" + std::to_string(2 * keyframeInterval(encoders.framerate)) +
           " ! video/x-h264,profile=constrained-baseline ! h264parse config-interval=-1";
}

std::string vp8Encoder(const ofShareEncoders& encoders) {
    // The same live choices as for H.264: deadline=1 asks for the fastest encoding, and
    // lag-in-frames=0 keeps no frames back for lookahead.
    return "videoconvert ! video/x-raw,format=I420 ! vp8enc deadline=1 cpu-used=16 threads=2 lag-in-frames=0"
           " end-usage=cbr target-bitrate=6000000 keyframe-max-dist=" +
           std::to_string(2 * keyframeInterval(encoders.framerate));
}

std::string lowercase(std::string text) {
    // Taken as unsigned char because std::tolower is undefined for negative values, which a plain
    // char can hold for non-ASCII text.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// "HOST:PORT" or, when the host may be left out, ":PORT". A host is a name or a dotted address.
std::optional<HostPort> readHostPort(const std::string& rest, bool hostOptional, std::string& error) {
    // The whole text has to match, so a host holds no slash, question mark or colon that would
    // change the SRT URI or the session file's name built from it. Five digits at most keep
    // std::stoi from overflowing.
    static const std::regex form("^([A-Za-z0-9.-]*):([0-9]{1,5})$");
    std::smatch parts;
    if (!std::regex_match(rest, parts, form)) {
        error = hostOptional ? "expected HOST:PORT or :PORT" : "expected HOST:PORT";
        return std::nullopt;
    }
    HostPort address{parts[1], std::stoi(parts[2])};
    // The pattern accepts an empty host for every caller; it is turned down here to give a more
    // exact reason.
    if (address.host.empty() && !hostOptional) {
        error = "expected HOST:PORT, the host is missing";
        return std::nullopt;
    }
    // Five digits still let 0 and 65536 to 99999 through.
    if (address.port < 1 || address.port > 65535) {
        error = "port " + parts[2].str() + " is out of range (1..65535)";
        return std::nullopt;
    }
    return address;
}

std::optional<ofShareOutput> srtOutput(const std::string& uri, const std::string& rest, const ofShareEncoders& encoders,
                                       std::string& error) {
    const std::optional<HostPort> address = readHostPort(rest, true, error);
    if (!address) return std::nullopt;
    const bool listens = address->host.empty();
    const std::string port = std::to_string(address->port);
    ofShareOutput output;
    output.label = uri;
    // Seven transport stream packets of 188 bytes make 1316 bytes, the usual SRT live payload. VP8
    // goes into Matroska instead, and streamable=true keeps that muxer from seeking back, which a
    // network sink cannot do.
    const std::string muxer = encoders.h264 ? "mpegtsmux alignment=7" : "matroskamux streamable=true";
    output.description = (encoders.h264 ? h264Encoder(encoders) : vp8Encoder(encoders)) + " ! " + muxer +
                         " ! srtsink name=out wait-for-connection=false latency=40 sync=false async=false";
    // "out" has to match the name= in the description, since the property is set on the element
    // found by that name.
    output.properties = {{"out", "uri", "srt://" + address->host + ":" + port +
                                            (listens ? "?mode=listener" : "?mode=caller")}};
    output.carries = std::string(encoders.h264 ? "H.264 in MPEG-TS" : "VP8 in Matroska") + " over SRT, " +
                     (listens ? "listening" : "calling");
    // The receiver takes the opposite role: it calls a listening output, here on the same machine,
    // and listens on the port when the output calls.
    const std::string source = listens ? "srt://127.0.0.1:" + port : "srt://:" + port;
    output.receiveCommand = "gst-launch-1.0 srtsrc uri=" + source + " ! decodebin ! videoconvert ! autovideosink";
    return output;
}

std::optional<ofShareOutput> rtpOutput(const std::string& uri, const std::string& rest, const ofShareEncoders& encoders,
                                       std::string& error) {
    // UDP has no listening side to wait for, so the destination host is required.
    const std::optional<HostPort> address = readHostPort(rest, false, error);
    if (!address) return std::nullopt;
    const std::string port = std::to_string(address->port);
    ofShareOutput output;
    output.label = uri;
    // RTP/JPEG carries YUV 4:2:0 only: a JPEG of another layout is refused by the payloader, frame by frame.
    // Its YUV is full range, as JPEG's always is; limited range would turn the black stage grey at the receiver.
    output.description = "videoconvert ! video/x-raw,format=I420,colorimetry=1:4:0:0 ! jpegenc quality=85 ! rtpjpegpay"
                         " ! udpsink name=out sync=false async=false";
    output.properties = {{"out", "host", address->host}, {"out", "port", port}};
    output.carries = "RTP/JPEG over UDP";
    // The caps are spelled out because bare RTP packets do not describe their format to udpsrc; 26
    // is the static RTP payload type of JPEG.
    output.receiveCommand = "gst-launch-1.0 udpsrc port=" + port +
                            " caps=\"application/x-rtp,media=video,clock-rate=90000,encoding-name=JPEG,payload=26\""
                            " ! rtpjpegdepay ! jpegdec ! videoconvert ! autovideosink";
    // The line order is the one SDP prescribes. The frame rate is rounded to a whole number, and a
    // variable rate is announced as the default one.
    output.sessionDescription = "v=0\no=- 0 0 IN IP4 " + address->host + "\ns=Lumenograph\nc=IN IP4 " + address->host +
                                "\nt=0 0\nm=video " + port + " RTP/AVP 26\na=rtpmap:26 JPEG/90000\na=framerate:" +
                                std::to_string(keyframeInterval(encoders.framerate)) + "\n";
    // Host and port are both in the name, so that outputs to different receivers do not share a
    // file: port 5004 gives "rtp-HOST-5004.sdp".
    output.sessionFileName = "rtp-" + address->host + "-" + port + ".sdp";
    return output;
}

std::optional<ofShareOutput> v4l2Output(const std::string& uri, const std::string& rest, std::string& error) {
    static const std::regex device("^/dev/video[0-9]{1,3}$");
    if (!std::regex_match(rest, device)) {
        error = "expected v4l2:///dev/videoN";
        return std::nullopt;
    }
    ofShareOutput output;
    output.label = uri;
    output.description = "videoconvert ! video/x-raw,format=YUY2 ! v4l2sink name=out sync=false async=false";
    output.properties = {{"out", "device", rest}};
    output.carries = "YUY2 to a video4linux camera";
    return output;
}

std::optional<ofShareOutput> fileOutput(const std::string& path, const ofShareEncoders& encoders, std::string& error) {
    const ofVideoFileFormat* format = ofVideoFileFormatOf(path);
    if (!format) {
        error = std::string("not an output: give srt://, rtp://, v4l2://, shm or a file ending in ") +
                ofVideoFileExtensions();
        return std::nullopt;
    }
    // H.264 needs both a container meant for it and the encoder. Otherwise VP8 is used if the
    // container takes it; if not, the output is refused now rather than when the pipeline is
    // built.
    const bool h264 = format->codec == ofVideoCodec::H264 && encoders.h264;
    if (!h264 && !format->takesVp) {
        error = std::string("no H.264 encoder for ") + format->container +
                " (x264enc, in gstreamer1.0-plugins-ugly); record to .mkv or .webm";
        return std::nullopt;
    }
    ofShareOutput output;
    output.label = path;
    // Tests the first character, so the setting may be an empty string but not null.
    const std::string muxerSettings = *format->liveMuxerSettings ? std::string(" ") + format->liveMuxerSettings : "";
    output.description = (h264 ? h264Encoder(encoders) : vp8Encoder(encoders)) + " ! " + format->muxer +
                         muxerSettings + " ! filesink name=out async=false";
    // As a property, a path with spaces or "!" stays one file name instead of being parsed as
    // pipeline syntax.
    output.properties = {{"out", "location", path}};
    output.carries = h264 ? "H.264, recorded" : "VP8, recorded";
    output.isFile = true;
    output.finishedAtEnd = true;
    return output;
}

}  // namespace

// Works because the path is not in the description. Call it before the output is handed to the
// pipeline, which reads the properties while building the branch.
void ofShareOutput::recordTo(const std::string& path) {
    label = path;
    for (ofShareProperty& setting : properties) {
        if (setting.property == "location") setting.value = path;
    }
}

// A non-empty socketPath is what makes the pipeline build a shared-memory sink instead of parsing
// the description, which stays empty here.
ofShareOutput ofShareOutput::socket(const std::string& socketPath) {
    ofShareOutput output;
    output.label = socketPath;
    output.socketPath = socketPath;
    return output;
}

// Here the user's text is itself the pipeline syntax, so no properties are set afterwards. isFile
// stays false: a file such a sink writes is not moved to a free name.
ofShareOutput ofShareOutput::described(const std::string& sinkDescription) {
    ofShareOutput output;
    output.label = sinkDescription;
    output.description = sinkDescription;
    output.finishedAtEnd = true;
    return output;
}

std::optional<ofShareOutput> ofParseShareOutput(const std::string& uri, const ofShareEncoders& encoders,
                                                std::string& error) {
    // Text without "://" is taken as a file name, so a path that contains it cannot be given as a
    // recording.
    const std::size_t schemeEnd = uri.find("://");
    if (schemeEnd == std::string::npos) {
        if (uri.empty()) {
            error = "empty output";
            return std::nullopt;
        }
        return fileOutput(uri, encoders, error);
    }
    const std::string scheme = lowercase(uri.substr(0, schemeEnd));
    const std::string rest = uri.substr(schemeEnd + 3);
    if (scheme == "srt") return srtOutput(uri, rest, encoders, error);
    if (scheme == "rtp") return rtpOutput(uri, rest, encoders, error);
    if (scheme == "v4l2") return v4l2Output(uri, rest, error);
    error = "unknown scheme \"" + scheme + "\" (known: srt, rtp, v4l2)";
    return std::nullopt;
}

ofShareEncoders ofFindShareEncoders(double framerate) {
    ofShareEncoders encoders;
    // The registry can be searched only once GStreamer has started; if it cannot start, H.264
    // counts as absent.
    GstElementFactory* x264 = ofGstreamerReady() ? gst_element_factory_find("x264enc") : nullptr;
    encoders.h264 = x264 != nullptr;
    // The lookup returns a reference of its own, and only the factory's existence matters here.
    if (x264) gst_object_unref(x264);
    encoders.framerate = framerate;
    return encoders;
}
