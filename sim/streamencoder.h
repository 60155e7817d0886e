#pragma once
// Encodes the camera's live picture (packed YUV 4:2:2 in the byte order U, Y0,
// V, Y1, studio range) into an MPEG-TS byte stream of H.264, the way an IP
// camera streams it: every picture is encoded and muxed at once (no B
// pictures, no look-ahead) and a key picture starts the stream and recurs
// once a second. Without FFmpeg's H.264 encoder it falls back to MPEG-2
// video in the same container.
//
// The stream's size is fixed when it opens; pictures of another size (the
// tool changed the output size meanwhile) are scaled to it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVIOContext;
struct SwsContext;

namespace qv::sim {

class StreamEncoder {
public:
    // Receives the stream's bytes as they are muxed; false stops the stream.
    using Sink = std::function<bool(const std::uint8_t* data, std::size_t size)>;

    StreamEncoder() = default;
    ~StreamEncoder();
    StreamEncoder(const StreamEncoder&) = delete;
    StreamEncoder& operator=(const StreamEncoder&) = delete;

    bool Open(int width, int height, int fps, Sink sink, std::string& error);
    // One picture of width x height pixels (2 bytes per pixel).
    bool EncodeUyvy(const std::uint8_t* frame, int width, int height);
    // Drains the encoder and ends the container. Nothing may follow.
    bool Finish();
    const char* codecName() const;

private:
    static int WriteOut(void* opaque, std::uint8_t* data, int size);
    bool OpenCodec(int width, int height, int fps, std::string& error);
    bool OpenMuxer(std::string& error);
    bool Send(const AVFrame* frame);

    Sink sink_;
    bool sinkFailed_ = false;
    AVCodecContext* codec_ = nullptr;
    AVFormatContext* mux_ = nullptr;
    AVIOContext* io_ = nullptr;
    AVFrame* picture_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* scaler_ = nullptr;
    std::int64_t nextPts_ = 0;
    bool finished_ = false;
};

}  // namespace qv::sim
