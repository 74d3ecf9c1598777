// The file buffer on real files in a scratch folder: reads in pieces of any
// size, patches and appends, the early copy and announced changes, an input
// changed meanwhile, and the target replaced in one step.
#include "io/Fileaccess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Exception.h"
#include "syntax/Lexer.h"
#include "tests/unit/test_support.h"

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

// Bytes that differ at every position of a page, so a read from the wrong
// place shows.
std::string Pattern(int size) {
    std::string bytes;
    for (int i = 0; i < size; ++i) bytes += static_cast<char>((i * 7 + i / 4096) & 0xFF);
    return bytes;
}

// Everything the buffer shows, walked run by run as the scanner does; each
// run checked against expected and, with views, against the view's edge.
void ExpectRunsShow(FullyBufferedFileAccess& buffer, const std::string& expected, int32_t loaded, int64_t viewSize) {
    ASSERT_EQ(buffer.Size(), static_cast<int32_t>(expected.size()));
    for (int32_t p = 0; p < buffer.Size();) {
        int32_t length = 0;
        const char* run = buffer.Run(p, length);
        ASSERT_GT(length, 0);
        ASSERT_LE(p + length, buffer.Size());
        if (viewSize > 0 && p < loaded) {
            ASSERT_EQ(p / viewSize, (p + length - 1) / viewSize) << "run crosses a view";
        }
        // Reads elsewhere do not move the run's bytes away.
        EXPECT_EQ(buffer.ByteAt(0), expected[0]);
        EXPECT_EQ(buffer.Substring(buffer.Size() / 2, buffer.Size() / 2 + 3), expected.substr(expected.size() / 2, 3));
        ASSERT_EQ(std::string(run, static_cast<std::size_t>(length)), expected.substr(static_cast<std::size_t>(p), static_cast<std::size_t>(length)))
            << "run at " << p;
        p += length;
    }
}

// The input read in pieces the system chooses, or of one page each: reads,
// runs, patches and appended bytes read back as a plain copy of the bytes
// does, and save so.
TEST(FileAccess, ReadInPiecesOfAnySizeShowsAndSavesAsACopy) {
    for (int64_t viewSize : {int64_t(0), int64_t(4096)}) {
        SCOPED_TRACE(viewSize);
        TempFolder dir;
        std::string expected = Pattern(3 * 4096 + 100);
        const int32_t loaded = static_cast<int32_t>(expected.size());
        FullyBufferedFileAccess buffer(viewSize);
        buffer.Load(dir.Write("in.pdf", expected));
        ExpectRunsShow(buffer, expected, loaded, viewSize);
        EXPECT_EQ(buffer.Substring(4090, 4102), expected.substr(4090, 12)) << "across a view's edge";
        // Long runs (read whole), from a view's middle, up to the input's end.
        EXPECT_EQ(buffer.Substring(10, 9000), expected.substr(10, 8990));
        EXPECT_EQ(buffer.Substring(3000, loaded), expected.substr(3000));
        EXPECT_EQ(buffer.PeekByte(2 * 4096), expected[2 * 4096]);

        // Renames of 5 bytes: alone, across a view's edge, overlapping and
        // touching earlier ones, at the very start; then across the end of
        // the input into appended bytes.
        buffer.Append(std::string("\0tail\0", 6));
        expected += std::string("\0tail\0", 6);
        struct Edit {
            int32_t at;
            const char* text;
        };
        for (Edit edit : {Edit{100, "NoImg"}, Edit{4094, "NoImg"}, Edit{102, "ABCDE"}, Edit{107, "FGHIJ"},
                          Edit{95, "vwxyz"}, Edit{0, "%PDF!"}, Edit{loaded - 2, "ACROS"}}) {
            buffer.Overwrite(edit.at, edit.text);
            expected.replace(static_cast<std::size_t>(edit.at), 5, edit.text);
            EXPECT_EQ(buffer.Substring(10, 9000), expected.substr(10, 8990)) << "a long run with the patches";
            // A patch is a run of its own, also where it spans a view's edge.
            ExpectRunsShow(buffer, expected, loaded, 0);
            EXPECT_EQ(buffer.ByteAt(edit.at + 4), edit.text[4]);
        }
        std::string out = dir.Path("out.pdf");
        buffer.Save(out);
        EXPECT_EQ(ReadFile(out), expected);
        EXPECT_EQ(ReadFile(dir.Path("in.pdf")), Pattern(loaded)) << "the input is untouched";
        EXPECT_EQ(dir.Entries(), 2u);
    }
}

