// The ring buffer: its growth rule, wrapping reads and writes, peeking.
#include <vector>

#include "mvringbuffer.h"
#include "testing.h"

using namespace MorvaTest;

namespace {

// Byte i is start + 7 * i modulo 256. As 7 is odd, the values repeat only after 256 bytes, so data
// shifted by less than that compares unequal.
std::vector<uint8_t> Sequence(int n, int start) {
    std::vector<uint8_t> v(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) v[static_cast<size_t>(i)] = static_cast<uint8_t>(start + i * 7);
    return v;
}

} // namespace

TEST(RingBuffer, GrowsByTheRuleAndKeepsTheOrder) {
    Morva::RingBuffer b;
    Morva::InitRingBuffer(&b);
    ASSERT_EQ(Morva::ReserveRingBuffer(&b, 10), 0);
    EXPECT_EQ(b.BufferSize, 1010);   // 10 + 0 * 3 / 2 + 1000
    // The request equals the whole empty buffer: every byte is usable, none is kept back to tell
    // full from empty.
    EXPECT_EQ(Morva::ReserveRingBuffer(&b, 1010), 0);
    EXPECT_EQ(b.BufferSize, 1010);   // it fits: no growth

    // 1000 bytes held from offset 500, wrapping; 100 more make it 100 + 1500 + 1000 bytes.
    std::vector<uint8_t> skip(500);
    // Writing and reading 500 bytes leaves the buffer empty with both offsets at 500, so the next
    // write has to wrap.
    ASSERT_EQ(Morva::WriteRingBuffer(&b, skip.data(), 500), 0);
    ASSERT_EQ(Morva::ReadRingBuffer(&b, skip.data(), 500, 0), 0);
    const std::vector<uint8_t> held = Sequence(1000, 3);
    ASSERT_EQ(Morva::WriteRingBuffer(&b, held.data(), 1000), 0);
    EXPECT_EQ(b.ReadOffset, 500);
    // 500 + 1000 - 1010 = 490: 510 bytes lie up to the end and 490 at the start, leaving 10 free.
    EXPECT_EQ(b.WriteOffset, 490);
    ASSERT_EQ(Morva::ReserveRingBuffer(&b, 100), 0);
    EXPECT_EQ(b.BufferSize, 2600);
    // Growing also unrolls the wrapped data to offset 0, which is why the bytes can be compared
    // straight from Data below.
    EXPECT_EQ(b.ReadOffset, 0);
    EXPECT_EQ(b.WriteOffset, 1000);
    EXPECT_EQ(std::vector<uint8_t>(b.Data, b.Data + 1000), held);

    // Peeking leaves everything; reading too much fails and changes nothing.
    std::vector<uint8_t> out(1000);
    ASSERT_EQ(Morva::ReadRingBuffer(&b, out.data(), 1000, 1), 0);
    EXPECT_EQ(out, held);
    EXPECT_EQ(b.DataSize, 1000);
    EXPECT_EQ(b.ReadOffset, 0);
    // A read is all or nothing: one byte more than is held fails instead of delivering the 1000
    // available.
    EXPECT_EQ(Morva::ReadRingBuffer(&b, out.data(), 1001, 0), -1);
    EXPECT_EQ(b.DataSize, 1000);
    ASSERT_EQ(Morva::ReadRingBuffer(&b, out.data(), 1000, 0), 0);
    EXPECT_EQ(out, held);
    EXPECT_EQ(b.DataSize, 0);
    Morva::ReleaseRingBuffer(&b);
    EXPECT_EQ(b.Data, nullptr);
}

TEST(RingBuffer, WrapsAcrossTheEndAndNormalises) {
    Morva::RingBuffer b;
    Morva::InitRingBuffer(&b);
    ASSERT_EQ(Morva::ReserveRingBuffer(&b, 10), 0);   // 1010 bytes
    std::vector<uint8_t> all;
    std::vector<uint8_t> got;
    int counter = 0;
    // Many writes and reads of odd sizes pass the end of the buffer without growing it.
    for (int round = 0; round < 50; round++) {
        // Three rounds advance the offsets to 999, so the fourth chunk puts 11 bytes before the
        // end and 322 at the start. Each round empties the buffer again, so 1010 bytes stay
        // enough.
        const std::vector<uint8_t> chunk = Sequence(333, counter);
        counter += 333;
        ASSERT_EQ(Morva::WriteRingBuffer(&b, chunk.data(), 333), 0);
        all.insert(all.end(), chunk.begin(), chunk.end());
        std::vector<uint8_t> out(333);
        ASSERT_EQ(Morva::ReadRingBuffer(&b, out.data(), 333, 0), 0);
        got.insert(got.end(), out.begin(), out.end());
    }
    EXPECT_EQ(b.BufferSize, 1010);
    EXPECT_EQ(got, all);
    // An offset equal to BufferSize is one past the last byte and must become 0. It is set by hand
    // here, while the buffer is empty.
    b.ReadOffset = b.WriteOffset = b.BufferSize;
    Morva::NormalizeRingBuffer(&b);
    EXPECT_EQ(b.ReadOffset, 0);
    EXPECT_EQ(b.WriteOffset, 0);
    Morva::ReleaseRingBuffer(&b);
}

TEST(RingBuffer, FailedGrowthDropsTheDataAndLogs) {
    StartFreshLog();
    Morva::RingBuffer b;
    Morva::InitRingBuffer(&b);
    const std::vector<uint8_t> held = Sequence(100, 1);
    // No reserve comes first: the write gets its own room.
    ASSERT_EQ(Morva::WriteRingBuffer(&b, held.data(), 100), 0);
    // With 100 bytes held the rule asks for 0x7FFFFFFF + 150 + 1000 bytes, more than a signed
    // 32-bit size can hold. After the failure the 100 bytes are gone too, so a caller cannot go on
    // reading the old data.
    EXPECT_EQ(Morva::ReserveRingBuffer(&b, 0x7FFFFFFF), -1);
    EXPECT_EQ(b.Data, nullptr);
    EXPECT_EQ(b.DataSize, 0);
    EXPECT_EQ(b.BufferSize, 0);
    EXPECT_GE(FindLine(ReadLogLines(), L"リングバッファの再確保に失敗しました(確保しようとしたサイズ "), 0);
    StartFreshLog();
}
