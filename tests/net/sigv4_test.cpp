// SigV4 on the published Signature Version 4 test suite (get-vanilla, post-vanilla, query order)
// and the documented key derivation.
#include <gtest/gtest.h>

#include <chrono>

#include "net/codec.hpp"
#include "net/sigv4.hpp"

namespace sigv4 = tavio::net::sigv4;

namespace {

// The absent third value is the session token; without one, only host and x-amz-date are signed in
// the plain requests below.
const sigv4::Credentials kExample{"AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY", std::nullopt};

// The signatures below depend on each value set here. The fixed time, 12:36 UTC on 30 August 2015,
// appears as 20150830T123600Z in the request and as 20150830 in the credential scope.
sigv4::Input suite(std::string method, std::string query = "") {
    sigv4::Input in;
    in.method = std::move(method);
    in.host = "example.amazonaws.com";
    in.path = "/";
    in.query = std::move(query);
    in.region = "us-east-1";
    in.service = "service";
    in.now = std::chrono::sys_days{std::chrono::year{2015} / 8 / 30} + std::chrono::hours(12) + std::chrono::minutes(36);
    return in;
}

}  // namespace

TEST(SigV4, SigningKeyOfTheDocumentedExample) {
    EXPECT_EQ(tavio::net::hex_lower(sigv4::signing_key("wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY", "20150830",
                                                         "us-east-1", "iam")),
              "c4afb1cc5771d871763a393e44b703571b55cc28424d1a5e86da6ed3c154a4b9");
}

TEST(SigV4, GetVanilla) {
    const auto s = sigv4::sign(kExample, suite("GET"));
    EXPECT_EQ(s.amz_date, "20150830T123600Z");
    // The empty line after the path is the empty query, and the last line is the SHA-256 of the
    // empty body.
    EXPECT_EQ(s.canonical_request,
              "GET\n/\n\nhost:example.amazonaws.com\nx-amz-date:20150830T123600Z\n\nhost;x-amz-date\n"
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // The last line is the SHA-256 of the canonical request. Checking the stages in order shows
    // which one went wrong, since a signature alone only says that something differs.
    EXPECT_EQ(s.string_to_sign,
              "AWS4-HMAC-SHA256\n20150830T123600Z\n20150830/us-east-1/service/aws4_request\n"
              "bb579772317eb040ac9ed261061d46c1f17a8133879d6129b6e1c25292927e63");
    EXPECT_EQ(s.authorization,
              "AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20150830/us-east-1/service/aws4_request, "
              "SignedHeaders=host;x-amz-date, "
              "Signature=5fa00fa31553b73ebf1942676e86291e8372ff2a2260956d9b8aae1d763fbf31");
}

TEST(SigV4, PostVanillaAndQueryOrder) {
    // Only the method differs from the GET above, which is enough to change the signature.
    EXPECT_EQ(sigv4::sign(kExample, suite("POST")).signature,
              "5da7c1a2acd57cee7505fc6676e4e544621c30862966e37dddb68e92efbe5d6b");
    // Parameters are signed sorted by name, whatever order they were sent in.
    EXPECT_EQ(sigv4::sign(kExample, suite("GET", "Param2=value2&Param1=value1")).signature,
              "b97d918cfa904a5beff61c982a1b6f458b799221646efd99d3219ec94cdf2500");
}

TEST(SigV4, CanonicalPiecesOfRequestsToTheModelService) {
    // The path goes out encoded once and is signed encoded again.
    EXPECT_EQ(sigv4::canonical_uri("/model/a%3Ab/converse", true), "/model/a%253Ab/converse");
    // With false the path is taken as it stands; with true its percent sign becomes %25.
    EXPECT_EQ(sigv4::canonical_uri("/model/a%3Ab/converse", false), "/model/a%3Ab/converse");
    EXPECT_EQ(sigv4::uri_encode("us.anthropic.claude-sonnet-4-6"), "us.anthropic.claude-sonnet-4-6");
    // The escape %7e is decoded and written as a bare tilde, since that character is unreserved.
    // Equal names are ordered by value, so a=1 precedes a=~.
    EXPECT_EQ(sigv4::canonical_query("b=2&a=%7e&a=1"), "a=1&a=~&b=2");

    // Header values are trimmed and inner blanks collapse; a session token is signed.
    auto in = suite("GET");
    in.headers = {{"My-Header1", "  value1   with  gaps "}};
    // A copy, so that the token stays out of the credentials the other tests share.
    auto creds = kExample;
    creds.session_token = "token";
    const auto s = sigv4::sign(creds, in);
    EXPECT_NE(s.canonical_request.find("my-header1:value1 with gaps\n"), std::string::npos);
    // The signed names are in lower case, sorted and joined by semicolons, with the caller's
    // header in its sorted place.
    EXPECT_NE(s.canonical_request.find("\nhost;my-header1;x-amz-date;x-amz-security-token\n"), std::string::npos);
}
