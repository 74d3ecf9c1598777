#pragma once

// The document as the run reads, patches, appends and saves it: the FileAccess
// interface and its implementation over the input file, never copied whole.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "io/ByteSource.h"
#include "platform/InputFile.h"

// A piece of an output assembled from the document (FileAccess::SaveAssembled):
// the input's own bytes [from, to) when text is empty, otherwise text.
struct OutputPiece {
    int64_t from = 0, to = 0;
    std::string text;
    bool operator==(const OutputPiece&) const = default;
};

// Whole-document, byte-indexed access: the run's reading, patching,
// appending and saving of the document. The engine reaches the document only
// through these operations (its readers through the ByteSource part).
class FileAccess : public ByteSource {
public:
    virtual void Load(const std::string& fileName) = 0;
    virtual void Save(const std::string& fileName) = 0;
    // Saves, instead of the document, an output made of pieces of the input
    // (its own bytes: changes and appended bytes are not in it) and texts, in
    // their order. As Save, the buffer is empty afterwards. Sources that
    // cannot write refuse with an exception.
    virtual void SaveAssembled(const std::string& fileName, const std::vector<OutputPiece>& pieces);
    // Tells that the document will be saved as fileName: the work that does
    // not depend on later changes may begin meanwhile. Save with another name,
    // or none at all, discards it.
    virtual void StartSave(const std::string& fileName) { (void)fileName; }
    // The same for SaveAssembled: the output may be written meanwhile.
    // SaveAssembled with another name or other pieces, or none at all,
    // discards it.
    virtual void StartAssembled(const std::string& fileName, const std::vector<OutputPiece>& pieces) {
        (void)fileName, (void)pieces;
    }
    // Bounds-checked: raises "IndexOutOfBounds" unless 0 <= position < Size().
    virtual char ByteAt(int32_t position) = 0;
    // Unchecked byte read; callers keep 0 <= position < Size().
    virtual char PeekByte(int32_t position) = 0;
    // Replaces bytes in place; each position is checked as in ByteAt.
    virtual void Overwrite(int32_t position, const std::string& text) = 0;
    virtual void Append(const std::string& text) = 0;
    // Tells that Overwrite(position, text) will likely follow later: a copy
    // of the document under way (see StartSave) may write the change at
    // once. Reads see nothing of it; Save delivers what Overwrite made.
    virtual void Expect(int32_t position, const std::string& text) { (void)position, (void)text; }
    // Tells that every change Expect will still announce lies at or after
    // position. From the first call on, a copy under way copies no byte
    // before it is announced so (until Save, or Load).
    virtual void ExpectFrom(int32_t position) { (void)position; }
};

// The loaded document is the input file, never copied whole into memory (see
// platform::InputFile): the engine's in-place patches are kept apart as a
// short list of small blocks and what it appends in a second, growing block.
// Save lets the system copy the input's bytes into the output and writes the
// patches and the appended bytes after them; after StartSave the system's
// copy runs on a second thread while the engine reads the document. Run ends
// where a view or read of the input does.
class FullyBufferedFileAccess : public FileAccess {
public:
    // Bytes moved per write call where the system cannot copy on its own.
    static constexpr int32_t TransferBlockSize = 1 << 20;
    // The room the appended bytes get at first: an update for tens of
    // thousands of images.
    static constexpr std::size_t TailReserve = 4 << 20;

    // Reads the document in pieces the system chooses (see
    // platform::InputFile). Tests may force views or reads of a given size
    // (environment variable VELTRUM_VIEW_SIZE, bytes).
    FullyBufferedFileAccess();
    // Reads the document in views or reads of viewSize bytes (rounded up to
    // the system's granularity); 0 lets the system choose.
    explicit FullyBufferedFileAccess(int64_t viewSize);
    ~FullyBufferedFileAccess() override;

    // Save hands the input back to the system before the output replaces the
    // target, so the buffer is empty afterwards.
    void Load(const std::string& fileName) override;
    void Save(const std::string& fileName) override;
    void SaveAssembled(const std::string& fileName, const std::vector<OutputPiece>& pieces) override;
    void StartSave(const std::string& fileName) override;
    void StartAssembled(const std::string& fileName, const std::vector<OutputPiece>& pieces) override;
    char ByteAt(int32_t position) override;
    std::string Substring(int32_t from, int32_t to) override;
    char PeekByte(int32_t position) override;
    int32_t Size() override;
    void Overwrite(int32_t position, const std::string& text) override;
    void Append(const std::string& text) override;
    void Expect(int32_t position, const std::string& text) override;
    void ExpectFrom(int32_t position) override;
    void WillRead(const std::vector<int32_t>& positions) override;
    const char* Run(int32_t position, int32_t& length) override;

