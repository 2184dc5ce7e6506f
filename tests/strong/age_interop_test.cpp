// The X25519 recipient against age itself (Debian's age, with age-keygen;
// scripts/setup.sh installs it): an identity age-keygen writes gives the
// recipient age gives; a file age encrypts to our recipient opens with our
// unwrap; age opens what we wrap, alone and beside a tlock stanza as a
// strong letter will hold it; age reads the identity files we write. A
// missing age fails these tests rather than skipping them.
#include <string>
#include <vector>

#include "age_test_files.h"
#include "peer_shell.h"
#include "strong/age_file.h"
#include "strong/age_x25519.h"
#include "strong/chain.h"
#include "strong/tlock.h"
#include "strong_fixture.h"

namespace vesperin {
namespace {

std::string Trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

// The value of the line that starts with `prefix`, or "".
std::string LineAfter(const std::string& text, const std::string& prefix) {
    const size_t at = text.find(prefix);
    if (at == std::string::npos) return "";
    const size_t end = text.find('\n', at);
    return text.substr(at + prefix.size(), end - at - prefix.size());
}

class AgeInterop : public PeerFolder {
protected:
    void SetUp() override {
        const ShellRun version = Shell("age --version");
        ASSERT_EQ(version.status, 0) << "age is not installed: run scripts/setup.sh (Debian's age package)";
        ASSERT_EQ(Shell("age-keygen --version").status, 0) << "age-keygen is not installed: run scripts/setup.sh";
        PeerFolder::SetUp();
    }

