#pragma once

// A run object over a document given as bytes, for testing single engine
// steps: its log lines and message boxes are collected.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/Settings.h"
#include "run/PdfText.h"
#include "platform/Exception.h"
#include "platform/Platform.h"
#include "platform/memory/MemoryRegistry.h"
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
        pdf.Buffer.reset();
    }

    // Replaces the document by bytes and forgets earlier log lines and images,
    // as a new run does.
    void Load(const std::string& bytes) {
        pdf.Buffer = std::make_unique<FullyBufferedFileAccess>();
        pdf.Buffer->Load(dir.Write("doc.pdf", bytes));
        pdf.ImageObjects.clear();
        log.clear();
    }

    // ReadLastTrailer as Run calls it: a refusal ends the run, shown. False
    // when the document was refused.
    bool ReadLastTrailer() {
        try {
            pdf.ReadLastTrailer();
        } catch (const Refusal& refusal) {
            pdf.EndRefused(refusal);
            return false;
        }
        return true;
    }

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
