// Writes the hostile archives of tests/support/hostile_zips.h as files, for
// every front end's tests to hand their readers: each as <slug>.zip, and,
// given a strong viewer image, a chain and a round, as <slug>.exe, a strong
// sealed letter with files of that chain whose letter's layer is the
// archive (and genuine.exe, the archive they are all made from, which must
// open). A front end must call each .exe damaged once the round is out,
// writing none of its files. hostile_zips.tsv lists them: slug, what
// ReadZip says, what ReadLetterArchive says, and what is wrong.
//
//   hostile_zip_tool --out DIR [--viewer EXE --chain-info FILE --round N --relay URL [--password PW]]
//
// The same inputs give the same files (the random bytes are pinned).
// Exit codes: 0 written, 2 bad command line or input.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "strong/chain.h"
#include "tests/support/byte_views.h"
#include "tests/support/hostile_zips.h"

namespace {

using namespace vesperin;

const char* ZipProblemName(ZipProblem p) {
    switch (p) {
        case ZipProblem::kNone: return "none";
        case ZipProblem::kNoEnd: return "no-end";
        case ZipProblem::kTooManyEntries: return "too-many-entries";
        case ZipProblem::kZip64: return "zip64";
        case ZipProblem::kBadLayout: return "bad-layout";
        case ZipProblem::kEncrypted: return "encrypted";
        case ZipProblem::kCompressed: return "compressed";
        case ZipProblem::kDataDescriptor: return "data-descriptor";
        case ZipProblem::kExtraField: return "extra-field";
        case ZipProblem::kOtherFlags: return "other-flags";
        case ZipProblem::kHeadersDisagree: return "headers-disagree";
        case ZipProblem::kBadInfo: return "bad-info";
        case ZipProblem::kBadName: return "bad-name";
        case ZipProblem::kSameName: return "same-name";
        case ZipProblem::kBadCrc: return "bad-crc";
    }
    return "?";
}

const char* LetterProblemName(LetterArchiveProblem p) {
    switch (p) {
        case LetterArchiveProblem::kNone: return "none";
        case LetterArchiveProblem::kTooManyFiles: return "too-many-files";
        case LetterArchiveProblem::kTooLarge: return "too-large";
        case LetterArchiveProblem::kBadArchive: return "bad-archive";
        case LetterArchiveProblem::kNoWords: return "no-words";
        case LetterArchiveProblem::kWordsNotUtf8: return "words-not-utf8";
        case LetterArchiveProblem::kWordsHaveZero: return "words-have-zero";
        case LetterArchiveProblem::kWordsTooLong: return "words-too-long";
        case LetterArchiveProblem::kNoFiles: return "no-files";
    }
    return "?";
}

bool ReadFile(const std::string& path, std::string* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

int Fail(const std::string& what) {
    std::fprintf(stderr, "hostile_zip_tool: %s\n", what.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir, viewerPath, chainPath, relay, password;
    uint64_t round = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        const std::string value = argv[i + 1];
        if (flag == "--out") dir = value;
        else if (flag == "--viewer") viewerPath = value;
        else if (flag == "--chain-info") chainPath = value;
        else if (flag == "--round") round = std::strtoull(value.c_str(), nullptr, 10);
        else if (flag == "--relay") relay = value;
        else if (flag == "--password") password = value;
        else return Fail("unknown option " + flag);
    }
    const bool sealed = !viewerPath.empty();
    if (argc % 2 == 0 || dir.empty() || (sealed && (chainPath.empty() || round == 0 || relay.empty()))) {
        return Fail("usage: --out DIR [--viewer EXE --chain-info FILE --round N --relay URL [--password PW]]");
    }
    std::string viewer, json;
    ChainInfo chain{};
    if (sealed && (!ReadFile(viewerPath, &viewer) || !ReadFile(chainPath, &json))) return Fail("an input cannot be read");
    if (sealed && ReadChainInfo(Bytes(json), &chain) != ChainInfoProblem::kNone) {
        return Fail("--chain-info is not a chain info whose hash follows from its values");
    }
    const auto write = [&](const std::string& slug, const std::string& archive) {
        if (!WriteFile(dir + "/" + slug + ".zip", archive)) return false;
        if (!sealed) return true;
        const std::string letter = SealPlainAsLetterWithFiles(archive, chain, round, relay, viewer, password);
        return !letter.empty() && WriteFile(dir + "/" + slug + ".exe", letter);
    };
    std::string list = "slug\tzip\tletter\twhat\n";
    if (!write("genuine", GenuineLetterArchive())) return Fail("cannot write into " + dir);
    list += "genuine\tnone\tnone\tthe genuine letter they are made from\n";
    for (const HostileZip& h : HostileZips()) {
        if (!write(h.slug, h.bytes)) return Fail("cannot write " + h.slug + " into " + dir);
        list += h.slug + "\t" + ZipProblemName(h.zip) + "\t" + LetterProblemName(h.letter) + "\t" + h.what + "\n";
    }
    if (!WriteFile(dir + "/hostile_zips.tsv", list)) return Fail("cannot write the list into " + dir);
    return 0;
}
