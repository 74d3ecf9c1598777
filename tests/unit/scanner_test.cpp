// The lexical primitives: byte classes, numbers, tokens, dictionary lookups and
// the search for the object header around an offset.
#include <gtest/gtest.h>

#include "tests/unit/engine_support.h"

namespace {

using Scanner = EngineTest;

TEST(ByteClasses, ExactlyTheSixWhiteSpaceAndTenDelimiterBytes) {
    const std::string white("\0\t\n\f\r ", 6);
    const std::string delimiters = "%()/<>[]{}";
    for (int c = 0; c < 256; ++c) {
        unsigned char b = static_cast<unsigned char>(c);
        EXPECT_EQ(TPdfText::IsWhiteSpace(b), white.find(static_cast<char>(b)) != std::string::npos) << c;
        EXPECT_EQ(TPdfText::IsDelimiter(b), delimiters.find(static_cast<char>(b)) != std::string::npos) << c;
    }
}

TEST_F(Scanner, ReadNumberTakesTheFirstRunOfDigits) {
    struct Case {
        std::string text;
        int32_t from;
        int32_t value;
        int32_t after;  // offset afterwards
    } cases[] = {
        {"startxref\r\n123456\r", 8, 123456, 17},  // from the "f": on the CR after the digits
        {"  -42 ", 0, 42, 5},                      // a sign is skipped like any other byte
        {"7.5", 0, 7, 1},                          // the point ends the number
        {"0000012345", 0, 12345, 10},              // leading zeros; digits up to the end
        {"<</Root 1 0 R>>", 0, 1, 9},
        {"ab 2147483647 ", 0, 2147483647, 13},
        {"12 34", 2, 34, 5},
    };
    for (const Case& c : cases) {
        Load(c.text);
        int32_t offset = c.from;
        EXPECT_EQ(pdf.ReadNumber(offset), c.value) << c.text;
        EXPECT_EQ(offset, c.after) << c.text;
    }
}

TEST_F(Scanner, ReadNumberFailures) {
    struct Case {
        std::string text;
        int32_t from;
        std::string error;
    } cases[] = {
        {"startxref", 0, "'' is not a valid integer value"},  // letters to the end
        {"", 0, "'' is not a valid integer value"},
        {"x 2147483648 ", 0, "'2147483648' is not a valid integer value"},
        {"123", -1, "IndexOutOfBounds"},
    };
    for (const Case& c : cases) {
        Load(c.text);
        int32_t offset = c.from;
        EXPECT_EQ(ErrorOf([&] { pdf.ReadNumber(offset); }), c.error) << c.text;
    }
}

TEST_F(Scanner, ReadTokenStopsAtWhiteSpaceAndDelimiters) {
    struct Case {
        std::string text;
        int32_t from;
        std::string token;
        int32_t after;
    } cases[] = {
        {"\r\nxref\r", 0, "xref", 6},
        {"12 0 obj", 0, "12", 2},
        {"<</Size", 0, "", 0},  // a delimiter first: empty token, offset stays on it
        {"  [1 2]", 0, "", 2},
        {"R>>", 0, "R", 1},
        {"/Name/Next", 1, "Name", 5},
        {"\x80\xff\x7f x", 0, "\x80\xff\x7f", 3},  // high bytes belong to tokens
        {"   ", 0, "", 3},
        {"trailer", 0, "trailer", 7},  // a token up to the end of the document
    };
    for (const Case& c : cases) {
        Load(c.text);
        int32_t offset = c.from;
        EXPECT_EQ(pdf.ReadToken(offset), c.token) << c.text;
        EXPECT_EQ(offset, c.after) << c.text;
    }
    Load("abc");
    int32_t offset = -1;
    EXPECT_EQ(ErrorOf([&] { pdf.ReadToken(offset); }), "IndexOutOfBounds");
}

TEST_F(Scanner, FindDictNumberLooksTheKeyUpAsAWholeName) {
    const int32_t Unchanged = -7;
    const std::string tail = "\nstartxref\n123\n%%EOF\n";
    struct Case {
        std::string text;
        std::string key;
        int32_t value;
        int32_t after;      // -1: the end of the document
        std::string trace;  // the log line, if any
    } cases[] = {
        {"<</Size 22/Root 1 0 R>>", "Size", 22, 10, ""},
        {"<</Size 22/Root 1 0 R>>", "Root", 1, 17, ""},
        {"<</Sizes 5>>", "Size", Unchanged, -1, ""},  // whole token only
        {"<</size 5>>", "Size", Unchanged, -1, ""},   // case-sensitive
        {"<</ Size 3>>", "Size", 3, 10, ""},          // the name is read as a token
        {"/Type /XRef/Size 9", "Size", 9, -1, ""},  // the slash that ends XRef begins the key
        {"/Type/XRef/Size 9", "Size", 9, -1, ""},
        {"/Type /XRef /Size 9", "Size", 9, -1, ""},
        {"<</A<</B<</Size 4>>>>>>", "Size", 4, 17, ""},  // any depth
        {"<</Root 1 0 R>>" + tail, "Encrypt", Unchanged, -1, ""},  // past the dictionary to the end
        // The "<" right after DecodeParms is skipped, so the nested "<<" is
        // never counted and the last ">>" closes the walk.
        {"<</DecodeParms<</Columns 4>>/Root 1 0 R>>", "Size", Unchanged, 39, "reached dict end @ 39"},
        {"<</Size 42", "Size", 42, -1, ""},
        {"<</X 1>", "Size", Unchanged, -1, ""},  // ends in ">": nothing after it is read
        {"<</X 1<", "Size", Unchanged, -1, ""},
    };
    for (const Case& c : cases) {
        Load(c.text);
        int32_t value = Unchanged, offset = 0;
        pdf.FindDictNumber(c.key, value, offset);
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(offset, c.after < 0 ? static_cast<int32_t>(c.text.size()) : c.after) << c.text;
        EXPECT_EQ(log, c.trace.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.trace}) << c.text;
    }
}

