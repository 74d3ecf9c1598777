// The standard security handler: the file keys of documents that open with
// the empty user password (the dictionaries below were written by
// `qpdf --static-id --encrypt "" owner ...`, the keys are what
// `qpdf --show-encryption-key` reports for them) or with the empty owner
// password, values given by reference, the refusals, and the encryption of
// new objects.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "document/StandardSecurity.h"
#include "platform/Crypto.h"

namespace {

// The first string of this pair reaches the handler as facts.id0 and goes into the file key of
// revisions 2 to 4, so those samples open only together with this value. Revisions 5 and 6 derive
// their key without it.
const std::string Id = "[<65328ede41abbae915f62daf66f893a7><31415926535897932384626433832795>]";

// Gives lower-case digits, so a result compares directly with the keys written in the tables. The
// loop variable is unsigned because a signed char from 0x80 up would give a negative index after
// the shift. The byte 0xCC gives digits[12] twice, "cc".
std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) out += {digits[c >> 4], digits[c & 15]};
    return out;
}

// One encryption dictionary with the file key it must yield, in lower-case hex as Hex() writes it.
// The method is expected for streams and strings alike, so a dictionary with two different filters
// does not fit in here.
struct Sample {
    const char* name;
    const char* dict;
    const char* key;
    CryptMethod method;
};

// Other tests pick entries by index: 1 is RC4 128, 2 is AES-128 and 3 is AES-256 (R6), so a new
// entry belongs at the end. They also search these texts for exact spellings such as "/R 6" or
// "/StmF /StdCF" to change one value. Entries 1 and 2 share their key because /O, /P, the /ID and
// the key length are the same; the cipher has no part in it.
const Sample Samples[] = {
    {"RC4 40 (R2)",
     "<< /Filter /Standard /Length 40 /O <c92422687facee686e373f10b5c7d04738053152f7e2ee30e11c69ec442576ab> /P -4 "
     "/R 2 /U <578e893ec675c6a57d332276205601be6fe6451e8bc2ba5c999c0e0de2558e61> /V 1 >>",
     "cc1ab569dd", CryptMethod::Rc4},
    {"RC4 128 (R3)",
     "<< /Filter /Standard /Length 128 /O <566fa873ee33c797cd3b904fdadf814afa34df9a38f6ed41b984e2c6da2aa6f5> /P -4 "
     "/R 3 /U <014b4dbca00a8332e3e2fd4e299301610122456a91bae5134273a6db134c87c4> /V 2 >>",
     "3217e140e53df24228fb5d4364d3320a", CryptMethod::Rc4},
    {"AES-128 (R4)",
     "<< /CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV2 /Length 16 >> >> /Filter /Standard /Length 128 /O "
     "<566fa873ee33c797cd3b904fdadf814afa34df9a38f6ed41b984e2c6da2aa6f5> /P -4 /R 4 /StmF /StdCF /StrF /StdCF /U "
     "<014b4dbca00a8332e3e2fd4e299301610122456a91bae5134273a6db134c87c4> /V 4 >>",
     "3217e140e53df24228fb5d4364d3320a", CryptMethod::AesV2},
    {"AES-256 (R6)",
     "<< /CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV3 /Length 32 >> >> /Filter /Standard /Length 256 /O "
     "<2fa35e6ac7e71c0e3f5e15f588c43f530b8ed9a1f5a242d4383a39d88f522f7965aa892142c6a0a46b394f2b898b2a6e> /OE "
     "<a44bfdf262af9e45e260d72e8e91c06a4ae4189043da799f113b82078e55f300> /P -4 /Perms "
     "<7edfb32df2227d311090dab16dd076ec> /R 6 /StmF /StdCF /StrF /StdCF /U "
     "<54570729cd482387cc1940f5915dfe078ddacfc5a31d9e003e02533d8b1d1e920255482a7831a31ec16ad134db72aacf> /UE "
     "<e7a3598ccc98662ec10d2ca7c503bb1e977f448afbe1cbb884576f4ad297b10a> /V 5 >>",
     "45b9171e4375bd87018a80ca5aac48f32d522ed9bebf5f0baff0c1317fd72ae0", CryptMethod::AesV3},
    {"AES-256 (R5)",
     "<< /CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV3 /Length 32 >> >> /Filter /Standard /Length 256 /O "
     "<8f320e939def68c56c37750038d7e3808dd437703100c988770f3046576bbafeacb72a8937e365c91abc7bb875e0532e> /OE "
     "<f192cd4a5a6066a1df8042efa055332c8aa4d5f37d810f703576614183753e58> /P -4 /Perms "
     "<cf0e213c2252fc8b6e2053c7471f6f2c> /R 5 /StmF /StdCF /StrF /StdCF /U "
     "<f75bf7a7333c5d2c36bce927d6f743fe2a13a75e993ceeed9189b721107437378c41f5388245a7b2d2472db6b55d2023> /UE "
     "<6240ab720eb46a341e29cca0a7249235eac7bd6afaf50df5715032369c42d42d> /V 5 >>",
     "d64140240517427218a990b6bc858c2e8280380ae2b755ab67f9d2ae92541e0d", CryptMethod::AesV3},
};

