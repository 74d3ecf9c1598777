#pragma once

// Small helpers shared by the unit tests: a scratch folder and file access.
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <cstdio>

#include "platform/Exception.h"

// The message of the exception f raises, or "(no exception)".
inline std::string ExceptionText(const std::function<void()>& f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "(no exception)";
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "veltrum-test-XXXXXX").string();
        root_ = mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    std::string Path(const std::string& name) const { return root_ + "/" + name; }
    std::string Write(const std::string& name, const std::string& bytes) const {
        WriteFile(Path(name), bytes);
        return Path(name);
    }
    std::size_t Entries() const {
        std::size_t n = 0;
        for (auto& e : std::filesystem::directory_iterator(root_)) (void)e, ++n;
        return n;
    }
    const std::string& Root() const { return root_; }

private:
    std::string root_;
};

// A document with a classic table and the objects numbered from 1; the
// trailer is written as given. Offsets are computed, never counted by hand.
inline std::string Pdf(const std::vector<std::string>& objects, const std::string& trailer,
                       const std::string& header = "%PDF-1.4\n") {
    std::string pdf = header;
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t off : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        pdf += line;
    }
    return pdf + "trailer\n" + trailer + "\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
}

// A small valid PDF with one page. withImage adds an image XObject drawn on the page.
inline std::string MinimalPdf(bool withImage = false) {
    std::vector<std::string> objects = {
        "<</Type/Catalog/Pages 2 0 R>>",
        "<</Type/Pages/Kids[3 0 R]/Count 1>>",
        std::string("<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]/Contents 4 0 R") +
            (withImage ? "/Resources<</XObject<</Im1 5 0 R>>>>" : "") + ">>",
        withImage ? "<</Length 32>>\nstream\nq 100 0 0 100 50 50 cm /Im1 Do Q\nendstream"
                  : "<</Length 0>>\nstream\n\nendstream",
    };
    if (withImage)
        objects.push_back(
            "<</Type/XObject/Subtype/Image/Width 2/Height 1/ColorSpace/DeviceGray/BitsPerComponent 8/Length 2>>\n"
            "stream\n\x10\xF0\nendstream");
    return Pdf(objects, "<</Size " + std::to_string(objects.size() + 1) + "/Root 1 0 R>>");
}
