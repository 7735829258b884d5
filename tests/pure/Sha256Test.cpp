// SHA-256 against the published test vectors, fed whole and in pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "crypto/Sha256.h"

namespace {

// Hashes one message in slices of piece bytes and returns the digest as hex, so that each vector
// can be fed with different cuts of the same input. The last slice takes what is left: 112 bytes
// in pieces of 65 go in as 65 and 47. An empty message skips the loop and reaches Finish without
// an Update. The piece must be above zero, or the loop would not advance.
std::string HashHex(const std::string& message, size_t piece)
{
    TSha256 hash;
    for (size_t at = 0; at < message.size(); at += piece)
        hash.Update(message.data() + at, std::min(piece, message.size() - at));
    return DigestHex(hash.Finish());
}

struct TVector {
    std::string message;
    const char* digest;
};

}  // namespace

TEST(Sha256, PublishedVectorsInPiecesOfAnySize)
{
    const TVector vectors[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 56 bytes: the length no longer fits the last block.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopq"
         "rstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    // Pieces of 63, 64 and 65 fall just around the hash's 64-byte block; 1 << 20 exceeds the
    // longest message, which then goes in whole.
    for (const TVector& vector : vectors)
        for (size_t piece : {size_t(1), size_t(63), size_t(64), size_t(65), size_t(4097), size_t(1) << 20})
            EXPECT_EQ(HashHex(vector.message, piece), vector.digest)
                << vector.message.size() << " bytes in pieces of " << piece;
}

TEST(Sha256, HexDigestsAreSixtyFourHexDigits)
{
    EXPECT_TRUE(IsSha256Hex("E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"));
    EXPECT_TRUE(IsSha256Hex(std::string(64, 'f')));
    EXPECT_FALSE(IsSha256Hex(std::string(63, 'a')));
    EXPECT_FALSE(IsSha256Hex(std::string(65, 'a')));
    // The length is right here, so the last character alone must cause the refusal.
    EXPECT_FALSE(IsSha256Hex(std::string(63, 'a') + "g"));
    EXPECT_FALSE(IsSha256Hex(std::string(63, 'a') + " "));
}