    // The largest document held: offsets are 32-bit signed.
    static constexpr int64_t MaxSize = 0x7FFFFFFF;

private:
    // The byte at position as it reads now (patches included).
    char At(int32_t position);
    // The bytes from position to the end of a contiguous run, slot as in
    // platform::InputFile::At.
    const char* Contiguous(int32_t position, int32_t& length, int slot);
    // The same for the input's own bytes, without the patches.
    const char* Input(int32_t position, int32_t& length, int slot);
    void Patch(int32_t position, const char* bytes, int32_t count);
    void Release();

    // The changes Expect announced, shared with the copy, which writes them
    // into the bytes it copies and notes which.
    class ExpectedChanges : public platform::CopyFilter {
    public:
        void Add(int32_t position, const std::string& text);
        void AddFrom(int32_t position);
        bool Wants(int64_t from, int64_t to) override;
        void Change(int64_t from, char* data, int64_t length) override;
        void Clear();
        // A copy begins (before its thread does): nothing written yet.
        void BeginCopy();
        // Lets the copy go on without waiting for further announcements.
        void Release();
        // A change the copy wrote: its bytes, and how many of them.
        struct Written {
            std::string text;
            std::size_t count = 0;
        };
        // Once the copy is done: what it wrote, by position.
        const std::map<int32_t, Written>& WrittenChanges() const { return written_; }

    private:
        std::mutex mutex_;
        std::condition_variable announced_;
        std::map<int32_t, std::string> expected_;
        std::size_t longest_ = 0;
        int64_t from_ = -1;  // changes before this are all announced; -1: the copy waits for none
        bool released_ = false;
        int64_t waitsFor_ = -1;  // the position the copy waits to be announced, -1: none
        std::map<int32_t, Written> written_;
    };

    // An output on its way: a new file beside the target that the input's
    // bytes are copied into.
    struct Output {
        std::string target;  // the file it will replace (a link followed)
        std::string temp;
        std::unique_ptr<FileStream> stream;
        std::unique_ptr<platform::FileCopy> copy;
        bool copied = false;
        std::string reason;  // why the copy failed, where it did not say
    };
    // Creates the new file beside target; throws "Cannot create file ...".
    Output CreateBeside(const std::string& fileName, const std::string& target);
    // The same, and the copy of the input into it.
    Output Begin(const std::string& fileName, const std::string& target, const std::atomic<bool>* cancel);
    // Runs the copy; with helping, on a second thread beside the first.
    void CopyInput(Output& output, bool helping);
    // Writes pieces into output's file from its start: output.copied, or
    // output.reason; cancel stops it between two pieces.
    void WriteAssembled(Output& output, const std::vector<OutputPiece>& pieces, const std::atomic<bool>* cancel);
    // Puts the finished output in place of target, or deletes it and throws
    // "Cannot write file ..." (or the changed input's message) when ok is
    // false. The buffer is empty afterwards.
    void Deliver(Output& output, const std::string& fileName, bool ok, std::string reason);
    // Waits for the copy started by StartSave; with discard, stops it and
    // deletes its file.
    void Finish(bool discard);

    int64_t viewSize_ = 0;
    std::string inputPath_;
    std::unique_ptr<platform::InputFile> file_;
    const char* whole_ = nullptr;  // the document, when it is mapped in one view (Windows)
    int32_t size_ = 0;
    int32_t base_ = 0;  // bytes of the input
    // In-place changes of the input's bytes: first position -> bytes; no two
    // overlap or touch.
    std::map<int32_t, std::string> patches_;
    std::vector<char> tail_;
    ExpectedChanges expected_;
    Output pending_;
    std::vector<OutputPiece> pendingPieces_;  // what pending_ is assembled from (StartAssembled)
    bool pendingAssembled_ = false;
    std::thread copier_;
    std::atomic<bool> cancel_{false};
};
