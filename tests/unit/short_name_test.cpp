// The temporary copy's name stays within what the system and classic readers
// take: a long stem is cut (at a character boundary, marked "~"), the suffix
// stays whole.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/Settings.h"
#include "platform/Platform.h"
#include "platform/memory/MemoryRegistry.h"
#include "run/PdfText.h"
#include "run/ShortName.h"
#include "tests/unit/test_support.h"

namespace {

TEST(ShortNameTest, OnlyTooLongNamesAreCutAndTheSuffixStays) {
    const std::string folder = "/tmp/veltrum-open-1-0/";
    EXPECT_EQ(ShortenedTempName(folder, "report", "_NoImg.pdf"), "report_NoImg.pdf");
    std::string fits(platform::FileNameLimit - 10, 'a');
    EXPECT_EQ(ShortenedTempName(folder, fits, "_NoImg.pdf"), fits + "_NoImg.pdf");

    std::string name = ShortenedTempName(folder, std::string(300, 'b'), "_NoImg.pdf");
    EXPECT_EQ(platform::PathUnits(name), platform::FileNameLimit);
    EXPECT_EQ(name, std::string(platform::FileNameLimit - 11, 'b') + "~_NoImg.pdf");

    // Two-byte characters are never split.
    std::string umlauts;
    for (int i = 0; i < 200; ++i) umlauts += "\xC3\xA4";
    name = ShortenedTempName(folder, umlauts, "_NoImg.pdf");
    ASSERT_LE(platform::PathUnits(name), platform::FileNameLimit);
    std::string kept = name.substr(0, name.find('~'));
    EXPECT_EQ(kept.size() % 2, 0u);
    EXPECT_EQ(umlauts.compare(0, kept.size(), kept), 0);
}

TEST(ShortNameTest, ADocumentWithALongNameCanBeViewed) {
    auto store = InstallMemoryRegistry();
    TempFolder dir;
    std::string log = dir.Path("reader.log");
    std::string reader = dir.Write("reader", "#!/bin/sh\necho \"$1\" > '" + log + "'\nhead -c 4 \"$1\" >> '" + log + "'\n");
    std::filesystem::permissions(reader, std::filesystem::perms::owner_all);
    store->SetString(RootKey::CurrentUser, settings::SettingsKey, settings::PdfReadCmdValue, "\"" + reader + "\" %1");
    // 250 characters: with "_NoImg" the name would pass what a folder takes.
    std::string in = dir.Write(std::string(246, 'n') + ".pdf", MinimalPdf(true));
    TPdfText run;
    run.ProcessArguments({"/in", in, "/tempexec"});
    std::string seen = ReadFile(log);
    ASSERT_NE(seen.find('\n'), std::string::npos) << "the reader was not started";
    std::string shown = seen.substr(0, seen.find('\n'));
    EXPECT_EQ(shown.substr(shown.size() - 11), "~_NoImg.pdf");
    EXPECT_EQ(seen.substr(seen.find('\n') + 1), "%PDF") << "the reader found the copy";
}

}  // namespace
