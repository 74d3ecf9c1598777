// The one lexer: tokens and skipped objects read the same from the document
// (in runs of the buffer) and from bytes in memory; strings, names and hex
// strings decoded; inline images skipped by their length or their "EI";
// direct objects read into a tree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/ByteSource.h"
#include "syntax/Lexer.h"
#include "syntax/Object.h"

namespace {

using syntax::Token;

// A source that hands out runs of at most two bytes: every token crosses runs.
class ShortRuns : public MemorySource {
public:
    using MemorySource::MemorySource;
    const char* Run(int32_t position, int32_t& length) override {
        const char* run = MemorySource::Run(position, length);
        length = std::min(length, 2);
        return run;
    }
};

// The tokens of text, "kind:bytes" each (an unclosed string marked "!"), read
// from memory; the same read through short runs must agree.
std::vector<std::string> Tokens(const std::string& text) {
    static const char* const kinds[] = {"num", "name", "str", "hex", "[", "]", "<<", ">>", "op", "image"};
    std::vector<std::string> tokens;
    syntax::TextBytes memory(text);
    ShortRuns source(text);
    syntax::DocumentBytes document(source);
    std::size_t at = 0;
    int32_t documentAt = 0;
    Token token, other;
    while (syntax::NextToken(memory, at, text.size(), token)) {
        EXPECT_TRUE(syntax::NextToken(document, documentAt, static_cast<int32_t>(text.size()), other)) << text;
        EXPECT_EQ(other.kind, token.kind) << text;
        EXPECT_EQ(other.to, token.to) << text;
        tokens.push_back(std::string(kinds[token.kind]) + ":" + text.substr(token.from, token.to - token.from) +
                         (token.closed ? "" : "!"));
    }
    EXPECT_FALSE(syntax::NextToken(document, documentAt, static_cast<int32_t>(text.size()), other)) << text;
    return tokens;
}

TEST(Lexer, ReadsTheTokensOfObjectsAndContent) {
    using V = std::vector<std::string>;
    struct Case {
        std::string text;
        V tokens;
    } cases[] = {
        {"12 -3.5 +.5 1.2.3 -", {"num:12", "num:-3.5", "num:+.5", "op:1.2.3", "op:-"}},
        {"/Name/A#20B /", {"name:/Name", "name:/A#20B", "name:/"}},
        {"(a (nested) \\) string)(x", {"str:(a (nested) \\) string)", "str:(x!"}},
        {"<41 42><<>><", {"hex:<41 42>", "<<:<<", ">>:>>", "hex:<!"}},
        {"[1 0 R]", {"[:[", "num:1", "num:0", "op:R", "]:]"}},
        {"% a comment (not a string\r<</K true>> %end", {"<<:<<", "name:/K", "op:true", ">>:>>"}},
        {"BT 3 Tr ) > { } ET", {"op:BT", "num:3", "op:Tr", "op:)", "op:>", "op:{", "op:}", "op:ET"}},
        {std::string("\x80\xff abc\0def", 10), {"op:\x80\xff", "op:abc", "op:def"}},  // high bytes are regular
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Tokens(c.text), c.tokens) << c.text;
}

TEST(Lexer, SkipsWholeObjects) {
    struct Case {
        std::string text;
        bool skipped;
        std::size_t end;  // where it ends, when skipped
    } cases[] = {
        {"<</A [1 (]) <3E>] /B<</C>>>> rest", true, 28},
        {"  12 0 R", true, 4},  // a reference is three objects
        {"/Name/Next", true, 5},
        {"(unclosed", false, 0},
        {"<</A 1", false, 0},
        {"] 1", false, 0},  // a closing bracket where an object belongs
        {">> 1", false, 0},
        {"[1 2", false, 0},
        {"% only a comment\n", false, 0},
    };
    for (const Case& c : cases) {
        syntax::TextBytes memory(c.text);
        ShortRuns source(c.text);
        syntax::DocumentBytes document(source);
        std::size_t at = 0;
        int32_t documentAt = 0;
        EXPECT_EQ(syntax::SkipObject(memory, at, c.text.size()), c.skipped) << c.text;
        EXPECT_EQ(syntax::SkipObject(document, documentAt, static_cast<int32_t>(c.text.size())), c.skipped) << c.text;
        if (c.skipped) {
            EXPECT_EQ(at, c.end) << c.text;
            EXPECT_EQ(static_cast<std::size_t>(documentAt), c.end) << c.text;
        }
    }
    // A limit cuts an object short.
    const std::string text = "<</A 1>>";
    syntax::TextBytes memory(text);
    std::size_t at = 0;
    EXPECT_FALSE(syntax::SkipObject(memory, at, std::size_t{6}));
}

TEST(Lexer, DecodesNamesStringsAndHexStrings) {
    EXPECT_EQ(syntax::DecodeName("/Im#61ge"), "Image");
    EXPECT_EQ(syntax::DecodeName("/A#2"), "A#2");  // a "#" without two hex digits stands for itself
    EXPECT_EQ(syntax::DecodeName("/#41#4g"), "A#4g");
    struct Literal {
        std::string token, bytes;
        bool ok;
    } literals[] = {
        {"(a\\nb\\(c\\)\\\\)", "a\nb(c)\\", true},
        {"(\\101\\7\\0123)", std::string("A\x07\n3", 4), true},
        {"(line\\\r\nnext)", "linenext", true},
        {"(cr\r\nlf\r)", "cr\nlf\n", true},
        {"(a(b)c)", "a(b)c", true},
        {"(open", "open", false},
    };
    for (const Literal& c : literals) {
        std::string bytes;
        EXPECT_EQ(syntax::DecodeLiteralString(c.token, bytes), c.ok) << c.token;
        if (c.ok) {
            EXPECT_EQ(bytes, c.bytes) << c.token;
        }
    }
    struct Hex {
        std::string token;
        syntax::HexMode mode;
        bool ok;
        std::string bytes;
    } hexes[] = {
        {"<41 4a\n4>", syntax::HexMode::Strict, true, "AJ@"},
        {"<4x1>", syntax::HexMode::Strict, false, ""},
        {"<4x1>", syntax::HexMode::Lenient, true, "A"},
        {"<>", syntax::HexMode::Strict, true, ""},
        {"<00FF>trailing", syntax::HexMode::Strict, true, std::string("\0\xff", 2)},
    };
    for (const Hex& c : hexes) {
        std::string bytes;
        EXPECT_EQ(syntax::DecodeHexString(c.token, bytes, c.mode), c.ok) << c.token;
        if (c.ok) {
            EXPECT_EQ(bytes, c.bytes) << c.token;
        }
    }
}

TEST(Lexer, SkipsInlineImagesByTheirLengthOrTheirEI) {
    struct Case {
        std::string content;
        std::vector<std::string> tokens;  // the texts, the image whole
    } cases[] = {
        // Unfiltered: 3 bytes a row, two rows; " EI " in the data does not end it.
        {"BI /W 3 /H 2 /BPC 8 /CS /G ID a EI b EI Q", {"BI /W 3 /H 2 /BPC 8 /CS /G ID a EI b EI", "Q"}},
        {"BI /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB ID xEIy EI\nq",
         {"BI /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB ID xEIy EI", "q"}},
        // An indexed colour space has one component; an image mask one bit.
        {"BI /W 2 /H 1 /BPC 8 /CS [/I /RGB 1 <000000FFFFFF>] ID EI EI Q",
         {"BI /W 2 /H 1 /BPC 8 /CS [/I /RGB 1 <000000FFFFFF>] ID EI EI", "Q"}},
        {"BI /W 9 /H 1 /IM true ID \xff\x80 EI Q", {"BI /W 9 /H 1 /IM true ID \xff\x80 EI", "Q"}},
        // Filtered data ends at the first "EI" that stands alone, unless /L gives its length.
        {"BI /W 4 /H 4 /F /AHx ID 00 EI 11 EI Q", {"BI /W 4 /H 4 /F /AHx ID 00 EI", "num:11", "EI", "Q"}},
        {"BI /F /AHx /L 8 ID 00 EI 11 EI Q", {"BI /F /AHx /L 8 ID 00 EI 11 EI", "Q"}},
        // A length that leads to no "EI" gives way to the search.
        {"BI /W 1 /H 1 /BPC 8 /CS /G ID abc EI Q", {"BI /W 1 /H 1 /BPC 8 /CS /G ID abc EI", "Q"}},
        // Cut short: the rest is its data.
        {"q BI /W 1 ID 3 Tr", {"q", "BI /W 1 ID 3 Tr"}},
    };
    for (const Case& c : cases) {
        syntax::Lexer lexer(c.content);
        Token token;
        std::vector<std::string> tokens;
        while (lexer.Next(token)) {
            const std::string text(lexer.Text(token));
            tokens.push_back(token.kind == Token::Number ? "num:" + text : text);
        }
        EXPECT_EQ(tokens, c.tokens) << c.content;
    }
}

TEST(Lexer, ReadsDirectObjectsIntoATree) {
    const std::string text =
        "<</Filter/Standard/V 2/R 3/O<4142>/U(a\\)b)/P -1028/EncryptMetadata false"
        "/CF<</StdCF 7 0 R>>/List[1 (x) /N]/K null>>";
    std::size_t at = 0;
    syntax::Object dict;
    ASSERT_TRUE(syntax::ReadObject(text, at, dict));
    EXPECT_EQ(at, text.size());
    ASSERT_EQ(dict.kind, syntax::Object::Dictionary);
    EXPECT_EQ(dict.Get("Filter")->text, "Standard");
    EXPECT_EQ(dict.Get("R")->number, 3);
    EXPECT_EQ(dict.Get("O")->text, "AB");
    EXPECT_EQ(dict.Get("U")->text, "a)b");
    EXPECT_EQ(dict.Get("P")->number, -1028);
    EXPECT_EQ(dict.Get("EncryptMetadata")->kind, syntax::Object::Bool);
    EXPECT_EQ(dict.Get("CF")->Get("StdCF")->kind, syntax::Object::Reference);
    EXPECT_EQ(dict.Get("CF")->Get("StdCF")->text, "7 0 R");
    EXPECT_EQ(dict.Get("List")->items.size(), 3u);
    EXPECT_EQ(dict.Get("K")->kind, syntax::Object::Null);
    // What cannot be read.
    for (const std::string& bad :
         std::vector<std::string>{"<</A 1", "(open", "<4G>", "]", "<</A>>", std::string(40, '[') + "]"}) {
        std::size_t from = 0;
        syntax::Object object;
        EXPECT_FALSE(syntax::ReadObject(bad, from, object)) << bad;
    }
    // Numbers that only look like a reference's.
    at = 0;
    syntax::Object number;
    ASSERT_TRUE(syntax::ReadObject("1 0 obj", at, number));
    EXPECT_EQ(number.kind, syntax::Object::Number);
    EXPECT_EQ(at, 1u);
}

TEST(Lexer, LooksKeysUpAsTheDictionaryWritesThem) {
    struct Case {
        std::string dict, key;
        int32_t found;  // the offset after the key's name, -1 for none
    } cases[] = {
        {"<</Size 3/Root 1 0 R>>", "Root", 14},
        {"<</A(/Root 1 0 R)/B<</Root 2 0 R>>>>", "Root", -1},  // in a string, in a nested dictionary
        {"<<%/Root\n/Root 1 0 R>>", "Root", 14},
        {"<</Roots 1>>", "Root", -1},
        {"<<1 /Root 2>>", "Root", 9},  // a value where a key belongs is passed over
    };
    for (const Case& c : cases) {
        MemorySource source(c.dict);
        syntax::DocumentBytes bytes(source);
        EXPECT_EQ(syntax::FindKey(bytes, 0, c.key, bytes.Size()), c.found) << c.dict;
    }
    // The dictionary's end and a key found in one pass agree with the two
    // passes, on damaged dictionaries too.
    const std::vector<std::string> dictionaries = {
        "<</Length 5/Filter/FlateDecode>>",
        "<</Filter/FlateDecode/Length 6 0 R>>",
        "<</DecodeParms<</Length 3>>/Length 9>>",
        "<</A[/Length 1]/B(/Length 2)/Length 4>>",
        "<</Lengths 1/Length#20 2>>",
        "<<1/Length 7>>",
        "<</A ]/Length 8>>",
        "<</A [1 >>/Length 8>>",
        "<</A>>",
        "<</Length (open>>",
        "<</Length 5",
        "<</Length 5/Length 6>>",
    };
    for (const std::string& dict : dictionaries) {
        MemorySource source(dict + " stream");
        syntax::DocumentBytes bytes(source);
        const int32_t end = syntax::DictionaryEnd(bytes, 0, bytes.Size());
        int32_t keyEnd = -2;
        EXPECT_EQ(syntax::DictionaryEnd(bytes, 0, bytes.Size(), "Length", keyEnd), end) << dict;
        EXPECT_EQ(keyEnd, end < 0 ? -1 : syntax::FindKey(bytes, 0, "Length", end)) << dict;
    }
    MemorySource source("<</Root 12 0 R>> 5 0 obj");
    syntax::DocumentBytes bytes(source);
    int32_t at = 7;
    EXPECT_EQ(syntax::ReadReference(bytes, at), "12 0 R");
    EXPECT_EQ(at, 14);
    int32_t header = 17;
    int64_t number = 0, generation = 0;
    EXPECT_TRUE(syntax::ReadObjectHeader(bytes, header, number, generation));
    EXPECT_EQ(number, 5);
    EXPECT_EQ(header, 24);
}

}  // namespace
