// The frame decoder: the five forms with their fields, PARMRK marks, finding frames again after
// noise, and the counts a rate search judges by.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/k4onlinx/fdl/FdlDecoder.h"
#include "platform/k4onlinx/fdl/FrameWriter.h"

namespace {

using fdl::FrameWriter;
using Bytes = FrameWriter::Bytes;

// A frame as the tests compare it, owning its data. A SAP of -1 means the frame carried none,
// which differs from SAP 0.
struct Heard {
    fdl::FrameKind kind;
    int da, sa, fc, dsap, ssap;
    Bytes data;
    bool operator==(const Heard&) const = default;
};

class Collect : public fdl::FrameSink {
public:
    // The frame gives its data as pointer and length. Copying it here keeps the comparison
    // independent of how long the decoder leaves those bytes in place.
    void OnFrame(const fdl::Frame& f) override {
        frames.push_back(
            Heard{f.kind, f.da, f.sa, f.fc, f.dsap, f.ssap, Bytes(f.data, f.data + f.dataLength)});
    }
    std::vector<Heard> frames;
};

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Every character is in a good frame, an error, or stray, once nothing waits.
void expectAccounted(const fdl::FdlDecoder& d) {
    // Characters still waiting are in none of the three classes, so a test that may leave an
    // unfinished frame has to call Flush first.
    const fdl::DecoderCounts& c = d.Counts();
    EXPECT_EQ(d.Pending(), 0u);
    // badChecksums counts frames, not characters, and so is no part of the sum; the characters of
    // such a frame turn up as stray.
    EXPECT_EQ(c.goodBytes + c.charErrors + c.strayBytes, c.characters);
}

const std::uint8_t kStatus = FrameWriter::Request(fdl::kReqFdlStatus);
const std::uint8_t kSrd = FrameWriter::Request(fdl::kReqSrdHigh, true, true);
const std::uint8_t kAnswer = FrameWriter::Response(fdl::StationType::Slave, 0x8);

} // namespace

// Each frame goes from FrameWriter through the marking into the decoder and must come back with
// the fields it was built from. The forms without SAPs or function code expect -1 and 0 there.
TEST(FdlDecoder, EachFormWithItsAddressesSapsAndFunctionCode) {
    const Bytes eight = {1, 2, 3, 4, 5, 6, 7, 8};
    struct Case {
        const char* name;
        Bytes wire;
        Heard heard;
    } cases[] = {
        {"token", FrameWriter::Token(5, 2), {fdl::FrameKind::Token, 5, 2, 0, -1, -1, {}}},
        {"short acknowledgement", FrameWriter::ShortAck(), {fdl::FrameKind::ShortAck, 0, 0, 0, -1, -1, {}}},
        {"SD1 status request",
         FrameWriter::Frame(7, 5, kStatus),
         {fdl::FrameKind::Sd1, 7, 5, kStatus, -1, -1, {}}},
        {"SD3 eight bytes",
         FrameWriter::Frame(20, 2, kSrd, eight),
         {fdl::FrameKind::Sd3, 20, 2, kSrd, -1, -1, eight}},
        {"SD2 with both SAPs",
         FrameWriter::Frame(20, 2, kSrd, {0xAA, 0xBB}, 61, 62),
         {fdl::FrameKind::Sd2, 20, 2, kSrd, 61, 62, {0xAA, 0xBB}}},
        {"SD2 with a DSAP only",
         FrameWriter::Frame(127, 2, kSrd, {9}, 58),
         {fdl::FrameKind::Sd2, 127, 2, kSrd, 58, -1, {9}}},
        // Six data bytes plus the two SAPs: eight bytes, so the SD3 form, SAPs taken off the data.
        {"SD3 with SAPs",
         FrameWriter::Frame(20, 2, kSrd, {1, 2, 3, 4, 5, 6}, 60, 62),
         {fdl::FrameKind::Sd3, 20, 2, kSrd, 60, 62, {1, 2, 3, 4, 5, 6}}},
        {"SD2 holding 0xFF bytes",
         FrameWriter::Frame(3, 4, kAnswer, {0xFF, 0x00, 0xFF}),
         {fdl::FrameKind::Sd2, 3, 4, kAnswer, -1, -1, {0xFF, 0x00, 0xFF}}},
    };
    for (const Case& c : cases) {
        Collect sink;
        fdl::FdlDecoder d(&sink);
        // Marking doubles a 0xFF, as PARMRK does on a real port. The counts below are held against
        // the unmarked wire: the last case stays at twelve characters although two of them were
        // doubled.
        const Bytes marked = FrameWriter::Marked(c.wire);
        d.Feed(marked.data(), marked.size());
        ASSERT_EQ(sink.frames.size(), 1u) << c.name;
        EXPECT_EQ(sink.frames[0], c.heard) << c.name;
        EXPECT_EQ(d.Counts().goodBytes, c.wire.size()) << c.name;
        EXPECT_EQ(d.Counts().characters, c.wire.size()) << c.name;
        expectAccounted(d);
    }
    // Extension bits come back as SAPs, the addresses without them.
    const Bytes sap = FrameWriter::Frame(20, 2, kSrd, {}, 61, 62);
    // Index 4 follows the start byte, the length twice and the start byte again, so it is the
    // destination: 20 is 0x14, and 0x94 with the extension bit.
    EXPECT_EQ(sap[4], 20 | 0x80);
}

