// Helpers of the tests of a run's own files: the files of a case folder with their contents, to
// show that a run left them as they were, and the refusal of a file the run writes that is a
// folder.
#pragma once

#include "support/case_dir.hpp"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace uttest {

// The regular files of a folder and of its subfolders, by their paths relative to it, with their
// contents.
using FileContents = std::map<std::string, std::string>;

inline FileContents file_contents(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    FileContents files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file() && !entry.is_symlink()) {
            files[fs::relative(entry.path(), dir).string()] = read_file(entry.path());
        }
    }
    return files;
}

// The files of `before` that are no longer in the folder as they were: changed or gone.
inline std::vector<std::string> changed_files(const std::filesystem::path& dir,
                                              const FileContents& before) {
    std::vector<std::string> changed;
    for (const auto& [name, content] : before) {
        const auto path = dir / name;
        if (!std::filesystem::is_regular_file(path) || read_file(path) != content) {
            changed.push_back(name);
        }
    }
    return changed;
}

// The last lines of the log of a run that refuses a file it writes: the line that names it, the
// data error and the rule `rule`, then `trailers` (the routines' lines and the abnormal end).
inline std::vector<std::string> unwritable_file_refusal(const std::string& named,
                                                        const std::string& rule,
                                                        const std::vector<std::string>& trailers) {
    std::vector<std::string> lines{named, " ### error : data error", rule};
    lines.insert(lines.end(), trailers.begin(), trailers.end());
    return lines;
}

// The refusal of a file that the run writes whose name is a folder.
inline std::vector<std::string> folder_refusal(const std::string& named,
                                               const std::vector<std::string>& trailers) {
    return unwritable_file_refusal(
        named, " it is a folder : each file the run writes must be a file, not a folder", trailers);
}

// The refusal of a file that the run writes whose folder does not exist.
inline std::vector<std::string> missing_folder_refusal(const std::string& named,
                                                       const std::vector<std::string>& trailers) {
    return unwritable_file_refusal(named,
                                   " its folder does not exist : each file the run writes must be "
                                   "in a folder that exists",
                                   trailers);
}

} // namespace uttest
