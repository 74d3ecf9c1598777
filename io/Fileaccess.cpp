// The file buffer over platform::InputFile: patches kept in a sorted map and
// laid over the input's bytes; outputs written to a new file beside the target,
// which then replaces it in one step.
#include "io/Fileaccess.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>

#include "platform/Exception.h"
#include "platform/FileStream.h"
#include "platform/InputFile.h"
#include "platform/Platform.h"

namespace {

[[noreturn]] void OutOfBounds() { throw Exception("IndexOutOfBounds"); }

// A file beside target that no other writer uses: the target's name with a
// suffix, or with shortName a short name of its own in the target's folder.
std::string TemporaryNameBeside(const std::string& target, int attempt, bool shortName) {
    std::string suffix = "veltrum-" + std::to_string(platform::ProcessId()) + "-" + std::to_string(attempt) + ".tmp";
    return shortName ? platform::ExtractFilePath(target) + suffix : target + "." + suffix;
}

// Messages of the file buffer.
constexpr const char* TooLargeText = "The file \"%s\" is 2 GiB or larger; Veltrum handles smaller documents only.";
constexpr const char* OutputTooLargeText =
    "The output would be 2 GiB or larger; Veltrum handles smaller documents only.";
constexpr const char* ReadFailedText = "Cannot read file \"%s\". ";
constexpr const char* ChangedText =
    "The file \"%s\" was changed by another program while Veltrum read it; nothing was written.";
constexpr const char* CreateFailedText = "Cannot create file \"%s\". ";
constexpr const char* WriteFailedText = "Cannot write file \"%s\". ";
constexpr const char* IncompleteText = "The output is not complete";

int64_t ViewSizeFromEnvironment() {
    const char* value = std::getenv("VELTRUM_VIEW_SIZE");
    return value && *value ? std::strtoll(value, nullptr, 10) : 0;
}

}  // namespace

void FileAccess::SaveAssembled(const std::string& fileName, const std::vector<OutputPiece>& pieces) {
    (void)pieces;
    throw Exception(FormatMessageText(CreateFailedText, fileName) + "this document source cannot write");
}

FullyBufferedFileAccess::FullyBufferedFileAccess() : viewSize_(ViewSizeFromEnvironment()) {}

FullyBufferedFileAccess::FullyBufferedFileAccess(int64_t viewSize) : viewSize_(viewSize) {}

FullyBufferedFileAccess::~FullyBufferedFileAccess() { Release(); }

void FullyBufferedFileAccess::Release() {
    Finish(true);
    ++runEpoch_;
    file_.reset();
    whole_ = nullptr;
    size_ = base_ = 0;
    patches_.clear();
    tail_.clear();
    expected_.Clear();
}

void FullyBufferedFileAccess::Load(const std::string& fileName) {
    Release();
    auto file = std::make_unique<platform::InputFile>(fileName, viewSize_);
    if (file->Size() > MaxSize) throw Exception(FormatMessageText(TooLargeText, fileName));
    if (file->Whole()) {
        int64_t length = 0;
        whole_ = file->At(0, length, 0);
    }
    inputPath_ = fileName;
    file_ = std::move(file);
    base_ = static_cast<int32_t>(file_->Size());
    size_ = base_;
}

FullyBufferedFileAccess::Output FullyBufferedFileAccess::CreateBeside(const std::string& fileName,
                                                                      const std::string& target) {
    Output output;
    output.target = target;
    bool shortName = false;
    for (int attempt = 0; !output.stream; ++attempt) {
        output.temp = TemporaryNameBeside(target, attempt, shortName);
        try {
            output.stream = std::make_unique<FileStream>(output.temp, FileStream::CreateNew);
        } catch (const Exception&) {
            // Taken before the existence test, which may change the system's last error.
            std::string reason = FileStream::LastErrorText();
            if (attempt < 20 && platform::FileExists(output.temp)) continue;  // in use: the next number
            if (!shortName) {
                // The suffix can make a name too long that the target's own
                // name is not: a short name in the same folder then.
                shortName = true;
                attempt = -1;
                continue;
            }
            throw Exception(FormatMessageText(CreateFailedText, fileName) + reason);
        }
    }
    return output;
}