// Runs the two steps a document needs: the dictionary is parsed into facts, then the handler tries
// its passwords on them. Opened from the parser only means that the dictionary could be read. Any
// other result is returned at once, and the handler then keeps whatever state it had before the
// call.
SecurityOutcome OpenWith(const std::string& dict, StandardSecurity& security, const std::string& id = Id) {
    EncryptFacts facts;
    SecurityOutcome parsed = ParseEncryptDictionary(dict, id, facts);
    return parsed == SecurityOutcome::Opened ? security.Open(facts) : parsed;
}

// Compares the derived key itself and not just the outcome, so a password check that passes with a
// wrongly built key would still show.
TEST(StandardSecurity, EmptyUserPasswordGivesTheFileKeyOfEveryRevision) {
    for (const Sample& s : Samples) {
        // A new handler for each sample, so no key or flag of the one before can make a check
        // pass.
        StandardSecurity security;
        ASSERT_EQ(OpenWith(s.dict, security), SecurityOutcome::Opened) << s.name;
        EXPECT_EQ(Hex(security.FileKey()), s.key) << s.name;
        EXPECT_EQ(security.Facts().streams, s.method) << s.name;
        EXPECT_EQ(security.Facts().strings, s.method) << s.name;
        // /P is a signed number in the dictionary and is kept as its 32-bit pattern: -4 becomes
        // 4294967296 - 4 = 0xFFFFFFFC.
        EXPECT_EQ(security.Facts().p, 0xFFFFFFFCu) << s.name;
    }
}

