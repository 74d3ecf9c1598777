// The input file on Windows: mapped into memory (whole where the address space
// allows, else in views), opened without write sharing, and copied by the
// system's own file copy.
#include "platform/InputFile.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "platform/win32/WinError.h"
#include "platform/win32/WinString.h"

namespace platform {

namespace {

HANDLE Handle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// Length and last write time: the input is opened without write sharing, so
// these change only when the file system lets another program through.
void Stamp(HANDLE file, int64_t (&stamp)[3]) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info)) return;
    stamp[0] = static_cast<int64_t>(static_cast<uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow);
    stamp[1] = static_cast<int64_t>(info.ftLastWriteTime.dwHighDateTime);
    stamp[2] = static_cast<int64_t>(info.ftLastWriteTime.dwLowDateTime);
}

}  // namespace

int64_t InputFile::Granularity() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwAllocationGranularity;
}

InputFile::InputFile(const std::string& path, int64_t viewSize) : path_(path) {
    stream_ = std::make_unique<FileStream>(path, FileStream::OpenRead);
    Stamp(Handle(stream_->handle_), stamp_);
    size_ = stamp_[0];
    int64_t granularity = Granularity();
    viewSize_ = viewSize > 0 ? (viewSize + granularity - 1) / granularity * granularity : 0;
    if (size_ == 0) return;  // a mapping of nothing cannot be made
    HANDLE mapping = CreateFileMappingW(Handle(stream_->handle_), nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!mapping) {
        RecordFileFailure();  // At reports it
        return;
    }
    mapping_ = reinterpret_cast<intptr_t>(mapping);
    if (viewSize_ == 0 || viewSize_ >= size_) {
        // A 32-bit process may not find one free stretch of address space
        // this long: views of bounded size then.
        if (static_cast<uint64_t>(size_) <= static_cast<uint64_t>(SIZE_MAX) && MapView(views_[0], 0, size_)) {
            whole_ = true;
            return;
        }
        if (viewSize_ == 0) viewSize_ = DefaultViewSize;
    }
}

InputFile::~InputFile() { Close(); }

const char* InputFile::At(int64_t position, int64_t& length, int slot) {
    if (whole_) {
        length = size_ - position;
        return views_[0].data + position;
    }
    View& view = views_[slot];
    if (!mapping_) {
        length = 0;
        return nullptr;
    }
    if (!view.data || position < view.offset || position >= view.offset + view.length) {
        UnmapView(view);
        ++loads_[slot];
        int64_t offset = position / viewSize_ * viewSize_;
        if (!MapView(view, offset, std::min(viewSize_, size_ - offset))) {
            length = 0;
            return nullptr;
        }
    }
    length = view.offset + view.length - position;
    return view.data + (position - view.offset);
}

bool InputFile::MapView(View& view, int64_t offset, int64_t length) {
    if (!mapping_) return false;
    void* data = MapViewOfFile(Handle(mapping_), FILE_MAP_READ, static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32),
                               static_cast<DWORD>(static_cast<uint64_t>(offset) & 0xFFFFFFFFu),
                               static_cast<SIZE_T>(length));
    if (!data) {
        RecordFileFailure();
        return false;
    }
    view.data = static_cast<const char*>(data);
    view.offset = offset;
    view.length = length;
    return true;
}

void InputFile::UnmapView(View& view) {
    if (!view.data) return;
    UnmapViewOfFile(view.data);
    view = View();
}

namespace {

// Stops CopyFileExW once the copy is cancelled.
DWORD CALLBACK OnCopyProgress(LARGE_INTEGER, LARGE_INTEGER, LARGE_INTEGER, LARGE_INTEGER, DWORD, DWORD, HANDLE, HANDLE,
                              LPVOID cancel) {
    return cancel && static_cast<const std::atomic<bool>*>(cancel)->load() ? PROGRESS_CANCEL : PROGRESS_CONTINUE;
}

}  // namespace

// From the views the reads use: the file is mapped, a copy costs no call.
bool InputFile::Read(int64_t from, char* data, int64_t count) {
    while (count > 0) {
        int64_t length = 0;
        const char* run = At(from, length, 1);
        if (!run) return false;
        length = std::min(length, count);
        std::memcpy(data, run, static_cast<std::size_t>(length));
        data += length;
        from += length;
        count -= length;
    }
    return true;
}

// The file is mapped: a read costs no system call, nothing is read ahead.
void InputFile::WillRead(const std::vector<int64_t>&) {}

