// Reading inputs and the safe write, in a folder of the test's own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "cli/system.h"

namespace vesperin::cli {
namespace {

namespace fs = std::filesystem;

class Folder : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/vesperin-cli-test-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir_ = name;
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    void Put(const std::string& name, const std::string& bytes) const {
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }
    std::string Get(const std::string& name) const {
        std::string s;
        std::string error;
        EXPECT_TRUE(ReadWholeFile(Path(name), &s, &error)) << error;
        return s;
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string dir_;
};

TEST_F(Folder, ReadRefusals) {
    fs::create_directory(Path("sub"));
    const struct {
        const char* name;
        const char* says;
    } cases[] = {{"missing.txt", "missing.txt: no such file"}, {"sub", "sub: is a folder"},
                 {"sub/deeper/x", "no such file"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes, error;
        EXPECT_FALSE(ReadWholeFile(Path(c.name), &bytes, &error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

TEST_F(Folder, OutputPathChecks) {
    fs::create_directory(Path("sub"));
    const struct {
        std::string path;
        bool ok;
        const char* says;
    } cases[] = {
        {Path("new.exe"), true, ""},
        {Path("sub/new.exe"), true, ""},
        {Path("sub"), false, "is a folder"},
        {Path("sub/"), false, "names no file"},
        {Path("missing/new.exe"), false, "output folder \"" },
        {"", false, "names no file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        EXPECT_EQ(CheckOutputPath(c.path, &error), c.ok) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

TEST_F(Folder, SafeWriteReplacesTheTargetAndLeavesNothingElse) {
    Put("target.exe", "old");
    const std::string bytes = std::string("MZ\0\x01 new sealed bytes", 20);
    std::string error;
    ASSERT_TRUE(WriteFileSafely(Path("target.exe"), bytes, &error)) << error;
    EXPECT_EQ(Get("target.exe"), bytes);
    EXPECT_EQ(Names(), std::vector<std::string>{"target.exe"});
    struct stat st {};
    ASSERT_EQ(stat(Path("target.exe").c_str(), &st), 0);
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << "an ordinary file, not mkstemp's 0600";
}

// The write reads back a piece at a time (1 MiB): a file over several
// pieces, ending within one, comes back whole and compared to its last byte.
TEST_F(Folder, SafeWriteReadsBackALargeFileWhole) {
    std::string bytes((size_t{3} << 20) + 5, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 + (i >> 20));
    std::string error;
    ASSERT_TRUE(WriteFileSafely(Path("target.exe"), bytes, &error)) << error;
    EXPECT_TRUE(Get("target.exe") == bytes);
    ASSERT_TRUE(WriteNewFile(Path("photo.jpg"), std::string_view(bytes).substr(7, size_t{2} << 20), &error)) << error;
    EXPECT_TRUE(Get("photo.jpg") == bytes.substr(7, size_t{2} << 20));
    EXPECT_EQ(Names(), (std::vector<std::string>{"photo.jpg", "target.exe"}));
}

TEST_F(Folder, AFolderThatTakesNoFileIsNamed) {
    // /proc refuses every new file, even to root: not even the temporary
    // file is made.
    std::string error;
    EXPECT_FALSE(WriteFileSafely("/proc/sealed.exe", "new", &error));
    EXPECT_NE(error.find("cannot create a temporary file in \"/proc\""), std::string::npos) << error;
}

TEST_F(Folder, RealRenameFailureCleansUp) {
    // Not injected: the system refuses to rename a file over a folder.
    fs::create_directory(Path("target.exe"));
    std::string error;
    EXPECT_FALSE(WriteFileSafely(Path("target.exe"), "x", &error));
    EXPECT_NE(error.find("renaming"), std::string::npos) << error;
    EXPECT_EQ(Names(), std::vector<std::string>{"target.exe"});
}

TEST_F(Folder, NewKeyFileIsTheOwnersAloneAndNeverReplacesOne) {
    std::string error;
    ASSERT_TRUE(WriteNewPrivateFile(Path("key.txt"), "AGE-SECRET-KEY-1NEW\n", &error)) << error;
    EXPECT_EQ(Get("key.txt"), "AGE-SECRET-KEY-1NEW\n");
    struct stat st {};
    ASSERT_EQ(stat(Path("key.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A second key to the same name: the first, which may be the only way
    // into earlier letters, stays as it was, and no temporary file remains.
    EXPECT_FALSE(WriteNewPrivateFile(Path("key.txt"), "AGE-SECRET-KEY-1OTHER\n", &error));
    EXPECT_NE(error.find("exists already"), std::string::npos) << error;
    EXPECT_EQ(Get("key.txt"), "AGE-SECRET-KEY-1NEW\n");
    EXPECT_EQ(Names(), std::vector<std::string>{"key.txt"});
}

TEST_F(Folder, SameFileIsTheFileWhateverThePath) {
    // What reseal, open -o and export -o must never write over: the file
    // they read, by another path or a link too.
    Put("letter.exe", "sealed");
    Put("copy.exe", "sealed");
    fs::create_directory(Path("sub"));
    fs::create_hard_link(Path("letter.exe"), Path("hard.exe"));
    fs::create_symlink("letter.exe", Path("sym.exe"));
    fs::create_symlink("missing.exe", Path("dangling.exe"));
    const struct {
        std::string other;
        bool same;
    } cases[] = {
        {Path("letter.exe"), true},          {dir_ + "/./letter.exe", true},
        {dir_ + "/sub/../letter.exe", true}, {Path("hard.exe"), true},
        {Path("sym.exe"), true},             {Path("copy.exe"), false},
        {Path("missing.exe"), false},        {Path("dangling.exe"), false},
        {Path("sub"), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SameFile(Path("letter.exe"), c.other), c.same) << c.other;
        EXPECT_EQ(SameFile(c.other, Path("letter.exe")), c.same) << c.other;
    }
    EXPECT_FALSE(SameFile(Path("missing.exe"), Path("missing.exe"))) << "no file, nothing to write over";
}

}  // namespace
}  // namespace vesperin::cli