TEST(FdlDecoder, AFrameSplitAnywhereAcrossReadsIsTheSame) {
    const Bytes wire = FrameWriter::Marked(
        cat({FrameWriter::Token(2, 9), FrameWriter::Frame(3, 2, kSrd, {0xFF, 1, 2, 3}, 61, 62),
             FrameWriter::ShortAck(), FrameWriter::Frame(20, 2, kSrd, {1, 2, 3, 4, 5, 6, 7, 8})}));
    Collect whole;
    fdl::FdlDecoder all(&whole);
    all.Feed(wire.data(), wire.size());
    ASSERT_EQ(whole.frames.size(), 4u);
    // The cuts run from 1 to size - 1, so neither part is empty. One of them falls between the two
    // bytes of the doubled 0xFF, where the decoder must remember the first half until the next
    // Feed.
    for (std::size_t cut = 1; cut < wire.size(); ++cut) {
        Collect parts;
        fdl::FdlDecoder d(&parts);
        d.Feed(wire.data(), cut);
        d.Feed(wire.data() + cut, wire.size() - cut);
        EXPECT_EQ(parts.frames, whole.frames) << "cut at " << cut;
        EXPECT_EQ(d.Counts().characters, all.Counts().characters) << "cut at " << cut;
    }
}

TEST(FdlDecoder, MarkedErrorsSpoilTheirFrameAndTheNextFrameIsFound) {
    Bytes frame = FrameWriter::Frame(3, 2, kSrd, {1, 2, 3, 4});
    // Six characters take in the four of the header and both addresses, so the one to be marked,
    // at index 6, is the function code.
    Bytes spoilt(frame.begin(), frame.begin() + 6);
    spoilt.insert(spoilt.end(), {0xFF, 0x00, frame[6]}); // a parity error on the seventh character
    spoilt.insert(spoilt.end(), frame.begin() + 7, frame.end());
    const Bytes wire = cat({spoilt, {0xFF, 0x00, 0x00}, FrameWriter::Token(9, 2)}); // then a break
    Collect sink;
    fdl::FdlDecoder d(&sink);
    d.Feed(wire.data(), wire.size());
    d.Flush();
    ASSERT_EQ(sink.frames.size(), 1u);
    EXPECT_EQ(sink.frames[0].kind, fdl::FrameKind::Token);
    EXPECT_EQ(d.Counts().charErrors, 2u);
    EXPECT_EQ(d.Counts().badChecksums, 0u) << "a frame with a bad character is no check sum fault";
    // A mark of three bytes is one character: 13 of the frame, 1 for the break and 3 of the token
    // make 17, from 21 bytes fed.
    EXPECT_EQ(d.Counts().characters, frame.size() + 1 + 3);
    expectAccounted(d);
}

TEST(FdlDecoder, LookalikeStartBytesAndBadCheckSumsAreStepsOverNotLosses) {
    Bytes badSum = FrameWriter::Frame(3, 2, kSrd, {1, 2, 3, 4});
    // The check sum is last but one, before the end byte. Flipping a bit there leaves start,
    // lengths and end right, so only the sum can give the frame away.
    badSum[badSum.size() - 2] ^= 0x01;
    const Bytes token = FrameWriter::Token(5, 3);
    const Bytes wire = cat({{0x68, 0x03, 0x03, 0x68}, // a length below four
                            {0x68, 0x09, 0x08, 0x68}, // LE and LEr differ
                            {0x10, 0x01, 0x02},       // an SD1 cut short by the next frame
                            badSum,
                            {0xDC, 0x80, 0x01}, // no token: address above 126
                            token});
    Collect sink;
    fdl::FdlDecoder d(&sink);
    d.Feed(wire.data(), wire.size());
    d.Flush();
    ASSERT_EQ(sink.frames.size(), 1u);
    EXPECT_EQ(sink.frames[0].kind, fdl::FrameKind::Token);
    // The cut SD1 would reach three bytes into the frame behind it. That this frame's bad sum is
    // counted, and nothing else, shows that the decoder looks again right after a false start byte
    // and does not skip a whole frame's length.
    EXPECT_EQ(d.Counts().badChecksums, 1u);
    // Of the 30 characters only the token's 3 are good; the other 27 must be stray for the sum to
    // come out.
    EXPECT_EQ(d.Counts().goodBytes, token.size());
    expectAccounted(d);
}