// Takes one handler per sample through a successful opening and then through refusals, so it also
// shows what a refusal does to a handler that was open before.
TEST(StandardSecurity, AnEmptyOwnerPasswordOpensAsReadersOpenIt) {
    // A user password "user" and an empty owner password: the dictionaries
    // of revisions 2 to 4 as tests/unit/encrypted_pdf.h writes them (qpdf
    // and Poppler open them with the empty password, pdf.js with a non-empty
    // owner password made the same way), those of revisions 5 and 6 by
    // `qpdf --static-id --encrypt user "" 256 --allow-insecure`; the keys
    // are what `qpdf --show-encryption-key --password=user` reports.
    const std::string madeId = "[<56656c7472756d207465737420696421><56656c7472756d207465737420696421>]";
    // These need madeId instead of Id, as their /O and /U were made with it. The key length and
    // the revision both select the path through the owner key, which is why revision 3 appears
    // with 128 bits and twice with 40.
    const Sample owners[] = {
        {"RC4 40 (R2)",
         "<</Filter/Standard/V 1/R 2/Length 40/O <7d99ec7aa1e4dec828154a960d56e21aab072ca931b3bd15a0094621a6226be3>"
         "/U <a600c0f9635b525102c3108cfe535893f0d3402d455b3b1808327956bea17d93>/P -4>>",
         "18b62c323e", CryptMethod::Rc4},
        {"RC4 128 (R3)",
         "<</Filter/Standard/V 2/R 3/Length 128/O <6b8930fffbbfff633765563bb31c2904752734814e72b56597f774cf9003971f>"
         "/U <22ff5d30c807c9e3fc38caa34e8e66085a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a>/P -4>>",
         "feae86b806672d1267a3a18ba0e7397e", CryptMethod::Rc4},
        {"AES-128 (R4)",
         "<</Filter/Standard/V 4/R 4/Length 128/O <6b8930fffbbfff633765563bb31c2904752734814e72b56597f774cf9003971f>"
         "/U <22ff5d30c807c9e3fc38caa34e8e66085a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a>/P -4"
         "/CF<</StdCF<</CFM/AESV2/AuthEvent/DocOpen/Length 16>>>>/StmF/StdCF/StrF/StdCF>>",
         "feae86b806672d1267a3a18ba0e7397e", CryptMethod::AesV2},
        // Below 128 bits the owner key's 50 more rounds hash the whole digest
        // (the standard's text, pdf.js) or its first key-length bytes (qpdf,
        // Poppler, MuPDF): both are read.
        {"RC4 40 (R3), whole digests",
         "<</Filter/Standard/V 2/R 3/Length 40/O <0d35c33f2c2f584f2b2a56d35d8c11cd3781d6963bac3c7c9e2f19d92efa4cfc>"
         "/U <9a9cee4cc098f969aa7595ab24174ae95a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a>/P -4>>",
         "129becfa62", CryptMethod::Rc4},
        {"RC4 40 (R3), first bytes",
         "<</Filter/Standard/V 2/R 3/Length 40/O <4db42bacc6c29c4befff93eb3447dbfd1beb7c4801afe5f27c2fedd15f19c24d>"
         "/U <3881517a02e1276bdb53fd20a45f1d7a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a>/P -4>>",
         "49fad4e1e8", CryptMethod::Rc4},
        {"AES-256 (R5)",
         "<< /CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV3 /Length 32 >> >> /Filter /Standard /Length 256 /O "
         "<02044691cf36adcb497bd94187af01cbdf351365c7ad61c00f1b6caa7260b509e096dcc4b48b5eb2179d8f0ac09be22f> /OE "
         "<0753a500aa479e67de69a3e296a01aa6278d6242d7be6aaf03129dba34456c9a> /P -4 /Perms "
         "<680625cd5a6750cd51013f9b3757a578> /R 5 /StmF /StdCF /StrF /StdCF /U "
         "<b689df97bc078a386ce6307fb48869e379a49d2b1d4b3298248cc64fdcfcb90222f55dc8472ffd9592501a2b48e86031> /UE "
         "<2f9a1c7e4eabeacd99e95f51acf5517c8d8c387762ebca2615c9ae3dee0ffce1> /V 5 >>",
         "26cc690017cc08f30bbbf1a254d4918ff8197a620e782ad78adad9cf995be7cd", CryptMethod::AesV3},
        {"AES-256 (R6)",
         "<< /CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV3 /Length 32 >> >> /Filter /Standard /Length 256 /O "
         "<1eaffdc883c7396f53bac26ad33ce5318bc9bc519665c3e4f7c983dbe5f3a8c74f295d4baed05ed6123c1ff82f6ededb> /OE "
         "<1a93e3f2713320085a2d0279af85065d037bc21ce11d44517f323e4926d56012> /P -4 /Perms "
         "<1f9bdf62e73c5977b09fadcad063ebcc> /R 6 /StmF /StdCF /StrF /StdCF /U "
         "<dabd11af33566e5385532ddb594b3dd383c2c1661dd15706312928c272e9da32ab8e41b77e4f5fc61f0239c7b4e0630f> /UE "
         "<ba3212ef56e2efc64c6199588408099bf4a367ec380da4db01a2d0d447fb642c> /V 5 >>",
         "71ebb4e1dceb378691e7cb7f4251dc8e0a611233cad70a26fca1294bf9294e2b", CryptMethod::AesV3},
    };
    for (const Sample& s : owners) {
        StandardSecurity security;
        ASSERT_EQ(OpenWith(s.dict, security, madeId), SecurityOutcome::Opened) << s.name;
        // The user password here is "user", so the empty password fails as the user's and can only
        // have matched as the owner's.
        EXPECT_TRUE(security.OpenedAsOwner()) << s.name;
        EXPECT_EQ(Hex(security.FileKey()), s.key) << s.name;
        EXPECT_EQ(security.Facts().streams, s.method) << s.name;
        // Another document's /ID gives another user password check below
        // revision 5: neither password opens it then.
        if (s.method != CryptMethod::AesV3) {
            // The only change from the opening above is the /ID. The password recovered from /O is
            // still checked against /U with a key that includes the /ID, so that check fails and
            // the result is the same as for a wrong password.
            EXPECT_EQ(OpenWith(s.dict, security, Id), SecurityOutcome::NeedsPassword) << s.name;
        }
        // An /O or /OE of the wrong length cannot be the owner's.
        std::string dict = s.dict;
        // The search includes the blank and the bracket, so it cannot stop at /OE. The position is
        // that of the first hex digit.
        const std::size_t o = dict.find("/O <") + 4;
        // Leaves the last two digits, one byte. Of the 64 digits of a 32-byte /O, 62 are erased;
        // of the 96 digits at revisions 5 and 6, 94.
        dict.erase(o, dict.find('>', o) - o - 2);
        // Which refusal comes back is left open here; only an opening would be wrong.
        EXPECT_NE(OpenWith(dict, security, madeId), SecurityOutcome::Opened) << s.name;
        // The AES-256 handlers are still open from the first call, and OpenWith does not touch a
        // handler when parsing refuses. For them this holds only if the shortened /O gets through
        // the parser and Open() itself drops the earlier key when it refuses.
        EXPECT_FALSE(security.IsOpen()) << s.name;
        EXPECT_TRUE(security.FileKey().empty()) << s.name;
    }
    // The empty user password still opens as the user password.
    StandardSecurity security;
    ASSERT_EQ(OpenWith(Samples[3].dict, security), SecurityOutcome::Opened);
    // The flag tells which password matched, not that the password was empty: this sample is
    // opened with an empty password too, but as the user's.
    EXPECT_FALSE(security.OpenedAsOwner());
}

