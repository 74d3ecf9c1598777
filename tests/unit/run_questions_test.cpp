// What a run offers instead of a dead end: the original of a document that
// cannot be converted, for a user who only wanted to look at it (a document
// that only a password opens without its pictures first), and the
// replacement of an existing target of a plain "Create" run.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/Settings.h"
#include "platform/Exception.h"
#include "platform/Platform.h"
#include "platform/TempFolders.h"
#include "platform/memory/MemoryRegistry.h"
#include "run/EngineTexts.h"
#include "run/PdfText.h"
#include "run/RunQuestions.h"
#include "tests/unit/encrypted_pdf.h"
#include "tests/unit/test_support.h"

namespace {

struct Box {
    std::string text;
    unsigned flags;
};

class RunQuestionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        store = InstallMemoryRegistry();
        platform::SetMessageBoxObserver(
            [this](const std::string& text, const std::string&, unsigned flags) { boxes.push_back({text, flags}); });
        platform::SetQuestionResponder([this](const std::string&, const std::string&, unsigned) {
            if (answers.empty()) return answer;
            const bool next = answers.front();
            answers.erase(answers.begin());
            return next;
        });
        // A reader that notes the document it was given and keeps a copy of
        // it (a no-images version goes once the reader is done with it). A
        // process of its own holds the document a moment after it ends, as a
        // reader's running copy would: the run then stops waiting once it is
        // closed, rather than after the hand-over's grace.
        log = dir.Path("reader.log");
        shown = dir.Path("shown.pdf");
        std::string reader = dir.Write(
            "reader", "#!/bin/sh\ncp \"$1\" '" + shown + "'\necho \"$1\" >> '" + log + "'\nsleep 1 < \"$1\" &\n");
        std::filesystem::permissions(reader, std::filesystem::perms::owner_all);
        store->SetString(RootKey::CurrentUser, settings::SettingsKey, settings::PdfReadCmdValue,
                         "\"" + reader + "\" %1");
    }
    void TearDown() override {
        platform::SetMessageBoxObserver(nullptr);
        platform::SetQuestionResponder(nullptr);
    }

    std::string Process(std::vector<std::string> args) {
        boxes.clear();
        std::filesystem::remove(log);
        std::filesystem::remove(shown);
        TPdfText run;
        try {
            run.ProcessArguments(args);
        } catch (const Exception& e) {
            return e.Message();
        }
        return std::string();
    }

    // The documents the reader was started on, one a line. The reader runs
    // without being waited for: where it is expected, its line is waited for
    // generously (a loaded machine starts a shell slowly); where it is not,
    // briefly.
    std::string Opened(bool expected = true) {
        const int rounds = expected ? 500 : 25;
        for (int i = 0; i < rounds; ++i) {
            std::error_code error;
            if (std::filesystem::file_size(log, error) > 0 && !error) break;
            platform::Pause(20);
        }
        return std::filesystem::exists(log) ? ReadFile(log) : std::string();
    }

    std::shared_ptr<RegistryStore> store;
    TempFolder dir;
    std::string log, shown;
    bool answer = false;
    std::vector<bool> answers;  // the answers to the next questions, in turn; then answer
    std::vector<Box> boxes;
};

std::string Encrypted() {
    std::string pdf = MinimalPdf(true);
    return pdf.replace(pdf.find("/Root 1 0 R"), 11, "/Root 1 0 R/Encrypt 9 0 R");
}