FullyBufferedFileAccess::Output FullyBufferedFileAccess::Begin(const std::string& fileName, const std::string& target,
                                                               const std::atomic<bool>* cancel) {
    Output output = CreateBeside(fileName, target);
    output.copy = std::make_unique<platform::FileCopy>(*output.stream, output.temp, base_, cancel, &expected_);
    expected_.BeginCopy();
    return output;
}

void FullyBufferedFileAccess::CopyInput(Output& output, bool helping) {
    const bool copied = !file_ || base_ == 0 || file_->CopyInto(*output.copy, helping);
    if (!helping) output.copied = copied;
}

void FullyBufferedFileAccess::ExpectedChanges::Add(int32_t position, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    expected_[position] = text;
    longest_ = std::max(longest_, text.size());
}

void FullyBufferedFileAccess::ExpectedChanges::AddFrom(int32_t position) {
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        from_ = std::max<int64_t>(from_, position);
        // Only once the copy's wait is over: the walk announces every object.
        wake = waitsFor_ >= 0 && from_ >= waitsFor_;
    }
    if (wake) announced_.notify_all();
}

bool FullyBufferedFileAccess::ExpectedChanges::Wants(int64_t from, int64_t to) {
    std::unique_lock<std::mutex> lock(mutex_);
    waitsFor_ = to;
    announced_.wait(lock, [&] { return from_ < 0 || released_ || from_ >= to; });
    waitsFor_ = -1;
    for (auto it =
             expected_.lower_bound(static_cast<int32_t>(std::max<int64_t>(0, from - static_cast<int64_t>(longest_))));
         it != expected_.end() && it->first < to; ++it)
        if (it->first + static_cast<int64_t>(it->second.size()) > from) return true;
    return false;
}

void FullyBufferedFileAccess::ExpectedChanges::Change(int64_t from, char* data, int64_t length) {
    std::lock_guard<std::mutex> lock(mutex_);
    const int64_t to = from + length;
    for (auto it =
             expected_.lower_bound(static_cast<int32_t>(std::max<int64_t>(0, from - static_cast<int64_t>(longest_))));
         it != expected_.end() && it->first < to; ++it) {
        const int64_t first = std::max<int64_t>(from, it->first);
        const int64_t last = std::min<int64_t>(to, it->first + static_cast<int64_t>(it->second.size()));
        if (first >= last) continue;
        std::memcpy(data + (first - from), it->second.data() + (first - it->first),
                    static_cast<std::size_t>(last - first));
        Written& written = written_[it->first];
        written.text = it->second;
        written.count += static_cast<std::size_t>(last - first);
    }
}

void FullyBufferedFileAccess::ExpectedChanges::BeginCopy() {
    std::lock_guard<std::mutex> lock(mutex_);
    written_.clear();
    released_ = false;
}

void FullyBufferedFileAccess::ExpectedChanges::Release() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
    }
    announced_.notify_all();
}

void FullyBufferedFileAccess::ExpectedChanges::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    expected_.clear();
    longest_ = 0;
    from_ = -1;
    written_.clear();
}

void FullyBufferedFileAccess::Expect(int32_t position, const std::string& text) {
    if (position < 0 || text.empty() || static_cast<int64_t>(position) + static_cast<int64_t>(text.size()) > base_)
        return;
    expected_.Add(position, text);
}

void FullyBufferedFileAccess::ExpectFrom(int32_t position) { expected_.AddFrom(position); }

void FullyBufferedFileAccess::WillRead(const std::vector<int32_t>& positions) {
    if (file_) file_->WillRead(std::vector<int64_t>(positions.begin(), positions.end()));
}

void FullyBufferedFileAccess::StartSave(const std::string& fileName) {
    Finish(true);
    if (!file_) return;
    try {
        cancel_ = false;
        pending_ = Begin(fileName, platform::FinalTarget(fileName), &cancel_);
        copier_ = std::thread([this] {
            try {
                // An output that replaces another lets the old one's cached pages go
                // while the engine reads, not in the last step (they would cost the
                // copy half its time there).
                if (!file_->IsFile(pending_.target)) platform::ForgetCachedData(pending_.target);
                CopyInput(pending_, false);
            } catch (const std::exception& e) {
                // Nothing may leave the thread; Save reports it.
                pending_.copied = false;
                pending_.reason = e.what();
            }
        });
    } catch (const std::exception&) {
        // Save tries again and reports what fails.
        Finish(true);
    }
}