TEST_F(Scanner, FindDictNumberFailsOnlyWhenTheKeyHasNoNumber) {
    Load("<</Size/Root>>");
    int32_t value = 0, offset = 0;
    EXPECT_EQ(ErrorOf([&] { pdf.FindDictNumber("Size", value, offset); }), "'' is not a valid integer value");
    // Before the document, as every byte-wise read there.
    offset = -1;
    EXPECT_EQ(ErrorOf([&] { pdf.FindDictNumber("Size", value, offset); }), "IndexOutOfBounds");
}

TEST_F(Scanner, FindObjectKeyReadsTheHeaderLineBeforeTheOffset) {
    struct Case {
        std::string text;  // the search starts after the first "/Image"
        ObjectKey key;
        std::string number;  // the "Number: " line, empty when the search gives up before it
    } cases[] = {
        {"\n7 0 obj\n<</Type/XObject/Subtype/Image>>", 700000, "Number: 7#0"},
        {"\n   12   3 obj\n<</Subtype/Image>>", 1200003, "Number: 12#3"},
        {"\r25 0 obj\r<</Subtype/Image>>", 2500000, "Number: 25#0"},
        {"x\r\n8 0 obj <</Subtype/Image>>", 800000, "Number: 8#0"},
        {"\n9 0obj<</Subtype/Image>>", 900000, "Number: 9#0"},
        {"\n3 65535 obj\n<</Subtype/Image>>", 365535, "Number: 3#65535"},
        // Object numbers above 21474 need the 64-bit key.
        {"\n30000 0 obj\n<</Subtype/Image>>", 3000000000LL, "Number: 30000#0"},
        {"\n2147483647 2 obj\n<</Subtype/Image>>", 214748364700002LL, "Number: 2147483647#2"},
        // The end of "endobj" matches too: the header must stand alone on its line.
        {"\nendobj 12 0 obj\n<</Subtype/Image>>", -1, "Number: -1#0"},
        {"\n12\n0 obj\n<</Subtype/Image>>", -1, "Number: 0#-1"},
        {"\n12 0\nobj\n<</Subtype/Image>>", -1, "Number: -1#-1"},
        // Values the lenient conversion accepts but no object has.
        {"\n-5 0 obj\n<</Subtype/Image>>", -1, "Number: -5#0"},
        {"\n5 -1 obj\n<</Subtype/Image>>", -1, "Number: 5#-1"},
        {"\n5 100000 obj\n<</Subtype/Image>>", -1, "Number: 5#100000"},
        {"\n5 99999 obj\n<</Subtype/Image>>", 599999, "Number: 5#99999"},
        {"\nx 0 obj\n<</Subtype/Image>>", -1, "Number: -1#0"},
        // No "obj" before the offset: the window never reads below offset 0.
        {"<</Subtype/Image>>", -1, ""},
        {"j<</Subtype/Image>>", -1, ""},
    };
    for (const Case& c : cases) {
        Load(c.text);
        int32_t from = static_cast<int32_t>(c.text.find("/Image") + 6);
        EXPECT_EQ(pdf.FindObjectKey(from), c.key) << c.text;
        if (c.number.empty()) {
            EXPECT_TRUE(log.empty()) << c.text;
            continue;
        }
        ASSERT_EQ(log.size(), 2u) << c.text;
        EXPECT_EQ(log[0], "obj@" + std::to_string(c.text.rfind("obj", static_cast<std::size_t>(from)))) << c.text;
        EXPECT_EQ(log[1], c.number) << c.text;
    }
}

TEST_F(Scanner, FindObjectKeyGivesUpAfter500StepsOr50Bytes) {
    // The line end before the header may lie at most 501 bytes before the offset.
    for (int distance : {500, 501, 502}) {
        std::string text = "\n1 0 obj ";
        text += std::string(static_cast<std::size_t>(distance) - text.size() + 1, ' ');
        Load(text);
        EXPECT_EQ(pdf.FindObjectKey(distance), distance <= 501 ? 100000 : -1) << distance;
    }
    // The header's text, read backwards from "obj", may be 50 bytes long.
    for (int blanks : {48, 49}) {
        std::string text = "\n" + std::string(static_cast<std::size_t>(blanks), ' ') + "1 0 obj<</Subtype/Image>>";
        Load(text);
        EXPECT_EQ(pdf.FindObjectKey(static_cast<int32_t>(text.size() - 2)), blanks == 48 ? 100000 : -1) << blanks;
    }
}

TEST_F(Scanner, FindObjectKeyWalkingPastTheStartFails) {
    Load("12 0 obj\n<</Subtype/Image>>");
    EXPECT_EQ(ErrorOf([&] { pdf.FindObjectKey(22); }), "IndexOutOfBounds");
}

}  // namespace
