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
#include "tests/unit/test_support.h"

namespace {

// Quotes switch grouping on and off inside an argument instead of ending it: ab"c d"e becomes the
// single argument "abc de". A pair of quotes with nothing between them still makes an argument, an
// unclosed quote runs to the end of the line, and backslashes in paths stay as they are.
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

// One table drives both conversions, so they have to agree on which texts are numbers. Surrounding
// blanks and leading zeros are accepted, and 0000012345 is read as decimal 12345. Anything outside
// 32 bits is refused, not wrapped: 2147483647 passes, 2147483648 does not.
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
        // No valid row has the value -1, so a result of -1 can only be the default. A new row for
        // -1 would blur that.
        EXPECT_EQ(conv::StrToIntDef(c.text, -1), c.valid ? c.value : -1) << c.text;
        if (c.valid) {
            EXPECT_EQ(conv::StrToInt(c.text), c.value);
        } else {
            try {
                conv::StrToInt(c.text);
                // Reached only when StrToInt returns instead of throwing; without it a wrongly
                // accepted text would pass unnoticed.
                ADD_FAILURE() << c.text;
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(), "'" + c.text + "' is not a valid integer value");
            }
        }
    }
    // The explicit length 7 is needed because the text starts with a NUL, at which a plain C
    // string would end. Trim has to remove that NUL along with the blanks and line ends.
    EXPECT_EQ(conv::Trim(std::string("\0\t x \r\n", 7)), "x");
}

// The operations both stores share, run against the in-memory store.
TEST(Registry, OpenReadWriteAndDeleteFollowTheRegistryRules) {
    // Has to come before CreateRegistry, which gets its object from the installed factory.
    InstallMemoryRegistry();
    auto reg = CreateRegistry(RootKey::CurrentUser);
    // The second argument decides whether a missing key is created: false reports failure, and
    // true on the next line makes the key.
    EXPECT_FALSE(reg->OpenKey("Software\\A", false));
    ASSERT_TRUE(reg->OpenKey("Software\\A", true));
    reg->WriteString("Text", "value");
    reg->WriteInteger("Flag", 1);
    EXPECT_TRUE(reg->ValueExists("TEXT"));  // names ignore letter case
    EXPECT_EQ(reg->ReadString("text"), "value");
    EXPECT_EQ(reg->ReadString("missing"), "");
    EXPECT_EQ(reg->ReadInteger("Flag"), 1);
    // Reading with the wrong type throws in both directions. A missing value throws only for
    // integers; the missing string above was read without an exception.
    EXPECT_EQ(ExceptionText([&] { reg->ReadString("Flag"); }), "Invalid data type for 'Flag'");
    EXPECT_EQ(ExceptionText([&] { reg->ReadInteger("Text"); }), "Invalid data type for 'Text'");
    EXPECT_EQ(ExceptionText([&] { reg->ReadInteger("missing"); }), "Failed to get data for 'missing'");
    // Relative paths start at the open key; a leading backslash at the root.
    ASSERT_TRUE(reg->CreateKey("verb\\command"));
    // CreateKey also made the intermediate key "verb" and left Software\A open, which is why
    // "verb" is still found relative to it.
    EXPECT_TRUE(reg->KeyExists("verb"));
    EXPECT_TRUE(reg->KeyExists("\\Software\\A\\verb\\command"));
    ASSERT_TRUE(reg->OpenKey("verb", false));
    EXPECT_TRUE(reg->KeyExists("command"));
    // With no key open, relative paths start at the root, so the calls below spell out the whole
    // path from Software.
    reg->CloseKey();
    // Deleting a key takes its subkeys along; a second delete finds nothing and returns false.
    EXPECT_TRUE(reg->DeleteKey("Software\\A\\verb"));
    EXPECT_FALSE(reg->KeyExists("Software\\A\\verb\\command"));
    EXPECT_FALSE(reg->DeleteKey("Software\\A\\verb"));
    // A read-only opening cannot write.
    ASSERT_TRUE(reg->OpenKeyReadOnly("Software\\A"));
    EXPECT_EQ(ExceptionText([&] { reg->WriteString("Text", "x"); }), "Failed to set data for 'Text'");
}

TEST(Registry, TheLinuxSettingsFileKeepsValuesAcrossObjects) {
    TempFolder dir;
    // Points the settings file into the temporary folder, so the test does not touch the user's
    // own settings. It has to be set before the first registry object is created.
    setenv("XDG_CONFIG_HOME", dir.Root().c_str(), 1);
    SetRegistryFactory(CreatePlatformRegistry);
    {
        // The inner scope destroys this object before the second one is created, so the values
        // must outlive the object that wrote them.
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
    // Integers are stored as eight hexadecimal digits, so 1 appears as 00000001.
    EXPECT_NE(text.find("\"CustomPdfReadCmd\"=dword:00000001"), std::string::npos) << text;
    std::size_t files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.Path("veltrum"))) (void)e, ++files;
    EXPECT_EQ(files, 1u) << "the store is replaced in one step, no temporary file left";
    // Later tests get the in-memory store again, not a file in a folder that goes away with this
    // test.
    InstallMemoryRegistry();
    unsetenv("XDG_CONFIG_HOME");
}