// Two readers of one document, each keeping the run it last had: a read of
// the one elsewhere, or an append, never changes the bytes the other sees.
TEST(FileAccess, ReadersOfOneDocumentKeepTheirBytes) {
    for (int64_t viewSize : {int64_t(0), int64_t(4096)}) {
        SCOPED_TRACE(viewSize);
        TempFolder dir;
        const std::string expected = Pattern(64 * 1024);
        FullyBufferedFileAccess buffer(viewSize);
        buffer.Load(dir.Write("in.pdf", expected));
        syntax::DocumentBytes first(buffer), second(buffer);
        for (int32_t p : {10, 40000, 20000, 63000, 100}) {
            ASSERT_EQ(first.At(p), static_cast<unsigned char>(expected[static_cast<std::size_t>(p)]));
            const int32_t elsewhere = p < 32768 ? p + 30000 : p - 30000;
            ASSERT_EQ(second.At(elsewhere), static_cast<unsigned char>(expected[static_cast<std::size_t>(elsewhere)]));
            // The first reader again, inside the run it had.
            EXPECT_EQ(first.At(p + 1), static_cast<unsigned char>(expected[static_cast<std::size_t>(p + 1)])) << p;
        }
        buffer.Append("tail");
        syntax::DocumentBytes tail(buffer);
        EXPECT_EQ(tail.At(buffer.Size() - 4), 't');
        buffer.Append(std::string(1 << 20, 'x'));  // the appended block moves
        EXPECT_EQ(tail.At(buffer.Size() - 4 - (1 << 20) + 1), 'a');
    }
}

// Reads told ahead (the walk's object headers) show the same bytes as any
// other read: in the order told, again out of it, on past the block read
// ahead, at positions never told, and again in later passes; the save is the
// same too.
TEST(FileAccess, ReadsToldAheadShowTheSameBytes) {
    TempFolder dir;
    const std::string expected = Pattern(600 * 1000);
    FullyBufferedFileAccess buffer(0);
    buffer.Load(dir.Write("in.pdf", expected));
    std::vector<int32_t> positions;
    for (int32_t p = 7; p < buffer.Size(); p += 997) positions.push_back(p);
    buffer.WillRead(positions);
    syntax::DocumentBytes bytes(buffer);
    auto expectFrom = [&](int32_t from, int32_t count) {
        for (int32_t p = from; p < std::min(from + count, buffer.Size()); ++p)
            ASSERT_EQ(bytes.At(p), static_cast<unsigned char>(expected[static_cast<std::size_t>(p)])) << p;
    };
    for (std::size_t i = 0; i < positions.size(); ++i) {
        expectFrom(positions[i], 200);
        if (i % 50 == 10) expectFrom(positions[i - 5], 50);      // back again
        if (i % 50 == 20) expectFrom(positions[i] + 500, 3000);  // on past the block
        if (i % 50 == 30) expectFrom(positions[i] + 1100, 10);   // never told
    }
    expectFrom(buffer.Size() - 300, 300);
    // Later passes over the same objects, from the end and both readers at
    // once: the bytes read the first time are kept and handed out again.
    syntax::DocumentBytes other(buffer);
    for (std::size_t i = positions.size(); i-- > 0;) {
        expectFrom(positions[i], 1500);
        const int32_t p = positions[positions.size() - 1 - i];
        ASSERT_EQ(other.At(p), static_cast<unsigned char>(expected[static_cast<std::size_t>(p)])) << p;
    }
    expectFrom(buffer.Size() - 300, 300);
    buffer.Overwrite(positions[3], "NoImg");
    buffer.Save(dir.Path("out.pdf"));
    std::string changed = expected;
    changed.replace(static_cast<std::size_t>(positions[3]), 5, "NoImg");
    EXPECT_EQ(ReadFile(dir.Path("out.pdf")), changed);
}