TEST_F(RunQuestionsTest, AViewingRunOffersTheOriginalOfARefusedDocument) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string refusal;  // the engine's text, {file} for the path
    } cases[] = {
        {"locked.pdf", Encrypted(), engine_texts::EncryptedText},
        {"photo.pdf", "\xFF\xD8\xFF\xE0 not a PDF at all", engine_texts::NotPdfText},
        {"empty.pdf", "", engine_texts::EmptyFileText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string in = dir.Write(c.name, c.bytes);
        std::string refusal = TPdfText::ReplaceAll(c.refusal, engine_texts::FilePlaceholder, in);
        for (bool yes : {true, false}) {
            answer = yes;
            EXPECT_EQ(Process({"/in", in, "/tempexec"}), "");
            ASSERT_EQ(boxes.size(), 1u);
            // The text stays as it was; the file is named once; the question follows.
            EXPECT_EQ(boxes[0].text, run_questions::WithFileName(refusal, in) + "\n\nOpen the original instead?");
            EXPECT_EQ(boxes[0].text.find(in), boxes[0].text.rfind(in));
            EXPECT_EQ(boxes[0].flags & platform::MbYesNo, platform::MbYesNo);
            EXPECT_EQ(Opened(yes), yes ? in + "\n" : "");
        }
        EXPECT_EQ(ReadFile(in), c.bytes) << "the input is never changed";
    }
    EXPECT_FALSE(std::filesystem::exists(dir.Path("locked_NoImg.pdf")));
}

TEST_F(RunQuestionsTest, ANoImagesPrintOffersToPrintTheOriginal) {
    // The reader's print command notes the document, as its open command does.
    store->SetString(RootKey::CurrentUser, settings::SettingsKey, settings::PdfPrintCmdValue,
                     store->GetString(RootKey::CurrentUser, settings::SettingsKey, settings::PdfReadCmdValue));
    std::string in = dir.Write("locked.pdf", Encrypted());
    std::string refusal = TPdfText::ReplaceAll(engine_texts::EncryptedText, engine_texts::FilePlaceholder, in);
    for (bool yes : {true, false}) {
        answer = yes;
        EXPECT_EQ(Process({"/in", in, "/tempexec", "/print"}), "");
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, run_questions::WithFileName(refusal, in) + "\n\nPrint the original instead?");
        EXPECT_EQ(Opened(yes), yes ? in + "\n" : "");
    }
    EXPECT_EQ(ReadFile(in), Encrypted());
}

TEST_F(RunQuestionsTest, ALockedDocumentIsOfferedWithoutPicturesThenInItsOriginalForm) {
    // Both passwords set: the empty one opens nothing, yet the pictures'
    // names are not encrypted.
    const std::string bytes = LockedPdf({3, 128, false}, "user", "owner");
    const std::string in = dir.Write("locked.pdf", bytes);
    const std::string refusal = run_questions::WithFileName(
        TPdfText::ReplaceAll(engine_texts::PasswordText, engine_texts::FilePlaceholder, in), in);
    const std::string withoutPictures = refusal + "\n\nOpen it without pictures? The reader will ask for the password.";
    const std::string original = refusal + "\n\nOpen the original instead?";
    // The setting is the transparent box as a small copy: Yes still renames
    // in place, as the nothing mode does.
    store->SetString(RootKey::CurrentUser, settings::SettingsKey, settings::ReplaceObjectValue, "tgraybox");
    store->SetString(RootKey::CurrentUser, settings::SettingsKey, settings::CompactOutputValue, "yes");
    struct Case {
        std::vector<bool> answers;
        std::vector<std::string> boxes;
        bool converted, originalShown;
    } cases[] = {
        {{true}, {withoutPictures}, true, false},
        {{false, true}, {withoutPictures, original}, false, true},
        {{false, false}, {withoutPictures, original}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers.size() == 1 ? "Yes" : c.originalShown ? "No, Yes" : "No, No");
        answers = c.answers;
        EXPECT_EQ(Process({"/in", in, "/tempexec"}), "");
        std::vector<std::string> texts;
        for (const Box& box : boxes) texts.push_back(box.text);
        EXPECT_EQ(texts, c.boxes);
        const std::string opened = Opened(c.converted || c.originalShown);
        if (c.converted) {
            // The reader got the no-images version: the input's bytes, the
            // picture renamed, written apart and gone after the reader.
            EXPECT_NE(opened, in + "\n");
            EXPECT_NE(opened.find("locked_NoImg.pdf"), std::string::npos) << opened;
            const std::string made = ReadFile(shown);
            ASSERT_EQ(made.size(), bytes.size());
            EXPECT_NE(made, bytes);
            EXPECT_EQ(made, TPdfText::ReplaceAll(bytes, "/Subtype/Image", "/Subtype/NoImg"));
            EXPECT_FALSE(std::filesystem::exists(opened.substr(0, opened.size() - 1)));
        } else {
            EXPECT_EQ(opened, c.originalShown ? in + "\n" : "");
        }
    }
    EXPECT_EQ(ReadFile(in), bytes) << "the input is never changed";
    EXPECT_FALSE(std::filesystem::exists(dir.Path("locked_NoImg.pdf")));

    // A no-images print asks to print it, and prints what the nothing mode makes.
    store->SetString(RootKey::CurrentUser, settings::SettingsKey, settings::PdfPrintCmdValue,
                     store->GetString(RootKey::CurrentUser, settings::SettingsKey, settings::PdfReadCmdValue));
    answers = {true};
    EXPECT_EQ(Process({"/in", in, "/tempexec", "/print"}), "");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, refusal + "\n\nPrint it without pictures? The reader will ask for the password.");
    EXPECT_EQ(boxes[0].flags & platform::MbYesNo, platform::MbYesNo);
    EXPECT_NE(Opened().find("locked_NoImg.pdf"), std::string::npos);
    EXPECT_EQ(ReadFile(shown), TPdfText::ReplaceAll(bytes, "/Subtype/Image", "/Subtype/NoImg"));

    // Runs that write a file refuse it plainly, with the same text.
    answer = true;
    for (std::vector<std::string> args :
         {std::vector<std::string>{"/in", in}, {"/in", in, "/out", dir.Path("o.pdf"), "/tempexec"}}) {
        EXPECT_EQ(Process(args), "");
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, TPdfText::ReplaceAll(engine_texts::PasswordText, engine_texts::FilePlaceholder, in));
        EXPECT_EQ(boxes[0].flags, platform::MbIconError);
        EXPECT_EQ(Opened(false), "");
    }
    EXPECT_FALSE(std::filesystem::exists(dir.Path("o.pdf")));
    EXPECT_FALSE(std::filesystem::exists(dir.Path("locked_NoImg.pdf")));
}

