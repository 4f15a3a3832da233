/*
 * Builds numbered variants of a file name by putting the number between its stem and extension.
 */
#include "files/file_names.h"

#include <filesystem>

std::string NumberedName(const std::string& name, int number) {
    if (number <= 1) {
        return name;
    }
    const std::filesystem::path path(name);
    std::filesystem::path numbered = path.parent_path();
    // Only the last extension splits off: a.b.csv numbered 2 is a.b_2.csv.
    numbered /= path.stem().string() + "_" + std::to_string(number) + path.extension().string();
    return numbered.string();
}