TEST(FdlDecoder, AnUnfinishedFrameAtTheEndGivesUpItsFramesOnFlush) {
    // An SD2 header that promises 200 bytes hides a token; only a quiet line tells that it never ends.
    const Bytes wire = cat({{0x68, 200, 200, 0x68}, FrameWriter::Token(4, 3), {1, 2}});
    Collect sink;
    fdl::FdlDecoder d(&sink);
    d.Feed(wire.data(), wire.size());
    EXPECT_TRUE(sink.frames.empty());
    // A length of 200 makes a frame of 206 characters with header, check sum and end byte. Only 9
    // have come, so nothing can be decided yet and all of them wait.
    EXPECT_EQ(d.Pending(), wire.size());
    d.Flush();
    ASSERT_EQ(sink.frames.size(), 1u);
    EXPECT_EQ(sink.frames[0].kind, fdl::FrameKind::Token);
    expectAccounted(d);
    // A lone 0xFF at the end of the listening is a character of its own.
    const Bytes ff = {0xFF};
    // Reset has to clear the counts too, since exactly one character is expected below.
    d.Reset();
    // In marked input a 0xFF may be the first byte of a pair or a mark, so only Flush settles what
    // it was.
    d.Feed(ff.data(), ff.size());
    d.Flush();
    EXPECT_EQ(d.Counts().characters, 1u);
    EXPECT_EQ(d.Counts().strayBytes, 1u);
}

TEST(FdlDecoder, NoiseBetweenFramesLosesNoFrame) {
    // The fixed seed gives the same frames and noise on every run.
    std::mt19937 random(7);
    std::vector<Bytes> sent;
    Bytes wire;
    for (int k = 0; k < 300; ++k) {
        Bytes f;
        switch (k % 4) {
        case 0:
            // The remainder keeps both addresses between 0 and 125, within the range the decoder
            // accepts for a token.
            f = FrameWriter::Token(k % 126, (k + 1) % 126);
            break;
        case 1:
            f = FrameWriter::Frame(k % 126, 2, kStatus);
            break;
        case 2: {
            // From 1 to 40 bytes of any value, start bytes included, which must not be taken for
            // frames inside a good one.
            Bytes data(random() % 40 + 1);
            for (auto& b : data)
                b = static_cast<std::uint8_t>(random());
            f = FrameWriter::Frame(k % 126, 2, kSrd, data, k % 2 ? 61 : -1, k % 2 ? 62 : -1);
            break;
        }
        default:
            f = FrameWriter::ShortAck();
        }
        sent.push_back(f);
        wire.insert(wire.end(), f.begin(), f.end());
        // Noise of every byte but the start bytes, so that no frame can be made of it.
        for (unsigned n = random() % 12; n > 0; --n) {
            std::uint8_t b = static_cast<std::uint8_t>(random());
            // Zero is none of the five start bytes, so the replacement cannot open a frame either.
            if (b == fdl::kSd1 || b == fdl::kSd2 || b == fdl::kSd3 || b == fdl::kSd4 || b == fdl::kSc)
                b = 0x00;
            wire.push_back(b);
        }
    }
    Collect sink;
    // The wire was not marked, so a 0xFF in data or noise is an ordinary character here; read as
    // marked input it would swallow or spoil its neighbours.
    fdl::FdlDecoder d(&sink, fdl::FdlDecoder::Input::Plain);
    // Pieces of 61 bytes do not line up with the frames, so many of them arrive in two reads.
    for (std::size_t at = 0; at < wire.size(); at += 61)
        d.Feed(wire.data() + at, std::min<std::size_t>(61, wire.size() - at));
    d.Flush();
    EXPECT_EQ(sink.frames.size(), sent.size());
    expectAccounted(d);
    EXPECT_GT(d.Counts().strayBytes, 0u);
    EXPECT_LT(d.Counts().Quality(), 1.0);
    // Frames average about 10 characters and the noise after each 5.5, so good characters clearly
    // outweigh stray ones without being alone.
    EXPECT_GT(d.Counts().Quality(), 0.5);
}
