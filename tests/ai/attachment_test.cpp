// Attachments: the kind from the name, the metadata checks and the bounded read.
#include <gtest/gtest.h>

#include <fstream>

#include "ai/attachment.hpp"
#include "support/temp_dir.hpp"

namespace att = tavio::ai::attachment;
using tavio::ai::backend::AttachmentKind;
using tavio::ai::backend::DocumentFormat;
using tavio::ai::backend::ImageFormat;

namespace {

// Replaces whatever the path held. The stream is closed on return, so the full size is on disk
// when the caller looks. The content is plain 'x' under every name, so the cases that pass do so
// without real PDF data.
std::filesystem::path write(const std::filesystem::path& p, std::size_t size) {
    std::ofstream out(p, std::ios::binary);
    out << std::string(size, 'x');
    return p;
}

// The tests read the error code from the error's `field`; a missing one becomes "", which matches
// none of the expected codes.
std::string code_of(const tavio::AppError& e) { return e.field.value_or(""); }

}  // namespace

TEST(Attachment, KindComesFromTheExtensionAnyCase) {
    struct Case {
        const char* name;
        std::optional<AttachmentKind> kind;
    } cases[] = {
        {"a.png", AttachmentKind::of_image(ImageFormat::Png)},
        {"photo.JPG", AttachmentKind::of_image(ImageFormat::Jpeg)},
        {"x.jpeg", AttachmentKind::of_image(ImageFormat::Jpeg)},
        {"statement.pdf", AttachmentKind::of_document(DocumentFormat::Pdf)},
        {"book.Xlsx", AttachmentKind::of_document(DocumentFormat::Xlsx)},
        {"old.xls", AttachmentKind::of_document(DocumentFormat::Xls)},
        {"t.txt", AttachmentKind::of_document(DocumentFormat::Txt)},
        {"rows.csv", AttachmentKind::of_document(DocumentFormat::Csv)},
        {"dir/archive.tar.pdf", AttachmentKind::of_document(DocumentFormat::Pdf)},
        {"noext", std::nullopt},
        {".pdf", std::nullopt},
        {"image.heic", std::nullopt},
        {"trailing.", std::nullopt},
        {"bad.\xff\xfe", std::nullopt},
    };
    // The last dot decides, so `archive.tar.pdf` is a PDF. A name that only starts with a dot,
    // ends in one or has none counts as unsupported, and so does an extension that is not valid
    // UTF-8.
    for (const auto& c : cases) {
        auto k = att::kind_for_path(c.name);
        if (c.kind) {
            ASSERT_TRUE(k) << c.name;
            EXPECT_EQ(*k, *c.kind) << c.name;
        } else {
            // Must be an ASSERT: the next line reads the error, which exists only when there is no
            // value.
            ASSERT_FALSE(k) << c.name;
            EXPECT_EQ(k.error(), tavio::AppError::validation("That file type cannot be attached to a chat message.",
                                                             "attachment_unsupported_type"))
                << c.name;
        }
    }
}

TEST(Attachment, InspectAndReadApplyTheSizeAndFileRules) {
    tavio::test::TempDir dir;
    // This file and the next pin the limit from both sides: exactly kMaxBytes is accepted, one
    // byte more is refused.
    const auto exact = write(dir.path() / "exact.pdf", att::kMaxBytes);
    const auto over = write(dir.path() / "over.pdf", att::kMaxBytes + 1);
    const auto empty = write(dir.path() / "empty.txt", 0);
    // The folder has a supported extension so that it gets past the name rule and is refused for
    // not being a readable file.
    std::filesystem::create_directory(dir.path() / "folder.pdf");
    std::filesystem::create_symlink(exact, dir.path() / "link.pdf");

    EXPECT_EQ(att::inspect(exact), "exact.pdf");
    // The link is accepted through its target, yet the answer is the name in the path given, not
    // the target's `exact.pdf`.
    EXPECT_EQ(att::inspect(dir.path() / "link.pdf"), "link.pdf");
    auto read = att::read(exact);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->bytes.size(), att::kMaxBytes);
    EXPECT_EQ(read->kind, AttachmentKind::of_document(DocumentFormat::Pdf));

    struct Case {
        std::filesystem::path path;
        const char* code;
        const char* message;
    } cases[] = {
        {over, "attachment_too_large", "That file is larger than 4 MB."},
        {empty, "attachment_empty", "That file is empty."},
        {dir.path() / "folder.pdf", "attachment_unreadable", "That file could not be read."},
        {dir.path() / "missing.pdf", "attachment_unreadable", "That file could not be read."},
        // The name is judged before the file is looked at.
        {dir.path() / "missing", "attachment_unsupported_type", "That file type cannot be attached to a chat message."},
    };
    for (const auto& c : cases) {
        // Each bad path goes through inspect() and then read(), which must refuse it with the same
        // code and message. `reading` prints as 0 or 1 after the path to tell which of them
        // failed.
        for (bool reading : {false, true}) {
            const auto e = reading ? att::read(c.path).error() : att::inspect(c.path).error();
            EXPECT_EQ(code_of(e), c.code) << c.path << reading;
            EXPECT_EQ(e.message, c.message) << c.path;
            EXPECT_EQ(e.kind, tavio::AppError::Kind::Validation);
        }
    }
}

TEST(Attachment, AFileThatGrowsAfterItsCheckIsRefusedAtTheRead) {
    // The file outgrows the limit after it was checked: the read's own count refuses it.
    tavio::test::TempDir dir;
    const auto p = write(dir.path() / "grows.csv", 10);
    ASSERT_TRUE(att::inspect(p));
    // Rewrites the same path after its inspection passed at 10 bytes. read() must judge the file
    // as it is now, and an earlier success must not carry over.
    write(p, att::kMaxBytes + 4096);
    auto r = att::read(p);
    ASSERT_FALSE(r);
    EXPECT_EQ(code_of(r.error()), "attachment_too_large");
}