TEST(Registry, UnreadableLinesOfTheTextFormAreSkippedAndNamed) {
    const std::string text =
        "REGEDIT4\n"
        "; a comment\n"
        "[HKEY_CURRENT_USER\\Software\\Quorrel Software\\veltrum]\n"  // 3
        "\"CustomPdfReadCmd\"=dword:\n"                                 // 4: no number
        "\"ReplaceObject\"=\"none\"\n"                                  // 5
        "garbage\n"                                                     // 6
        "\"A\"=dword:123456789\n"                                       // 7: nine digits
        "\"B\"=dword:12x\n"                                             // 8
        "\"C\"=\"unterminated\n"                                        // 9
        "\"D\"=\"x\" trailing\n"                                        // 10
        "\"E\"=dword:0000002a\r\n"                                      // 11
        "@=\"default\"\n"                                               // 12
        "[HKEY_NOWHERE\\Key]\n"                                         // 13: unknown root
        "\"F\"=\"inside an unknown key\"\n"                             // 14: goes with its key
        "\"PdfReadCmd\"=\"reader %1\"\n";                               // 15
    RegistryStore store;
    std::vector<int> skipped;
    store.Deserialize(text, [&](int line) { skipped.push_back(line); });
    EXPECT_EQ(skipped, (std::vector<int>{4, 6, 7, 8, 9, 10, 13}));
    const char* key = "Software\\Quorrel Software\\veltrum";
    EXPECT_EQ(store.GetString(RootKey::CurrentUser, key, "ReplaceObject"), "none");
    EXPECT_EQ(store.GetString(RootKey::CurrentUser, key, ""), "default");
    EXPECT_FALSE(store.HasValue(RootKey::CurrentUser, key, "CustomPdfReadCmd"));
    EXPECT_FALSE(store.HasValue(RootKey::CurrentUser, key, "C"));
    EXPECT_FALSE(store.HasValue(RootKey::CurrentUser, key, "F"));
    // This value follows the unknown key's header, so it must not end up in the last key that was
    // readable.
    EXPECT_FALSE(store.HasValue(RootKey::CurrentUser, key, "PdfReadCmd"));
    auto reg = CreateStoreRegistry(std::make_shared<RegistryStore>(store), RootKey::CurrentUser, KeyRead);
    ASSERT_TRUE(reg->OpenKeyReadOnly(key));
    // The digits are hexadecimal: 2a is 2 * 16 + 10 = 42. The line also ends in \r\n, so the
    // carriage return must not spoil the number.
    EXPECT_EQ(reg->ReadInteger("E"), 42);
}

TEST(Registry, AMalformedLineInTheLinuxSettingsFileIsNamedAndKept) {
    TempFolder dir;
    setenv("XDG_CONFIG_HOME", dir.Root().c_str(), 1);
    SetRegistryFactory(CreatePlatformRegistry);
    std::filesystem::create_directories(dir.Path("veltrum"));
    std::string file = dir.Write("veltrum/registry.reg",
                                 "[HKEY_CURRENT_USER\\Software\\Quorrel Software\\veltrum]\n"
                                 "\"CustomPdfReadCmd\"=dword:\n"
                                 "\"ReplaceObject\"=\"tgraybox\"\n");
    // Capturing starts before the first object is created, so the text covers both passes of the
    // loop.
    testing::internal::CaptureStderr();
    std::string value;
    for (int i = 0; i < 2; ++i) {  // a run makes many registry objects
        auto reg = CreateRegistry(RootKey::CurrentUser);
        ASSERT_TRUE(reg->OpenKey("Software\\Quorrel Software\\veltrum", false));
        EXPECT_FALSE(reg->ValueExists("CustomPdfReadCmd"));
        value = reg->ReadString("ReplaceObject");
        // Only the second pass writes, so both objects have opened the key before the file is
        // changed.
        if (i == 1) reg->WriteString("PdfReadCmd", "reader %1");
    }
    std::string note = testing::internal::GetCapturedStderr();
    EXPECT_EQ(value, "tgraybox");
    // Comparing the whole output shows that the note appears once, although two objects were
    // created.
    EXPECT_EQ(note, file + ":2: this line cannot be read and is skipped\n");
    // Written again, the file keeps the line as a comment, also after a further write.
    CreateRegistry(RootKey::CurrentUser)->CreateKey("Software\\Other");
    std::string text = ReadFile(file);
    // The search text spans a full line, from line break to line break. After two writes the
    // prefix must still stand once before the original text, not be added again each time.
    EXPECT_NE(text.find("\n; could not be read, kept as written: \"CustomPdfReadCmd\"=dword:\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("\"PdfReadCmd\"=\"reader %1\""), std::string::npos) << text;
    InstallMemoryRegistry();
    unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
