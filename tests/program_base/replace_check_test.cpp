/*
 * Checks which existing names a new file may take the place of. The permission rule is tested on
 * made-up stat values, the whole decision on real directory entries of each kind. The decision
 * returns an empty text when the name may be replaced, and otherwise a phrase saying what stands
 * there.
 */
#include "program_base/replace_check.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "program_base/unique_fd.h"
#include "tests/support/test_files.h"

namespace {

TEST(ReplaceCheck, AFileIsWritableByTheModeBitsOfTheCallersClassAlone) {
    const Caller caller{1000, 100, {200}};
    struct Case {
        uid_t owner;
        gid_t group;
        mode_t mode;
        bool writable;
    };
    // One class is consulted, the first that fits of owner, group and others. So 1000 is refused
    // its own 0464 file although its group may write, and group member 2000 is refused a 0646 file
    // although others may.
    const Case cases[] = {
        {1000, 1, 0644, true},  {1000, 1, 0444, false}, {1000, 100, 0464, false}, // the owner's bit alone
        {2000, 100, 0464, true}, {2000, 200, 0464, true}, {2000, 100, 0646, false}, // the group's, also supplementary
        {2000, 1, 0646, true},  {2000, 1, 0664, false},
    };
    for (const Case& c : cases) {
        struct stat file {};
        file.st_uid = c.owner;
        file.st_gid = c.group;
        file.st_mode = S_IFREG | c.mode;
        EXPECT_EQ(mode_lets_write(file, caller), c.writable) << c.owner << " " << c.group << " " << std::oct << c.mode;
    }
    const Caller root{0, 0, {}};
    struct stat read_only {};
    // Owner and group are 0 here, so root is judged as the owner, whose write bit 0444 lacks.
    read_only.st_mode = S_IFREG | 0444;
    EXPECT_FALSE(mode_lets_write(read_only, root)) << "root is judged by the bits too";
}

// Every kind of file at the name, made for real in a temporary directory.
TEST(ReplaceCheck, OnlyARegularFileOrALinkToOneOrToNothingIsReplaced) {
    TempDir dir;
    { std::ofstream(dir.at("writable")) << "x"; }
    { std::ofstream(dir.at("read-only")) << "x"; }
    ::chmod(dir.at("read-only").c_str(), 0444);
    ::mkdir(dir.at("directory").c_str(), 0777);
    ::mkfifo(dir.at("fifo").c_str(), 0666);
    UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = dir.at("socket");
    // sun_path is a short fixed array, so a long temporary directory must stop the test before
    // strcpy overruns it. Strictly less leaves room for the terminating zero.
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socket_path.c_str());
    // Binding is what creates the socket's entry in the directory.
    ASSERT_EQ(::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // Making a device node needs privilege, so its check below runs only if this worked. The link
    // to /dev/null covers character devices for ordinary users.
    const bool devices = ::mknod(dir.at("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; // as root
    // The targets are relative to the directory holding the links. Nothing is ever made at
    // nowhere, so that link dangles.
    for (const char* target : {"writable", "read-only", "nowhere", "directory", "fifo"})
        ::symlink(target, dir.at(std::string("link-to-") + target).c_str());
    ::symlink("/dev/null", dir.at("link-to-dev-null").c_str());
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    // Both ends are held to the end of the test, because the entry under /proc/self/fd exists only
    // while its descriptor is open.
    const UniqueFd read_end(pipe_ends[0]), write_end(pipe_ends[1]);
    // As /dev/stdout leads to a pipe: through /proc's link, whose text names no file.
    ::symlink(("/proc/self/fd/" + std::to_string(pipe_ends[1])).c_str(), dir.at("link-to-pipe").c_str());

    struct Case {
        std::string name, problem;
    };
    // The read-only row holds for root as well, since the mode bits decide and not what the system
    // would let root do.
    const Case cases[] = {
        {"missing", ""},
        {"writable", ""},
        {"read-only", "read-only for this user (mode 0444), so it is kept"},
        {"directory", "a directory, not a regular file"},
        {"fifo", "a FIFO, not a regular file"},
        {"socket", "a socket, not a regular file"},
        {"link-to-writable", ""},
        {"link-to-read-only", ""}, // the link is replaced; its target is not touched
        {"link-to-nowhere", ""},
        {"link-to-directory", "a symbolic link to a directory, not to a regular file"},
        {"link-to-fifo", "a symbolic link to a FIFO, not to a regular file"},
        {"link-to-dev-null", "a symbolic link to a character device, not to a regular file"},
        {"link-to-pipe", "a symbolic link to a FIFO, not to a regular file"},
    };
    // O_PATH gives a handle that serves as a starting point for look-ups but cannot be read from.
    UniqueFd folder(::open(dir.path.c_str(), O_PATH | O_DIRECTORY));
    for (const Case& c : cases) EXPECT_EQ(replace_problem(folder.get(), dir.path, c.name), c.problem) << c.name;
    if (devices) {
        EXPECT_EQ(replace_problem(folder.get(), dir.path, "null"), "a character device, not a regular file");
    }
}

} // namespace