TEST_F(RunQuestionsTest, RunsThatWriteAFileKeepThePlainRefusal) {
    std::string in = dir.Write("locked.pdf", Encrypted());
    answer = true;
    for (std::vector<std::string> args : {std::vector<std::string>{"/in", in},
                                          {"/in", in, "/out", dir.Path("o.pdf")},
                                          {"/in", in, "/out", dir.Path("o.pdf"), "/tempexec"}}) {
        EXPECT_EQ(Process(args), "");
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, TPdfText::ReplaceAll(engine_texts::EncryptedText, engine_texts::FilePlaceholder, in));
        EXPECT_EQ(boxes[0].flags, platform::MbIconError);
        EXPECT_EQ(Opened(false), "");
    }
}

TEST_F(RunQuestionsTest, ACreateRunAsksBeforeReplacingAnEarlierOutput) {
    std::string in = dir.Write("doc.pdf", MinimalPdf(true));
    std::string out = dir.Write("doc_NoImg.pdf", "made before");
    answer = false;
    EXPECT_EQ(Process({"/in", in}), "");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Target output file already exists\n\n" + out + "\n\nReplace it?");
    EXPECT_EQ(ReadFile(out), "made before") << "No writes nothing";

    answer = true;
    EXPECT_EQ(Process({"/in", in}), "");
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(ReadFile(out).rfind(MinimalPdf(true), 0), 0u) << "Yes writes over it";
    EXPECT_GT(ReadFile(out).size(), MinimalPdf(true).size());

    // A named output without /overwrite keeps the refusal, unasked.
    std::string named = dir.Write("named.pdf", "keep me");
    EXPECT_EQ(Process({"/in", in, "/out", named}), "");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Target output file already exists");
    EXPECT_EQ(boxes[0].flags, platform::MbIconError);
    EXPECT_EQ(ReadFile(named), "keep me");
}

}  // namespace
