/*
 * Checks the three forms an AppError can take: the JSON object, the readable text and the
 * diagnostic with its quoted fields. One table runs a sample of each variant through all three,
 * and further tests cover awkward characters and the quoting helper on its own. The last test
 * follows an error through two functions joined by TRY.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/error.hpp"

using tavio::AppError;

TEST(AppError, ObjectTextFormAndDiagnosticForEveryVariant) {
    // The object is compared as text, so the alphabetical key order counts as part of the result.
    // A validation error without a field leaves the key out of the object but shows None in the
    // diagnostic. The recoverable flag and the setup address do not appear in the readable text.
    struct Case {
        AppError e;
        const char* object;
        const char* text;
        const char* diagnostic;
    };
    const Case cases[] = {
        {AppError::validation("Account name is required", "name"),
         R"({"field":"name","message":"Account name is required","type":"validation"})",
         "Validation error: Account name is required",
         R"(Validation { message: "Account name is required", field: Some("name") })"},
        {AppError::validation("Bad"), R"({"message":"Bad","type":"validation"})", "Validation error: Bad",
         R"(Validation { message: "Bad", field: None })"},
        {AppError::database("database is locked"), R"({"message":"database is locked","type":"database"})",
         "Database error: database is locked", R"(Database { message: "database is locked" })"},
        {AppError::ai_service("down", true), R"({"message":"down","recoverable":true,"type":"ai_service"})",
         "AI service error: down", R"(AiService { message: "down", recoverable: true })"},
        {AppError::auth("nope", false), R"({"message":"nope","recoverable":false,"type":"auth"})",
         "Authentication error: nope", R"(Auth { message: "nope", recoverable: false })"},
        {AppError::hosted_ai("quota_exceeded", "Too many", true),
         R"({"code":"quota_exceeded","message":"Too many","recoverable":true,"type":"hosted_ai"})",
         "Hosted AI error (quota_exceeded): Too many",
         R"(HostedAi { code: "quota_exceeded", message: "Too many", recoverable: true })"},
        {AppError::file("gone"), R"({"message":"gone","type":"file"})", "File error: gone", R"(File { message: "gone" })"},
        {AppError::not_configured(),
         R"({"message":"AI provider not configured","setup_url":"/settings","type":"not_configured"})",
         "AI provider not configured", "NotConfigured"},
        {AppError::invalid_credentials(),
         R"({"message":"AI credentials are invalid","setup_url":"/settings","type":"invalid_credentials"})",
         "AI credentials are invalid", "InvalidCredentials"},
        {AppError::unavailable(), R"({"message":"AI service unreachable","type":"unavailable"})",
         "AI service unreachable", "Unavailable"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.e.to_object_text(), c.object);
        EXPECT_EQ(c.e.to_string(), c.text);
        EXPECT_EQ(c.e.diagnostic(), c.diagnostic);
    }
}

TEST(AppError, AwkwardMessagesAreEscapedInTheObjectAndRawInTheText) {
    auto e = AppError::validation("say \"hi\"\\ \n café", "x");
    // Parsing the object again shows that the escaping loses nothing: the message comes back
    // character for character.
    auto parsed = nlohmann::json::parse(e.to_object_text());
    EXPECT_EQ(parsed["message"], "say \"hi\"\\ \n café");
    EXPECT_EQ(e.to_string(), "Validation error: say \"hi\"\\ \n café");
    // The diagnostic escapes quotes, backslashes and line breaks but leaves é as it is.
    EXPECT_EQ(e.diagnostic(), "Validation { message: \"say \\\"hi\\\"\\\\ \\n café\", field: Some(\"x\") }");
}

TEST(DebugQuoted, EscapesQuotesBackslashesAndControlCharacters) {
    using namespace std::string_literals;
    EXPECT_EQ(tavio::debug_quoted("a\"b\\c\n\r\t"s + '\0' + "\x01\x7f é"), R"("a\"b\\c\n\r\t\0\u{1}\u{7f} é")");
}

namespace {
// Fails for odd numbers, which lets the tests choose the step at which quarter stops.
tavio::Result<int> half(int x) {
    if (x % 2) return tavio::fail(AppError::validation("odd"));
    return x / 2;
}
tavio::Result<int> quarter(int x) {
    // TRY gives the value of a successful result and otherwise leaves quarter at once with the
    // same error.
    int h = TRY(half(x));
    return TRY(half(h));
}
}  // namespace

TEST(AppError, TryReturnsTheFirstError) {
    EXPECT_EQ(quarter(8).value(), 2);
    // Halving 6 works and gives 3, which is odd, so the error comes from the second TRY. For 8 the
    // steps are 4 and then 2.
    EXPECT_EQ(quarter(6).error().message, "odd");
}