// Where the kernel refuses to copy between two file systems the bytes are
// read and written.
TEST(FileAccess, CopiesAcrossFileSystems) {
    if (!std::filesystem::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
    TempFolder dir;
    std::string in = "/dev/shm/veltrum-test-" + std::to_string(getpid()) + ".pdf";
    std::string bytes = Pattern(5 * 4096 + 7);
    WriteFile(in, bytes);
    FullyBufferedFileAccess buffer(4096);
    buffer.Load(in);
    buffer.Expect(4093, "NoImg");  // read and changed before the kernel is asked
    buffer.Overwrite(4093, "NoImg");
    buffer.Append("+update");
    buffer.Save(dir.Path("out.pdf"));
    std::filesystem::remove(in);
    bytes.replace(4093, 5, "NoImg");
    EXPECT_EQ(ReadFile(dir.Path("out.pdf")), bytes + "+update");
}

// Another program cuts the input short or rewrites it while it is held: the
// reads go on without ending the process, and the save delivers nothing.
TEST(FileAccess, AnInputChangedMeanwhileIsNeverDelivered) {
    for (int64_t viewSize : {int64_t(0), int64_t(4096)}) {
        SCOPED_TRACE(viewSize);
        struct Change {
            const char* what;
            std::function<void(const std::string&)> apply;
        };
        const Change changes[] = {
            {"truncated", [](const std::string& path) { ASSERT_EQ(truncate(path.c_str(), 4096), 0); }},
            {"emptied", [](const std::string& path) { ASSERT_EQ(truncate(path.c_str(), 0), 0); }},
            {"rewritten in place",
             [](const std::string& path) {
                 std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
                 f.seekp(5000);
                 f << "changed";
                 f.close();
                 // A later modification time than the one the run saw, as a
                 // write a moment later has.
                 struct timespec times[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
                 ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
             }},
        };
        for (const Change& change : changes) {
            SCOPED_TRACE(change.what);
            TempFolder dir;
            std::string in = dir.Write("in.pdf", Pattern(4 * 4096));
            FullyBufferedFileAccess buffer(viewSize);
            buffer.Load(in);
            change.apply(in);
            // Every byte of the document read as the engine reads, after the change.
            std::string seen;
            for (int32_t p = 0; p < buffer.Size();) {
                int32_t length = 0;
                const char* run = buffer.Run(p, length);
                seen.append(run, static_cast<std::size_t>(length));
                p += length;
            }
            EXPECT_EQ(seen.size(), 4u * 4096);
            EXPECT_EQ(buffer.ByteAt(3 * 4096 + 1), seen[3 * 4096 + 1]);
            buffer.Append("+update");
            std::string out = dir.Path("out.pdf");
            EXPECT_EQ(ExceptionText([&] { buffer.Save(out); }),
                      "The file \"" + in + "\" was changed by another program while Veltrum read it; nothing was written.");
            EXPECT_FALSE(std::filesystem::exists(out));
            EXPECT_EQ(dir.Entries(), 1u) << "no temporary file left";
        }
    }
}

// The copy started before the engine is done: the save delivers what a save
// without it does; a copy that is not saved, or saved under another name,
// leaves nothing behind.
TEST(FileAccess, ACopyStartedEarlyDeliversTheSameOrNothing) {
    // Over 8 MiB, so that the copy takes several steps.
    const std::string original = Pattern(9 * 1024 * 1024 + 13);
    struct Case {
        const char* name;
        const char* started;  // the name given to StartSave ("" for the input)
        const char* saved;    // the name given to Save (nullptr: not saved; "" the input)
    } cases[] = {
        {"saved as started", "out.pdf", "out.pdf"},
        {"not saved", "out.pdf", nullptr},
        {"saved under another name", "other.pdf", "out.pdf"},
        {"the input as its own target", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        const std::string in = dir.Write("in.pdf", original);
        auto path = [&](const char* name) { return *name ? dir.Path(name) : in; };
        std::string expected = original;
        {
            FullyBufferedFileAccess buffer;
            buffer.Load(in);
            buffer.StartSave(path(c.started));
            for (int32_t at : {0, 4093, 8 * 1024 * 1024 - 2, buffer.Size() - 5}) {
                buffer.Overwrite(at, "NoImg");
                expected.replace(static_cast<std::size_t>(at), 5, "NoImg");
            }
            buffer.Append("+update");
            expected += "+update";
            if (c.saved) buffer.Save(path(c.saved));
        }
        if (c.saved) {
            EXPECT_EQ(ReadFile(path(c.saved)), expected);
        }
        if (!c.saved || std::string(c.saved) != c.started) {
            EXPECT_FALSE(std::filesystem::exists(path(c.started)));
        }
        if (!c.saved || *c.saved) {
            EXPECT_EQ(ReadFile(in), original) << "the input is untouched";
        }
        EXPECT_EQ(dir.Entries(), c.saved && *c.saved ? 2u : 1u) << "no temporary file left";
    }
}

// Changes announced before they are made: the copy may write them as it
// goes. The save delivers exactly what was made, whichever announcements the
// copy knew of in time, and a copy that waits for announcements never hangs.
TEST(FileAccess, AnnouncedChangesAreDeliveredAsMade) {
    // Several pieces of the copy (1 MiB each), a change across the edge of two.
    const int32_t size = 3 * 1024 * 1024 + 17;
    const std::string original = Pattern(size);
    struct Change {
        int32_t at;
        const char* announced;  // nullptr: none
        const char* made;       // nullptr: none
    };
    const Change changes[] = {
        {100, "NoImg", "NoImg"},
        {1024 * 1024 - 2, "NoImg", "NoImg"},      // across two pieces
        {5000, "NoImg", nullptr},                 // never made (as a glyph image's)
        {9000, "NoImg", "Other"},                 // made otherwise
        {2 * 1024 * 1024, nullptr, "NoImg"},      // made unannounced
        {2 * 1024 * 1024 + 5, "NoImg", "NoImg"},  // touches the one before: one patch of both
        {size - 5, "NoImg", "NoImg"},             // the input's last bytes
    };
    enum Timing { BeforeTheCopy, WhileItRuns, Followed, FollowedNotToTheEnd, NoEarlyCopy, NotSaved };
    for (Timing timing : {BeforeTheCopy, WhileItRuns, Followed, FollowedNotToTheEnd, NoEarlyCopy, NotSaved}) {
        SCOPED_TRACE(timing);
        TempFolder dir;
        const std::string in = dir.Write("in.pdf", original);
        const std::string out = dir.Path("out.pdf");
        std::string expected = original;
        {
            FullyBufferedFileAccess buffer;
            buffer.Load(in);
            const bool follow = timing == Followed || timing == FollowedNotToTheEnd || timing == NoEarlyCopy || timing == NotSaved;
            if (follow) buffer.ExpectFrom(0);
            if (timing != BeforeTheCopy && timing != NoEarlyCopy) buffer.StartSave(out);
            for (const Change& change : changes) {
                if (change.announced) buffer.Expect(change.at, change.announced);
                if (follow && (timing != FollowedNotToTheEnd || change.at < 2 * 1024 * 1024))
                    buffer.ExpectFrom(change.at + 5);
            }
            if (timing == Followed) buffer.ExpectFrom(size);
            if (timing == BeforeTheCopy) buffer.StartSave(out);
            for (const Change& change : changes) {
                if (!change.made) continue;
                buffer.Overwrite(change.at, change.made);
                expected.replace(static_cast<std::size_t>(change.at), 5, change.made);
            }
            buffer.Append("+update");
            expected += "+update";
            if (timing != NotSaved) buffer.Save(out);
        }
        if (timing != NotSaved) {
            EXPECT_EQ(ReadFile(out), expected);
        }
        EXPECT_EQ(ReadFile(in), original) << "the input is untouched";
        EXPECT_EQ(dir.Entries(), timing != NotSaved ? 2u : 1u) << "no temporary file left";
    }
}

mode_t ModeOf(const std::string& path) {
    struct stat st;
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// A replaced target keeps its permissions; a new one gets a new file's; a
// target that is a link stays a link to the file that now holds the output.
TEST(FileAccess, TheTargetKeepsWhatItHad) {
    TempFolder dir;
    std::string in = dir.Write("in.pdf", "document");
    auto save = [&](const std::string& target) {
        FullyBufferedFileAccess buffer;
        buffer.Load(in);
        buffer.Append("+update");
        buffer.Save(target);
    };

    std::string priv = dir.Write("private.pdf", "old");
    chmod(priv.c_str(), 0600);
    save(priv);
    EXPECT_EQ(ReadFile(priv), "document+update");
    EXPECT_EQ(ModeOf(priv), 0600u);

    std::string shared = dir.Write("shared.pdf", "old");
    chmod(shared.c_str(), 0664);
    save(shared);
    EXPECT_EQ(ModeOf(shared), 0664u);

    mode_t mask = umask(0);
    umask(mask);
    std::string fresh = dir.Path("fresh.pdf");
    save(fresh);
    EXPECT_EQ(ModeOf(fresh), 0666u & ~mask);

    // A relative link into a subfolder, and a link to it in turn.
    std::filesystem::create_directory(dir.Path("real"));
    std::string real = dir.Write("real/target.pdf", "old");
    chmod(real.c_str(), 0640);
    std::filesystem::create_symlink("real/target.pdf", dir.Path("link.pdf"));
    std::filesystem::create_symlink(dir.Path("link.pdf"), dir.Path("link2.pdf"));
    save(dir.Path("link2.pdf"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.Path("link.pdf")));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.Path("link2.pdf")));
    EXPECT_EQ(ReadFile(real), "document+update");
    EXPECT_EQ(ModeOf(real), 0640u);
    // A link to a file that does not exist yet: the file is made where it points.
    std::filesystem::create_symlink("real/new.pdf", dir.Path("dangling.pdf"));
    save(dir.Path("dangling.pdf"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.Path("dangling.pdf")));
    EXPECT_EQ(ReadFile(dir.Path("real/new.pdf")), "document+update");

    // The input as its own target, through a link.
    std::filesystem::create_symlink("in.pdf", dir.Path("in-link.pdf"));
    save(dir.Path("in-link.pdf"));
    EXPECT_EQ(ReadFile(in), "document+update");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.Path("in-link.pdf")));
    std::size_t files = 0;
    for (auto& e : std::filesystem::recursive_directory_iterator(dir.Root()))
        files += e.path().filename().string().find("veltrum-") != std::string::npos;
    EXPECT_EQ(files, 0u) << "no temporary file left";
}

}  // namespace
