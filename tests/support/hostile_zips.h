// The hostile archives: letters' archives that anyone could seal as a
// strong letter with files, each made from a genuine one (the words as
// letter.txt, then a photo) by one change, and each refused as damaged by
// every reader, which writes nothing of it. One table for every front end's
// tests: the core's (tests/strong/zip_test.cpp), and through
// tests/e2e/hostile_zip_tool.cpp, which writes each as a .zip and as a
// strong sealed letter of a chain, the command line's, the strong viewer's
// and the page's.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "strong/chain.h"
#include "strong/letter_archive.h"

namespace vesperin {

struct HostileZip {
    std::string slug;   // a file name's stem: lower case, digits and '-'
    std::string what;   // what is wrong, in a few words
    std::string bytes;  // the archive
    ZipProblem zip;     // what ReadZip says (kNone when the archive reads and the letter's rules refuse it)
    LetterArchiveProblem letter;  // what ReadLetterArchive says
};

std::vector<HostileZip> HostileZips();

// The genuine archive they are made from: the words and one photo.
std::string GenuineLetterArchive();

// A strong sealed letter with files whose letter's layer holds `plain`, as
// any sealer could make one with the public pieces (the tail says "files
// zip"): locked to `round` of `chain`, asked of `relay`, after `viewer`;
// with a password layer (scrypt at work factor 10) when `password` is not
// empty. Random bytes from a counter: the same inputs give the same file.
std::string SealPlainAsLetterWithFiles(const std::string& plain, const ChainInfo& chain, uint64_t round,
                                       const std::string& relay, const std::string& viewer,
                                       const std::string& password = std::string());

}  // namespace vesperin