    // A new identity file from age-keygen, and what our reader makes of it.
    std::string Keygen(const char* name, std::vector<uint8_t>* identity) {
        const ShellRun made = Shell("age-keygen -o " + Path(name) + " 2>/dev/null");
        EXPECT_EQ(made.status, 0);
        IdentityFile read;
        ReadIdentityFile(vesperin::Bytes(ReadFile(Path(name))), &read);
        EXPECT_EQ(read.problem, IdentityFileProblem::kNone);
        EXPECT_EQ(read.count, 1);
        if (read.count == 1) identity->assign(read.identities.Data(), read.identities.Data() + 32);
        return Path(name);
    }
};

const std::string kLetter = "亲爱的小雨：\n这把钥匙随时能打开这封信。\n";
constexpr uint8_t kFileKey[kAgeFileKeyBytes] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE,
                                                0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
constexpr uint8_t kNonce[kAgeNonceBytes] = {0x4E, 0x4F, 0x4E, 0x43, 0x45};

TEST_F(AgeInterop, AnIdentityFromAgeKeygenGivesTheRecipientAgeGives) {
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        std::vector<uint8_t> identity;
        const std::string file = Keygen(name, &identity);
        ASSERT_EQ(identity.size(), 32u);
        const std::string ours = Str(X25519RecipientOfIdentity(identity.data()));
        EXPECT_EQ(ours, Trimmed(Shell("age-keygen -y " + file).out));
        EXPECT_EQ(ours, LineAfter(ReadFile(file), "# public key: "));
    }
}

TEST_F(AgeInterop, AFileAgeEncryptsToOurRecipientOpensWithOurUnwrap) {
    const std::vector<uint8_t> identity(32, 0x5C);
    const std::string recipient = Str(X25519RecipientOfIdentity(identity.data()));
    WriteFile(Path("letter.txt"), kLetter);
    std::vector<uint8_t> other;
    Keygen("other.txt", &other);
    const std::string otherRecipient = Trimmed(Shell("age-keygen -y " + Path("other.txt")).out);
    // Alone, and second of two recipients (age writes a stanza for each).
    for (const bool withOther : {false, true}) {
        const std::string recipients = (withOther ? "-r " + otherRecipient + " " : "") + "-r " + recipient;
        ASSERT_EQ(Shell("age " + recipients + " -o " + Path("letter.age") + " " + Path("letter.txt")).status, 0);
        const std::string file = ReadFile(Path("letter.age"));
        AgeHeader header;
        ReadAgeHeader(vesperin::Bytes(file), &header);
        ASSERT_EQ(header.problem, AgeHeaderProblem::kNone) << recipients;
        uint8_t fileKey[kAgeFileKeyBytes];
        ASSERT_EQ(UnwrapX25519(header, identity.data(), 1, fileKey), X25519Unwrap::kFileKey) << recipients;
        ByteSet plain;
        ASSERT_EQ(OpenAgeFile(vesperin::Bytes(file), header, fileKey, &plain), AgeFileProblem::kNone);
        EXPECT_EQ(Str(plain), kLetter);
        EXPECT_EQ(UnwrapX25519(header, other.data(), 1, fileKey),
                  withOther ? X25519Unwrap::kFileKey : X25519Unwrap::kNotMine)
            << recipients << ": age-keygen's identity";
    }
}

TEST_F(AgeInterop, AgeOpensWhatWeWrapAloneAndBesideATlockStanza) {
    std::vector<uint8_t> identity;
    const std::string keyFile = Keygen("key.txt", &identity);
    uint8_t recipient[32];
    ASSERT_TRUE(ReadX25519Recipient(vesperin::Bytes(Trimmed(Shell("age-keygen -y " + keyFile).out)), recipient));
    const std::vector<uint8_t> ephemeral(32, 0xE7);
    WrappedStanza stanza;
    ASSERT_TRUE(WrapX25519(recipient, kFileKey, ephemeral.data(), &stanza));
    const TestStanza mine = TestStanzaOf(stanza);

    // Alone, as the core seals an age file.
    const AgeStanzaToWrite onlyStanza[] = {stanza};
    WriteFile(Path("alone.age"), Str(SealAgeFile(onlyStanza, 1, kFileKey, kNonce, vesperin::Bytes(kLetter))));
    const ShellRun alone = Shell("age -d -i " + keyFile + " " + Path("alone.age"));
    EXPECT_EQ(alone.status, 0);
    EXPECT_EQ(alone.out, kLetter);

    // A strong letter's shape: the tlock stanza, then the recovery key's.
    WrappedStanza lock;
    const uint8_t sigma[16] = {0x51};
    ASSERT_TRUE(WrapTlock(QuicknetChain(), 12040883, kFileKey, sigma, &lock));
    const TestStanza tlock = TestStanzaOf(lock);
    WriteFile(Path("strong.age"), AgeFileOf({tlock, mine}, kFileKey, kNonce, kLetter));
    const ShellRun strong = Shell("age -d -i " + keyFile + " " + Path("strong.age"));
    EXPECT_EQ(strong.status, 0);
    EXPECT_EQ(strong.out, kLetter);

    // Another identity: age says no identity matched, and gives nothing.
    std::vector<uint8_t> other;
    const std::string otherFile = Keygen("other.txt", &other);
    const ShellRun refused = Shell("age -d -i " + otherFile + " " + Path("strong.age") + " 2>/dev/null");
    EXPECT_NE(refused.status, 0);
    EXPECT_EQ(refused.out, "");
}

TEST_F(AgeInterop, AgeReadsTheIdentityFilesWeWrite) {
    const std::vector<uint8_t> identity(32, 0x3A);
    const std::string created = "created: 2025-06-01T20:00:00+08:00";
    const std::string word = "给小雨的信的恢复钥匙：请妥善保管，它能随时打开这封信。";
    const BytesRef comments[] = {vesperin::Bytes(created), vesperin::Bytes(word)};
    const ByteSet file = WriteIdentityFile(identity.data(), comments, 2);
    WriteFile(Path("ours.txt"), Str(file));
    const std::string recipient = Str(X25519RecipientOfIdentity(identity.data()));
    EXPECT_EQ(Trimmed(Shell("age-keygen -y " + Path("ours.txt")).out), recipient);

    WriteFile(Path("letter.txt"), kLetter);
    ASSERT_EQ(Shell("age -r " + recipient + " -o " + Path("letter.age") + " " + Path("letter.txt")).status, 0);
    const ShellRun opened = Shell("age -d -i " + Path("ours.txt") + " " + Path("letter.age"));
    EXPECT_EQ(opened.status, 0);
    EXPECT_EQ(opened.out, kLetter);

    // Two of age-keygen's files joined: both identities, in order, in ours
    // and in age's reading.
    std::vector<uint8_t> first, second;
    Keygen("1.txt", &first);
    Keygen("2.txt", &second);
    const std::string joined = ReadFile(Path("1.txt")) + "\r\n" + ReadFile(Path("2.txt"));
    WriteFile(Path("both.txt"), joined);
    IdentityFile both;
    ReadIdentityFile(vesperin::Bytes(joined), &both);
    ASSERT_EQ(both.count, 2);
    EXPECT_EQ(ToHex(both.identities), ToHex(first) + ToHex(second));
    const std::string secondRecipient = Str(X25519RecipientOfIdentity(second.data()));
    EXPECT_EQ(Trimmed(Shell("age-keygen -y " + Path("both.txt")).out),
              Str(X25519RecipientOfIdentity(first.data())) + "\n" + secondRecipient);
}

}  // namespace
}  // namespace vesperin