// Checks that each kind of refusal keeps its own outcome: a password is needed, another handler is
// named, the revision is unknown, or the dictionary cannot be used.
TEST(StandardSecurity, RefusalsSayWhy) {
    // Many rows change a single value of a sample that opens, so the refusal comes from that value
    // alone. The number given to replace() is the length of the text searched for, 12 for "/StmF
    // /StdCF", and must follow any change to it. If a sample is respelled and the text is no
    // longer found, replace() throws std::out_of_range while the table is built.
    struct Case {
        const char* name;
        std::string dict;
        SecurityOutcome outcome;
    } cases[] = {
        // qpdf --encrypt user owner 128 / 256: a real user password.
        {"user password R3",
         "<< /Filter /Standard /Length 128 /O <0ba3835f88f90388e74e54584125ce142be0de24c6b0d37746e075b891756671> "
         "/P -4 /R 3 /U <6595ac4efc5cb0f2d2cfea3240ecb7d80122456a91bae5134273a6db134c87c4> /V 2 >>",
         SecurityOutcome::NeedsPassword},
        {"user password R6",
         "<< /CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV3 /Length 32 >> >> /Filter /Standard /Length 256 /O "
         "<b7b7becb49a5051ece7e6cba01de954e7831fb1928b72e952578310d23a8850f84309b060a3689ed29ee9bd91bdd8ebd> /OE "
         "<3e4ecac21071ee714adf6fd0835b58dc5d9084f35d115182e7f43ace44e77546> /P -4 /Perms "
         "<8a428deca10c23078549117c9bdf7415> /R 6 /StmF /StdCF /StrF /StdCF /U "
         "<5c8750d6ffc3f9a93ab0f5a6cb2c8a0c5d2b24c4ed426cb2810a01641e19ea11c10ea7840b9bdd6e0c54c8896f92dff8> /UE "
         "<329d1c595eb6720dfaf69bf056ad6615f7ebde8f91c0caa9a0f1eb90e5efdaf4> /V 5 >>",
         SecurityOutcome::NeedsPassword},
        {"certificates", "<< /Filter /Adobe.PubSec /SubFilter /adbe.pkcs7.s5 /V 4 /R 4 >>",
         SecurityOutcome::NotStandard},
        {"revision 7", std::string(Samples[3].dict).replace(std::string(Samples[3].dict).find("/R 6"), 4, "/R 7"),
         SecurityOutcome::UnknownRevision},
        {"V 3", std::string(Samples[1].dict).replace(std::string(Samples[1].dict).find("/V 2"), 4, "/V 3"),
         SecurityOutcome::UnknownRevision},
        {"no filter", "<< /V 2 /R 3 >>", SecurityOutcome::Broken},
        {"not a dictionary", "[1 2 3]", SecurityOutcome::Broken},
        {"cut off", std::string(Samples[2].dict).substr(0, 80), SecurityOutcome::Broken},
        {"short O", "<< /Filter /Standard /V 2 /R 3 /O <00> /U <00> /P -4 >>", SecurityOutcome::Broken},
        {"no P", std::string(Samples[1].dict).replace(std::string(Samples[1].dict).find("/P -4"), 5, ""),
         SecurityOutcome::Broken},
        {"missing crypt filter", std::string(Samples[2].dict).replace(std::string(Samples[2].dict).find("/StmF /StdCF"), 12, "/StmF /Other"),
         SecurityOutcome::Broken},
        {"short UE", "<< /Filter /Standard /V 5 /R 6 /O <00> /U <00> /UE <00> /P -4 >>", SecurityOutcome::Broken},
        {"odd key length", std::string(Samples[1].dict).replace(std::string(Samples[1].dict).find("/Length 128"), 11, "/Length 129"),
         SecurityOutcome::Broken},
        {"deep nesting", "<< /Filter /Standard /V 2 /R 3 /CF " + std::string(200, '[') + " >>", SecurityOutcome::Broken},
    };
    for (const Case& c : cases) {
        StandardSecurity security;
        EXPECT_EQ(OpenWith(c.dict, security), c.outcome) << c.name;
        // Fails when a handler is open although the row expects a refusal. No row expects Opened
        // at present, so the second half changes nothing yet; it lets such a row be added.
        EXPECT_FALSE(security.IsOpen() && c.outcome != SecurityOutcome::Opened) << c.name;
    }
    // Another document's /ID makes the key wrong for revisions 2 to 4: the password check fails.
    StandardSecurity security;
    // The same dictionary opens with Id in the first test, so the /ID alone causes this. The
    // handler cannot tell a wrong /ID from a wrong password and reports both as NeedsPassword.
    EXPECT_EQ(OpenWith(Samples[1].dict, security, "[<00112233445566778899aabbccddeeff><00>]"),
              SecurityOutcome::NeedsPassword);
}