void FullyBufferedFileAccess::Finish(bool discard) {
    if (discard) cancel_ = true;
    // No more changes are announced to a copy that waits for them.
    expected_.Release();
    if (copier_.joinable()) copier_.join();
    if (discard && pending_.stream) {
        pending_.stream.reset();
        platform::DeleteFile(pending_.temp);
    }
    if (discard) {
        pending_ = Output();
        pendingPieces_.clear();
        pendingAssembled_ = false;
    }
}

void FullyBufferedFileAccess::Save(const std::string& fileName) {
    // The document goes to a new file beside the target, which then replaces
    // the target in one step: a failed save never leaves a half-written output
    // and never destroys an input that is also the target. Beside the file a
    // link names, so that the link stays and the rename stays in one folder.
    const std::string target = platform::FinalTarget(fileName);
    // The input's bytes by the system's copy (started already, or now), then
    // the patches over them and the appended bytes after them.
    Output output;
    if (pending_.stream && !pendingAssembled_ && pending_.target == target) {
        // This thread takes its share of what is left to copy.
        expected_.Release();
        try {
            CopyInput(pending_, true);
        } catch (...) {
            Finish(true);
            throw;
        }
        Finish(false);
        output = std::move(pending_);
        pending_ = Output();
    } else {
        Finish(true);
        output = Begin(fileName, target, nullptr);
        expected_.Release();
        CopyInput(output, false);
    }
    FileStream& stream = *output.stream;
    const bool copyFailed = output.copy && output.copy->Failed();
    bool ok = output.copied && !copyFailed;
    std::string reason = copyFailed ? output.copy->Reason() : output.reason;
    // The copy wrote the expected changes it knew of in time: the patches it
    // wrote whole need nothing more, and where it wrote a change that was not
    // made, or not so, the document's bytes go over it. Both lists are in
    // the order of their positions.
    const auto& written = expected_.WrittenChanges();
    auto same = [](const std::pair<const int32_t, std::string>& patch,
                   const std::pair<const int32_t, ExpectedChanges::Written>& change) {
        return patch.first == change.first && patch.second == change.second.text &&
               change.second.count == change.second.text.size();
    };
    auto change = written.begin();
    for (auto it = patches_.begin(); ok && it != patches_.end(); ++it) {
        while (change != written.end() && change->first < it->first) ++change;
        if (change != written.end() && same(*it, *change)) continue;
        int64_t count = static_cast<int64_t>(it->second.size());
        ok = stream.WriteAt(it->first, it->second.data(), count) == count;
    }
    auto patch = patches_.begin();
    for (auto it = written.begin(); ok && it != written.end(); ++it) {
        while (patch != patches_.end() && patch->first < it->first) ++patch;
        if (patch != patches_.end() && same(*patch, *it)) continue;
        const std::string bytes = Substring(it->first, it->first + static_cast<int32_t>(it->second.text.size()));
        int64_t count = static_cast<int64_t>(bytes.size());
        ok = stream.WriteAt(it->first, bytes.data(), count) == count;
    }
    for (int64_t done = 0, count = static_cast<int64_t>(tail_.size()); ok && done < count;) {
        int64_t chunk = std::min<int64_t>(TransferBlockSize, count - done);
        ok = stream.WriteAt(base_ + done, tail_.data() + done, chunk) == chunk;
        done += chunk;
    }
    if (!ok && reason.empty()) reason = FileStream::LastErrorText();
    ok = ok && stream.Flush();
    if (ok && reason.empty() && stream.Size() != static_cast<int64_t>(size_)) {
        ok = false;
        reason = IncompleteText;
    }
    Deliver(output, fileName, ok, reason);
}

void FullyBufferedFileAccess::WriteAssembled(Output& output, const std::vector<OutputPiece>& pieces,
                                             const std::atomic<bool>* cancel) {
    FileStream& stream = *output.stream;
    std::string reason;
    bool ok = true;
    int64_t at = 0;
    for (const OutputPiece& piece : pieces) {
        if (!ok) break;
        if (cancel && cancel->load()) return;
        if (!piece.text.empty()) {
            const int64_t count = static_cast<int64_t>(piece.text.size());
            ok = stream.WriteAt(at, piece.text.data(), count) == count;
            at += count;
            continue;
        }
        const int64_t count = piece.to - piece.from;
        if (count <= 0) continue;
        if (piece.from < 0 || piece.to > base_ || !file_) {
            ok = false;
            reason = IncompleteText;
            break;
        }
        ok = file_->CopyRange(stream, piece.from, count, at, reason);
        at += count;
    }
    if (!ok && reason.empty()) reason = FileStream::LastErrorText();
    ok = ok && stream.Flush();
    if (ok && stream.Size() != at) {
        ok = false;
        reason = IncompleteText;
    }
    output.copied = ok;
    output.reason = reason;
}

