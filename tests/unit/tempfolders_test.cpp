// The folders of /tempexec runs on Linux: one per run, marked while its owner
// runs, removed by a later run once nobody uses it; and the wait that keeps an
// output while a process (a reader it was handed to) has it open.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "common/Pdf_util.h"
#include "platform/Platform.h"
#include "platform/TempFolders.h"
#include "tests/unit/test_support.h"

namespace {

namespace fs = std::filesystem;

// Points the temporary folder at a scratch folder for the test's lifetime.
class TempFoldersTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("TMPDIR", scratch.Root().c_str(), 1); }
    void TearDown() override { unsetenv("TMPDIR"); }

    // A process that runs script under sh with path as $1; waited for at the end.
    void Start(const std::string& script, const std::string& path) {
        platform::Process p;
        ASSERT_TRUE(platform::StartProcessArgs({"/bin/sh", "-c", script, "sh", path}, p));
        children.push_back(p);
    }
    void WaitChildren() {
        for (platform::Process& p : children)
            while (platform::WaitTimedOut(p, 100)) {
            }
        children.clear();
    }
    ~TempFoldersTest() override { WaitChildren(); }

    // Waits (bounded) until path exists.
    static bool Appears(const std::string& path) {
        for (int i = 0; i < 500 && !fs::exists(path); ++i) platform::Pause(10);
        return fs::exists(path);
    }

    // An earlier run's folder whose owner has ended: the output and a marker nobody holds.
    std::string StaleFolder(const std::string& name) {
        std::string folder = platform::TempDirectory() + platform::RunFolderPrefix + name + "/";
        fs::create_directory(folder);
        WriteFile(folder + "lock", "");
        WriteFile(folder + "doc_NoImg.pdf", "%PDF");
        return folder;
    }

    TempFolder scratch;
    std::vector<platform::Process> children;
};

TEST_F(TempFoldersTest, EachRunHasAFolderOfItsOwnThatACleanUpLeavesAlone) {
    platform::RunFolder a, b;
    ASSERT_TRUE(a.Create());
    ASSERT_TRUE(b.Create());
    EXPECT_NE(a.Path(), b.Path());
    for (const platform::RunFolder* f : {&a, &b}) {
        EXPECT_EQ(f->Path().rfind(platform::TempDirectory() + platform::RunFolderPrefix, 0), 0u) << f->Path();
        EXPECT_EQ(f->Path().back(), '/');
        WriteFile(f->Path() + "doc_NoImg.pdf", "%PDF");
    }
    platform::RemoveStaleRunFolders();
    EXPECT_TRUE(fs::exists(a.Path() + "doc_NoImg.pdf"));
    EXPECT_TRUE(fs::exists(b.Path() + "doc_NoImg.pdf"));

    // Released with its output deleted, the folder goes; with the output left
    // behind, a later clean-up takes both.
    std::string aPath = a.Path(), bPath = b.Path();
    fs::remove(aPath + "doc_NoImg.pdf");
    a.Release();
    EXPECT_FALSE(fs::exists(aPath));
    b.Release();
    EXPECT_TRUE(fs::exists(bPath + "doc_NoImg.pdf"));
    platform::RemoveStaleRunFolders();
    EXPECT_FALSE(fs::exists(bPath));
    EXPECT_EQ(scratch.Entries(), 0u);
}

TEST_F(TempFoldersTest, AStaleFolderStaysWhileAProcessHasItsFileOpen) {
    std::string used = StaleFolder("used");
    std::string gone = StaleFolder("gone");
    std::string other = scratch.Path("veltrum-test-unrelated");
    fs::create_directory(other);
    Start("exec 3<\"$1\"; : > \"$1.held\"; while [ ! -e \"$1.go\" ]; do sleep 0.02; done", used + "doc_NoImg.pdf");
    ASSERT_TRUE(Appears(used + "doc_NoImg.pdf.held"));
    EXPECT_TRUE(platform::FileInUse(used + "doc_NoImg.pdf"));
    EXPECT_FALSE(platform::FileInUse(gone + "doc_NoImg.pdf"));

    platform::RemoveStaleRunFolders();
    EXPECT_TRUE(fs::exists(used + "doc_NoImg.pdf"));
    EXPECT_FALSE(fs::exists(gone));
    EXPECT_TRUE(fs::exists(other)) << "only our own folders are touched";

    WriteFile(used + "doc_NoImg.pdf.go", "");
    WaitChildren();
    EXPECT_FALSE(platform::FileInUse(used + "doc_NoImg.pdf"));
    platform::RemoveStaleRunFolders();
    EXPECT_FALSE(fs::exists(used));
}

TEST_F(TempFoldersTest, TheWaitLastsUntilAHandedOverDocumentIsClosed) {
    std::string doc = scratch.Write("doc_NoImg.pdf", "%PDF");
    // The second process opens the document a moment after the reader ended,
    // reads it for a while, notes that it is done and closes it.
    Start("sleep 0.3; exec 3<\"$1\"; sleep 0.5; : > \"$1.done\"", doc);
    auto start = std::chrono::steady_clock::now();
    WaitUntilReleased(doc, 20000);
    EXPECT_TRUE(fs::exists(doc + ".done")) << "returned while the document was still open";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20))
        << "a closed hand-over needs no further grace";

    // Nobody opens it: the wait ends with the grace.
    WaitUntilReleased(doc, 300);
    EXPECT_FALSE(platform::FileInUse(doc));
}

}  // namespace
