// Seeds made at start-up by our own writers: written into the first corpus folder
// named on the command line, so no binary input is kept in the repository.
#pragma once
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace vek::fuzz {

inline void WriteSeeds(int argc, char** argv, const std::vector<std::string>& seeds) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '-') continue;
    std::error_code ec;
    const std::filesystem::path dir(argv[i]);
    if (!std::filesystem::is_directory(dir, ec)) continue;
    for (size_t n = 0; n < seeds.size(); ++n) {
      const auto file = dir / ("seed-" + std::to_string(n));
      if (std::filesystem::exists(file, ec)) continue;
      std::ofstream(file, std::ios::binary)
          .write(seeds[n].data(), static_cast<std::streamsize>(seeds[n].size()));
    }
    return;
  }
}

}  // namespace vek::fuzz
