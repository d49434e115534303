// `slbtool png` as a sysop runs it: the default library rendered screen by
// screen, and the mistakes that must leave no picture behind.
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// Runs the real slbtool binary through the shell and judges it from outside, by exit status, error
// text and the files it leaves. Each test gets its own temporary folder, which holds the captured
// output, the pictures and the damaged libraries, and which goes away with the fixture. A test
// calls the run helper first and then looks at the error text, which every run replaces.
class SlbtoolPng : public ::testing::Test {
 protected:
  SlbtoolPng() {
    char tmpl[] = "/tmp/rb-png-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  ~SlbtoolPng() override { fs::remove_all(dir); }

  // Exit status of slbtool with these arguments, its messages in err.
  int run(const std::string& args) {
    // Nothing is quoted, so the shell splits the arguments at spaces: "27 99" reaches the tool as
    // two numbers.
    const std::string cmd = std::string(RB_SLBTOOL) + " " + args + " >" + dir + "/out.txt 2>" + dir + "/err.txt";
    const int st = std::system(cmd.c_str());
    err = read(dir + "/err.txt");
    // -1 stands for a shell that did not exit normally, and matches neither the 0 nor the 1 the
    // tests expect.
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  // A file that can't be opened reads as an empty string.
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static uint32_t be32(const std::string& b, size_t at) {
    uint32_t v = 0;
    // The cast keeps bytes above 127 from sign-extending into the higher ones. Bytes 00 00 02 80
    // give 2 * 256 + 128 = 640.
    for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<uint8_t>(b[at + i]);
    return v;
  }
  // Files left in the folder other than the tool's own output captures.
  int pictures() const {
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename() != "out.txt" && e.path().filename() != "err.txt") ++n;
    return n;
  }

  const std::string lib = std::string(RB_ASSET_DIR) + "/RATLBONE.SLB";
  std::string dir;
  std::string err;
};

TEST_F(SlbtoolPng, RendersScreensOfTheDefaultLibraryAsVgaPictures) {
  ASSERT_EQ(run("png " + lib + " 27 " + dir + "/board.png"), 0) << err;
  ASSERT_EQ(run("png " + lib + " 25 " + dir + "/menu.png"), 0) << err;
  ASSERT_EQ(run("png --mono " + lib + " 27 " + dir + "/board-mono.png"), 0) << err;
  const std::string board = read(dir + "/board.png");
  // Signature (8), chunk length (4), chunk type (4), width (4) and height (4) make 24 bytes, so
  // the reads below stay inside the string.
  ASSERT_GT(board.size(), 24u);
  EXPECT_EQ(board.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(board.substr(12, 4), "IHDR");
  // 80 x 25 cells of the 8 x 16 font: at least the EGA's 640 x 350.
  EXPECT_GE(be32(board, 16), 640u);
  EXPECT_GE(be32(board, 20), 350u);
  EXPECT_NE(board, read(dir + "/menu.png")) << "two screens, one picture";
  EXPECT_NE(board, read(dir + "/board-mono.png")) << "the monochrome board has the colours of the colour one";
}

TEST_F(SlbtoolPng, ABadNumberOrADamagedLibraryFailsAndWritesNothing) {
  // Screen 2 is no screen of the default library.
  for (const std::string n : {"0", "2", "99", "x", "27x", "-4"}) {
    EXPECT_EQ(run("png " + lib + " " + n + " " + dir + "/p.png"), 1) << n;
    EXPECT_FALSE(err.empty()) << n;
    // Counting files also catches a leftover p.png.tmp. This works only before the damaged
    // libraries are written to the same folder; after that, the test looks for p.png alone.
    EXPECT_EQ(pictures(), 0) << n;
  }
  const std::string image = read(lib);
  auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
  };
  write("CUT.SLB", image.substr(0, image.size() / 2));
  write("JUNK.SLB", std::string(300, '\xff'));
  write("EMPTY.SLB", "");
  for (const std::string bad : {"CUT.SLB", "JUNK.SLB", "EMPTY.SLB", "MISSING.SLB"}) {
    EXPECT_EQ(run("png " + dir + "/" + bad + " 27 " + dir + "/p.png"), 1) << bad;
    EXPECT_NE(err.find(bad), std::string::npos) << bad << ": " << err;
    EXPECT_FALSE(fs::exists(dir + "/p.png")) << bad;
  }
  EXPECT_EQ(run("png " + lib + " 27 " + dir + "/no/such/dir/p.png"), 1);
  EXPECT_FALSE(err.empty());
}

TEST_F(SlbtoolPng, ShowNamesTheScreenTheLibraryLacks) {
  EXPECT_EQ(run("show " + lib + " 27 --print"), 0) << err;
  // In "27 99" the first screen exists, yet the one missing screen must still fail the run.
  for (const std::string n : {"2", "99", "27 99"}) {
    EXPECT_EQ(run("show " + lib + " " + n + " --print"), 1) << n;
    EXPECT_NE(err.find("has no screen "), std::string::npos) << n << ": " << err;
  }
}

}  // namespace
