// The portable pieces of the platform layer: command-line splitting, checked
// number conversion and the registry stores.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/CommandLine.h"
#include "platform/Convert.h"
#include "platform/Exception.h"
#include "platform/Registry.h"
#include "platform/memory/MemoryRegistry.h"
#include "test_support.h"

namespace {

TEST(CommandLine, QuotesGroupAndAreRemoved) {
    struct Case {
        std::string line;
        std::vector<std::string> args;
    } cases[] = {
        {"", {}},
        {"prog", {"prog"}},
        {"\"C:\\Program Files\\veltrum.exe\" /in \"C:\\my docs\\a b.pdf\" /tempexec",
         {"C:\\Program Files\\veltrum.exe", "/in", "C:\\my docs\\a b.pdf", "/tempexec"}},
        {"p  a\tb ", {"p", "a", "b"}},
        {"p ab\"c d\"e", {"p", "abc de"}},
        {"p \"\"", {"p", ""}},
        {"p \"unclosed arg", {"p", "unclosed arg"}},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::SplitCommandLine(c.line), c.args) << c.line;
}

TEST(Convert, StrictAndLenientConversions) {
    struct Case {
        std::string text;
        bool valid;
        int32_t value;
    } cases[] = {
        {"0", true, 0},         {"0000012345", true, 12345}, {" 42 ", true, 42},
        {"-7", true, -7},       {"2147483647", true, INT32_MAX}, {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0}, {"99999999999", false, 0}, {"", false, 0},
        {"12a", false, 0},      {"endobj 12", false, 0},   {"-", false, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(conv::StrToIntDef(c.text, -1), c.valid ? c.value : -1) << c.text;
        if (c.valid) {
            EXPECT_EQ(conv::StrToInt(c.text), c.value);
        } else {
            try {
                conv::StrToInt(c.text);
                ADD_FAILURE() << c.text;
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(), "'" + c.text + "' is not a valid integer value");
            }
        }
    }
    EXPECT_EQ(conv::Trim(std::string("\0\t x \r\n", 7)), "x");
}

// The operations both stores share, run against the in-memory store.
TEST(Registry, OpenReadWriteAndDeleteFollowTheRegistryRules) {
    InstallMemoryRegistry();
    auto reg = CreateRegistry(RootKey::CurrentUser);
    EXPECT_FALSE(reg->OpenKey("Software\\A", false));
    ASSERT_TRUE(reg->OpenKey("Software\\A", true));
    reg->WriteString("Text", "value");
    reg->WriteInteger("Flag", 1);
    EXPECT_TRUE(reg->ValueExists("TEXT"));  // names ignore letter case
    EXPECT_EQ(reg->ReadString("text"), "value");
    EXPECT_EQ(reg->ReadString("missing"), "");
    EXPECT_EQ(reg->ReadInteger("Flag"), 1);
    EXPECT_EQ(ExceptionText([&] { reg->ReadString("Flag"); }), "Invalid data type for 'Flag'");
    EXPECT_EQ(ExceptionText([&] { reg->ReadInteger("Text"); }), "Invalid data type for 'Text'");
    EXPECT_EQ(ExceptionText([&] { reg->ReadInteger("missing"); }), "Failed to get data for 'missing'");
    // Relative paths start at the open key; a leading backslash at the root.
    ASSERT_TRUE(reg->CreateKey("verb\\command"));
    EXPECT_TRUE(reg->KeyExists("verb"));
    EXPECT_TRUE(reg->KeyExists("\\Software\\A\\verb\\command"));
    ASSERT_TRUE(reg->OpenKey("verb", false));
    EXPECT_TRUE(reg->KeyExists("command"));
    reg->CloseKey();
    EXPECT_TRUE(reg->DeleteKey("Software\\A\\verb"));
    EXPECT_FALSE(reg->KeyExists("Software\\A\\verb\\command"));
    EXPECT_FALSE(reg->DeleteKey("Software\\A\\verb"));
    // A read-only opening cannot write.
    ASSERT_TRUE(reg->OpenKeyReadOnly("Software\\A"));
    EXPECT_EQ(ExceptionText([&] { reg->WriteString("Text", "x"); }), "Failed to set data for 'Text'");
}

TEST(Registry, TheLinuxSettingsFileKeepsValuesAcrossObjects) {
    TempFolder dir;
    setenv("XDG_CONFIG_HOME", dir.Root().c_str(), 1);
    SetRegistryFactory(CreatePlatformRegistry);
    {
        auto reg = CreateRegistry(RootKey::CurrentUser);
        ASSERT_TRUE(reg->OpenKey("Software\\Quorrel Software\\veltrum", true));
        reg->WriteString("PdfReadCmd", "\"/usr/bin/reader\" \"%1\"");
        reg->WriteInteger("CustomPdfReadCmd", 1);
    }
    auto reg = CreateRegistry(RootKey::CurrentUser);
    ASSERT_TRUE(reg->OpenKey("Software\\Quorrel Software\\veltrum", false));
    EXPECT_EQ(reg->ReadString("PdfReadCmd"), "\"/usr/bin/reader\" \"%1\"");
    EXPECT_EQ(reg->ReadInteger("CustomPdfReadCmd"), 1);
    std::string text = ReadFile(dir.Path("veltrum/registry.reg"));
    EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Quorrel Software\\veltrum]"), std::string::npos) << text;
    EXPECT_NE(text.find("\"CustomPdfReadCmd\"=dword:00000001"), std::string::npos) << text;
    std::size_t files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.Path("veltrum"))) (void)e, ++files;
    EXPECT_EQ(files, 1u) << "the store is replaced in one step, no temporary file left";
    InstallMemoryRegistry();
    unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
