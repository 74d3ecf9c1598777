// The filter chain (Flate with predictors, LZW, RunLength, ASCIIHex,
// ASCII85) and dictionaries read as their entries' texts.
#include <gtest/gtest.h>

#include <string>

#include "syntax/Dictionary.h"
#include "syntax/Filters.h"
#include "syntax/Flate.h"
#include "syntax/Lexer.h"

namespace {

// Turns a hex literal into the raw bytes a decoder takes. The status of DecodeHex is dropped, so a
// mistyped literal is not reported here; it can only show in the expectations of the calling test.
std::string Bytes(const std::string& hex) {
    std::string bytes;
    syntax::DecodeHex(hex, bytes, syntax::HexMode::Strict);
    return bytes;
}

// Filter names work in full or abbreviated, and an array is applied left to right: the ASCII85
// text is undone first, then the Flate data inside it. In the hex row whitespace is skipped and
// the lone last digit 2 counts as 20, a space. The failing rows hold a character outside the
// filter's alphabet (G in hex, v in ASCII85), an image filter or data that is not zlib.
TEST(Filters, DecodeTheChainsOfContentStreams) {
    struct Case {
        std::string dictionary, data;
        bool ok;
        std::string decoded;
    } cases[] = {
        {"<<>>", "BT ET", true, "BT ET"},
        {"<</Filter/ASCII85Decode>>", "6<#'`+B3A(78s~>", true, "BT 3 Tr ET"},
        {"<</Filter/A85>>", "z@:B~>", true, std::string("\0\0\0\0ab", 6)},
        {"<</Filter[/ASCII85Decode/FlateDecode]>>", "Gap9`#Qt,.k5aN~>", true, "q Q"},
        {"<</Filter/AHx>>", "42 54\n2>", true, "BT "},
        {"<</Filter/ASCIIHexDecode>>", "4G>", false, ""},
        {"<</Filter/A85>>", "6<#'`+B3A(78sv~>", false, ""},
        {"<</Filter/DCTDecode>>", "x", false, ""},  // image filters are never decoded
        {"<</Filter/FlateDecode>>", "not zlib", false, ""},
    };
    for (const Case& c : cases) {
        syntax::Entries dictionary;
        ASSERT_TRUE(syntax::ReadDictionary(c.dictionary, dictionary));
        // DecodeStream replaces its argument with the decoded bytes, so each case works on a copy.
        std::string data = c.data;
        EXPECT_EQ(syntax::DecodeStream(dictionary, data), c.ok) << c.dictionary << c.data;
        // After a failure the content of data is left open; only the result is checked.
        if (c.ok) {
            EXPECT_EQ(data, c.decoded) << c.dictionary;
        }
    }
}

TEST(Dictionaries, EntriesAndItemsAsWritten) {
    syntax::Entries e;
    ASSERT_TRUE(
        syntax::ReadDictionary("<</W [0 [500 600] 3 5 250]/DW 500 /FontDescriptor 15 0 R/CIDSystemInfo"
                               "<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>/N (a>>b) /Empty>>",
                               e));
    // Find gives a pointer to the value's text, null for a missing key, so dereferencing it relies
    // on the key being there. Nested arrays and dictionaries stay unparsed text.
    EXPECT_EQ(*syntax::Find(e, "W"), "[0 [500 600] 3 5 250]");
    EXPECT_EQ(*syntax::Find(e, "DW"), "500");
    EXPECT_EQ(*syntax::Find(e, "FontDescriptor"), "15 0 R");
    EXPECT_EQ(syntax::ReferenceNumber(*syntax::Find(e, "FontDescriptor")), 15);
    // Without the closing R two numbers are no reference, and -1 says so.
    EXPECT_EQ(syntax::ReferenceNumber("15 0"), -1);
    EXPECT_EQ(*syntax::Find(e, "CIDSystemInfo"), "<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>");
    // The >> inside the string must not end the dictionary.
    EXPECT_EQ(*syntax::Find(e, "N"), "(a>>b)");
    // A key with no value before the closing >> is left out, yet the dictionary as a whole still
    // reads.
    EXPECT_EQ(syntax::Find(e, "Empty"), nullptr);
    EXPECT_FALSE(syntax::ReadDictionary("<</A 1", e));
    EXPECT_FALSE(syntax::ReadDictionary("[1 2]", e));
    // A reference's three tokens form one item, while the name and the number after it are
    // separate items although no bracket divides them.
    EXPECT_EQ(syntax::ArrayItems("[4 0 R 5 0 R<</A 1>>/N 7]"),
              (std::vector<std::string>{"4 0 R", "5 0 R", "<</A 1>>", "/N", "7"}));
    // A value that is no array counts as a list of one item.
    EXPECT_EQ(syntax::ArrayItems("4 0 R"), (std::vector<std::string>{"4 0 R"}));
}

TEST(Filters, LzwAsWritersWriteIt) {
    // The example of the format's description: "-----A---B".
    std::string data = Bytes("800B6050220C0C8501");
    // The nine bytes hold eight 9-bit codes: 256 (clear), 45, 258, 258, 65, 259, 66, 257 (end).
    // Code 258 is used right after the first "-", before its entry is complete, and must come out
    // as "--"; 259 is "---".
    ASSERT_TRUE(syntax::LzwDecode(data, true, 1 << 20));
    EXPECT_EQ(data, "-----A---B");
    // libtiff's encoder (the same early change): 1200 letters of a simple
    // generator, long enough that codes grow from 9 to 10 bits.
    std::string letters;
    uint32_t x = 1;
    for (int i = 0; i < 1200; ++i) {
        // The generator must stay in step with the hex below, which encodes exactly these letters.
        // The first step gives 1103527590, whose upper part 16838 leaves 2 modulo 4, so the text
        // starts with C.
        x = (x * 1103515245u + 12345u) & 0x7fffffffu;
        letters += static_cast<char>('A' + (x >> 16) % 4);
    }
    data = Bytes(
        "8010c864222414864420c0e104182436050783110844320c3205062110a2b0c8c112051a20c7a2f1982c8a111987c520"
        "50c89c7a41058d4c6351283c5a5d0781c5e2d1384c32130396cba27149f486392893c4a4b19964926938a247e6115834"
        "56091290c1e653499d4a8d289c45621099e51aa7619b55e37059fc2225439ac3a07219247e6b3ba55920d148cd067334"
        "8dc127d6c984d6814c90d62498998d52ff4a87c2e7316be5025d7b9f452b17494df25993c255e4f438b5d2b187a168aa"
        "fa8c5c6a5508ad47e8784bd4b36120be4123f3f8e58a1b4cb751a9b4fb7e3a4541b6daeed2ab9dea790db242a9149b7d"
        "72c190a64af5d88c1627a33ed74af2d109255f5774bef039995a8616a9b3b7e6a131ebcdbb75d4eedaa9dd1d847ac4fb"
        "34ec8332b7a5acf334a0406dc2fafb23892adccd266acba0b4afac0c16c4b3485a78d82eeb62daac25caa2b2fe310eb3"
        "7c98a88c6298b2aa8cda8c95250a0b70ef43cd8be6e7a1507ac4a8b989db749fa8094b7ef0c3e9c32e96bb7022371bb5"
        "e992a0c3482b0226c14190c44703ad8c8a5116a8718b46cf3c09fa412a3c508c730ab76d72368824eef3229dab51fb36"
        "953869ea4abd4dacdceefa21cf4c5ead3e2acca2862020");
    ASSERT_TRUE(syntax::LzwDecode(data, true, 1 << 20));
    EXPECT_EQ(data, letters);
    // Data cut short gives what was decoded; a code never defined is broken.
    data = Bytes("800B6050220C");
    // Six bytes are 48 bits: five whole codes, the last one A, and three bits left over that are
    // ignored.
    ASSERT_TRUE(syntax::LzwDecode(data, true, 1 << 20));
    EXPECT_EQ(data, "-----A");
    data = Bytes("80 7F C0");  // code 511 right after the clear code
    EXPECT_FALSE(syntax::LzwDecode(data, true, 1 << 20));
    // A bound on the output.
    data = Bytes("800B6050220C0C8501");
    // The full output is 10 bytes, so a limit of 4 makes the decoder fail instead of returning a
    // shortened text.
    EXPECT_FALSE(syntax::LzwDecode(data, true, 4));
}

TEST(Filters, RunLengthAndTheirChains) {
    // A length byte below 128 copies that many bytes plus one: 02 takes ABC. Above 128 it repeats
    // the next byte 257 minus length times: FB is 251, so six X. 80 ends the data and "junk" is
    // ignored. In the predictor row each line starts with its own filter byte: 0 keeps 1 2, then 2
    // adds the line above to 1 1, giving 2 3.
    struct Case {
        std::string dictionary, data;
        bool ok;
        std::string decoded;
    } cases[] = {
        // Literal runs, repeats, the end-of-data byte and what follows it.
        {"<</Filter/RunLengthDecode>>", Bytes("02414243FB5801204180") + "junk", true, "ABCXXXXXX A"},
        {"<</Filter/RL>>", Bytes("FF2D"), true, "--"},
        {"<</Filter/RunLengthDecode>>", Bytes("05414243"), true, "ABC"},  // cut short: what is there
        {"<</Filter[/AHx/LZW]>>", "800B6050220C0C8501>", true, "-----A---B"},
        {"<</Filter/LZWDecode/DecodeParms<</EarlyChange 1>>>>", Bytes("800B6050220C0C8501"), true, "-----A---B"},
        // PNG predictors: row filter 2 (up) of two columns.
        {"<</Filter/FlateDecode/DecodeParms<</Predictor 12/Columns 2>>>>",
         flate::Deflate("\x00\x01\x02\x02\x01\x01", 6), true, "\x01\x02\x02\x03"},
        {"<</Filter/JBIG2Decode>>", "x", false, ""},
    };
    for (const Case& c : cases) {
        syntax::Entries dictionary;
        ASSERT_TRUE(syntax::ReadDictionary(c.dictionary, dictionary));
        std::string data = c.data;
        EXPECT_EQ(syntax::DecodeStream(dictionary, data), c.ok) << c.dictionary;
        if (c.ok) {
            EXPECT_EQ(data, c.decoded) << c.dictionary;
        }
    }
}

}  // namespace
