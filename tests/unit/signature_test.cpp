// The publisher key, digest and signature texts, and descriptor string 4 as the stub reads it.
#include <gtest/gtest.h>

#include <string>

#include "package/file_info.h"
#include "package/pe_image.h"
#include "package/signature.h"
#include "package/signed_info.h"
#include "package_fixture.h"

namespace velkor {
namespace {

const std::string kHex64(64, 'a');
// Sixty-four bytes in hex. The halves differ, so a swapped or shifted half would show, and the
// upper-case F reveals where text is rewritten in lower case.
const std::string kHex128 = std::string(64, '0') + std::string(64, 'F');

TEST(SignatureText, ParsersAcceptExactlyTheirFormAndRoundTrip) {
  P256PublicKey key;
  Sha256Digest digest;
  P256Signature sig;
  // The prefix must match in exact case, while hex digits may have either case. The rows with 127
  // and 129 digits test the length; the one ending in g0 has the right 128 characters, so only the
  // digit check can refuse it.
  struct KeyCase {
    std::string text;
    bool ok;
  } keys[] = {
      {"ecdsa-p256:" + kHex128, true},
      {"ecdsa-p256:" + kHex128 + " ", false},  // descriptor items are taken exactly
      {"ecdsa-p256:" + kHex128.substr(1), false},
      {"ecdsa-p256:" + kHex128 + "0", false},
      {"ecdsa-p256:" + kHex128.substr(2) + "g0", false},
      {"ECDSA-P256:" + kHex128, false},
      {"ecdsa-p384:" + kHex128, false},
      {"", false},
      {"ecdsa-p256:", false},
  };
  for (const KeyCase& c : keys) EXPECT_EQ(ParsePublicKeyText(c.text, &key), c.ok) << c.text;

  // Parsed again because the loop above ended with refused texts, after which the content of key
  // is not relied on.
  ASSERT_TRUE(ParsePublicKeyText("ecdsa-p256:" + kHex128, &key));
  EXPECT_EQ(key[0], 0);
  EXPECT_EQ(key[63], 0xFF);
  // The text is rebuilt from the bytes in lower case, so it can differ from the text that was
  // parsed.
  EXPECT_EQ(PublicKeyText(key), "ecdsa-p256:" + std::string(64, '0') + std::string(64, 'f'));

  EXPECT_TRUE(ParseSha256Text("sha256:" + kHex64, &digest));
  EXPECT_EQ(Sha256Text(digest), "sha256:" + kHex64);
  EXPECT_FALSE(ParseSha256Text("sha256:" + kHex64.substr(2), &digest));
  EXPECT_FALSE(ParseSha256Text("sha1:" + kHex64, &digest));

  // Unlike the key text, a signature file may have blanks, tabs and line ends around it, as an
  // editor might leave them. A trailing NUL or a blank after the colon is still refused. The
  // oversized row would be valid once trimmed, so it shows that the limit applies to the raw size.
  struct SigCase {
    std::string data;
    bool ok;
  } sigs[] = {
      {"ecdsa-p256-sha256:" + kHex128, true},
      {"ecdsa-p256-sha256:" + kHex128 + "\r\n", true},
      {" \t\r\necdsa-p256-sha256:" + kHex128 + "\n\n", true},
      {"ecdsa-p256-sha256:" + kHex128 + "\r\nmore", false},
      {"ecdsa-p256-sha256:" + kHex128.substr(0, 126), false},
      {"ecdsa-p256-sha256: " + kHex128, false},
      {std::string("ecdsa-p256-sha256:") + kHex128 + std::string(1, '\0'), false},
      {"ecdsa-p256-sha256:" + kHex128 + std::string(kMaxSignatureFileSize, ' '),
       false},  // too large
      {"", false},
  };
  for (const SigCase& c : sigs)
    EXPECT_EQ(ParseSignatureFile(c.data, &sig), c.ok) << c.data.substr(0, 40);
  ASSERT_TRUE(ParseSignatureFile("ecdsa-p256-sha256:" + kHex128, &sig));
  EXPECT_EQ(SignatureFileText(sig),
            "ecdsa-p256-sha256:" + std::string(64, '0') + std::string(64, 'f') + "\r\n");
}

TEST(SignatureText, DigestsCompareWholeAndSerialsArePlainDecimals) {
  Sha256Digest a{}, b{};
  EXPECT_TRUE(SameDigest(a, b));
  // The difference sits in the last byte, so a comparison that stops early would be caught.
  b[31] = 1;
  EXPECT_FALSE(SameDigest(a, b));

  // Starts at -1 so that the zero checked below must have been written by the parser.
  std::int64_t v = -1;
  EXPECT_TRUE(ParseSerial("0", &v));
  EXPECT_EQ(v, 0);
  EXPECT_TRUE(ParseSerial("202612130001", &v));
  EXPECT_EQ(v, 202612130001);
  // The last text has 19 digits and would still fit in 64 bits, yet it is refused, so acceptance
  // ends before overflow becomes possible.
  for (const char* bad : {"", "-1", "+1", " 1", "1.0", "0x10", "1234567890123456789"})
    EXPECT_FALSE(ParseSerial(bad, &v)) << bad;
}

// A signature and its twin with s replaced by n - s both verify; only the low one is taken.
TEST(SignatureText, OnlyTheLowSFormCounts) {
  const std::string r(64, '1');
  // Here n is the order of the P-256 group. An s up to n / 2, rounded down, stays as it is; a
  // larger one becomes n - s. For example n - 1 becomes 1, and since n is odd, n / 2 + 1 becomes n
  // / 2.
  struct Case {
    const char* what;
    std::string s;  // hex of s
    bool low;
    std::string low_s;  // hex of the low form
  } cases[] = {
      {"n / 2 itself", "7fffffff800000007fffffffffffffffde737d56d38bcf4279dce5617e3192a8", true,
       "7fffffff800000007fffffffffffffffde737d56d38bcf4279dce5617e3192a8"},
      {"n / 2 + 1", "7fffffff800000007fffffffffffffffde737d56d38bcf4279dce5617e3192a9", false,
       "7fffffff800000007fffffffffffffffde737d56d38bcf4279dce5617e3192a8"},
      {"a signature OpenSSL made",
       "c5672426cf6b2833aa4ac96ba92e386fd556ce39d62dfc97d822b7a63ee5015f", false,
       "3a98dbd83094d7cd55b5369456d1c78fe7902c73d0e9a1ed1b97131cbd7e23f2"},
      {"one", std::string(63, '0') + "1", true, std::string(63, '0') + "1"},
      {"n - 1", "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632550", false,
       std::string(63, '0') + "1"},
  };
  for (const Case& c : cases) {
    P256Signature sig, want;
    // Parsing accepts a high s as well, so a caller that wants only the low form has to ask IsLowS
    // itself.
    ASSERT_TRUE(ParseSignatureFile("ecdsa-p256-sha256:" + r + c.s, &sig)) << c.what;
    ASSERT_TRUE(ParseSignatureFile("ecdsa-p256-sha256:" + r + c.low_s, &want)) << c.what;
    EXPECT_EQ(IsLowS(sig), c.low) << c.what;
    EXPECT_EQ(LowS(sig), want) << c.what;
    EXPECT_TRUE(IsLowS(LowS(sig))) << c.what;
  }
}

TEST(SecurityString, FourthStringIsReadOnlyWhenCountedAndBounded) {
  const std::string key = "ecdsa-p256:" + kHex128;
  const std::string security = BuildSecurityInfo(key, "sha256:" + kHex64);
  // The file always holds four strings and only the count in the trailer varies. With count 3 the
  // package stays readable and SecurityInfo is empty. A string one byte past the limit makes the
  // whole package unreadable.
  struct Case {
    const char* what;
    std::uint8_t count;
    std::string fourth;
    bool readable;
    std::string security;
  } cases[] = {
      {"count 4", 4, security, true, security},
      {"count 3 ignores a fourth string", 3, security, true, ""},
      {"count 5: later strings are skipped", 5, security, true, security},
      {"string at its limit", 4, std::string(kMaxSecurityInfoSize, '|'), true,
       std::string(kMaxSecurityInfoSize, '|')},
      {"string past its limit", 4, std::string(kMaxSecurityInfoSize + 1, '|'), false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempFolder dir;
    test::PackageLayout layout;
    layout.strings = {"*", "|a|b|c|d|e|", "", c.fourth};
    Trailer t = test::DefaultTrailer();
    t.DescriptorCount = c.count;
    TGFileInfo info(dir.Write("p.exe", test::BuildPackage(layout, t)));
    EXPECT_EQ(info.HasPackage(), c.readable);
    EXPECT_EQ(info.SecurityInfo, c.security);
    // PackageInfo comes before the oversized string in the file, but it is empty too: a refused
    // package leaves no partial result.
    EXPECT_EQ(info.PackageInfo, c.readable ? "|a|b|c|d|e|" : "");
  }

  // The accessors, and a package without the string: no key, no digest.
  test::TempFolder dir;
  test::PackageLayout layout;
  layout.strings = {"*", "|a|b|c|d|e|", "", security};
  Trailer t = test::DefaultTrailer();
  t.DescriptorCount = 4;
  TGFileInfo with(dir.Write("with.exe", test::BuildPackage(layout, t)));
  EXPECT_TRUE(with.HasPublisherKey());
  // The key text comes back as it was stored, with its upper-case digits, not in the lower-case
  // form PublicKeyText writes.
  EXPECT_EQ(with.PublisherKeyText(), key);
  EXPECT_EQ(with.SetupHashText(), "sha256:" + kHex64);
  // A package with no fourth string can still be asked: the accessors answer false and an empty
  // text.
  layout.strings = {"*", "|a|b|c|d|e|"};
  TGFileInfo without(dir.Write("without.exe", test::BuildPackage(layout)));
  EXPECT_FALSE(without.HasPublisherKey());
  EXPECT_EQ(without.SetupHashText(), "");
}

}  // namespace
}  // namespace velkor

namespace velkor {
namespace {

// The keys that bind a signed file to one agent: the channel, the product and a time.
std::string Bound(const std::string& extra = "",
                  const std::string& expires = "2030-01-01T00:00:00Z") {
  // The extra text lands at the end of [General], so a Serial passed this way is in the wrong
  // section; callers append [NewSetup] themselves. The file name is in mixed case while the agent
  // below uses lower case, so the accepted rows also show that case is ignored.
  return "[General]\r\nInfoFileName=Tool.INFO\r\nPackageTokenSHA256=sha256:" +
         std::string(64, 'a') + "\r\nExpires=" + expires + "\r\n" + extra;
}

TEST(SignedInfo, SerialAndBindingDecideOnceTheSignatureHeld) {
  const std::string nine = Bound() + "[NewSetup]\r\nSerial=9\r\n";
  // A higher serial is accepted, a lower one refused, and an equal one passes only with the very
  // bytes accepted last. With 9 as the highest, 10 passes, 8 is a rollback, and 9 with one extra
  // line end is refused. The row without any binding also lacks the product and the time but
  // reports the channel, so that check comes first.
  struct Case {
    const char* name;
    bool signature_ok;
    std::string text;
    std::int64_t highest;
    std::string last;  // the bytes accepted last
    const char* why;   // "": accepted
  } cases[] = {
      {"bad signature", false, nine, 0, "", "sig why"},
      {"first serial", true, nine, 0, "", ""},
      {"same serial, same bytes", true, nine, 9, nine, ""},
      {"same serial, other bytes", true, nine + "\r\n", 9, nine, "equals one accepted before"},
      {"newer", true, Bound("Serial=1\r\n") + "[NewSetup]\r\nSerial=10\r\n", 9, nine, ""},
      {"keys in any case and quotes", true,
       "[general]\r\n infofilename = \"tool.info\" \r\npackagetokensha256=sha256:" +
           std::string(64, 'A') + "\r\nexpires=2030-01-01T00:00:00Z\r\n[newsetup]\r\nserial=9\r\n",
       0, "", ""},
      {"rollback", true, Bound() + "[NewSetup]\r\nSerial=8\r\n", 9, "", "lower than one accepted"},
      {"other section only", true, Bound("Serial=9\r\n"), 0, "", "carries no Serial"},
      {"not a number", true, Bound() + "[NewSetup]\r\nSerial=9a\r\n", 0, "", "carries no Serial"},
      {"another channel", true,
       "[General]\r\nInfoFileName=tool-beta.info\r\nPackageTokenSHA256=sha256:" +
           std::string(64, 'a') + "\r\nExpires=2030-01-01T00:00:00Z\r\n[NewSetup]\r\nSerial=10\r\n",
       9, "", "another channel"},
      {"another product", true,
       "[General]\r\nInfoFileName=tool.info\r\nPackageTokenSHA256=sha256:" + std::string(64, 'b') +
           "\r\nExpires=2030-01-01T00:00:00Z\r\n[NewSetup]\r\nSerial=10\r\n",
       9, "", "another product"},
      {"no binding at all", true, "[NewSetup]\r\nSerial=10\r\n", 0, "", "another channel"},
      {"expired", true, Bound("", "2020-01-01T00:00:00Z") + "[NewSetup]\r\nSerial=10\r\n", 0, "",
       "expired"},
      {"expires this very second", true,
       Bound("", "2026-12-14T00:00:00Z") + "[NewSetup]\r\nSerial=10\r\n", 0, "", "expired"},
      {"no valid Expires", true, Bound("", "2030-01-01 00:00:00") + "[NewSetup]\r\nSerial=10\r\n",
       0, "", "no valid Expires"},
  };
  SignedInfoContext agent;
  agent.info_file_name = "tool.info";
  agent.token_digest = "sha256:" + std::string(64, 'a');
  // A fixed time keeps the rows independent of the clock. One row expires at exactly this second
  // and counts as expired, so Expires is the first moment the file is no longer valid.
  ASSERT_TRUE(ParseExpiresText("2026-12-14T00:00:00Z", &agent.now));
  for (const Case& c : cases) {
    agent.highest_serial = c.highest;
    agent.last_accepted = c.last;
    const SignedInfoVerdict v = CheckSignedInfo(c.signature_ok, "sig why", c.text, agent);
    // An empty why means the row must be accepted. The search below then succeeds trivially,
    // because an empty text is found in any string.
    EXPECT_EQ(v.accepted, *c.why == '\0') << c.name << ": " << v.why;
    EXPECT_NE(std::string(v.why).find(c.why), std::string::npos) << c.name << ": " << v.why;
  }
}

TEST(SignedInfo, ExpiresTextRoundTripsAndRefusesAnythingElse) {
  // Covers the epoch itself, a leap day in a century year that has one, and the last second of
  // 2099.
  for (const std::int64_t t : {0LL, 951782400LL /* 2000-02-29 */, 1797212520LL, 4102444799LL}) {
    std::int64_t back = -1;
    EXPECT_TRUE(ParseExpiresText(ExpiresText(t), &back)) << ExpiresText(t);
    EXPECT_EQ(back, t) << ExpiresText(t);
  }
  EXPECT_EQ(ExpiresText(951782400), "2000-02-29T00:00:00Z");
  // Besides wrong ranges, such as 29 February in a year that is not a leap year, two texts keep
  // the right length of 20 characters: one lacks a zero but ends in a blank, the other has a sign
  // in place of a digit. Checking the length alone would let them through.
  for (const char* bad : {"", "2027-02-29T00:00:00Z", "2027-13-01T00:00:00Z",
                          "2027-01-01T24:00:00Z", "2027-01-01T00:00:00", "2027-01-01T00:00:00z",
                          "1969-12-31T23:59:59Z", "2027-1-01T00:00:00Z ", "+027-01-01T00:00:00Z"}) {
    std::int64_t t = 0;
    EXPECT_FALSE(ParseExpiresText(bad, &t)) << bad;
  }
}

}  // namespace
}  // namespace velkor

namespace velkor {
namespace {

// A header as the stub's image has it: "MZ", the PE header at 256, an optional header of either
// kind with its data directories.
std::string ImageHeader(unsigned magic, std::uint32_t directories) {
  std::string h(1024, '\0');
  h[0] = 'M';
  h[1] = 'Z';
  h[0x3C] = 0;  // e_lfanew = 256
  h[0x3D] = 1;
  // The length is given because the literal holds NULs, at which a plain conversion would stop.
  h.replace(256, 4, std::string("PE\0\0", 4));
  // The optional header follows the 4-byte signature and the 20-byte file header.
  const std::size_t opt = 256 + 24;
  h[opt] = char(magic & 0xFF);
  h[opt + 1] = char(magic >> 8);
  // The directory count sits at 92 in a PE32 header (0x10B) and at 108 in a PE32+ one (0x20B). The
  // 8-byte entries start 4 bytes later, which puts the certificate entry, index 4, at 32 bytes
  // into the table. The checksum is at 64 in both kinds.
  const std::size_t count = opt + (magic == 0x10B ? 92 : 108);
  h[count] = char(directories);
  for (std::size_t i = opt + 64; i < opt + 68; ++i) h[i] = 'C';              // checksum
  for (std::size_t i = count + 4 + 32; i < count + 4 + 40; ++i) h[i] = 'S';  // certificates
  return h;
}

TEST(ClearCertificateTable, ZeroesTheEntryAndChecksumOfEitherKindOnly) {
  for (unsigned magic : {0x10Bu, 0x20Bu}) {
    std::string h = ImageHeader(magic, 16);
    ASSERT_TRUE(ClearCertificateTable(h)) << magic;
    // Searching the whole header works because the filler letters S and C occur nowhere else in
    // it.
    EXPECT_EQ(h.find('S'), std::string::npos) << magic;
    EXPECT_EQ(h.find('C'), std::string::npos) << magic;
  }
  // Each row must give false. With four directories the indexes end at 3, so the bytes where a
  // certificate entry would be are not one. An entry that is already zero also counts as nothing
  // to do, and the cut image ends 4 bytes into the 8-byte entry.
  struct Case {
    const char* name;
    std::string image;
  } untouched[] = {
      {"four directories only", ImageHeader(0x20B, 4)},
      {"unsigned",
       [] {
         std::string h = ImageHeader(0x10B, 16);
         h.replace(256 + 24 + 92 + 4 + 32, 8, std::string(8, '\0'));
         return h;
       }()},
      {"unknown optional header", ImageHeader(0x107, 16)},
      {"cut before the entry", ImageHeader(0x20B, 16).substr(0, 256 + 24 + 108 + 4 + 36)},
      {"not an image", std::string(600, 'x')},
      {"empty", ""},
  };
  for (const Case& c : untouched) {
    std::string copy = c.image;
    EXPECT_FALSE(ClearCertificateTable(copy)) << c.name;
    // A false result promises an unchanged image, checksum included, so nothing may be written
    // before all conditions have been checked.
    EXPECT_EQ(copy, c.image) << c.name;
  }
}

}  // namespace
}  // namespace velkor
