#include "Fileaccess.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "../platform/Exception.h"
#include "../platform/FileStream.h"
#include "../platform/Platform.h"

namespace {

[[noreturn]] void OutOfBounds() { throw Exception("IndexOutOfBounds"); }

// A file beside target that no other writer uses: the target's name with a
// suffix, or with shortName a short name of its own in the target's folder.
std::string TemporaryNameBeside(const std::string& target, int attempt, bool shortName) {
    std::string suffix = "veltrum-" + std::to_string(platform::ProcessId()) + "-" + std::to_string(attempt) + ".tmp";
    return shortName ? platform::ExtractFilePath(target) + suffix : target + "." + suffix;
}

}  // namespace

FullyBufferedFileAccess::~FullyBufferedFileAccess() { platform::FreeLarge(doc_, static_cast<std::size_t>(capacity_)); }

void FullyBufferedFileAccess::Load(const std::string& fileName) {
    FileStream stream(fileName, FileStream::OpenRead);
    int64_t length = stream.Size();
    if (length > MaxSize)
        throw Exception("The file \"" + fileName + "\" is 2 GiB or larger; Veltrum handles smaller documents only.");
    char* block = platform::AllocateLarge(static_cast<std::size_t>(length));
    if (!block) throw Exception("Not enough memory to load \"" + fileName + "\".");
    int64_t done = 0;
    while (done < length) {
        int64_t want = std::min<int64_t>(TransferBlockSize, length - done);
        int64_t got = stream.Read(block + done, want);
        done += got;
        if (got < want) break;  // the file shrank while we read it
    }
    platform::FreeLarge(doc_, static_cast<std::size_t>(capacity_));
    doc_ = block;
    capacity_ = length;
    base_ = static_cast<int32_t>(done);
    size_ = base_;
    tail_.clear();
}

void FullyBufferedFileAccess::Save(const std::string& fileName) {
    // The document goes to a new file beside the target, which then replaces
    // the target in one step: a failed save never leaves a half-written output
    // and never destroys an input that is also the target.
    std::string temp;
    std::unique_ptr<FileStream> stream;
    bool shortName = false;
    for (int attempt = 0; !stream; ++attempt) {
        temp = TemporaryNameBeside(fileName, attempt, shortName);
        try {
            stream = std::make_unique<FileStream>(temp, FileStream::CreateNew);
        } catch (const Exception&) {
            // Taken before the existence test, which may change the system's last error.
            std::string reason = FileStream::LastErrorText();
            if (attempt < 20 && platform::FileExists(temp)) continue;  // in use: the next number
            if (!shortName) {
                // The suffix can make a name too long that the target's own
                // name is not: a short name in the same folder then.
                shortName = true;
                attempt = -1;
                continue;
            }
            throw Exception("Cannot create file \"" + fileName + "\". " + reason);
        }
    }
    bool ok = true;
    auto write = [&](const char* data, int64_t count) {
        for (int64_t done = 0; ok && done < count;) {
            int64_t chunk = std::min<int64_t>(TransferBlockSize, count - done);
            ok = stream->Write(data + done, chunk) == chunk;
            done += chunk;
        }
    };
    write(doc_, base_);
    write(tail_.data(), static_cast<int64_t>(tail_.size()));
    std::string reason = ok ? std::string() : FileStream::LastErrorText();
    ok = ok && stream->Flush();
    stream.reset();
    if (!ok || !platform::ReplaceFile(temp, fileName)) {
        if (reason.empty()) reason = FileStream::LastErrorText();
        platform::DeleteFile(temp);
        throw Exception("Cannot write file \"" + fileName + "\". " + reason);
    }
}

char FullyBufferedFileAccess::ByteAt(int32_t position) {
    if (position < 0 || position >= size_) OutOfBounds();
    return At(position);
}

std::string FullyBufferedFileAccess::Substring(int32_t from, int32_t to) {
    from = std::clamp(from, 0, size_);
    to = std::clamp(to, from, size_);
    std::string text;
    text.reserve(static_cast<std::size_t>(to - from));
    while (from < to) {
        int32_t length = 0;
        const char* run = Run(from, length);
        length = std::min(length, to - from);
        text.append(run, static_cast<std::size_t>(length));
        from += length;
    }
    return text;
}

char FullyBufferedFileAccess::PeekByte(int32_t position) { return At(position); }

int32_t FullyBufferedFileAccess::Size() { return size_; }

void FullyBufferedFileAccess::Overwrite(int32_t position, const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        int64_t p = static_cast<int64_t>(position) + static_cast<int64_t>(i);
        if (p < 0 || p >= size_) OutOfBounds();
        At(static_cast<int32_t>(p)) = text[i];
    }
}

void FullyBufferedFileAccess::Append(const std::string& text) {
    if (static_cast<int64_t>(size_) + static_cast<int64_t>(text.size()) > MaxSize)
        throw Exception("The output would be 2 GiB or larger; Veltrum handles smaller documents only.");
    tail_.insert(tail_.end(), text.begin(), text.end());
    size_ = base_ + static_cast<int32_t>(tail_.size());
}

const char* FullyBufferedFileAccess::Run(int32_t position, int32_t& length) {
    if (position < 0 || position >= size_) OutOfBounds();
    if (position < base_) {
        length = base_ - position;
        return doc_ + position;
    }
    length = size_ - position;
    return tail_.data() + (position - base_);
}
