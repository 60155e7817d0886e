#pragma once
// The stream player: opens a stream address with FFmpeg's libraries (rtsp://,
// http://, file:// and whatever else they open), decodes its video, converts
// every picture to 24-bit B, G, R pixels and hands it to the tool through the
// shared memory of link/streamshm.h. The tool starts it as
//     RTSP <stream address> <section name> <section size>
// and stops it with SIGTERM.
//
// The frame size is settled by the first picture: one that does not fit the
// section is scaled down (aspect kept) until it does, and every later picture
// is scaled to that same size, so the header never changes while it runs.
//
// Live input (anything not seekable: network streams) is never held up by
// the tool: a picture that arrives while the tool has not taken the last one
// is dropped. A recorded clip (a seekable file) is played at its own pace and
// waits for the tool instead, so no picture of it is lost.
//
// Exit status: 0 when the stream ended or SIGTERM/SIGINT asked it to stop; 1
// when the address cannot be opened or decoded, or the stream breaks off; 2 for
// bad arguments. Every failure is one line on stderr.
#include <atomic>
#include <cstdint>
#include <string>

#include "link/streamshm.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace qv::player {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

struct PlayerArgs {
    std::string url;
    std::string mapName;
    std::uint64_t mapSize = 0;
};

// Exactly three arguments after the program name. False with a message otherwise.
// credentials, when given, is the "user:password" the tool handed over in the
// environment; it joins the address to open.
bool ParsePlayerArgs(int argc, const char* const* argv, PlayerArgs& out, std::string& error,
                     const char* credentials = nullptr);

// The largest size with the picture's aspect whose 24-bit frame fits dataBytes
// (the picture's own size when it fits). False if not even 1 x 1 fits.
bool FitFrameSize(int width, int height, std::uint64_t dataBytes, int& outWidth, int& outHeight);

class StreamPlayer {
public:
    // `stop` is raised by the signal handler; every wait and every network
    // read gives up soon after.
    explicit StreamPlayer(const std::atomic<bool>& stop) : stop_(stop) {}
    ~StreamPlayer();
    StreamPlayer(const StreamPlayer&) = delete;
    StreamPlayer& operator=(const StreamPlayer&) = delete;

    // Runs until the stream ends or stop is raised; returns the exit status.
    int Run(const PlayerArgs& args);

    std::uint64_t framesDecoded() const { return decoded_; }
    std::uint64_t framesWritten() const { return written_; }
    std::uint64_t framesDropped() const { return dropped_; }
    // What the player adds to a picture's way, on average: from the moment
    // its packet was read to the picture published in shared memory, less any
    // wait for the tool or for a clip's pace. Microseconds.
    double meanLatencyUs() const { return written_ ? double(latencyUs_) / double(written_) : 0.0; }

private:
    bool OpenSection(const PlayerArgs& args);
    bool OpenInput(const std::string& url);
    bool OpenDecoder();
    int Decode();
    bool Drain();
    bool Deliver(const AVFrame* frame);
    bool SettleSize(const AVFrame* frame);
    bool Convert(const AVFrame* frame);
    void Pace(const AVFrame* frame);
    bool WaitForTool();
    void Publish(std::int64_t busyUs);
    int Fail(const std::string& message);

    const std::atomic<bool>& stop_;
    SharedSection section_;
    AVFormatContext* input_ = nullptr;
    AVCodecContext* decoder_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* picture_ = nullptr;
    AVFrame* bgr_ = nullptr;
    SwsContext* scaler_ = nullptr;
    int stream_ = -1;
    bool live_ = true;
    int outWidth_ = 0, outHeight_ = 0;
    std::int64_t firstPts_ = INT64_MIN;
    std::int64_t startUs_ = 0;
    int colourKey_ = -1;  // colour space and range the scaler is set up for
    std::uint64_t decoded_ = 0, written_ = 0, dropped_ = 0;
    std::uint64_t packetsSent_ = 0;
    std::int64_t packetReadUs_ = 0;  // when the last packet arrived
    std::int64_t latencyUs_ = 0;
};

}  // namespace qv::player