bool InputFile::CopyInto(FileCopy& copy, bool helping) {
    if (helping) return !copy.Stopped();  // the system's copy is one call
    FileStream& out = copy.out;
    const std::string& outPath = copy.outPath;
    const int64_t count = copy.count;
    const std::atomic<bool>* cancel = copy.cancel;
    auto cancelled = [cancel] { return cancel && cancel->load(); };
    auto fail = [&copy] {
        RecordFileFailure();
        copy.Fail(FileStream::LastErrorText());
        return false;
    };
    // The system copies the file (block cloning where the volume can); the
    // new file's own handle is closed meanwhile and opened again afterwards.
    CloseHandle(Handle(out.handle_));
    out.handle_ = 0;
    std::wstring target = ToWStr(outPath);
    bool copied = CopyFileExW(ToWStr(path_).c_str(), target.c_str(), OnCopyProgress,
                              const_cast<std::atomic<bool>*>(cancel), nullptr, 0) != 0;
    if (cancelled()) return false;  // its file is deleted by the caller
    // The copy takes the input's attributes (read-only among them): the new
    // file gets those of the target it replaces, or plain ones.
    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    HANDLE file = CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return fail();
    out.handle_ = reinterpret_cast<intptr_t>(file);
    if (copied) {
        if (out.Size() == count) return true;
        changed_ = true;  // the input is not the length it had when opened
    }
    // Refused: written from views of the file's own (the slots' views
    // belong to the thread that calls At).
    FILE_END_OF_FILE_INFO end = {};
    if (!SetFileInformationByHandle(file, FileEndOfFileInfo, &end, sizeof end)) return fail();
    const int64_t step = viewSize_ > 0 ? viewSize_ : DefaultViewSize;
    for (int64_t from = 0; from < count;) {
        if (cancelled()) return false;
        View view;
        if (!MapView(view, from, std::min(step, count - from))) return fail();
        int64_t length = view.length;
        bool written = out.WriteAt(from, view.data, length) == length;
        UnmapView(view);
        if (!written) return fail();
        from += length;
    }
    return true;
}

bool InputFile::CopyRange(FileStream& out, int64_t from, int64_t count, int64_t at, std::string& reason) {
    auto fail = [&reason] {
        RecordFileFailure();
        reason = FileStream::LastErrorText();
        return false;
    };
    if (count <= 0) return true;
    if (from < 0 || from + count > size_) {
        changed_ = true;
        reason = "the input is shorter than it was";
        return false;
    }
    if (whole_) return out.WriteAt(at, views_[0].data + from, count) == count || fail();
    // Views of its own, aligned as the system wants them (the slots' views
    // stay where the reads left them).
    const int64_t granularity = Granularity();
    const int64_t step = viewSize_ > 0 ? viewSize_ : DefaultViewSize;
    for (int64_t done = 0; done < count;) {
        const int64_t position = from + done;
        const int64_t offset = position / granularity * granularity;
        const int64_t length = std::min(step, from + count - offset);
        View view;
        if (!MapView(view, offset, length)) return fail();
        const int64_t n = length - (position - offset);
        const bool written = out.WriteAt(at + done, view.data + (position - offset), n) == n;
        UnmapView(view);
        if (!written) return fail();
        done += n;
    }
    return true;
}

bool InputFile::IsFile(const std::string& path) {
    if (!stream_) return false;
    BY_HANDLE_FILE_INFORMATION mine, other;
    if (!GetFileInformationByHandle(Handle(stream_->handle_), &mine)) return false;
    HANDLE file = CreateFileW(ToWStr(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool known = GetFileInformationByHandle(file, &other) != 0;
    CloseHandle(file);
    return known && mine.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
           mine.nFileIndexHigh == other.nFileIndexHigh && mine.nFileIndexLow == other.nFileIndexLow;
}

bool InputFile::Changed() {
    if (changed_ || !stream_) return changed_;
    int64_t now[3] = {-1, -1, -1};
    Stamp(Handle(stream_->handle_), now);
    return now[0] != stamp_[0] || now[1] != stamp_[1] || now[2] != stamp_[2];
}

void InputFile::Close() {
    if (stream_ && Changed()) changed_ = true;
    for (View& view : views_) UnmapView(view);
    whole_ = false;
    if (mapping_) CloseHandle(Handle(mapping_));
    mapping_ = 0;
    stream_.reset();
}

std::string FinalTarget(const std::string& path) {
    std::wstring wide = ToWStr(path);
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return path;
    // A link: the path of the file it leads to, from the system.
    HANDLE file = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return path;
    std::wstring final(32768, L'\0');
    DWORD length = GetFinalPathNameByHandleW(file, final.data(), static_cast<DWORD>(final.size()), FILE_NAME_NORMALIZED);
    CloseHandle(file);
    if (length == 0 || length >= final.size()) return path;
    final.resize(length);
    if (final.rfind(L"\\\\?\\UNC\\", 0) == 0)
        final = L"\\\\" + final.substr(8);
    else if (final.rfind(L"\\\\?\\", 0) == 0)
        final = final.substr(4);
    return ToUtf8(final);
}

}  // namespace platform
