// replay.cc - runs a fuzzing harness over the files of its seed corpus
// (and any found inputs kept beside it) without libFuzzer, so that every
// build, the sanitizer build included, replays them as a regression test.
// A harness that finds a broken promise aborts; otherwise this prints how
// many inputs it ran.
#include <dirent.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
  long inputs = 0;
  for (int i = 1; i < argc; ++i) {
    DIR* dir = opendir(argv[i]);
    if (dir == nullptr) {
      std::fprintf(stderr, "cannot read the corpus folder %s\n", argv[i]);
      return 2;
    }
    std::vector<std::string> files;
    while (dirent* e = readdir(dir))
      if (e->d_name[0] != '.') files.push_back(std::string(argv[i]) + "/" + e->d_name);
    closedir(dir);
    for (const std::string& path : files) {
      std::ifstream f(path, std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
      LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
      ++inputs;
    }
  }
  const char* name = std::strrchr(argv[0], '/');
  std::printf("figure: corpus replay %s inputs=%ld failures=0\n", name != nullptr ? name + 1 : argv[0],
              inputs);
  return inputs > 0 ? 0 : 2;
}
