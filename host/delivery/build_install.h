// Installing a verified web UI build into the cache folder: its files go into a staging folder,
// which becomes builds/<id>; only then does current.txt name it. Every write is flushed to the
// disk before the next step relies on it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace norvale {

struct BuildFile {
  std::string name;
  std::string bytes;
};

// Installs the build with its start page and switches current.txt to it; keeps the build that
// `previous` names and removes older ones. Answers the error text of a failure, after which
// current.txt and the build it names are as they were and no staging folder is left.
std::optional<std::string> install_build(const std::filesystem::path& cache,
                                         const std::string& build_id, const std::string& previous,
                                         const std::vector<BuildFile>& files,
                                         const std::string& start_page);

}  // namespace norvale
