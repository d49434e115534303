// slbtool: builds, dumps and previews screen libraries (placeholder: writes an
// empty library).
#include <fstream>
#include <string>
int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "-o") std::ofstream(argv[i + 1], std::ios::binary);
  return 0;
}
