/*
 * Runs the handling of help, version and unknown options in memory and checks its status, output
 * and error text, where an empty status stands for arguments that are left to the program itself.
 */
#include "door/program_info.h"

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/table.h"
#include "support/test_session.h"

namespace rb {
namespace {

struct Answer {
  std::optional<int> status;
  std::string out, err;
};

Answer answer(std::vector<const char*> args) {
  // The first argument is the program name, as in main, so the cases list just what a user would
  // type after it.
  args.insert(args.begin(), "prog");
  char* out_buf = nullptr;
  char* err_buf = nullptr;
  size_t out_len = 0, err_len = 0;
  std::FILE* out = open_memstream(&out_buf, &out_len);
  std::FILE* err = open_memstream(&err_buf, &err_len);
  Answer r;
  r.status = answer_info_options(static_cast<int>(args.size()), args.data(),
                                 {"prog", "9.9", "Usage: prog\n", {"--mono"}}, out, err);
  // A memory stream settles its buffer and length when flushed or closed, so both are closed
  // before the copy; the buffers are then the caller's to free.
  std::fclose(out);
  std::fclose(err);
  r.out.assign(out_buf, out_len);
  r.err.assign(err_buf, err_len);
  std::free(out_buf);
  std::free(err_buf);
  return r;
}

TEST(ProgramInfo, AnswersHelpVersionAndUnknownOptions) {
  struct Case {
    std::vector<const char*> args;
    std::optional<int> status;
    std::string out;
  };
  const Case cases[] = {
      {{"--help"}, 0, "Usage: prog\n"},
      {{"-h"}, 0, "Usage: prog\n"},
      {{"LOCAL", "--version"}, 0, "prog (Rattle-Bones) 9.9\n"},
      {{"--bogus", "--help"}, 0, "Usage: prog\n"},  // asking for help is never an error
      {{"--bogus"}, 2, ""},
      {{"SETUP", "--mono"}, std::nullopt, ""},       // the program's own option
      {{"LOCAL", "/bbs/node1/DOOR.SYS"}, std::nullopt, ""},
      {{"-"}, std::nullopt, ""},
      {{"--"}, std::nullopt, ""},
      {{}, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    Answer r = answer(c.args);
    const std::string what = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(r.status, c.status) << what;
    EXPECT_EQ(r.out, c.out) << what;
    // Error text is expected with status 2 and with no other result.
    EXPECT_EQ(r.err.empty(), c.status != 2) << what << ": " << r.err;
  }
  EXPECT_EQ(answer({"--bogus"}).err, "prog: unknown option --bogus (try prog --help)\n");
}

TEST(ProgramInfo, TheVersionIsTheOneTheGameShows) {
  test::TestSession t;
  // set_identity fills in the version the game shows, so a version changed in one place but not
  // the other fails here.
  set_identity(t.s);
  EXPECT_EQ(door_version(), t.s.d.version_text);
}

}  // namespace
}  // namespace rb