// The parser has to resolve references on its own through the reader callback, because Open()
// receives only the finished facts and no way to fetch objects.
TEST(StandardSecurity, ValuesGivenByReferenceAreRead) {
    // Samples[2] (AES-128) with its values in objects of their own, down to
    // the crypt filter's method, and one reference that names another.
    const std::map<int64_t, std::string> objects = {
        {7, "<< /StdCF 8 0 R >>"},
        {8, "<< /AuthEvent /DocOpen /CFM 10 0 R /Length 16 >>"},
        {9, "<566fa873ee33c797cd3b904fdadf814afa34df9a38f6ed41b984e2c6da2aa6f5>"},
        {10, "/AESV2"},
        {11, "12 0 R"},
        {12, "4"},
        {13, "/Standard"},
    };
    // The longest way is to the cipher: /CF leads to object 7, its /StdCF to 8, and /CFM there to
    // 10, which holds /AESV2. /R goes to 11, which is itself only a reference to 12, while /V
    // names 12 directly; both end at 4. /P, /Length and /U stay direct, so both forms are mixed in
    // one dictionary.
    const std::string dict =
        "<< /CF 7 0 R /Filter 13 0 R /Length 128 /O 9 0 R /P -4 /R 11 0 R /StmF /StdCF /StrF /StdCF /U "
        "<014b4dbca00a8332e3e2fd4e299301610122456a91bae5134273a6db134c87c4> /V 12 0 R >>";
    // Records the object numbers asked for, repeats included. Only the check on circles at the end
    // looks at the count, after clearing what the earlier calls left. Both readers hold it by
    // reference.
    std::vector<int64_t> read;
    // An empty string is the answer for an object that does not exist. A generation other than 0
    // counts as such, so the number alone is not enough to find an object.
    const EncryptObjectReader reader = [&](int64_t number, int64_t generation) {
        read.push_back(number);
        auto it = objects.find(number);
        return it != objects.end() && generation == 0 ? it->second : std::string();
    };
    EncryptFacts facts;
    ASSERT_EQ(ParseEncryptDictionary(dict, Id, facts, reader), SecurityOutcome::Opened);
    EXPECT_EQ(facts.streams, CryptMethod::AesV2);
    StandardSecurity security;
    ASSERT_EQ(security.Open(facts), SecurityOutcome::Opened);
    // The result must equal that of the direct form, which shows that /O was replaced by its value
    // before the key was derived from it.
    EXPECT_EQ(Hex(security.FileKey()), Samples[2].key);

    // Without a reader, or where an object is missing, the dictionary lacks
    // what it needs.
    EXPECT_EQ(ParseEncryptDictionary(dict, Id, facts), SecurityOutcome::Broken);
    std::string missing = dict;
    // The reader has no object 99 and answers with an empty string; the parser must treat that as
    // a required value that is absent.
    missing.replace(missing.find("/O 9 0 R"), 8, "/O 99 0 R");
    EXPECT_EQ(ParseEncryptDictionary(missing, Id, facts, reader), SecurityOutcome::Broken);
    std::string otherGeneration = dict;
    // Object 7 exists, but only with generation 0. This fails as expected only if the parser hands
    // the generation of the reference on to the reader.
    otherGeneration.replace(otherGeneration.find("/CF 7 0 R"), 9, "/CF 7 1 R");
    EXPECT_EQ(ParseEncryptDictionary(otherGeneration, Id, facts, reader), SecurityOutcome::Broken);
    // References in a circle end.
    read.clear();
    // No chain ends here: 7 names 8 and itself, and any other number, 8, 21 and 22 included, gets
    // a dictionary that names 7 and 8. A parser that followed references without a limit would not
    // come back.
    const EncryptObjectReader circle = [&](int64_t number, int64_t) {
        read.push_back(number);
        return std::string(number == 7 ? "<< /StdCF 8 0 R /Again 7 0 R >>" : "<< /CFM 7 0 R /Again 8 0 R >>");
    };
    EXPECT_EQ(ParseEncryptDictionary("<< /Filter /Standard /V 4 /R 4 /CF 7 0 R /Loop 21 0 R /Self 22 0 R >>", Id, facts,
                                     circle),
              SecurityOutcome::Broken);
    // A bound on the total work, not a demand that each object is read once: the same number may
    // be asked for again as long as the calls stay within 64.
    EXPECT_LE(read.size(), 64u);
}

