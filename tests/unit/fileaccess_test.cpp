#include "main_tool/Fileaccess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Exception.h"
#include "test_support.h"

namespace {

TEST(FileAccess, RoundTripsFilesAroundTheTransferBlock) {
    TempFolder dir;
    for (int size : {0, 1, 4095, 4096, 4097, FullyBufferedFileAccess::TransferBlockSize + 1}) {
        std::string bytes;
        for (int i = 0; i < size; ++i) bytes += static_cast<char>((i * 7 + 3) & 0xFF);
        std::string in = dir.Write("in.bin", bytes);
        FullyBufferedFileAccess buffer;
        buffer.Load(in);
        ASSERT_EQ(buffer.Size(), size);
        buffer.Save(dir.Path("out.bin"));
        EXPECT_EQ(ReadFile(dir.Path("out.bin")), bytes) << size;
        EXPECT_EQ(dir.Entries(), 2u) << "no temporary file left beside the output";
    }
}

TEST(FileAccess, ByteAtAndOverwriteCheckTheirBounds) {
    TempFolder dir;
    FullyBufferedFileAccess buffer;
    buffer.Load(dir.Write("a", "abcde"));
    EXPECT_EQ(ExceptionText([&] { buffer.ByteAt(-1); }), "IndexOutOfBounds");
    EXPECT_EQ(ExceptionText([&] { buffer.ByteAt(5); }), "IndexOutOfBounds");
    EXPECT_EQ(buffer.ByteAt(4), 'e');
    // A write running off the end replaces what fits, then fails.
    EXPECT_EQ(ExceptionText([&] { buffer.Overwrite(3, "XYZUV"); }), "IndexOutOfBounds");
    EXPECT_EQ(buffer.Size(), 5);
    EXPECT_EQ(buffer.Substring(0, 5), "abcXY");
    EXPECT_EQ(buffer.Substring(2, 2), "");
    buffer.Overwrite(0, "");
    EXPECT_EQ(buffer.Substring(0, 5), "abcXY");
}

TEST(FileAccess, AppendKeepsNulBytesAndExtendsTheRange) {
    TempFolder dir;
    FullyBufferedFileAccess buffer;
    buffer.Load(dir.Write("a", "xy"));
    buffer.Append(std::string("\0a\0", 3));
    EXPECT_EQ(buffer.Size(), 5);
    EXPECT_EQ(buffer.ByteAt(4), '\0');
    EXPECT_EQ(buffer.ByteAt(3), 'a');
    EXPECT_EQ(buffer.Substring(1, 4), std::string("y\0a", 3));
    buffer.Overwrite(1, "YZ");  // across the loaded and the appended bytes
    buffer.Save(dir.Path("b"));
    EXPECT_EQ(ReadFile(dir.Path("b")), std::string("xYZa\0", 5));
}

TEST(FileAccess, EmptyFileLoadsAndSaves) {
    TempFolder dir;
    FullyBufferedFileAccess buffer;
    buffer.Load(dir.Write("empty", ""));
    EXPECT_EQ(buffer.Size(), 0);
    EXPECT_EQ(ExceptionText([&] { buffer.ByteAt(0); }), "IndexOutOfBounds");
    buffer.Save(dir.Path("out"));
    EXPECT_TRUE(std::filesystem::exists(dir.Path("out")));
    EXPECT_EQ(ReadFile(dir.Path("out")), "");
}

TEST(FileAccess, FileErrorsNameTheFile) {
    TempFolder dir;
    FullyBufferedFileAccess buffer;
    std::string missing = dir.Path("missing.pdf");
    EXPECT_EQ(ExceptionText([&] { buffer.Load(missing); }).rfind("Cannot open file \"" + missing + "\". ", 0), 0u);
    buffer.Load(dir.Write("a", "abc"));
    std::string bad = dir.Path("no/such/folder/out.pdf");
    EXPECT_EQ(ExceptionText([&] { buffer.Save(bad); }).rfind("Cannot create file \"" + bad + "\". ", 0), 0u);
}

TEST(FileAccess, SavingOverTheLoadedFileReplacesItWhole) {
    TempFolder dir;
    std::string path = dir.Write("doc.pdf", "original");
    FullyBufferedFileAccess buffer;
    buffer.Load(path);
    buffer.Append("+update");
    buffer.Save(path);
    EXPECT_EQ(ReadFile(path), "original+update");
}

}  // namespace
