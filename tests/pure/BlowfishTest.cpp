/*
 * Checks the Blowfish cipher against published vectors and then on longer buffers, where blocks
 * are chained. A cipher object carries its key and its chain from call to call: the tests set the
 * key first, and the whole blocks of a buffer call move the chain on. Transform builds a new
 * object for its one call, so its result stands for a chain at its start. The chain tests compare
 * an object that has already worked with that result, to see whether the chain moved, stayed or
 * was reset.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "crypto/qxBlowFish.h"
#include "support/TestSupport.h"

namespace {

// One row of the table, as hex text of 16 digits for 8 bytes. The tests compare plain and cipher
// as text with what ToHex returns, so a new row must use upper-case digits like the others.
struct TEcbVector {
    const char* key;
    const char* plain;
    const char* cipher;
};

// The published Blowfish ECB test set (8-byte keys).
const TEcbVector kEcbVectors[] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
    {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
    {"07A1133E4A0B2686", "0248D43806F67172", "1730E5778BEA1DA4"},
    {"3849674C2602319E", "51454B582DDF440A", "A25E7856CF2651EB"},
    {"04B915BA43FEB5B6", "42FD443059577FA2", "353882B109CE8F1A"},
    {"0113B970FD34F2CE", "059B5E0851CF143A", "48F4D0884C379918"},
    {"0170F175468FB5E6", "0756D8E0774761D2", "432193B78951FC98"},
    {"43297FAD38E373FE", "762514B829BF486A", "13F04154D69D1AE5"},
    {"07A7137045DA2A16", "3BDD119049372802", "2EEDDA93FFD39C79"},
    {"04689104C2FD3B2F", "26955F6835AF609A", "D887E0393C2DA6E3"},
    {"37D06BB516CB7546", "164D5E404F275232", "5F99D04F5B163969"},
    {"1F08260D1AC2465E", "6B056E18759F5CCA", "4A057A3B24D3977B"},
    {"584023641ABA6176", "004BD6EF09176062", "452031C1E4FADA8E"},
    {"025816164629B007", "480D39006EE762F2", "7555AE39F59B87BD"},
    {"49793EBC79B3258F", "437540C8698F3CFA", "53C55F9CB49FC019"},
    {"4FB05E1515AB73A7", "072D43A077075292", "7A8E7BFA937E89A3"},
    {"49E95D6D4CA229BF", "02FE55778117F12A", "CF9C5D7A4986ADB5"},
    {"018310DC409B26D6", "1D9D5C5018F728C2", "D1ABB290658BC778"},
    {"1C587F1C13924FEF", "305532286D6F295A", "55CB3774D13EF201"},
    {"0101010101010101", "0123456789ABCDEF", "FA34EC4847B268B2"},
    {"1F1F1F1F0E0E0E0E", "0123456789ABCDEF", "A790795108EA3CAE"},
    {"E0FEE0FEF1FEF1FE", "0123456789ABCDEF", "C39E072D9FAC631D"},
    {"0000000000000000", "FFFFFFFFFFFFFFFF", "014933E0CDAFF6E4"},
    {"FFFFFFFFFFFFFFFF", "0000000000000000", "F21E9A77B71C49BC"},
    {"0123456789ABCDEF", "0000000000000000", "245946885754369A"},
    {"FEDCBA9876543210", "FFFFFFFFFFFFFFFF", "6B5C5A9C5D9E0A5A"},
};

// The published variable-key table: plaintext FEDCBA9876543210 under the first n bytes of
// F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677, for n = 1 to 24.
const char* const kVariableKeyCiphers[] = {
    "F9AD597C49DB005E", "E91D21C1D961A6D6", "E9C2B70A1BC65CF3", "BE1E639408640F05",
    "B39E44481BDB1E6E", "9457AA83B1928C0D", "8BB77032F960629D", "E87A244E2CC85E82",
    "15750E7A4F4EC577", "122BA70B3AB64AE0", "3A833C9AFFC537F6", "9409DA87A90F6BF2",
    "884F80625060B8B4", "1F85031C19E11968", "79D9373A714CA34F", "93142887EE3BE15C",
    "03429E838CE2D14B", "A4299E27469FF67B", "AFD5AED1C1BC96A8", "10851C0E3858DA9F",
    "E6F51ED79B9DB21F", "64A6E14AFD36B46F", "80C7D7D45A5479AD", "05044B62FA52D080",
};

// Builds the string from the byte range and not from a C string, so a zero byte inside a key does
// not cut it short.
std::string KeyText(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Runs one CryptBuffer call on a new object, so no chain is left over from earlier work. The data
// comes in by value and the changed copy is returned, which lets a test use its plain bytes again.
// Only 1 for encrypt encrypts; 0 and other values decrypt. A tail shorter than 8 bytes comes back
// as it went in.
std::vector<uint8_t> Transform(const std::string& key, std::vector<uint8_t> data, int encrypt)
{
    TBlowfish cipher;
    cipher.SetKey(key);
    cipher.CryptBuffer(data.data(), static_cast<int32_t>(data.size()), encrypt);
    return data;
}

TEST(Blowfish, ReproducesThePublishedEcbVectorsBothWays)
{
    for (const TEcbVector& v : kEcbVectors) {
        SCOPED_TRACE(v.key);
        TBlowfish cipher;
        cipher.SetKey(KeyText(FromHex(v.key)));
        std::vector<uint8_t> block = FromHex(v.plain);
        // CryptBlock works on the one block in place and leaves the chain out. That is why the
        // decryption below gives the plain block back on the same object with no reset between the
        // two calls.
        cipher.CryptBlock(block.data(), 1);
        EXPECT_EQ(ToHex(block), v.cipher);
        // Decrypts the block just made, not the cipher text of the table, so this half checks that
        // the two directions undo each other.
        cipher.CryptBlock(block.data(), 0);
        EXPECT_EQ(ToHex(block), v.plain);
    }
}

// The object is new for each key length, and the block is too, because CryptBlock overwrites it.
// For n = 3 the key is F0E1D2 and the expected block is entry 2, E9C2B70A1BC65CF3. The table needs
// one entry for each of the 24 key bytes, since n - 1 is its index.
TEST(Blowfish, ReproducesThePublishedVariableKeyTable)
{
    const std::vector<uint8_t> keyBytes = FromHex("F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677");
    for (size_t n = 1; n <= keyBytes.size(); ++n) {
        SCOPED_TRACE(n);
        TBlowfish cipher;
        cipher.SetKey(std::string(keyBytes.begin(), keyBytes.begin() + static_cast<long>(n)));
        std::vector<uint8_t> block = FromHex("FEDCBA9876543210");
        cipher.CryptBlock(block.data(), 1);
        EXPECT_EQ(ToHex(block), kVariableKeyCiphers[n - 1]);
    }
}

TEST(Blowfish, ChainsBlocksLikeThePublishedCbcVector)
{
    TBlowfish cipher;
    cipher.SetKey(KeyText(FromHex("0123456789ABCDEFF0E1D2C3B4A59687")));
    const std::vector<uint8_t> iv = FromHex("FEDCBA9876543210");
    cipher.SetIV(iv.data());
    // "7654321 Now is the time for " and its terminating zero, padded with zeros to 32 bytes.
    std::vector<uint8_t> data(32, 0);
    // The text has 28 characters, so 29 bytes take its terminating zero along; the last 3 of the
    // 32 bytes keep the zeros of the vector. Four whole blocks result and no tail is left over.
    std::memcpy(data.data(), "7654321 Now is the time for ", 29);
    cipher.Encrypt(data.data(), 32);
    EXPECT_EQ(ToHex(data), "6B77B4D63006DEE605B156E27403979358DEB9E7154616D959F1652BD5FF92CC");
}

// The chain lives in the object, so cuts at block boundaries do not show in the result. Encryption
// is cut after 8 bytes and decryption after 16, which shows that the reader need not know where
// the writer cut.
TEST(Blowfish, SplitCallsContinueOneChain)
{
    const std::vector<uint8_t> plain = PatternBytes(24);
    const std::vector<uint8_t> whole = Transform("secret", plain, 1);

    TBlowfish cipher;
    cipher.SetKey("secret");
    std::vector<uint8_t> split = plain;
    cipher.Encrypt(split.data(), 8);
    cipher.Encrypt(split.data() + 8, 16);
    EXPECT_EQ(split, whole);

    TBlowfish decryptor;
    decryptor.SetKey("secret");
    decryptor.Decrypt(split.data(), 16);
    decryptor.Decrypt(split.data() + 16, 8);
    EXPECT_EQ(split, plain);
}

// Of 13 bytes the first 8 are one whole block and change; the other 5 stay plain text in the
// output. Decrypting the 13 bytes must leave the same 5 alone to give the original back.
TEST(Blowfish, LeavesTailsShorterThanABlockAlone)
{
    const std::vector<uint8_t> plain = PatternBytes(13);
    const std::vector<uint8_t> cipher13 = Transform("key", plain, 1);
    EXPECT_NE(ToHex(cipher13.data(), 8), ToHex(plain.data(), 8));
    EXPECT_EQ(ToHex(cipher13.data() + 8, 5), ToHex(plain.data() + 8, 5));
    EXPECT_EQ(ToHex(Transform("key", cipher13, 0)), ToHex(plain));

    // Seven bytes: nothing changes and the chain does not move.
    TBlowfish cipher;
    cipher.SetKey("key");
    std::vector<uint8_t> seven = PatternBytes(7);
    cipher.Encrypt(seven.data(), 7);
    EXPECT_EQ(seven, PatternBytes(7));
    std::vector<uint8_t> block = PatternBytes(8);
    // Had the seven bytes moved the chain, this block would differ from the one a new object
    // makes.
    cipher.Encrypt(block.data(), 8);
    EXPECT_EQ(block, Transform("key", PatternBytes(8), 1));
}

TEST(Blowfish, NegativeOrZeroLengthsTransformNothing)
{
    std::vector<uint8_t> data = PatternBytes(16);
    TBlowfish cipher;
    cipher.SetKey("key");
    cipher.Encrypt(data.data(), 0);
    // Without its sign, -9 would be long enough for one whole block, so a length taken as its
    // absolute value would show up in the first 8 bytes.
    cipher.Encrypt(data.data(), -9);
    EXPECT_EQ(data, PatternBytes(16));
}

TEST(Blowfish, EmptyKeyRunsOnTheInitialTablesAndRoundTrips)
{
    TBlowfish cipher;
    cipher.SetKey("");
    EXPECT_EQ(cipher.GetKey(), "");
    const std::vector<uint8_t> plain = PatternBytes(40);
    const std::vector<uint8_t> encrypted = Transform("", plain, 1);
    EXPECT_NE(encrypted, plain);
    EXPECT_EQ(Transform("", encrypted, 0), plain);
    // No key expansion: the first round pair uses the raw P-array, unlike any real key.
    EXPECT_NE(encrypted, Transform(std::string(1, '\0'), plain, 1));
}

// The key fills 18 subkeys of 4 bytes, which makes 72 bytes, and a shorter key is repeated until
// they are full. So "k" gives the same subkeys as 72 times "k", and whatever follows byte 72 is
// ignored. The last check changes byte 72 itself, to show that the limit is not lower.
TEST(Blowfish, OnlyTheFirst72KeyBytesCount)
{
    const std::string key72(72, 'k');
    const std::vector<uint8_t> plain = PatternBytes(32);
    EXPECT_EQ(Transform(key72 + "tail", plain, 1), Transform(key72 + "other tail", plain, 1));
    EXPECT_EQ(Transform("k", plain, 1), Transform(key72, plain, 1));
    EXPECT_NE(Transform(std::string(71, 'k') + "x", plain, 1), Transform(key72, plain, 1));
}

TEST(Blowfish, FreshObjectsDecryptWhatOthersEncrypted)
{
    const std::vector<uint8_t> plain = PatternBytes(64, 7);
    EXPECT_EQ(Transform("pass phrase", Transform("pass phrase", plain, 1), 0), plain);
}

// The flag is compared with 1 and not taken as true or false: 2 and -1 decrypt just as 0 does.
// Callers that encrypt must pass exactly 1.
TEST(Blowfish, OnlyFlagValueOneEncrypts)
{
    const std::vector<uint8_t> plain = PatternBytes(16);
    const std::vector<uint8_t> decrypted = Transform("key", plain, 0);
    EXPECT_NE(Transform("key", plain, 1), decrypted);
    EXPECT_EQ(Transform("key", plain, 2), decrypted);
    EXPECT_EQ(Transform("key", plain, -1), decrypted);
}

// The warm-up block moves the chain away from its start, and SetKey changes the key without
// touching the chain. The next buffer therefore differs from what a new object with the key
// "second" makes. Code that reuses an object for separate data must restart the chain itself.
TEST(Blowfish, RekeyingKeepsTheChainAndFromStartResetsIt)
{
    const std::vector<uint8_t> plain = PatternBytes(16);
    TBlowfish cipher;
    cipher.SetKey("first");
    std::vector<uint8_t> warmup = PatternBytes(8, 3);
    cipher.Encrypt(warmup.data(), 8);
    cipher.SetKey("second");

    std::vector<uint8_t> continued = plain;
    cipher.Encrypt(continued.data(), 16);
    EXPECT_NE(continued, Transform("second", plain, 1));

    std::vector<uint8_t> restarted = plain;
    // By now the chain has moved on by the warm-up block and two more. The result still equals
    // that of a new object, so this call goes back to the start and does not depend on earlier
    // calls.
    cipher.CryptBufferFromStart(restarted.data(), 16, 1);
    EXPECT_EQ(restarted, Transform("second", plain, 1));
}

TEST(Blowfish, GenericChainingAgreesWithTheFastPath)
{
    // TCryptor64's loop over CryptBlock is the reference for the inlined Blowfish loop.
    struct TReferenceBlowfish : TBlowfish {
        void CryptBuffer(void* buffer, int32_t length, int encrypt) override
        {
            // Naming the base class bypasses TBlowfish's own loop; a plain call to CryptBuffer
            // would call this override again without end.
            TCryptor64::CryptBuffer(buffer, length, encrypt);
        }
    };
    for (int encrypt : {1, 0}) {
        TBlowfish fast;
        TReferenceBlowfish reference;
        fast.SetKey("agree");
        reference.SetKey("agree");
        std::vector<uint8_t> a = PatternBytes(100), b = PatternBytes(100);
        // 44 bytes are five blocks and a tail of 4, which stays as it was. The second call starts
        // at byte 40, takes that tail in again and handles seven blocks up to byte 96, leaving the
        // last 4. The two loops must thus agree on tails and on the chain kept between calls. For
        // decryption the input need not be real cipher text, as only agreement counts.
        fast.CryptBuffer(a.data(), 44, encrypt);
        reference.CryptBuffer(b.data(), 44, encrypt);
        fast.CryptBuffer(a.data() + 40, 60, encrypt);
        reference.CryptBuffer(b.data() + 40, 60, encrypt);
        EXPECT_EQ(a, b);
    }
}

}  // namespace