TEST(StandardSecurity, IdentityFiltersAndStringFormsAreRead) {
    // Literal strings with escapes stand for the same bytes as hex ones, and
    // an /Identity stream filter leaves streams as they are.
    std::string dict = Samples[2].dict;
    // Only the stream filter changes; /StrF still names /StdCF. The two methods must therefore be
    // kept apart in the facts.
    dict.replace(dict.find("/StmF /StdCF"), 12, "/StmF/Identity");
    EncryptFacts facts;
    // The doubled backslashes are for C++; the parser sees octal escapes such as \216, which is
    // 2*64 + 1*8 + 6 = 142 or 0x8E, the third byte of the expected value below. Characters without
    // a backslash stand for themselves, as "e2" does for 65 32.
    ASSERT_EQ(ParseEncryptDictionary(dict, "[(e2\\216\\336A\\253\\272\\351\\025\\366-\\257f\\370\\223\\247)<00>]", facts),
              SecurityOutcome::Opened);
    EXPECT_EQ(Hex(facts.id0), "65328ede41abbae915f62daf66f893a7");
    EXPECT_EQ(facts.streams, CryptMethod::Identity);
    EXPECT_EQ(facts.strings, CryptMethod::AesV2);
    StandardSecurity security;
    // Opening needs the same /ID bytes as the hex form, so this also confirms the decoded string
    // through the password check.
    ASSERT_EQ(security.Open(facts), SecurityOutcome::Opened);
    EXPECT_EQ(security.EncryptStream("plain", 4, 0), "plain");
    EXPECT_NE(security.EncryptString("plain", 4, 0), "plain");
}

