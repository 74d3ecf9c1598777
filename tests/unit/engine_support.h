#pragma once

// A run object over a document given as bytes, for testing single engine
// steps as the run takes them (the units of run/ on the run object's buffer):
// its log lines and message boxes are collected.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/Settings.h"
#include "platform/Exception.h"
#include "platform/Platform.h"
#include "platform/memory/MemoryRegistry.h"
#include "run/DocumentReading.h"
#include "run/EngineTexts.h"
#include "run/ImageDecisions.h"
#include "run/PdfText.h"
#include "run/RunQuestions.h"
#include "tests/unit/test_support.h"

struct MessageBoxRecord {
    std::string text, caption;
    unsigned flags;
};

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        pdf.OnLog = [this](const std::string& line) { log.push_back(line); };
        platform::SetMessageBoxObserver([this](const std::string& text, const std::string& caption, unsigned flags) {
            boxes.push_back({text, caption, flags});
        });
    }
    void TearDown() override {
        platform::SetMessageBoxObserver({});
        doc.reset();
        pdf.Buffer.reset();
    }

    // Replaces the document by bytes and forgets earlier log lines and images,
    // as a new run does.
    void Load(const std::string& bytes) {
        doc.reset();
        images = ImageDecisions();
        pdf.Buffer = std::make_unique<FullyBufferedFileAccess>();
        pdf.Buffer->Load(dir.Write("doc.pdf", bytes));
        pdf.ImageObjects.clear();
        log.clear();
    }

    // The document read as Run reads it (ReadLastTrailer): a refusal ends the
    // run, shown. False when the document was refused.
    bool ReadLastTrailer() {
        doc = std::make_unique<DocumentState>();
        try {
            ReadDocument(*pdf.Buffer, pdf.ReplaceMode != ReplaceNone, pdf.InputPath, pdf.OnLog, *doc);
        } catch (const Refusal& refusal) {
            doc.reset();
            pdf.Buffer.reset();
            run_questions::ShowRefusal(pdf.Options(), refusal.text);
            return false;
        }
        return true;
    }
    // The decisions on the walk's image marks (ScanForImages): renamed in the
    // nothing mode, listed in images otherwise.
    void ScanForImages(const std::set<int64_t>& glyphs = {}) {
        images =
            DecideImages(doc->found, glyphs, pdf.ReplaceMode == ReplaceNone ? pdf.Buffer.get() : nullptr, pdf.OnLog);
    }
    const TrailerFacts& Facts() const { return doc->trailer; }

    // The whole document as it is now.
    std::string Bytes() { return pdf.Buffer->Substring(0, pdf.Buffer->Size()); }

    // The message of the exception f raises, or "(no exception)".
    static std::string ErrorOf(const std::function<void()>& f) {
        try {
            f();
        } catch (const Exception& e) {
            return e.Message();
        }
        return "(no exception)";
    }

    TempFolder dir;
    TPdfText pdf;
    std::unique_ptr<DocumentState> doc;  // what ReadLastTrailer read
    ImageDecisions images;               // what ScanForImages decided
    std::vector<std::string> log;
    std::vector<MessageBoxRecord> boxes;
};

// Whole runs of the program's run object on documents in a folder of their
// own, with the settings in an in-memory registry and the texts of the
// message boxes collected.
class WholeRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        store = InstallMemoryRegistry();
        platform::SetMessageBoxObserver([this](const std::string& text, const std::string&, unsigned) {
            boxes.push_back(text);
        });
    }
    void TearDown() override { platform::SetMessageBoxObserver({}); }

    // Stores the replacement object of mode as the user's setting.
    void StoreMode(int8_t mode) {
        store->SetString(RootKey::CurrentUser, settings::SettingsKey, settings::ReplaceObjectValue,
                         mode == ReplaceTransparentGrayBox ? "tgraybox" : mode == ReplaceNone ? "none" : "graybox");
    }

    std::shared_ptr<RegistryStore> store;
    TempFolder dir;
    std::vector<std::string> boxes;
};
