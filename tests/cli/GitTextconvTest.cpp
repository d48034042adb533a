// Archives in a real git repository, set up as the README says: git diff
// shows the entry that changed, and nothing else.

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <sstream>

#include "ArchiveDiff.h"
#include "RunCli.h"
#include "TestFiles.h"

namespace vorlen::test {
namespace {

struct Shell {
    int status = -1;
    std::string out;
};

// Runs `command` in `folder` with a git that reads no configuration but the
// repository's own.
Shell git(const std::string& folder, const std::string& command) {
    const std::string line = "cd '" + folder + "' && HOME='" + folder +
                             "' GIT_CONFIG_NOSYSTEM=1 GIT_AUTHOR_NAME=t GIT_AUTHOR_EMAIL=t@t "
                             "GIT_COMMITTER_NAME=t GIT_COMMITTER_EMAIL=t@t git --no-pager " +
                             command + " 2>&1";
    Shell result;
    FILE* pipe = ::popen(line.c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.out.append(buffer, n);
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// The lines a diff takes away and adds, without the file headers.
std::vector<std::string> changedLines(const std::string& diff) {
    std::vector<std::string> lines;
    std::istringstream in(diff);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("+++") || line.starts_with("---")) continue;
        if (line.starts_with("+") || line.starts_with("-")) lines.push_back(line);
    }
    return lines;
}

std::string hashText(const std::string& bytes) {
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, contentHash(bytes.data(), bytes.size()));
    return text;
}

// A repository set up as the README says.
void configureRepository(const std::string& folder) {
    ASSERT_EQ(git(folder, "init -q").status, 0);
    writeFile(folder + "/.gitattributes", "*.DAT diff=vorlen-dat\n*.dat diff=vorlen-dat\n*.inc -text\n");
    ASSERT_EQ(git(folder, "config diff.vorlen-dat.textconv \"'" VORLEN_DAT "' textconv\"").status, 0);
}

TEST(GitTextconv, GitDiffShowsTheChangedEntryAlone) {
    TempFolder repo, sources;
    writeFile(sources / "logo.bmp", "logo");
    writeFile(sources / "tiro.wav", "tiro");
    writeFile(sources / "tema.mid", "tema");
    const std::vector<std::string> create = {"create",
                                             "--force",
                                             repo / "JOGO.DAT",
                                             sources / "logo.bmp",
                                             sources / "tiro.wav",
                                             sources / "tema.mid"};
    ASSERT_EQ(vorlenDat(create).status, 0);

    // The README's lines, and a checkout that would turn CR LF into LF.
    configureRepository(repo.path());
    ASSERT_EQ(git(repo.path(), "config core.autocrlf input").status, 0);
    const Shell committed = git(repo.path(), "add -A && git commit -q -m um");
    ASSERT_EQ(committed.status, 0) << committed.out;
    EXPECT_EQ(git(repo.path(), "show HEAD:JOGO.inc").out, "LOGO_BMP\r\nTIRO_WAV\r\nTEMA_MID\r\n");

    // The middle entry gets other bytes of the same size.
    writeFile(sources / "tiro.wav", "TIRO");
    ASSERT_EQ(vorlenDat(create).status, 0);
    const std::vector<std::string> expected = {"-1\tWAV\t4\t" + hashText("tiro"),
                                               "+1\tWAV\t4\t" + hashText("TIRO")};

    // The working tree's side is the file itself, beside its listing; the
    // index's side a bare copy in a temporary folder.
    const Shell worktree = git(repo.path(), "diff");
    ASSERT_EQ(worktree.status, 0) << worktree.out;
    EXPECT_EQ(changedLines(worktree.out), expected) << worktree.out;

    const Shell staged = git(repo.path(), "add -A && git diff --cached");
    ASSERT_EQ(staged.status, 0) << staged.out;
    EXPECT_EQ(changedLines(staged.out), expected) << staged.out;

    const Shell history = git(repo.path(), "commit -q -m dois && git log -p -1 --format=");
    ASSERT_EQ(history.status, 0) << history.out;
    EXPECT_EQ(changedLines(history.out), expected) << history.out;
}

// A text file named .dat and a damaged archive are one line each: the diff
// goes on to the archives after them.
TEST(GitTextconv, AFileThatIsNoArchiveDoesNotStopTheDiff) {
    TempFolder repo;
    configureRepository(repo.path());
    const std::string archive = kExampleArchive;
    writeFile(repo / "notes.dat", "notas\n");
    writeFile(repo / "CURTO.DAT", archive.substr(0, 20));
    writeFile(repo / "JOGO.DAT", archive);
    writeFile(repo / "JOGO.inc", kExampleListing);
    const Shell committed = git(repo.path(), "add -A && git commit -q -m um");
    ASSERT_EQ(committed.status, 0) << committed.out;

    writeFile(repo / "notes.dat", "notas novas\n");
    writeFile(repo / "CURTO.DAT", archive.substr(0, 22));
    const std::string changed = withByte(archive, 28, 'Z');  // entry 1's last byte
    writeFile(repo / "JOGO.DAT", changed);
    const auto line = [](const char* sign, const char* what, const std::string& bytes) {
        return sign + std::string(what) + ": " + std::to_string(bytes.size()) + " bytes, XXH3-64 " +
               hashText(bytes);
    };
    const std::vector<std::string> expected = {
        line("-", "arquivo DAT danificado", archive.substr(0, 20)),
        line("+", "arquivo DAT danificado", archive.substr(0, 22)),
        "-1\tMID\t2\t" + hashText(archive.substr(27)),
        "+1\tMID\t2\t" + hashText(changed.substr(27)),
        line("-", "não é um arquivo DAT", "notas\n"),
        line("+", "não é um arquivo DAT", "notas novas\n"),
    };
    const Shell diff = git(repo.path(), "diff");
    ASSERT_EQ(diff.status, 0) << diff.out;
    EXPECT_EQ(changedLines(diff.out), expected) << diff.out;
}

}  // namespace
}  // namespace vorlen::test