void FullyBufferedFileAccess::StartAssembled(const std::string& fileName, const std::vector<OutputPiece>& pieces) {
    Finish(true);
    if (!file_) return;
    try {
        cancel_ = false;
        pending_ = CreateBeside(fileName, platform::FinalTarget(fileName));
        pendingPieces_ = pieces;
        pendingAssembled_ = true;
        copier_ = std::thread([this] {
            try {
                WriteAssembled(pending_, pendingPieces_, &cancel_);
            } catch (const std::exception& e) {
                // Nothing may leave the thread; SaveAssembled reports it.
                pending_.copied = false;
                pending_.reason = e.what();
            }
        });
    } catch (const std::exception&) {
        // SaveAssembled tries again and reports what fails.
        Finish(true);
    }
}

void FullyBufferedFileAccess::SaveAssembled(const std::string& fileName, const std::vector<OutputPiece>& pieces) {
    Output output;
    if (pending_.stream && pendingAssembled_ && pending_.target == platform::FinalTarget(fileName) &&
        pendingPieces_ == pieces) {
        Finish(false);
        output = std::move(pending_);
        pending_ = Output();
    } else {
        Finish(true);
        output = CreateBeside(fileName, platform::FinalTarget(fileName));
        WriteAssembled(output, pieces, nullptr);
    }
    pendingPieces_.clear();
    pendingAssembled_ = false;
    const bool ok = output.copied;
    Deliver(output, fileName, ok, output.reason);
}

void FullyBufferedFileAccess::Deliver(Output& output, const std::string& fileName, bool ok, std::string reason) {
    output.stream.reset();
    // An input another program changed while we held it is never delivered.
    bool changed = file_ && file_->Changed();
    // The input replaced by its own output: its only copy.
    const bool replacesInput = file_ && file_->IsFile(output.target);
    std::string input = inputPath_;
    Release();
    if (changed) {
        platform::DeleteFile(output.temp);
        throw Exception(FormatMessageText(ChangedText, input));
    }
    if (!ok || !platform::ReplaceFile(output.temp, output.target, replacesInput)) {
        if (reason.empty()) reason = FileStream::LastErrorText();
        platform::DeleteFile(output.temp);
        throw Exception(FormatMessageText(WriteFailedText, fileName) + reason);
    }
}

char FullyBufferedFileAccess::At(int32_t position) {
    if (position >= base_) return tail_[static_cast<std::size_t>(position - base_)];
    if (!patches_.empty()) {
        auto it = patches_.upper_bound(position);
        if (it != patches_.begin()) {
            --it;
            if (position < it->first + static_cast<int32_t>(it->second.size()))
                return it->second[static_cast<std::size_t>(position - it->first)];
        }
    }
    if (whole_) return whole_[position];
    int32_t length = 0;
    return *Input(position, length, 1);
}

const char* FullyBufferedFileAccess::Input(int32_t position, int32_t& length, int slot) {
    if (whole_) {
        length = base_ - position;
        return whole_ + position;
    }
    int64_t available = 0;
    const char* data = file_->At(position, available, slot);
    if (!data) throw Exception(FormatMessageText(ReadFailedText, inputPath_) + FileStream::LastErrorText());
    length = static_cast<int32_t>(std::min<int64_t>(available, base_ - position));
    return data;
}

const char* FullyBufferedFileAccess::Contiguous(int32_t position, int32_t& length, int slot) {
    if (position >= base_) {
        length = size_ - position;
        return tail_.data() + (position - base_);
    }
    if (patches_.empty()) return Input(position, length, slot);
    auto next = patches_.upper_bound(position);
    if (next != patches_.begin()) {
        auto at = std::prev(next);
        int32_t end = at->first + static_cast<int32_t>(at->second.size());
        if (position < end) {
            length = end - position;
            return at->second.data() + (position - at->first);
        }
    }
    // The input's own bytes, up to the next patch.
    const char* data = Input(position, length, slot);
    if (next != patches_.end()) length = std::min(length, next->first - position);
    return data;
}

