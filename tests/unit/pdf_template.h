#pragma once

// Fills hand-written PDF templates (tests/fixtures/*.in), so that fixtures stay
// readable and no offset is ever counted by hand. Placeholders:
//   {{object N G}}      "N G obj", remembering where object N begins
//   {{streamlen}}       the length of the next stream's data: the bytes after
//                       the line end that follows "stream" and before the line
//                       end that precedes "endstream"
//   {{xref}}            a classic table of the objects begun since the last
//                       section (the first one starts with the free entry 0)
//   {{xrefstream N ...}} object N as an uncompressed cross-reference stream of
//                       the same objects and itself, with /Prev when a section
//                       came before; the rest of the placeholder goes into
//                       its dictionary
//   {{section N ...}}   in the classic style {{xref}} and a trailer with
//                       /Size (unless given), /Prev after the first section
//                       and the rest of the placeholder; in the stream style
//                       {{xrefstream N ...}} (FillPdfTemplate's streamStyle)
//   {{size}}            the highest object number so far + 1 (the stream
//                       object counted)
//   {{prev}}            the offset of the section before the last one
//   {{startxref}}       "startxref", a line end and the offset of the last section
#include <cstdio>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/unit/test_support.h"

struct FilledPdf {
    std::string bytes;
    std::map<int, long> objects;   // object number -> offset of its latest header
    std::map<int, int> generations;  // object number -> generation of its latest header
    std::vector<long> sections;    // offsets of the sections, in file order
};

inline FilledPdf FillPdfTemplate(const std::string& source, bool streamStyle = false) {
    // {{section}} becomes the placeholders of the chosen style first.
    std::string text;
    int sectionCount = 0;
    for (std::size_t at = 0;;) {
        std::size_t open = source.find("{{section ", at);
        text.append(source, at, open == std::string::npos ? std::string::npos : open - at);
        if (open == std::string::npos) break;
        std::size_t close = source.find("}}", open);
        std::istringstream words(source.substr(open + 10, close - open - 10));
        std::string number, keys;
        words >> number;
        std::getline(words, keys);
        if (streamStyle) {
            text += "{{xrefstream " + number + keys + "}}";
        } else {
            text += "{{xref}}trailer\n<<";
            if (keys.find("/Size") == std::string::npos) text += "/Size {{size}}";
            if (sectionCount > 0) text += "/Prev {{prev}}";
            text += keys + ">>";
        }
        ++sectionCount;
        at = close + 2;
    }
    FilledPdf pdf;
    std::vector<int> pending = {};  // objects begun since the last section
    int highest = 0;
    bool first = true;
    std::size_t at = 0;

    auto streamLength = [&](std::size_t from) {
        std::size_t s = text.find("stream", from);
        if (s == std::string::npos) throw std::runtime_error("{{streamlen}} without a stream");
        s += 6;
        s += text.compare(s, 2, "\r\n") == 0 ? 2 : 1;
        std::size_t e = text.find("endstream", s);
        if (e == std::string::npos) throw std::runtime_error("stream without endstream");
        if (e > s && text[e - 1] == '\n') --e;
        if (e > s && text[e - 1] == '\r') --e;
        return e - s;
    };

    while (true) {
        std::size_t open = text.find("{{", at);
        pdf.bytes.append(text, at, open == std::string::npos ? std::string::npos : open - at);
        if (open == std::string::npos) break;
        std::size_t close = text.find("}}", open);
        if (close == std::string::npos) throw std::runtime_error("unclosed placeholder");
        std::istringstream words(text.substr(open + 2, close - open - 2));
        std::string word;
        words >> word;
        at = close + 2;

        if (word == "object") {
            int number = 0, generation = 0;
            words >> number >> generation;
            pdf.objects[number] = static_cast<long>(pdf.bytes.size());
            pdf.generations[number] = generation;
            pending.push_back(number);
            if (number > highest) highest = number;
            pdf.bytes += std::to_string(number) + " " + std::to_string(generation) + " obj";
        } else if (word == "streamlen") {
            pdf.bytes += std::to_string(streamLength(at));
        } else if (word == "size") {
            pdf.bytes += std::to_string(highest + 1);
        } else if (word == "prev") {
            if (pdf.sections.size() < 2) throw std::runtime_error("{{prev}} without an earlier section");
            pdf.bytes += std::to_string(pdf.sections[pdf.sections.size() - 2]);
        } else if (word == "startxref") {
            pdf.bytes += "startxref\n" + std::to_string(pdf.sections.back());
        } else if (word == "xref") {
            pdf.sections.push_back(static_cast<long>(pdf.bytes.size()));
            std::string table = "xref\n";
            auto entry = [&](long offset, int generation, char kind) {
                char line[24];
                std::snprintf(line, sizeof line, "%010ld %05d %c \n", offset, generation, kind);
                table += line;
            };
            if (first) {
                table += "0 " + std::to_string(highest + 1) + "\n";
                entry(0, 65535, 'f');
                for (int n = 1; n <= highest; ++n) {
                    auto it = pdf.objects.find(n);
                    if (it == pdf.objects.end()) entry(0, 0, 'f');
                    else entry(it->second, pdf.generations[n], 'n');
                }
            } else {
                for (int n : pending) {
                    table += std::to_string(n) + " 1\n";
                    entry(pdf.objects[n], pdf.generations[n], 'n');
                }
            }
            pdf.bytes += table;
            pending.clear();
            first = false;
        } else if (word == "xrefstream") {
            int number = 0;
            words >> number;
            std::string extra;
            std::getline(words, extra);
            if (!pdf.sections.empty()) extra = "/Prev " + std::to_string(pdf.sections.back()) + extra;
            long offset = static_cast<long>(pdf.bytes.size());
            pdf.sections.push_back(offset);
            pdf.objects[number] = offset;
            if (number > highest) highest = number;
            pdf.generations[number] = 0;
            std::vector<std::pair<int, long>> entries;
            if (first) entries.push_back({0, -1});
            for (int n : pending) entries.push_back({n, pdf.objects[n]});
            entries.push_back({number, offset});
            std::string index, rows;
            for (auto& [n, off] : entries) {
                index += (index.empty() ? "" : " ") + std::to_string(n) + " 1";
                unsigned long o = off < 0 ? 0 : static_cast<unsigned long>(off);
                rows += static_cast<char>(off < 0 ? 0 : 1);
                for (int shift = 24; shift >= 0; shift -= 8) rows += static_cast<char>((o >> shift) & 0xFF);
                const int generation = off < 0 ? 0xFFFF : pdf.generations[n];
                rows += static_cast<char>(generation >> 8);
                rows += static_cast<char>(generation & 0xFF);
            }
            const std::string size =
                extra.find("/Size") == std::string::npos ? "/Size " + std::to_string(highest + 1) : std::string();
            pdf.bytes += std::to_string(number) + " 0 obj\n<</Type/XRef" + size +
                         "/W[1 4 2]/Index[" + index + "]/Length " + std::to_string(rows.size()) + extra +
                         ">>\nstream\n" + rows + "\nendstream\nendobj";
            pending.clear();
            first = false;
        } else {
            throw std::runtime_error("unknown placeholder {{" + word + "}}");
        }
    }
    return pdf;
}

// The fixture tests/fixtures/<name>.in, filled.
inline FilledPdf LoadPdfFixture(const std::string& name, bool streamStyle = false) {
    std::string text = ReadFile(std::string(VELTRUM_TEST_DIR) + "/fixtures/" + name + ".in");
    if (text.empty()) throw std::runtime_error("missing fixture " + name);
    return FillPdfTemplate(text, streamStyle);
}