// Follows one image object through encryption and back, with the object number and generation as
// part of the key where the method uses them.
TEST(StandardSecurity, ObjectBodiesGetTheirStreamAndStringsEncrypted) {
    // A single byte makes the sizes easy to tell apart: RC4 leaves 1, while AES gives 16 bytes of
    // IV plus one padded block of 16, so 32. The /Length in the body must then change from 1 to
    // 32.
    const std::string data(1, '\xC0');
    const std::string body = "<</Type/XObject/Subtype/Image/Width 1/Height 1/ColorSpace/DeviceGray/BitsPerComponent 8"
                             "/Length 1>>\nstream\n" + data + "\nendstream\n";
    for (const Sample& s : Samples) {
        StandardSecurity security;
        ASSERT_EQ(OpenWith(s.dict, security), SecurityOutcome::Opened) << s.name;
        const std::string out = security.EncryptObjectBody(body, 12, 3);
        // The start is the first "stream" line, as the dictionary holds no such text. The end is
        // searched from the back, so encrypted bytes that happen to look like the end marker
        // cannot cut the data short.
        const std::size_t start = out.find("stream\n") + 7, end = out.rfind("\nendstream\n");
        ASSERT_NE(end, std::string::npos) << s.name;
        const std::string encrypted = out.substr(start, end - start);
        // RC4 keeps the length; AES adds the IV and pads to whole blocks.
        EXPECT_EQ(encrypted.size(), s.method == CryptMethod::Rc4 ? 1u : 32u) << s.name;
        // Relies on /Length being the last entry of the body: the closing brackets after the
        // number make sure that a longer number does not match.
        EXPECT_NE(out.find("/Length " + std::to_string(encrypted.size()) + ">>"), std::string::npos) << s.name;
        std::string plain;
        ASSERT_TRUE(security.DecryptStream(encrypted, 12, 3, plain)) << s.name;
        EXPECT_EQ(plain, data) << s.name;
        // Below AES-256 each object has its own key: another object's does not give the data back.
        std::string other;
        if (s.method != CryptMethod::AesV3) {
            // A wrong key may show in two ways: decryption reports failure, as AES can when the
            // padding does not fit, or it succeeds with different bytes. Only success together
            // with the original data is an error.
            EXPECT_FALSE(security.DecryptStream(encrypted, 13, 3, other) && other == data) << s.name;
        }
        // Two encryptions with AES differ in their random IV.
        if (s.method != CryptMethod::Rc4) {
            EXPECT_NE(security.EncryptObjectBody(body, 12, 3), out) << s.name;
        }
    }
}

