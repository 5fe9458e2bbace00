// MD5 against RFC 1321's test suite and digests of 'a' runs around the padding boundary (from
// Python's hashlib), whole and in random update splits.
#include "framework/assets/AssetHashing.h"
#include "framework/assets/MD5.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

namespace {

// Compares MD5 digests, written as lowercase hex, with known values. Cases builds one table that
// two tests walk, once with the whole input in a single Update and once in random pieces, so a row
// added there is checked both ways. A context takes its Update calls, then Final, then Digest;
// Init begins a new message on the same context. The last test feeds a context through the asset
// hashing helpers and expects the same digest as for the joined text.
std::string Hex(const uint8_t* digest)
{
    std::string text;
    // Two hex digits and the terminating zero. The "%02x" keeps leading zeros, without which the
    // digest of "a" would start "cc17" instead of "0cc1".
    char pair[3];
    for (int i = 0; i < 16; ++i) {
        std::snprintf(pair, sizeof(pair), "%02x", digest[i]);
        text += pair;
    }
    return text;
}

std::string Digest(const std::string& data)
{
    MD5 context;
    context.Update(data.data(), data.size());
    context.Final();
    return Hex(context.Digest());
}

struct Case {
    std::string input;
    const char* digest;
};

std::vector<Case> Cases()
{
    std::vector<Case> cases = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    // MD5 adds one 0x80 byte and an 8-byte length, in blocks of 64. 55 bytes just fit one block
    // (55 + 1 + 8 = 64), 56 to 63 push the length into a second block, and 64 leave a block made
    // of padding alone.
    const std::pair<size_t, const char*> runs[] = {
        {55, "ef1772b6dff9a122358552954ad0df65"}, {56, "3b0c8ac703f828b04c6c197006d17218"},
        {57, "652b906d60af96844ebd21b674f35e93"}, {58, "dc2f2f2462a0d72358b2f99389458606"},
        {59, "762fc2665994b217c52c3c2eb7d9f406"}, {60, "cc7ed669cf88f201c3297c6a91e1d18d"},
        {61, "cced11f7bbbffea2f718903216643648"}, {62, "24612f0ce2c9d2cf2b022ef1e027a54f"},
        {63, "b06521f39153d618550606be297466d5"}, {64, "014842d480b571495a4a0363793f7367"},
        {65, "c743a45e0d2e6a95cb859adae0248435"},
    };
    for (const auto& run : runs) {
        cases.push_back({std::string(run.first, 'a'), run.second});
    }
    return cases;
}

TEST(Md5Test, KnownDigests)
{
    for (const Case& c : Cases()) {
        EXPECT_EQ(Digest(c.input), c.digest) << "length " << c.input.size();
    }
}

TEST(Md5Test, RandomSplitsGiveTheSameDigest)
{
    // The fixed seed gives the same splits on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (const Case& c : Cases()) {
        for (int round = 0; round < 20; ++round) {
            MD5 context;
            size_t done = 0;
            while (done < c.input.size()) {
                // Pieces run from 0 to 69 bytes: empty updates are covered, and so are updates
                // longer than a 64-byte block. An empty input skips the loop and goes straight to
                // Final.
                const size_t piece = std::min<size_t>(c.input.size() - done, random() % 70);
                context.Update(c.input.data() + done, piece);
                done += piece;
            }
            context.Final();
            EXPECT_EQ(Hex(context.Digest()), c.digest) << "length " << c.input.size();
        }
    }
}

TEST(Md5Test, LongInputSplitAcrossBlocks)
{
    std::string data(1000000, 'a');
    EXPECT_EQ(Digest(data), "7707d6ae4e027c70eea2a935c2296f21");
    MD5 context;
    // 4093 is 63 blocks and 61 bytes, so successive updates start at shifting places within a
    // block. The last piece is 1308 bytes.
    for (size_t done = 0; done < data.size(); done += 4093) {
        context.Update(data.data() + done, std::min<size_t>(4093, data.size() - done));
    }
    context.Final();
    EXPECT_EQ(Hex(context.Digest()), "7707d6ae4e027c70eea2a935c2296f21");
}

TEST(Md5Test, FinalIsFinalAndInitStartsOver)
{
    MD5 context;
    context.Update("abc", 3);
    context.Final();
    // An Update and a second Final after the first must leave the digest of "abc" as it was.
    context.Update("more", 4);
    context.Final();
    EXPECT_EQ(Hex(context.Digest()), "900150983cd24fb0d6963f7d28e17f72");
    context.Init();
    context.Final();
    EXPECT_EQ(Hex(context.Digest()), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(Md5Test, HashBufferCoversNameThenContents)
{
    MD5 context;
    context.Update("message ", 8);
    Hash16 hash;
    // The context already holds the name, so the digest is that of "message digest", while the
    // returned 6 counts the contents alone.
    EXPECT_EQ(HashBuffer(context, hash, "digest", 6), 6u);
    EXPECT_EQ(Hex(hash.bytes), "f96b697d7cb7938d525a2f31aaf161d0");
    EXPECT_EQ(HashNamedBuffer("message ", "digest", 6), hash);
}

}  // namespace
