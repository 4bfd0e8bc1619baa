// Base64, hexadecimal, digests and CRC-32 on published values.
#include <gtest/gtest.h>

#include "net/codec.hpp"

namespace net = tavio::net;

TEST(Codec, Base64RoundTripsAndRefusesMalformedText) {
    struct Case {
        // One, two and three input bytes give two, one and no padding signs. The last case packs
        // into the six-bit values 62, 63, 62, 63, the two symbols outside letters and digits.
        std::string bytes, text;
    } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
                 {std::string("\xfb\xff\xbf", 3), "+/+/"}};
    for (const auto& c : cases) {
        EXPECT_EQ(net::base64_encode(c.bytes), c.text);
        EXPECT_EQ(net::base64_decode(c.text), c.bytes) << c.text;
    }
    // In turn: padding too short, padding too long, data after the padding, a line break, the
    // URL-safe alphabet's hyphen, and padding in front.
    for (const char* bad : {"Zg=", "Z===", "Zg==Zg==", "Zm9v\n", "Zm-v", "=Zg="})
        EXPECT_EQ(net::base64_decode(bad), std::nullopt) << bad;
}

TEST(Codec, DigestsAndChecksumsMatchPublishedValues) {
    EXPECT_EQ(net::hex_lower(net::sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(net::hex_lower(net::sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // RFC 4231, test case 2.
    EXPECT_EQ(net::hex_lower(net::hmac_sha256("Jefe", "what do ya want for nothing?")),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    // This is the customary check value of CRC-32, the CRC of the nine digits.
    EXPECT_EQ(net::crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(net::crc32(""), 0u);
    // Continuing from an earlier value is the same as one pass.
    EXPECT_EQ(net::crc32("6789", net::crc32("12345")), 0xCBF43926u);
}