// Uses an RC4 sample because RC4 has no random part: the expected text can be computed here with
// the object's key and compared as a whole.
TEST(StandardSecurity, StringsOfANewObjectBecomeEncryptedHexStrings) {
    StandardSecurity security;
    ASSERT_EQ(OpenWith(Samples[1].dict, security), SecurityOutcome::Opened);
    const std::string key = security.ObjectKey(5, 0, CryptMethod::Rc4);
    // The encrypted strings are written with upper-case digits, while Hex() gives the lower case
    // of the key tables.
    auto hex = [](const std::string& bytes) {
        std::string h = Hex(bytes);
        for (char& c : h) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return h;
    };
    // Covers three ways to find a string: an escaped parenthesis that does not end it, so the
    // content is the three bytes a)b; hex digits with a blank between them, which give AB; and a
    // string that follows a name without a space. The double brackets of the dictionary must not
    // be taken for the start of a hex string.
    const std::string out = security.EncryptObjectBody("<</T (a\\)b) /U <41 42> /N /x(y)>>", 5, 0);
    EXPECT_EQ(out, "<</T <" + hex(platform::crypto::Rc4(key, "a)b")) + "> /U <" +
                       hex(platform::crypto::Rc4(key, "AB")) + "> /N /x<" + hex(platform::crypto::Rc4(key, "y")) +
                       ">>>");
}

// Encrypting twice would leave strings that a reader decrypts only once and shows as noise, so the
// old object's key has to come off before the new one's goes on.
TEST(StandardSecurity, CopiedStringsAreDecryptedOnceForTheirNewObject) {
    // A dictionary read from object 11 (strings under its key) that goes
    // into object 40: decrypted, then encrypted with 40's key only.
    const std::string plain = "<</Registry(Adobe)/Ordering <4964656E74697479> % (a comment)\n/W[1[500]]/Name/A>>";
    for (const Sample& s : Samples) {
        StandardSecurity security;
        ASSERT_EQ(OpenWith(s.dict, security), SecurityOutcome::Opened) << s.name;
        // Stands in for the text as it lies in the source file, with its strings under object 11's
        // key.
        const std::string stored = security.EncryptObjectBody(plain, 11, 0);
        const std::string copied = security.DecryptStrings(stored, 11, 0);
        // Decrypted strings come back in hex, whatever form they had: the literal one is now
        // <41646F6265>, one pair of digits per character. The parentheses inside the comment are
        // not a string and stay, as do the line end, the arrays and the names.
        EXPECT_EQ(copied, "<</Registry<41646F6265>/Ordering <4964656E74697479> % (a comment)\n/W[1[500]]/Name/A>>")
            << s.name;
        // Starts from the copied text, whose strings are already in hex. The round trip under
        // object 40 can therefore be compared byte for byte, which the literal form in plain would
        // not allow.
        EXPECT_EQ(security.DecryptStrings(security.EncryptObjectBody(copied, 40, 0), 40, 0), copied) << s.name;
    }
    // A closed handler changes nothing.
    EXPECT_EQ(StandardSecurity().DecryptStrings(plain, 11, 0), plain);
}

// Here the caller passes no object number; it is read from the header line of the text itself.
TEST(StandardSecurity, WholeObjectsUseTheirOwnHeader) {
    StandardSecurity security;
    ASSERT_EQ(OpenWith(Samples[1].dict, security), SecurityOutcome::Opened);
    const std::string text = "9 1 obj\n<</Length 3>>\nstream\nabc\nendstream\nendobj\n";
    const std::string out = security.EncryptObjectText(text);
    // The key is that of object 9 with generation 1, so both numbers must be taken from the
    // header. RC4 keeps the three bytes at three, and /Length 3 remains right.
    EXPECT_EQ(out, "9 1 obj\n<</Length 3>>\nstream\n" +
                       platform::crypto::Rc4(security.ObjectKey(9, 1, CryptMethod::Rc4), "abc") +
                       "\nendstream\nendobj\n");
    // Without a header there is no number to derive an object key from, and the text is handed
    // back as it came.
    EXPECT_EQ(security.EncryptObjectText("no header here"), "no header here");
    // A closed handler changes nothing.
    EXPECT_EQ(StandardSecurity().EncryptObjectText(text), text);
}

}  // namespace
