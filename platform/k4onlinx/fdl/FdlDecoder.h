// The frame decoder of a bus listener: turns the characters a serial port received into data link
// telegrams, finds the next frame again after noise, and counts what it could not take. Pure code:
// it knows nothing of ports, rates or time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/k4onlinx/fdl/FdlFrame.h"

namespace fdl {

// What the decoder made of the characters so far. Every character received is exactly one of: in
// a good frame, a character error, or a stray byte (once nothing waits for more).
struct DecoderCounts {
    std::uint64_t characters = 0;   // characters received, those with errors included
    std::uint64_t goodFrames = 0;   // frames whose form, check sum and end delimiter check out
    std::uint64_t goodBytes = 0;    // characters inside good frames
    std::uint64_t badChecksums = 0; // frames of a right form and end delimiter whose check sum is wrong
    std::uint64_t charErrors = 0;   // characters received with a framing or parity error (or a break)
    std::uint64_t strayBytes = 0;   // characters that belong to no frame

    // Good frame bytes per character received: 1 on a clean bus heard at its rate, near 0 at a
    // wrong one. 0 when nothing was received.
    double Quality() const {
        return characters == 0 ? 0.0 : static_cast<double>(goodBytes) / static_cast<double>(characters);
    }
};

class FrameSink {
public:
    virtual ~FrameSink() = default;
    virtual void OnFrame(const Frame& frame) = 0;
};

class FdlDecoder {
public:
    // How the characters arrive: as a port with PARMRK delivers them (0xFF 0xFF for the byte 0xFF,
    // 0xFF 0x00 c for a character c received with an error, 0xFF 0x00 0x00 for a break), or as
    // they are, without error marks.
    enum class Input { Marked, Plain };

    explicit FdlDecoder(FrameSink* sink = nullptr, Input input = Input::Marked);

    void SetSink(FrameSink* sink) { m_sink = sink; }
    // Takes the next characters; frames complete in them go to the sink at once.
    void Feed(const std::uint8_t* data, std::size_t length);
    // The line is quiet (or the listening ends): a frame begun and not finished is none, and its
    // characters count as stray bytes, frames after it in them still found.
    void Flush();
    // Forgets what waits and starts the counts afresh (after a change of rate).
    void Reset();
    const DecoderCounts& Counts() const { return m_counts; }
    // Characters waiting for the rest of a frame.
    std::size_t Pending() const { return m_bytes.size(); }

private:
    enum class Mark { None, Escape, Error };

    void Append(const std::uint8_t* data, std::size_t length);
    void PushError(std::uint8_t c);
    // Decodes what is buffered; with `final` no frame waits for more. Keeps the unfinished tail.
    void Scan(bool final);

    FrameSink* m_sink;
    Input m_input;
    Mark m_mark = Mark::None;
    std::vector<std::uint8_t> m_bytes; // characters not yet taken, errors as their byte
    std::vector<std::size_t> m_errors; // positions in m_bytes of characters with errors, ascending
    DecoderCounts m_counts;
};

} // namespace fdl
