// Checks the Windows platform layer against the real API (run under Wine by
// platform.test.sh): the registry object, the file stream and the file and
// process helpers. Prints one line per failed check and exits 1 after any.
//
//   veltrum_platformcheck WORKDIR       runs the checks; WORKDIR is an empty
//                                       folder in Windows form
//   veltrum_platformcheck --args ...    prints each argument on its own line
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Crypto.h"
#include "platform/Exception.h"
#include "platform/FileStream.h"
#include "platform/InputFile.h"
#include "platform/Platform.h"
#include "platform/Registry.h"

namespace {

// Raised by Check and by the catch in main. It picks both the closing line and the exit code.
int failures = 0;

// A failed check is printed and counted but does not stop the run, so code after a check must cope
// with the state the failure leaves.
void Check(bool ok, const std::string& what) {
    if (ok) return;
    std::printf("FAIL: %s\n", what.c_str());
    ++failures;
}

// Both parameters share T, so calls that mix an int literal with an int64_t result name the type
// themselves, as in CheckEq<int64_t>(5000, in.Size(), ...). Without that, deduction finds two
// types and the call does not compile.
template <typename T>
void CheckEq(const T& expected, const T& actual, const std::string& what) {
    Check(expected == actual, what);
}

// The brackets make an empty text or a trailing space visible in the output.
void CheckText(const std::string& expected, const std::string& actual, const std::string& what) {
    Check(expected == actual, what + ": expected [" + expected + "], got [" + actual + "]");
}

// The message of the Exception that action throws; "(none)" when it throws none.
std::string Thrown(const std::function<void()>& action) {
    // Only Exception is turned into text; an exception of another type passes through to the
    // caller.
    try {
        action();
    } catch (const Exception& e) {
        return e.Message();
    }
    // No expected message equals this text, so an action that fails to throw shows up as an
    // ordinary mismatch in CheckText.
    return "(none)";
}

// Has no leading backslash, so it resolves from the root key only while the registry object has no
// key open. With a key open it would be looked up below that key; checks that need the root then
// put "\\" in front.
const std::string TestKey = "Software\\Veltrum platform check";

// Creates the test key and leaves it in place: CheckRegistryKeys and CheckRegistryAccess later
// rely on the key and on its "Text" value.
void CheckRegistryValues() {
    auto reg = CreateRegistry(RootKey::CurrentUser);
    Check(reg->OpenKey(TestKey, true), "OpenKey creates the test key");
    reg->WriteString("Text", "some text");
    reg->WriteString("Empty", "");
    // A negative number also shows that the sign survives being stored and read back.
    reg->WriteInteger("Number", -7);
    CheckText("some text", reg->ReadString("Text"), "ReadString");
    CheckText("some text", reg->ReadString("TEXT"), "value names ignore case");
    CheckText("", reg->ReadString("Empty"), "ReadString of an empty text");
    // An absent text reads like an empty one, whereas an absent integer throws (last row of the
    // table below). ValueExists is what tells absent from empty.
    CheckText("", reg->ReadString("Absent"), "ReadString of an absent value");
    CheckEq(-7, reg->ReadInteger("Number"), "ReadInteger");
    Check(reg->ValueExists("Number") && !reg->ValueExists("Absent"), "ValueExists");

    // Values written by other programs, in the types they use.
    HKEY key = nullptr;
    // A second handle to the same key, opened past the registry object, which keeps its own handle
    // open and must see the values set here.
    RegOpenKeyExA(HKEY_CURRENT_USER, TestKey.c_str(), 0, KEY_SET_VALUE, &key);
    const char expand[] = "%TEMP%\\x";
    // sizeof counts the terminating zero, which belongs to the stored size of a registry text.
    RegSetValueExA(key, "Expand", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(expand), sizeof expand);
    const char binary[] = "\x01\x02\x03\x04\x05";
    // The length is given as 5 because sizeof would add the literal's terminating zero. Five bytes
    // also match neither a text nor a 4-byte integer.
    RegSetValueExA(key, "Binary", 0, REG_BINARY, reinterpret_cast<const BYTE*>(binary), 5);
    // Three bytes store the letters without a terminator, so a reader must go by the stored size
    // and not look for a zero.
    RegSetValueExA(key, "Unterminated", 0, REG_SZ, reinterpret_cast<const BYTE*>("abc"), 3);
    // An empty name addresses the key's default value. The 8 bytes are seven letters and the
    // terminator.
    RegSetValueExA(key, "", 0, REG_SZ, reinterpret_cast<const BYTE*>("default"), 8);
    RegCloseKey(key);
    CheckText("%TEMP%\\x", reg->ReadString("Expand"), "REG_EXPAND_SZ reads as text, unexpanded");
    CheckText("abc", reg->ReadString("Unterminated"), "REG_SZ without its terminator");
    CheckText("default", reg->ReadString(""), "the default value");

    struct Case {
        const char* what;
        std::function<void()> action;
        std::string message;
    };
    // The actions capture reg by reference and run in the loop below, while reg is still alive.
    // Each message must name the value that was asked for.
    const Case cases[] = {
        {"ReadString of an integer", [&] { reg->ReadString("Number"); }, "Invalid data type for 'Number'"},
        {"ReadString of binary data", [&] { reg->ReadString("Binary"); }, "Invalid data type for 'Binary'"},
        {"ReadInteger of a text", [&] { reg->ReadInteger("Text"); }, "Invalid data type for 'Text'"},
        {"ReadInteger of binary data", [&] { reg->ReadInteger("Binary"); }, "Invalid data type for 'Binary'"},
        {"ReadInteger of an absent value", [&] { reg->ReadInteger("Absent"); }, "Failed to get data for 'Absent'"},
    };
    for (const Case& c : cases) CheckText(c.message, Thrown(c.action), c.what);
}

// Names and texts outside the system code page arrive whole, both ways: what
// the registry object writes, another program reads with the wide API, and
// the other way round.
void CheckRegistryUnicode() {
    const std::string name = "Читатель 読者";
    // The emoji lies outside the Basic Multilingual Plane: four bytes in UTF-8, a surrogate pair
    // in UTF-16. A conversion that handles only single 16-bit units would damage it.
    const std::string text = "\"C:\\Программы\\📄 reader.exe\" \"%1\"";
    const std::wstring wideName = L"Читатель 読者";
    const std::wstring wideText = L"\"C:\\Программы\\📄 reader.exe\" \"%1\"";
    auto reg = CreateRegistry(RootKey::CurrentUser);
    // The key lies below TestKey, so deleting TestKey at the end of CheckRegistryAccess removes it
    // too.
    Check(reg->OpenKey(TestKey + "\\Ключ 鍵", true), "OpenKey creates a key with a Cyrillic and CJK name");
    reg->WriteString(name, text);
    CheckText(text, reg->ReadString(name), "ReadString of a Unicode value");

    HKEY key = nullptr;
    std::wstring subkey = L"Software\\Veltrum platform check\\Ключ 鍵";
    Check(RegOpenKeyExW(HKEY_CURRENT_USER, subkey.c_str(), 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key) == ERROR_SUCCESS,
          "the key has its name");
    wchar_t data[256] = {};
    // Holds back one wchar_t of the zeroed buffer, 510 of 512 bytes, so data ends in a zero even
    // if the stored text came without one.
    DWORD size = sizeof data - sizeof(wchar_t);
    RegQueryValueExW(key, wideName.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
    Check(wideText == data, "the value holds the text as written");
    const std::wstring other = L"Отчёт 報告 📄";
    RegSetValueExW(key, L"Other", 0, REG_SZ, reinterpret_cast<const BYTE*>(other.c_str()),
                   static_cast<DWORD>((other.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    CheckText("Отчёт 報告 📄", reg->ReadString("Other"), "ReadString of a text another program wrote");
}

// Needs the key and the "Text" value left by CheckRegistryValues. The steps build on each other,
// since each successful OpenKey moves the point from which relative paths start.
void CheckRegistryKeys() {
    auto reg = CreateRegistry(RootKey::CurrentUser);
    Check(reg->OpenKey(TestKey, false), "OpenKey without creating an existing key");
    // Relative to the open key unless the path starts with a backslash.
    Check(reg->CreateKey("Sub\\Deeper"), "CreateKey, relative");
    Check(reg->KeyExists("Sub\\Deeper"), "KeyExists, relative");
    Check(reg->KeyExists("\\" + TestKey + "\\Sub"), "KeyExists, from the root");
    // From the root this means HKEY_CURRENT_USER\Sub, which is not the Sub just created below the
    // test key.
    Check(!reg->KeyExists("\\Sub"), "a leading backslash means the root");
    Check(!reg->OpenKey("Missing", false), "OpenKey without creating a missing key");
    // Also shows that the failed OpenKey before it left the test key open: "Sub" exists only
    // there.
    Check(reg->OpenKey("Sub", false), "OpenKey, relative");
    reg->WriteString("InSub", "x");
    Check(reg->OpenKey("Deeper", false), "OpenKey relative to the key opened last");
    // Puts a value two levels down, so that the DeleteKey below has to clear a subkey with content
    // of its own.
    reg->WriteInteger("InDeeper", 1);
    reg->CloseKey();
    Check(!reg->ValueExists("InDeeper"), "no value without an open key");
    CheckText("Failed to set data for 'Lost'", Thrown([&] { reg->WriteString("Lost", "x"); }),
              "WriteString without an open key");

    // CloseKey left no key open, so TestKey is again resolved from the root.
    Check(reg->OpenKey(TestKey, false), "reopen the test key");
    // The plain Windows RegDeleteKey refuses a key that has subkeys, so this passes only if the
    // subkeys are removed first.
    Check(reg->DeleteKey("Sub"), "DeleteKey of a key with subkeys and values");
    Check(!reg->KeyExists("Sub"), "the deleted key is gone");
    Check(!reg->DeleteKey("Sub"), "DeleteKey of a missing key");
    // An empty name could be taken for the open key itself; the ValueExists check that follows
    // shows its values survived.
    Check(!reg->DeleteKey(""), "DeleteKey of an empty name deletes nothing");
    Check(reg->ValueExists("Text"), "the open key keeps its values");

    reg->SetRootKey(RootKey::LocalMachine);
    // "Text" was found just before the root changed, so its absence now comes from the open key
    // being closed.
    Check(!reg->ValueExists("Text"), "SetRootKey closes the open key");
    Check(reg->KeyExists("Software\\Classes"), "KeyExists under HKEY_LOCAL_MACHINE");
    reg->SetRootKey(RootKey::ClassesRoot);
    Check(reg->KeyExists("exefile\\shell"), "KeyExists under HKEY_CLASSES_ROOT");
}

// Runs last of the registry checks, because it ends by deleting the test key that the others
// share.
void CheckRegistryAccess() {
    // A read-only object reads, and refuses every change.
    auto reader = CreateRegistry(RootKey::CurrentUser, KeyRead);
    Check(reader->OpenKey(TestKey, false), "OpenKey with KEY_READ");
    CheckText("some text", reader->ReadString("Text"), "ReadString with KEY_READ");
    CheckText("Failed to set data for 'Text'", Thrown([&] { reader->WriteString("Text", "changed"); }),
              "WriteString with KEY_READ");
    CheckText("Failed to create key New", Thrown([&] { reader->CreateKey("New"); }), "CreateKey with KEY_READ");
    CheckText("Failed to create key \\Software\\New", Thrown([&] { reader->CreateKey("\\Software\\New"); }),
              "CreateKey with KEY_READ from the root");
    // TestKey is open here, so the leading backslash is needed to name the path from the root.
    Check(!reader->OpenKey("\\" + TestKey + "\\New", true), "OpenKey with KEY_READ creates nothing");
    Check(!reader->DeleteKey("\\" + TestKey), "DeleteKey with KEY_READ deletes nothing");
    Check(reader->KeyExists("\\" + TestKey), "the key is still there");

    auto full = CreateRegistry(RootKey::CurrentUser);
    // The object itself was created with full access; only the key opened this way is read-only,
    // which the refused write then shows.
    Check(full->OpenKeyReadOnly(TestKey), "OpenKeyReadOnly");
    CheckText("Failed to set data for 'Number'", Thrown([&] { full->WriteInteger("Number", 1); }),
              "WriteInteger after OpenKeyReadOnly");
    Check(!full->OpenKeyReadOnly(TestKey + "\\Missing"), "OpenKeyReadOnly of a missing key");
    // With the test key still open, DeleteKey would look for TestKey below itself and find
    // nothing.
    full->CloseKey();
    Check(full->DeleteKey(TestKey), "DeleteKey of the test key");
    Check(!full->KeyExists(TestKey), "the test key is gone");
}

// If the open succeeds, the stream closes again when the lambda returns and the result is
// "(none)", so no handle is left to disturb later checks.
std::string ThrownByOpen(const std::string& path, FileStream::Mode mode) {
    return Thrown([&] { FileStream stream(path, mode); });
}

void CheckFiles(const std::string& dir) {
    const std::string file = dir + "\\data.bin";
    const std::string missing = dir + "\\missing.pdf";

    std::string data(5000, '\0');
    // The cast keeps the low byte, so the pattern runs through all 256 byte values, zero included,
    // before it repeats.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
    {
        // The braces close this stream before the file is opened for reading; the writer and the
        // readers below must not overlap.
        FileStream out(file, FileStream::Create);
        CheckEq<int64_t>(5000, out.Write(data.data(), 5000), "Write count");
        Check(out.Flush(), "Flush");
    }
    {
        FileStream in(file, FileStream::OpenRead);
        CheckEq<int64_t>(5000, in.Size(), "Size");
        // Larger than the file on purpose: a read of 6000 bytes must report the 5000 there are,
        // and not fail.
        std::string back(6000, 'x');
        CheckEq<int64_t>(5000, in.Read(&back[0], 6000), "Read count at the end");
        Check(back.substr(0, 5000) == data, "bytes read back");
        // Another reader may share the file; a writer may not.
        FileStream second(file, FileStream::OpenRead);
        // rfind with position 0 tests whether the text starts with the prefix. The reason after it
        // comes from the system and may vary, so it is not compared.
        Check(ThrownByOpen(file, FileStream::Create).rfind("Cannot create file \"" + file + "\". ", 0) == 0,
              "Create of a file open for reading");
    }

    std::string open = ThrownByOpen(missing, FileStream::OpenRead);
    std::string prefix = "Cannot open file \"" + missing + "\". ";
    // The size comparison demands at least one character of reason after the prefix.
    Check(open.rfind(prefix, 0) == 0 && open.size() > prefix.size(), "open error with a reason: " + open);
    Check(open.back() != '.' && open.back() != '\n', "the reason ends without a full stop: " + open);
    std::string create = ThrownByOpen(file, FileStream::CreateNew);
    Check(create.rfind("Cannot create file \"" + file + "\". ", 0) == 0, "CreateNew of an existing file: " + create);
    // Callers that build their own message ask for the reason after the catch.
    CheckText(create.substr(create.find("\". ") + 3), FileStream::LastErrorText(), "LastErrorText after the catch");
    Check(ThrownByOpen(dir, FileStream::OpenRead).rfind("Cannot open file", 0) == 0, "OpenRead of a folder");

    Check(platform::FileExists(file), "FileExists of a file");
    Check(!platform::FileExists(dir), "FileExists of a folder");
    Check(!platform::FileExists(missing), "FileExists of a missing file");

    // ReplaceFile puts the source in the target's place, over an existing file.
    const std::string source = dir + "\\new.tmp";
    { FileStream(source, FileStream::Create).Write("new", 3); }
    Check(platform::ReplaceFile(source, file), "ReplaceFile over an existing target");
    Check(!platform::FileExists(source), "ReplaceFile leaves no source");
    {
        FileStream in(file, FileStream::OpenRead);
        // The old target held 5000 bytes, so a size of 3 proves the content was exchanged.
        CheckEq<int64_t>(3, in.Size(), "the target holds the source's bytes");
    }
    Check(platform::DeleteFile(file) && !platform::FileExists(file), "DeleteFile");
    Check(!platform::DeleteFile(file), "DeleteFile of a missing file");
}

std::string ReadAll(const std::string& path) {
    FileStream in(path, FileStream::OpenRead);
    std::string bytes(static_cast<std::size_t>(in.Size()), '\0');
    // The count read is not looked at: after a short read the rest of bytes stays zero and shows
    // up when the caller compares.
    in.Read(&bytes[0], in.Size());
    return bytes;
}

// The mapped input in views of the smallest size, the system's copy into a
// new file, and replacing a target that keeps its attributes.
void CheckMapping(const std::string& dir) {
    const std::string file = dir + "\\mapped.bin";
    // View offsets must be multiples of this size, so the test derives its file size and patch
    // position from it instead of assuming a number.
    const int64_t view = platform::InputFile::Granularity();
    // Three full views and a short one: with a granularity of 65536 that is 196708 bytes, the last
    // view holding 100.
    std::string data(static_cast<std::size_t>(3 * view + 100), '\0');
    // i * 7 alone repeats every 256 bytes, so each 64 KiB block would look the same and a view
    // mapped at the wrong offset would pass. Adding i / 65536 shifts the pattern by one in each
    // block.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 65536);
    { FileStream(file, FileStream::Create).Write(data.data(), static_cast<int64_t>(data.size())); }

    {
        platform::InputFile whole(file, 0);
        Check(whole.Whole(), "a small file is mapped whole");
    }
    {
        // One byte is less than a view can be; the loop below checks that views end at multiples
        // of the granularity.
        platform::InputFile mapped(file, 1);
        Check(!mapped.Whole(), "a view size maps in views");
        CheckEq<int64_t>(static_cast<int64_t>(data.size()), mapped.Size(), "mapped Size");
        std::string seen;
        for (int64_t p = 0; p < mapped.Size();) {
            int64_t length = 0;
            const char* run = mapped.At(p, length, 0);
            // First and last byte must fall in the same view: with a view of 65536, p = 65536 and
            // length = 65536, the last byte is 131071 and both divide to 1.
            Check(run && length > 0 && p / view == (p + length - 1) / view, "a view ends at its edge");
            // The failure is already counted; without the break, a length of zero would repeat the
            // loop forever.
            if (!run || length <= 0) break;
            // A read through the other slot leaves this view in place.
            int64_t other = 0;
            const char* last = mapped.At(mapped.Size() - 1, other, 1);
            Check(last && *last == data.back(), "the other slot reads the last byte");
            // Copied only after the other slot was used, so a first view lost or remapped by that
            // call would show here.
            seen.append(run, static_cast<std::size_t>(length));
            p += length;
        }
        Check(seen == data, "views read the file");
        // No other program may change the file while it is mapped.
        Check(ThrownByOpen(file, FileStream::Create).rfind("Cannot create file", 0) == 0,
              "the mapped file cannot be opened for writing");

        Check(mapped.IsFile(file), "IsFile knows the file by its name");
        const std::string other = dir + "\\other.bin";
        { FileStream(other, FileStream::Create).Write(data.data(), 10); }
        Check(!mapped.IsFile(other), "IsFile tells another file");
        std::string reason;
        {
            const std::string stopped = dir + "\\stopped.tmp";
            FileStream out(stopped, FileStream::CreateNew);
            // Set before the copy starts, so the outcome does not depend on timing.
            std::atomic<bool> cancel{true};
            Check(!mapped.CopyInto(out, stopped, mapped.Size(), reason, &cancel), "a cancelled copy reports it");
        }
        // Comes after the block, since the stream must be closed before its file is deleted.
        platform::DeleteFile(dir + "\\stopped.tmp");
        const std::string copy = dir + "\\copy.tmp";
        {
            FileStream out(copy, FileStream::CreateNew);
            Check(mapped.CopyInto(out, copy, mapped.Size(), reason), "CopyInto");
            CheckEq<int64_t>(mapped.Size(), out.Size(), "CopyInto copies the whole file");
            // Straddles a view edge: with 65536 the five bytes cover 65534 to 65538, two before
            // the edge and three after.
            CheckEq<int64_t>(5, out.WriteAt(view - 2, "NoImg", 5), "WriteAt over the copy");
            // Starts exactly at the end, so it lengthens the file by three bytes; the expected
            // text below gets "end" appended for it.
            CheckEq<int64_t>(3, out.WriteAt(mapped.Size(), "end", 3), "WriteAt after the copy");
        }
        std::string expected = data;
        expected.replace(static_cast<std::size_t>(view - 2), 5, "NoImg");
        Check(ReadAll(copy) == expected + "end", "the copy holds the file, the patch and the end");
        Check(!mapped.Changed(), "an unchanged file is not Changed");
        // Must come before ReplaceFile, because the mapping holds the file against being written
        // or replaced.
        mapped.Close();
        // The mapped input as its own target, once it is closed.
        Check(platform::ReplaceFile(copy, file), "ReplaceFile over the closed input");
        Check(ReadAll(file) == expected + "end", "the input replaced");
    }

    // A hidden, read-only-free target stays hidden when it is replaced.
    const std::string hidden = dir + "\\hidden.pdf";
    { FileStream(hidden, FileStream::Create).Write("old", 3); }
    // Set after the stream has closed and before the replacement, whose source is an ordinary
    // visible file. A plain rename would bring the source's attributes along.
    SetFileAttributesA(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN);
    const std::string source = dir + "\\hidden.tmp";
    { FileStream(source, FileStream::CreateNew).Write("new", 3); }
    Check(platform::ReplaceFile(source, hidden), "ReplaceFile over a hidden target");
    Check(ReadAll(hidden) == "new", "the hidden target holds the new bytes");
    Check((GetFileAttributesA(hidden.c_str()) & FILE_ATTRIBUTE_HIDDEN) != 0, "the replaced target is still hidden");
    Check(!platform::FileExists(source), "ReplaceFile over a hidden target leaves no source");
    CheckText(hidden, platform::FinalTarget(hidden), "FinalTarget of a plain file");
}

void CheckProcess() {
    std::string temp = platform::TempDirectory();
    Check(!temp.empty() && temp.back() == '\\', "TempDirectory ends with a backslash: " + temp);
    DWORD attributes = GetFileAttributesA(temp.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit too, so a missing path would
    // pass as a folder without the first comparison.
    Check(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY), "TempDirectory exists");

    std::string exe = platform::ExecutablePath();
    const std::string name = "veltrum_platformcheck.exe";
    // The size test comes first because the unsigned subtraction would wrap for a path shorter
    // than the name.
    Check(exe.size() > name.size() && exe.compare(exe.size() - name.size(), name.size(), name) == 0,
          "ExecutablePath: " + exe);
    // The expected folder keeps its trailing backslash: "C:\\t\\veltrum_platformcheck.exe" gives
    // "C:\\t\\".
    CheckText(exe.substr(0, exe.size() - name.size()), platform::ExtractFilePath(exe), "ExtractFilePath");
    CheckText("C:", platform::ExtractFilePath("C:report.pdf"), "the drive colon is a delimiter");
    Check(!platform::IsPathDelimiter('/'), "the slash is no delimiter");

    // A child that ends at once: the wait does not time out, the handles close.
    platform::Process child;
    // Starts this same program through its --args branch, which prints and returns. The quotes
    // keep a path with spaces in one piece.
    Check(platform::StartProcess("\"" + exe + "\" --args", child), "StartProcess");
    if (child.handle) {
        Check(!platform::WaitTimedOut(child, 30000), "WaitTimedOut after the child ended");
        platform::CloseThreadHandle(child);
        platform::CloseProcessHandle(child);
        Check(child.handle == 0 && child.thread == 0, "handles cleared");
    }
    // A child that waits for its standard input (which never comes) is still
    // running after a short wait.
    platform::Process waiting;
    Check(platform::StartProcess("\"" + exe + "\" --sleep", waiting), "StartProcess of a waiting child");
    if (waiting.handle) {
        // The child sleeps for 60 seconds, so 200 milliseconds must run out first.
        Check(platform::WaitTimedOut(waiting, 200), "WaitTimedOut while the child runs");
        // Ends the child while its handle is still open, so it does not outlive the test. The
        // handle is stored as an integer, hence the cast.
        TerminateProcess(reinterpret_cast<HANDLE>(waiting.handle), 0);
        platform::CloseThreadHandle(waiting);
        platform::CloseProcessHandle(waiting);
    }
    platform::Process none;
    Check(!platform::StartProcess("\"C:\\no such folder\\reader.exe\" x", none), "StartProcess of a missing program");
    platform::ProcessMessages();
}

}  // namespace

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // High half first, so the byte 0x2b becomes "2b". The unsigned type keeps bytes from 0x80 up
    // from giving a negative index.
    for (unsigned char c : bytes) out += {digits[c >> 4], digits[c & 15]};
    return out;
}

// The ciphers and digests of encrypted documents, against published vectors:
// the same as the Linux unit tests check of libcrypto.
void CheckCrypto() {
    namespace crypto = platform::crypto;
    CheckText("900150983cd24fb0d6963f7d28e17f72", Hex(crypto::Md5("abc")), "MD5");
    CheckText("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", Hex(crypto::Sha256("abc")), "SHA-256");
    CheckText("cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7",
              Hex(crypto::Sha384("abc")), "SHA-384");
    CheckText("ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f",
              Hex(crypto::Sha512("abc")), "SHA-512");
    // RC4 XORs its key stream onto the input, so eight zero bytes come out as the bare key stream.
    CheckText("b2396305f03dc027", Hex(crypto::Rc4(std::string("\x01\x02\x03\x04\x05", 5), std::string(8, '\0'))),
              "RC4, 40-bit key");
    CheckText("bbf316e8d940af0ad3", Hex(crypto::Rc4("Key", "Plaintext")), "RC4, 3-byte key");
    // The key schedule walks the key bytes in a circle, so five bytes written twice set up the
    // same state as five bytes once.
    CheckText("b2396305f03dc027", Hex(crypto::Rc4(std::string("\x01\x02\x03\x04\x05\x01\x02\x03\x04\x05", 10),
                                                  std::string(8, '\0'))),
              "RC4, a 40-bit key repeated is the same key");
    CheckText("4543cb48deea40ac797757fb1333", Hex(crypto::Rc4("Secret", "Attack at dawn")), "RC4, 6-byte key");
    const std::string key(16, '\x2b'), iv(16, '\x01'), plain(32, 'p');
    const std::string sealed = crypto::AesCbcEncrypt(key, iv, plain);
    // 32 bytes are two whole blocks. Padding in the PKCS#7 manner would add a third and give 48,
    // so this shows that none is added.
    CheckEq<std::size_t>(32, sealed.size(), "AES-128 CBC keeps the length");
    CheckText(Hex(plain), Hex(crypto::AesCbcDecrypt(key, iv, sealed)), "AES-128 CBC round trip");
    // The lengths are spelled out because the initialization vector begins with a zero byte, at
    // which a string built from the bare literal would end.
    CheckText("f58c4c04d6e5f1ba779eabfb5f7bfbd6",
              Hex(crypto::AesCbcEncrypt(
                  std::string("\x60\x3d\xeb\x10\x15\xca\x71\xbe\x2b\x73\xae\xf0\x85\x7d\x77\x81\x1f\x35\x2c\x07"
                              "\x3b\x61\x08\xd7\x2d\x98\x10\xa3\x09\x14\xdf\xf4", 32),
                  std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f", 16),
                  std::string("\x6b\xc1\xbe\xe2\x2e\x40\x9f\x96\xe9\x3d\x7e\x11\x73\x93\x17\x2a", 16))),
              "AES-256 CBC (SP 800-38A)");
    // Two equal draws of 16 random bytes have a chance of 1 in 2^128, so equality means the
    // generator repeats itself.
    const std::string a = crypto::RandomBytes(16), b = crypto::RandomBytes(16);
    Check(a.size() == 16 && a != b, "random bytes");
}

int main(int argc, char** argv) {
    if (argc >= 2 && std::string(argv[1]) == "--args") {
        // Asks the platform layer instead of using argv, since its splitting of the command line
        // is what this mode lets a script examine.
        std::vector<std::string> args = platform::CommandLineArguments();
        for (std::size_t i = 1; i < args.size(); ++i) std::printf("[%s]\n", args[i].c_str());
        return 0;
    }
    // The long-running child that CheckProcess starts and then terminates.
    if (argc >= 2 && std::string(argv[1]) == "--sleep") {
        Sleep(60000);
        return 0;
    }
    if (argc != 2) {
        std::printf("usage: veltrum_platformcheck WORKDIR | --args ...\n");
        // Differs from 1, so a caller can tell wrong usage from failed checks.
        return 2;
    }
    try {
        auto cleanup = CreateRegistry(RootKey::CurrentUser);
        // Clears what an interrupted run may have left. The result is ignored because normally
        // there is no such key.
        cleanup->DeleteKey(TestKey);
        // The four registry checks must keep this order: the first creates the key and values the
        // later ones use, and the last deletes them.
        CheckRegistryValues();
        CheckRegistryUnicode();
        CheckRegistryKeys();
        CheckRegistryAccess();
        CheckFiles(argv[1]);
        CheckMapping(argv[1]);
        CheckProcess();
        CheckCrypto();
    } catch (const Exception& e) {
        // An Exception that no check expected skips all remaining checks, but is counted so that
        // the exit code still reports failure.
        std::printf("FAIL: unexpected exception: %s\n", e.Message().c_str());
        ++failures;
    }
    // The second format has no placeholder; printf ignores the surplus argument.
    std::printf(failures ? "%d check(s) failed\n" : "all checks passed\n", failures);
    return failures ? 1 : 0;
}
