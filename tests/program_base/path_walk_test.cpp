/*
 * Checks how a path is split into folder and name, how it is walked directory by directory, and
 * which symbolic links are followed on the way. The splitting and the link rule are tested on
 * plain values, the walk on a real temporary tree built anew for each test. A walk yields an open
 * directory, the names still missing below it and a problem text that is empty on success.
 * make_folder creates those missing names, while a plain look-up only reports them.
 */
#include "program_base/path_walk.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "tests/support/test_files.h"

namespace {

// lstat looks at the name itself, so a dangling link counts as existing too.
bool exists(const std::string& path) {
    struct stat at;
    return ::lstat(path.c_str(), &at) == 0;
}

struct stat stat_of(const std::string& path) {
    // Zeroed first, so that a failed lstat leaves inode 0 for the comparison rather than whatever
    // was on the stack.
    struct stat at {};
    ::lstat(path.c_str(), &at);
    return at;
}

TEST(LinkRule, ALinkInAWorldWritableStickyDirectoryIsFollowedOnlyForItsOwnerRootOrTheDirectorysOwner) {
    // The ids differ from each other and from root's 0, so each row can be followed for one reason
    // alone. The caller's id is passed in, so the result does not depend on who runs the test.
    constexpr uid_t CALLER = 1000, OTHER = 2000, DIR_OWNER = 3000;
    struct Case {
        mode_t folder_mode;
        uid_t link_owner;
        bool followed;
    };
    const Case cases[] = {
        {01777, OTHER, false},    // /tmp and a planted link
        {01777, CALLER, true},    {01777, 0, true}, {01777, DIR_OWNER, true},
        {00777, OTHER, true},     // not sticky
        {01775, OTHER, true},     // sticky, but only its group may write
        {01757, OTHER, false},    // sticky and writable by others
    };
    for (const Case& c : cases) {
        struct stat folder {}, link {};
        folder.st_mode = S_IFDIR | c.folder_mode;
        folder.st_uid = DIR_OWNER;
        link.st_mode = S_IFLNK | 0777;
        link.st_uid = c.link_owner;
        EXPECT_EQ(may_follow_link(folder, link, CALLER), c.followed) << std::oct << c.folder_mode << " " << std::dec << c.link_owner;
    }
}

TEST(FilePaths, SplitIntoDirectoryAndNameWithNoNameForADirectory) {
    struct Case {
        std::string path, folder, name;
    };
    // An empty name marks a path that can only mean a directory: one ending in a slash, in . or in
    // .. as its last part. Only the last slash splits, so a//b keeps a/ as its folder.
    const Case cases[] = {{"a/b", "a", "b"}, {"b", ".", "b"}, {"/b", "/", "b"},  {"a/b/", "a/b", ""},
                          {"a/.", "a", ""},  {"..", ".", ""}, {"a//b", "a/", "b"}};
    for (const Case& c : cases) {
        const FilePath split = split_file_path(c.path);
        EXPECT_EQ(split.folder, c.folder) << c.path;
        EXPECT_EQ(split.name, c.name) << c.path;
    }
}

// A tree of real directories and links, walked relative to it.
struct Tree {
    TempDir dir;
    Tree() {
        // Parents come before children, because mkdir makes one level at a time.
        for (const char* folder : {"a", "a/deep", "a/deep/er", "b"}) ::mkdir(dir.at(folder).c_str(), 0777);
        { std::ofstream(dir.at("file")) << "x"; }
        ::symlink("a/deep", dir.at("to-deep").c_str());
        ::symlink(dir.at("b").c_str(), dir.at("absolute-to-b").c_str());
        ::symlink("missing/x", dir.at("dangling").c_str());
        ::symlink("loop", dir.at("loop").c_str());
    }
    FolderWalk look(const std::string& path) const { return look_up_folder(path.empty() ? dir.path : dir.at(path)); }
};

TEST(FolderWalk, FollowsLinksAndGoesUpAsTheSystemDoes) {
    Tree tree;
    struct Case {
        std::string path, ends_in;
        std::vector<std::string> missing;
    };
    // ends_in is the deepest directory that exists, and missing holds the names below it in path
    // order. For absolute-to-b/new/newer the walk stops in b with new and newer left over; a lone
    // . or a doubled slash adds no name.
    const Case cases[] = {
        {"a/deep", "a/deep", {}},
        {"to-deep/er", "a/deep/er", {}},
        {"to-deep/..", "a", {}},            // the parent of the link's target, not of the link
        {"a/deep/../../b", "b", {}},
        {"absolute-to-b/new/newer", "b", {"new", "newer"}},
        {"a/./deep//new", "a/deep", {"new"}},
    };
    for (const Case& c : cases) {
        const FolderWalk walk = tree.look(c.path);
        ASSERT_EQ(walk.problem, "") << c.path;
        struct stat at;
        ASSERT_EQ(::fstat(walk.folder.get(), &at), 0);
        // The walk returns a descriptor, not a path, so identity is proved by inode. stat_of does
        // not follow links, so ends_in has to name the real directory.
        EXPECT_EQ(at.st_ino, stat_of(tree.dir.at(c.ends_in)).st_ino) << c.path;
        EXPECT_EQ(walk.missing, c.missing) << c.path;
    }
}

TEST(FolderWalk, RefusesWhatCannotBeADirectoryAndMakesNothingForIt) {
    Tree tree;
    struct Case {
        std::string path, problem_end;
    };
    // Rows hold only the end of each message, which spares them the temporary directory's full
    // path. Names of 300 characters exceed the usual limit of 255 bytes; in the last row the long
    // name comes after a missing directory, so it must be refused before a/new is made.
    const Case cases[] = {
        {"file", "file exists and is not a directory"},
        {"file/below", "file exists and is not a directory"},
        {"dangling", "dangling is a symbolic link to missing/x, which does not exist; no directory is made through a link"},
        {"dangling/below", "which does not exist; no directory is made through a link"},
        {"new/../b", "new does not exist, so " + tree.dir.at("new/..") + " leads nowhere; no directory is made only to go back up"},
        {"loop", "loop: Too many levels of symbolic links"},
        {"a/" + std::string(300, 'x'), ": File name too long"},
        {"a/new/" + std::string(300, 'x'), ": File name too long"},
    };
    for (const Case& c : cases) {
        const FolderWalk made = make_folder(tree.dir.at(c.path));
        // This has to stop the test on failure: with a message shorter than the expected end, the
        // subtraction below would wrap around and substr would throw.
        ASSERT_GE(made.problem.size(), c.problem_end.size()) << c.path << ": " << made.problem;
        EXPECT_EQ(made.problem.substr(made.problem.size() - c.problem_end.size()), c.problem_end) << c.path;
    }
    EXPECT_FALSE(exists(tree.dir.at("new")) || exists(tree.dir.at("missing")) || exists(tree.dir.at("a/new")))
        << "nothing made for a path that is refused";
}

TEST(FolderWalk, MakesTheMissingDirectoriesOnlyWhereThePathLeads) {
    Tree tree;
    // The path goes through a link, so the new directories must appear under a/deep, the link's
    // target.
    const FolderWalk made = make_folder(tree.dir.at("to-deep/new/newer"));
    ASSERT_EQ(made.problem, "");
    EXPECT_TRUE(made.missing.empty());
    struct stat at;
    ASSERT_EQ(::fstat(made.folder.get(), &at), 0);
    EXPECT_EQ(at.st_ino, stat_of(tree.dir.at("a/deep/new/newer")).st_ino);
    EXPECT_EQ(tree.look("to-deep/new/newer").problem, "");
    EXPECT_EQ(make_folder(tree.dir.at("a/deep")).problem, "") << "an existing directory is fine";
}

// Root can give a link to another user, as a planted one would be.
TEST(FolderWalk, NeverFollowsAnotherUsersLinkInAWorldWritableStickyDirectory) {
    if (::geteuid() != 0) GTEST_SKIP() << "making another user's link needs root; tests/program/path_checks.sh runs as both";
    Tree tree;
    const std::string shared = tree.dir.at("shared");
    ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
    // mkdir's mode is cut down by the umask, so the exact bits, the sticky one included, are set
    // separately.
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    // Both links lead to the same directory, so their owner is the only thing that can change the
    // outcome.
    for (const char* owner : {"planted", "own"}) ASSERT_EQ(::symlink(tree.dir.at("b").c_str(), (shared + "/" + owner).c_str()), 0);
    // lchown changes the link itself; chown would follow it and give away b instead. The directory
    // stays root's, so uid 65534 is neither the caller, root nor the directory's owner.
    ASSERT_EQ(::lchown((shared + "/planted").c_str(), 65534, 65534), 0);
    ASSERT_EQ(::lchown((shared + "/own").c_str(), 0, 0), 0);

    EXPECT_EQ(tree.look("shared/planted/new").problem,
              shared + "/planted: a symbolic link of another user (uid 65534) in the world-writable sticky directory " +
                  shared + ", which is not followed");
    EXPECT_EQ(tree.look("shared/own/new").problem, "");
    ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
    EXPECT_EQ(tree.look("shared/planted/new").problem, "") << "outside a sticky directory the link is followed";
}

} // namespace
