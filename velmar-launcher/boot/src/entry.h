// boot-chooser NODE SLOTS ASSET [FD] [--dump PATH]
//
// Run by boot-glass (through exec) when a finger was on the reMarkable 2's
// glass at boot: asks on the panel which system to start and answers with
// its exit status: 3 Orvell, 0 stock (also after any failure once the
// board is known), 2 a usage error or a board this chooser does not know.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace boot_chooser {

struct Arguments {
    std::string node;
    std::string slots;  // boot-glass's count, only logged
    std::string asset;
    std::optional<int> fd;
    std::optional<std::string> dump;
};

// None for a usage error.
std::optional<Arguments> parse_arguments(const std::vector<std::string>& args);

int main(int argc, char** argv);

}  // namespace boot_chooser
