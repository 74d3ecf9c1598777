#pragma once

// Stream decoding the cross-reference reader needs: zlib inflation and the
// PNG row predictors that cross-reference and object streams use; and zlib
// deflation for the streams an update or a small copy writes anew.
#include <cstddef>
#include <memory>
#include <string>

namespace flate {

// Inflates the zlib data [data, data + size) into out. At most maxOutput
// bytes are produced; false when the data is corrupt or would be longer.
// Data that ends early gives what was inflated up to there and true, as
// readers accept a stream cut short of its checksum.
bool Inflate(const char* data, std::size_t size, std::size_t maxOutput, std::string& out);

// The zlib data of [data, data + size), as /FlateDecode reads it.
std::string Deflate(const char* data, std::size_t size);

// Undoes /Predictor in place: 1 (none) and 10 to 15 (PNG, each row led by
// its filter byte), with /Colors, /BitsPerComponent and /Columns. False for
// any other predictor or parameters that give no whole rows.
bool UndoPredictor(std::string& data, int predictor, int colors, int bitsPerComponent, int columns);

// Deflates data given piece by piece into one zlib stream (/FlateDecode),
// at zlib's level (1, the fastest, to 9, the smallest).
class Deflater {
public:
    static constexpr int Fastest = 1;
    static constexpr int Default = 6;
    explicit Deflater(int level = Fastest);
    ~Deflater();
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    void Add(const char* data, std::size_t size);
    // The whole stream; nothing may be added afterwards.
    std::string Finish();

private:
    void Run(const char* data, std::size_t size, int flush);
    struct State;
    std::unique_ptr<State> state_;
    std::string out_;
};

}  // namespace flate
