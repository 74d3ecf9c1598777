// The codecs over zlib, fed 16 KiB at a time, and the
// PNG predictors undone row by row. A whole buffer deflates at the default
// level, a stream given piece by piece at the fastest.
#include "syntax/Flate.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

namespace flate {

// Bytes after the end of the zlib stream are ignored. On false, out may hold what was inflated
// before the failure.
bool Inflate(const char* data, std::size_t size, std::size_t maxOutput, std::string& out) {
    out.clear();
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z.avail_in = static_cast<uInt>(size);
    char chunk[16384];
    int status = Z_OK;
    while (status == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        status = inflate(&z, Z_NO_FLUSH);
        std::size_t got = sizeof chunk - z.avail_out;
        // Tested before the append, so out does not grow beyond maxOutput. This way out must
        // release zlib's state as well.
        if (out.size() + got > maxOutput) {
            inflateEnd(&z);
            return false;
        }
        out.append(chunk, got);
        if (status == Z_BUF_ERROR && z.avail_in == 0) break;  // input cut short
    }
    inflateEnd(&z);
    // Each pass offers an empty chunk, so Z_BUF_ERROR means that the input ran out, which counts
    // as success. Corrupt data ends the loop with another status and gives false.
    return status == Z_STREAM_END || status == Z_BUF_ERROR;
}

std::string Deflate(const char* data, std::size_t size) {
    // compressBound gives the largest size the result can have, so one call is enough. compress2
    // then sets length to the size used, and out is cut to it.
    uLongf length = compressBound(static_cast<uLong>(size));
    std::string out(length, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(data),
                  static_cast<uLong>(size), Z_DEFAULT_COMPRESSION) != Z_OK)
        throw std::bad_alloc();  // zlib fails here only for want of memory
    out.resize(length);
    return out;
}

// Each byte was stored as its difference from a prediction made from its neighbours. With 3
// columns of one 8-bit colour, the rows 2 1 0 16 and 2 0 0 5 (filter byte first) become 1 0 16 and
// 1 0 21. On false, data is unchanged.
bool UndoPredictor(std::string& data, int predictor, int colors, int bitsPerComponent, int columns) {
    if (predictor <= 1) return true;
    // Which of the values 10 to 15 is given makes no difference here: the filter byte of each row
    // decides.
    if (predictor < 10 || predictor > 15) return false;
    // These limits keep a row at 32 * 16 * 2^20 bits at most, so the sizes below cannot overflow,
    // and at one bit at least, so rowBytes is not 0.
    if (colors < 1 || colors > 32 || columns < 1 || columns > (1 << 20)) return false;
    if (bitsPerComponent != 1 && bitsPerComponent != 2 && bitsPerComponent != 4 && bitsPerComponent != 8 &&
        bitsPerComponent != 16)
        return false;
    const std::size_t pixelBytes = std::max<std::size_t>(1, static_cast<std::size_t>(colors * bitsPerComponent) / 8);
    // A row ends on a whole byte: 10 columns of one bit take 2 bytes.
    const std::size_t rowBytes = (static_cast<std::size_t>(colors) * bitsPerComponent * columns + 7) / 8;
    const std::size_t stride = rowBytes + 1;
    if (data.size() % stride != 0) return false;
    std::string result;
    result.reserve(data.size() / stride * rowBytes);
    // The row above the first counts as zeros.
    std::vector<unsigned char> previous(rowBytes, 0), row(rowBytes);
    for (std::size_t at = 0; at < data.size(); at += stride) {
        const unsigned char filter = static_cast<unsigned char>(data[at]);
        for (std::size_t i = 0; i < rowBytes; ++i) {
            const int raw = static_cast<unsigned char>(data[at + 1 + i]);
            // Taken from the decoded row, not from data, so the bytes must be done from left to
            // right.
            const int left = i >= pixelBytes ? row[i - pixelBytes] : 0;
            const int up = previous[i];
            const int upLeft = i >= pixelBytes ? previous[i - pixelBytes] : 0;
            int value = raw;
            switch (filter) {
            case 0:
                break;
            case 1:
                value = raw + left;
                break;
            case 2:
                value = raw + up;
                break;
            case 3:
                value = raw + (left + up) / 2;
                break;
            case 4: {
                // The Paeth filter predicts with the neighbour nearest to left + up - upLeft. For
                // left 50, up 60 and upLeft 52 that is 58, so up is taken. Ties go to left, then
                // up, the order the encoder uses too.
                const int p = left + up - upLeft;
                const int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - upLeft);
                value = raw + (pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft);
                break;
            }
            default:
                return false;
            }
            // Sums wrap at 256, as the encoder's differences did: 250 + 10 gives 4.
            row[i] = static_cast<unsigned char>(value & 0xFF);
        }
        result.append(reinterpret_cast<const char*>(row.data()), rowBytes);
        // The old row's buffer is used again; the next pass overwrites each of its bytes.
        previous.swap(row);
    }
    data.swap(result);
    return true;
}

// Kept here so that the header does without zlib.h. ready tells whether deflateInit succeeded, and
// with it whether there is a state to use and to end.
struct Deflater::State {
    z_stream z{};
    bool ready = false;
};

// A failed start does not throw here but at the first Run, from Add or Finish.
Deflater::Deflater(int level) : state_(std::make_unique<State>()) {
    state_->ready = deflateInit(&state_->z, level) == Z_OK;
}

Deflater::~Deflater() {
    if (state_->ready) deflateEnd(&state_->z);
}

void Deflater::Run(const char* data, std::size_t size, int flush) {
    if (!state_->ready) throw std::bad_alloc();  // zlib fails only without memory
    z_stream& z = state_->z;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z.avail_in = static_cast<uInt>(size);
    char buffer[16384];
    int result = Z_OK;
    // A full buffer means that zlib may hold more output, so it is asked again. When finishing,
    // the loop goes on until the stream's end is written.
    do {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        result = deflate(&z, flush);
        out_.append(buffer, sizeof buffer - z.avail_out);
    } while (z.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END && result != Z_STREAM_ERROR));
}

void Deflater::Add(const char* data, std::size_t size) {
    // Pieces above what zlib counts in one go are given in parts.
    constexpr std::size_t Part = 1u << 30;
    // 2.5 GiB go in as 1, 1 and 0.5 GiB; a size of 0 does nothing.
    for (std::size_t done = 0; done < size; done += Part) Run(data + done, std::min(Part, size - done), Z_NO_FLUSH);
}

std::string Deflater::Finish() {
    // Needed even when nothing was added: it writes out what zlib still holds and the stream's
    // checksum.
    Run(nullptr, 0, Z_FINISH);
    return std::move(out_);
}

}  // namespace flate
