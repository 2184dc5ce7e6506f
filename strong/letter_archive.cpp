// A letter's archive: its words first, then its files (strong/letter_archive.h).
#include "strong/letter_archive.h"

#include <cstring>
#include <new>

#include "runtime/utf8.h"

namespace vesperin {

LetterArchiveProblem CheckWords(BytesRef words) {
    if (words.n > kStrongLetterMaxBytes) return LetterArchiveProblem::kWordsTooLong;
    if (!IsUtf8(words)) return LetterArchiveProblem::kWordsNotUtf8;
    if (words.n > 0 && std::memchr(words.p, 0, words.n) != nullptr) return LetterArchiveProblem::kWordsHaveZero;
    return LetterArchiveProblem::kNone;
}

void ReadLetterArchive(BytesRef plain, LetterArchive* archive) {
    archive->problem = LetterArchiveProblem::kNone;
    archive->words = BytesRef();
    archive->wordsModified = 0;
    archive->fileCount = 0;
    archive->files = nullptr;
    ReadZip(plain, &archive->zip);
    const ZipArchive& zip = archive->zip;
    LetterArchiveProblem problem = LetterArchiveProblem::kNone;
    int64_t total = 0;
    for (int32_t i = 0; i < zip.count; ++i) total += zip.entries[i].data.n;
    if (zip.problem != ZipProblem::kNone) {
        problem = LetterArchiveProblem::kBadArchive;
    } else if (zip.count == 0 || !SameBytes(zip.entries[0].name, TextBytes(kLetterTextName))) {
        problem = LetterArchiveProblem::kNoWords;
    } else if (zip.count == 1) {
        problem = LetterArchiveProblem::kNoFiles;
    } else if (total > kLetterWithFilesMaxBytes) {
        problem = LetterArchiveProblem::kTooLarge;
    } else {
        problem = CheckWords(zip.entries[0].data);
    }
    archive->problem = problem;
    if (problem != LetterArchiveProblem::kNone) return;
    archive->words = zip.entries[0].data;
    archive->wordsModified = zip.entries[0].info.modified;
    archive->fileCount = zip.count - 1;
    archive->files = zip.entries + 1;
}

LetterArchivePlan::~LetterArchivePlan() { Release(entries_); }

void PlanLetterArchive(BytesRef words, uint32_t wordsModified, const LetterFile* files, int32_t count,
                       LetterArchivePlan* plan) {
    if (count < 1) {
        plan->problem = LetterArchiveProblem::kNoFiles;
        return;
    }
    if (count > kLetterMaxFiles) {
        plan->problem = LetterArchiveProblem::kTooManyFiles;
        return;
    }
    plan->problem = CheckWords(words);
    if (plan->problem != LetterArchiveProblem::kNone) return;
    int64_t total = words.n;
    for (int32_t i = 0; i < count; ++i) total += files[i].bytes.n;
    if (total > kLetterWithFilesMaxBytes) {
        plan->problem = LetterArchiveProblem::kTooLarge;
        return;
    }
    const int32_t entryCount = count + 1;
    ZipEntry* entries = static_cast<ZipEntry*>(Allocate(entryCount * static_cast<int32_t>(sizeof(ZipEntry))));
    for (int32_t i = 0; i < entryCount; ++i) new (&entries[i]) ZipEntry();
    entries[0].name = TextBytes(kLetterTextName);
    entries[0].data = words;
    entries[0].info.modified = wordsModified;
    for (int32_t i = 0; i < count; ++i) {
        entries[i + 1].name = files[i].name;
        entries[i + 1].data = files[i].bytes;
        entries[i + 1].info.modified = files[i].modified;
    }
    plan->zip = MeasureZip(entries, entryCount, &plan->length);
    if (plan->zip.problem != ZipWriteProblem::kNone) {
        Release(entries);
        plan->problem = LetterArchiveProblem::kBadArchive;
        return;
    }
    plan->entries_ = entries;
    plan->count_ = entryCount;
}

void WriteLetterArchiveInto(const LetterArchivePlan& plan, uint8_t* out) {
    WriteZipInto(plan.entries_, plan.count_, out, plan.length);
}

LetterArchiveWritten WriteLetterArchive(BytesRef words, uint32_t wordsModified, const LetterFile* files,
                                        int32_t count) {
    LetterArchivePlan plan;
    PlanLetterArchive(words, wordsModified, files, count, &plan);
    LetterArchiveWritten written{plan.problem, plan.zip};
    if (plan.problem != LetterArchiveProblem::kNone) return written;
    written.zip.zip = ByteSet::Make(plan.length);
    WriteLetterArchiveInto(plan, written.zip.zip.MutableData());
    return written;
}

}  // namespace vesperin