void FullyBufferedFileAccess::Patch(int32_t position, const char* bytes, int32_t count) {
    // One block for the new bytes and every patch they overlap or touch.
    int32_t from = position;
    int32_t to = position + count;
    auto first = patches_.upper_bound(position);
    if (first != patches_.begin() &&
        std::prev(first)->first + static_cast<int32_t>(std::prev(first)->second.size()) >= position)
        --first;
    auto last = first;
    while (last != patches_.end() && last->first <= to) {
        from = std::min(from, last->first);
        to = std::max(to, last->first + static_cast<int32_t>(last->second.size()));
        ++last;
    }
    std::string merged(static_cast<std::size_t>(to - from), '\0');
    for (auto it = first; it != last; ++it)
        merged.replace(static_cast<std::size_t>(it->first - from), it->second.size(), it->second);
    merged.replace(static_cast<std::size_t>(position - from), static_cast<std::size_t>(count), bytes,
                   static_cast<std::size_t>(count));
    patches_.erase(first, last);
    patches_.emplace(from, std::move(merged));
    ++runEpoch_;
}

char FullyBufferedFileAccess::ByteAt(int32_t position) {
    if (position < 0 || position >= size_) OutOfBounds();
    return At(position);
}

std::string FullyBufferedFileAccess::Substring(int32_t from, int32_t to) {
    from = std::clamp(from, 0, size_);
    to = std::clamp(to, from, size_);
    std::string text;
    // A long run of the input's own bytes (a content stream) with one read,
    // straight into the text.
    constexpr int32_t LongRun = 8192;
    if (!whole_ && file_ && to - from >= LongRun && to <= base_ && patches_.empty()) {
        text.resize(static_cast<std::size_t>(to - from));
        if (!file_->Read(from, text.data(), to - from))
            throw Exception(FormatMessageText(ReadFailedText, inputPath_) + FileStream::LastErrorText());
        return text;
    }
    text.reserve(static_cast<std::size_t>(to - from));
    while (from < to) {
        int32_t length = 0;
        const char* run = Contiguous(from, length, 1);
        length = std::min(length, to - from);
        text.append(run, static_cast<std::size_t>(length));
        from += length;
    }
    return text;
}

char FullyBufferedFileAccess::PeekByte(int32_t position) { return At(position); }

int32_t FullyBufferedFileAccess::Size() { return size_; }

void FullyBufferedFileAccess::Overwrite(int32_t position, const std::string& text) {
    // The positions are written in increasing order up to the first one
    // outside the document, which then fails.
    int64_t fits = 0;
    if (position >= 0)
        fits = std::clamp<int64_t>(static_cast<int64_t>(size_) - position, 0, static_cast<int64_t>(text.size()));
    int32_t count = static_cast<int32_t>(fits);
    int32_t inInput = std::clamp(base_ - position, 0, count);
    if (inInput > 0) Patch(position, text.data(), inInput);
    for (int32_t i = inInput; i < count; ++i)
        tail_[static_cast<std::size_t>(position + i - base_)] = text[static_cast<std::size_t>(i)];
    if (fits < static_cast<int64_t>(text.size())) OutOfBounds();
}

void FullyBufferedFileAccess::Append(const std::string& text) {
    if (static_cast<int64_t>(size_) + static_cast<int64_t>(text.size()) > MaxSize) throw Exception(OutputTooLargeText);
    if (tail_.size() + text.size() > tail_.capacity()) {
        // Room to grow into without moving: the system gives memory a page at
        // a time as it is first written, and every move writes fresh pages.
        tail_.reserve(std::max({tail_.capacity() * 2, tail_.size() + text.size(), TailReserve}));
    }
    tail_.insert(tail_.end(), text.begin(), text.end());
    ++runEpoch_;
    size_ = base_ + static_cast<int32_t>(tail_.size());
}

const char* FullyBufferedFileAccess::Run(int32_t position, int32_t& length) {
    if (position < 0 || position >= size_) OutOfBounds();
    const uint64_t loads = file_ ? file_->Loads(0) : 0;
    const char* run = Contiguous(position, length, 0);
    if (file_ && file_->Loads(0) != loads) ++runEpoch_;  // read into the place of the last run
    return run;
}
